/* Frames per second of Grabdesk at 1920x1080 on a private Xvfb whose screen changes all the time,
   next to ffmpeg's x11grab capturing the same display in the same run. */
#include "grabdesk.h"
#include "xvfb.h"

#include <X11/Xlib.h>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define WIDTH 1920
#define HEIGHT 1080
#define SECONDS 5

static double now_s(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* A child that repaints the whole screen in alternating colours as fast as the server allows,
   so that every capture finds a changed screen. */
static pid_t start_painter(const char *display)
{
    pid_t pid = fork();
    if (pid != 0) {
        return pid;
    }
    Display *dpy = XOpenDisplay(display);
    if (dpy == NULL) {
        _exit(1);
    }
    Window root = DefaultRootWindow(dpy);
    GC gc = XCreateGC(dpy, root, 0, NULL);
    for (unsigned long i = 0;; i++) {
        XSetForeground(dpy, gc, (i * 0x3f1f0fUL) & 0xffffff);
        XFillRectangle(dpy, root, gc, 0, 0, WIDTH, HEIGHT);
        XSync(dpy, False);
    }
}

/* Repaints the whole screen before every call, so that every picture is of a changed screen
   and has to be read in full; the repainting counts against Grabdesk. Each picture is checked
   to show the new colour. */
static double grabdesk_fps(const char *display)
{
    Display *dpy = XOpenDisplay(display);
    GrabdeskCapture *cap = GrabdeskCreate("DISPLAY", display, 0, 0);
    if (dpy == NULL || cap == NULL) {
        fprintf(stderr, "cannot open the display or GrabdeskCreate failed\n");
        exit(1);
    }
    Window root = DefaultRootWindow(dpy);
    GC gc = XCreateGC(dpy, root, 0, NULL);
    long frames = 0, stale = 0;
    double start = now_s(), elapsed;
    do {
        uint32_t colour = (uint32_t)(frames * 0x3f1f0f + 0x10101) & 0xffffff;
        XSetForeground(dpy, gc, colour);
        XFillRectangle(dpy, root, gc, 0, 0, WIDTH, HEIGHT);
        XSync(dpy, False);
        const unsigned char *picture = Grabdesk(cap, 1000);
        if (picture != NULL) {
            uint32_t corner, centre;
            memcpy(&corner, picture + (size_t)(WIDTH * HEIGHT - 1) * 4, 4);
            memcpy(&centre, picture + (size_t)(WIDTH * (HEIGHT / 3) + 7) * 4, 4);
            stale += corner != (0xff000000u | colour) || centre != (0xff000000u | colour);
            frames++;
        }
        elapsed = now_s() - start;
    } while (elapsed < SECONDS);
    if (stale != 0) {
        fprintf(stderr, "%ld of %ld pictures did not show the new screen\n", stale, frames);
    }
    GrabdeskRelease(cap);
    XFreeGC(dpy, gc);
    XCloseDisplay(dpy);
    return (double)frames / elapsed;
}

/* Like x11grab: a picture per call without waiting, while a painter process keeps the screen
   changing; pictures of an unchanged screen cost Grabdesk no read. */
static double grabdesk_fps_free(const char *display)
{
    GrabdeskCapture *cap = GrabdeskCreate("DISPLAY", display, 0, 0);
    if (cap == NULL) {
        fprintf(stderr, "GrabdeskCreate failed\n");
        exit(1);
    }
    long frames = 0;
    double start = now_s(), elapsed;
    do {
        frames += Grabdesk(cap, 0) != NULL;
        elapsed = now_s() - start;
    } while (elapsed < SECONDS);
    GrabdeskRelease(cap);
    return (double)frames / elapsed;
}

/* Runs ffmpeg's x11grab for SECONDS of capture and returns its frames per second (0: failed). */
static double ffmpeg_fps(const char *display)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return 0;
    }
    char size[32], seconds[16];
    snprintf(size, sizeof size, "%dx%d", WIDTH, HEIGHT);
    snprintf(seconds, sizeof seconds, "%d", SECONDS);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        execlp("ffmpeg", "ffmpeg", "-hide_banner", "-nostdin", "-f", "x11grab", "-framerate",
               "10000", "-video_size", size, "-draw_mouse", "1", "-i", display, "-t", seconds, "-f",
               "null", "-", (char *)NULL);
        _exit(127);
    }
    close(fds[1]);
    /* The progress lines end in "\r"; the last "frame=" is the total. */
    static char output[1 << 20];
    size_t got = 0;
    ssize_t n;
    while ((n = read(fds[0], output + got, sizeof output - 1 - got)) > 0 ||
           (n < 0 && errno == EINTR)) {
        got += n > 0 ? (size_t)n : 0;
        if (got == sizeof output - 1) {
            /* Keep the tail only. */
            memmove(output, output + got / 2, got - got / 2);
            got -= got / 2;
        }
    }
    close(fds[0]);
    output[got] = '\0';
    int status = 0;
    waitpid(pid, &status, 0);
    long frames = -1;
    for (char *p = output; (p = strstr(p, "frame=")) != NULL; p++) {
        frames = strtol(p + 6, NULL, 10);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || frames < 0) {
        fprintf(stderr, "ffmpeg failed:\n%s\n", output);
        return 0;
    }
    return (double)frames / SECONDS;
}

int main(void)
{
    signal(SIGPIPE, SIG_IGN);
    char dir[] = "/tmp/capture-bench-XXXXXX";
    if (mkdtemp(dir) == NULL || chdir(dir) != 0) {
        perror("temporary directory");
        return 1;
    }
    struct xvfb server;
    if (xvfb_start(&server, WIDTH, HEIGHT, NULL) != 0) {
        fprintf(stderr, "Xvfb not available\n");
        return 1;
    }
    /* Alternate the runs, best of two rounds each: the machine is shared. */
    double strict = 0, free_running = 0, theirs = 0;
    for (int round = 0; round < 2; round++) {
        double g = grabdesk_fps(server.display);
        pid_t painter = start_painter(server.display);
        double l = grabdesk_fps_free(server.display);
        double f = ffmpeg_fps(server.display);
        kill(painter, SIGTERM);
        waitpid(painter, NULL, 0);
        printf("round %d: Grabdesk %.1f fps every picture new, %.1f fps like x11grab; "
               "ffmpeg x11grab %.1f fps\n",
               round + 1, g, l, f);
        strict = g > strict ? g : strict;
        free_running = l > free_running ? l : free_running;
        theirs = f > theirs ? f : theirs;
    }

    xvfb_stop(&server);
    unlink("grabdesk.log");
    unlink("CaptureScreen.bmp");
    if (chdir("/") == 0) {
        rmdir(dir);
    }

    printf("%dx%d, screen repainted continuously, %d s per run\n", WIDTH, HEIGHT, SECONDS);
    printf("Grabdesk, repaint then capture, every picture new and read in full  %8.1f fps\n",
           strict);
    printf("Grabdesk, timeout 0 while a painter runs (like x11grab)            %8.1f fps\n",
           free_running);
    printf("ffmpeg -f x11grab while a painter runs                             %8.1f fps\n",
           theirs);
    if (theirs <= 0) {
        return 1;
    }
    double ratio = free_running / theirs;
    printf("ratio, like for like: %.2f (target >= 1.00: %s); every picture new: %.2f\n", ratio,
           ratio >= 1.0 ? "met" : "MISSED", strict / theirs);
    return ratio >= 1.0 ? 0 : 1;
}
