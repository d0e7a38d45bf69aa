#include "xvfb.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

int xvfb_start(struct xvfb *x, int width, int height, const char *const *extra)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    char fd_text[16], screen[32];
    snprintf(fd_text, sizeof fd_text, "%d", fds[1]);
    snprintf(screen, sizeof screen, "%dx%dx24", width, height);
    const char *argv[32] = {"Xvfb",      "-displayfd", fd_text, "-screen",  "0", screen,
                            "-nolisten", "tcp",        "-br",   "-noreset", NULL};
    int argc = 10;
    for (int i = 0; extra != NULL && extra[i] != NULL && argc < 31; i++) {
        argv[argc++] = extra[i];
    }
    argv[argc] = NULL;

    x->pid = fork();
    if (x->pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (x->pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp("Xvfb", (char *const *)argv);
        _exit(127);
    }
    close(fds[1]);

    /* Xvfb writes the display number once it accepts connections. */
    char buf[32];
    size_t got = 0;
    while (got < sizeof buf - 1) {
        struct pollfd p = {.fd = fds[0], .events = POLLIN};
        int rc = poll(&p, 1, 60000);
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc <= 0) {
            break;
        }
        ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
        if (n <= 0) {
            break;
        }
        got += (size_t)n;
        if (memchr(buf, '\n', got) != NULL) {
            break;
        }
    }
    close(fds[0]);
    buf[got] = '\0';
    int number;
    if (sscanf(buf, "%d", &number) != 1) {
        xvfb_stop(x);
        return -1;
    }
    snprintf(x->display, sizeof x->display, ":%d", number);
    return 0;
}

void xvfb_stop(struct xvfb *x)
{
    if (x->pid > 0) {
        kill(x->pid, SIGTERM);
        while (waitpid(x->pid, NULL, 0) < 0 && errno == EINTR) {
        }
        x->pid = 0;
    }
}
