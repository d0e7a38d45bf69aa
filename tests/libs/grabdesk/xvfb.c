#include "xvfb.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

/* Display numbers are shared through /tmp by every network namespace on the machine: an X
   client in another namespace (a TV's window) reaches the server through /tmp/.X11-unix/XN, while
   the abstract socket that Xvfb -displayfd checks when it picks a number is private to each
   namespace, and with -displayfd Xvfb neither makes nor honours the lock file. So two tests in
   namespaces of their own both got :0. The number is reserved here instead, with the X lock file
   that X servers and xvfb-run honour. */
#define FIRST_DISPLAY 10
#define LAST_DISPLAY 999

static void lock_path(char *path, size_t size, int number)
{
    snprintf(path, size, "/tmp/.X%d-lock", number);
}

static void write_pid(int fd, pid_t pid)
{
    char text[16];
    int n = snprintf(text, sizeof text, "%10d\n", (int)pid);
    if (ftruncate(fd, 0) == 0) {
        (void)pwrite(fd, text, (size_t)n, 0);
    }
}

/* A lock whose process is gone is stale. */
static int stale(const char *path)
{
    char text[16] = {0};
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    long pid = n > 0 ? strtol(text, NULL, 10) : 0;
    return pid > 0 && kill((pid_t)pid, 0) != 0 && errno == ESRCH;
}

/* Takes the first free display number: its lock file, made exclusively, holding our pid until
   the server's is known. Returns the number and the lock's descriptor, or -1. */
static int reserve_display(int *lockFd)
{
    for (int number = FIRST_DISPLAY; number <= LAST_DISPLAY; number++) {
        char path[64], socketPath[64];
        lock_path(path, sizeof path, number);
        snprintf(socketPath, sizeof socketPath, "/tmp/.X11-unix/X%d", number);
        struct stat st;
        if (stat(socketPath, &st) == 0) {
            continue; /* a server without a lock file, or one that left its socket behind */
        }
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (fd < 0 && errno == EEXIST && stale(path) && unlink(path) == 0) {
            fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        }
        if (fd >= 0) {
            write_pid(fd, getpid());
            *lockFd = fd;
            return number;
        }
    }
    return -1;
}

static void release_display(int number)
{
    char path[64];
    lock_path(path, sizeof path, number);
    unlink(path);
}

int xvfb_start(struct xvfb *x, int width, int height, const char *const *extra)
{
    x->pid = 0;
    x->reserved = 0;
    int lockFd = -1;
    const int number = reserve_display(&lockFd);
    if (number < 0) {
        return -1;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        close(lockFd);
        release_display(number);
        return -1;
    }
    char display[16], fd_text[16], screen[32];
    snprintf(display, sizeof display, ":%d", number);
    snprintf(fd_text, sizeof fd_text, "%d", fds[1]);
    snprintf(screen, sizeof screen, "%dx%dx24", width, height);
    const char *argv[32] = {"Xvfb", display,     "-displayfd", fd_text, "-screen",  "0",
                            screen, "-nolisten", "tcp",        "-br",   "-noreset", NULL};
    int argc = 11;
    for (int i = 0; extra != NULL && extra[i] != NULL && argc < 31; i++) {
        argv[argc++] = extra[i];
    }
    argv[argc] = NULL;

    x->pid = fork();
    if (x->pid < 0) {
        x->pid = 0;
        close(fds[0]);
        close(fds[1]);
        close(lockFd);
        release_display(number);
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
    /* The lock names the server, as X servers' own locks do. */
    write_pid(lockFd, x->pid);
    close(lockFd);
    x->number = number;
    x->reserved = 1;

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
    int shown;
    if (sscanf(buf, "%d", &shown) != 1 || shown != number) {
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
    if (x->reserved) {
        release_display(x->number);
        x->reserved = 0;
    }
}
