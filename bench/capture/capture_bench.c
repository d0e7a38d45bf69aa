/* Pictures per second of Grabdesk at 1920x1080 on a private Xvfb, next to FFmpeg's x11grab
   (through libavdevice) on the same display in the same run, like for like: both sides run the
   same loop, which repaints the whole screen in a new colour, waits for the X server, captures
   one picture and counts it only when it shows the new colour. So only pictures whose content
   changed count, each is read in full, and the painting costs both sides the same. */
#include "grabdesk.h"
#include "xvfb.h"

#include <X11/Xlib.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define WIDTH 1920
#define HEIGHT 1080
#define SECONDS 3
#define ROUNDS 5

static double now_s(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* A capturing side: the next picture as 32-bit pixels (blue, green, red, then alpha or padding),
   NULL when there is none. */
struct side
{
    const char *name;
    int (*open)(struct side *s, const char *display);
    const unsigned char *(*capture)(struct side *s);
    void (*close)(struct side *s);
    GrabdeskCapture *grabdesk;
    AVFormatContext *format;
    AVPacket *packet;
};

static int grabdesk_open(struct side *s, const char *display)
{
    s->grabdesk = GrabdeskCreate("DISPLAY", display, 0, 0);
    return s->grabdesk != NULL ? 0 : -1;
}

static const unsigned char *grabdesk_capture(struct side *s)
{
    return Grabdesk(s->grabdesk, 1000);
}

static void grabdesk_close(struct side *s)
{
    GrabdeskRelease(s->grabdesk);
}

static int x11grab_open(struct side *s, const char *display)
{
    const AVInputFormat *x11grab = av_find_input_format("x11grab");
    AVDictionary *options = NULL;
    char size[32];
    snprintf(size, sizeof size, "%dx%d", WIDTH, HEIGHT);
    av_dict_set(&options, "video_size", size, 0);
    /* Not paced: a picture whenever one is asked for. */
    av_dict_set(&options, "framerate", "100000", 0);
    av_dict_set(&options, "draw_mouse", "1", 0);
    int ret = x11grab != NULL ? avformat_open_input(&s->format, display, x11grab, &options) : -1;
    av_dict_free(&options);
    s->packet = av_packet_alloc();
    return ret < 0 || s->packet == NULL ? -1 : 0;
}

static const unsigned char *x11grab_capture(struct side *s)
{
    av_packet_unref(s->packet);
    if (av_read_frame(s->format, s->packet) < 0 ||
        s->packet->size < (int)((size_t)WIDTH * HEIGHT * 4)) {
        return NULL;
    }
    return s->packet->data;
}

static void x11grab_close(struct side *s)
{
    av_packet_free(&s->packet);
    avformat_close_input(&s->format);
}

/* The loop both sides run for SECONDS: returns the pictures per second that showed the new
   screen; *stale counts those that did not. */
static double run(struct side *s, const char *display, long *stale)
{
    Display *dpy = XOpenDisplay(display);
    if (dpy == NULL || s->open(s, display) != 0) {
        fprintf(stderr, "%s: cannot open %s\n", s->name, display);
        exit(1);
    }
    Window root = DefaultRootWindow(dpy);
    GC gc = XCreateGC(dpy, root, 0, NULL);
    long fresh = 0, i = 0;
    *stale = 0;
    double start = now_s(), elapsed;
    do {
        uint32_t colour = (uint32_t)(++i * 0x3f1f0f + 0x10101) & 0xffffff;
        XSetForeground(dpy, gc, colour);
        XFillRectangle(dpy, root, gc, 0, 0, WIDTH, HEIGHT);
        XSync(dpy, False);
        const unsigned char *picture = s->capture(s);
        if (picture != NULL) {
            uint32_t corner, centre;
            memcpy(&corner, picture + (size_t)(WIDTH * HEIGHT - 1) * 4, 4);
            memcpy(&centre, picture + (size_t)(WIDTH * (HEIGHT / 3) + 7) * 4, 4);
            if ((corner & 0xffffff) == colour && (centre & 0xffffff) == colour) {
                fresh++;
            } else {
                ++*stale;
            }
        }
        elapsed = now_s() - start;
    } while (elapsed < SECONDS);
    s->close(s);
    XFreeGC(dpy, gc);
    XCloseDisplay(dpy);
    return (double)fresh / elapsed;
}

static int compare_doubles(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(void)
{
    signal(SIGPIPE, SIG_IGN);
    av_log_set_level(AV_LOG_ERROR);
    avdevice_register_all();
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
    struct side sides[2] = {
        {.name = "Grabdesk", grabdesk_open, grabdesk_capture, grabdesk_close},
        {.name = "x11grab", x11grab_open, x11grab_capture, x11grab_close},
    };
    double fps[2][ROUNDS];
    long stale[2] = {0, 0};
    /* The side that goes first alternates; the medians count. */
    for (int round = 0; round < ROUNDS; round++) {
        for (int k = 0; k < 2; k++) {
            int which = (round + k) % 2;
            long s = 0;
            fps[which][round] = run(&sides[which], server.display, &s);
            stale[which] += s;
        }
        printf("round %d: Grabdesk %.1f, x11grab %.1f new pictures per second\n", round + 1,
               fps[0][round], fps[1][round]);
    }
    xvfb_stop(&server);
    unlink("grabdesk.log");
    unlink("CaptureScreen.bmp");
    if (chdir("/") == 0) {
        rmdir(dir);
    }

    double median[2];
    for (int k = 0; k < 2; k++) {
        qsort(fps[k], ROUNDS, sizeof fps[k][0], compare_doubles);
        median[k] = fps[k][ROUNDS / 2];
    }
    printf("%dx%d, repaint then capture on both sides, median of %d alternating rounds of %d s:\n",
           WIDTH, HEIGHT, ROUNDS, SECONDS);
    printf(
        "  Grabdesk            %8.1f new pictures/s (%ld pictures did not show the new screen)\n",
        median[0], stale[0]);
    printf(
        "  libavdevice x11grab %8.1f new pictures/s (%ld pictures did not show the new screen)\n",
        median[1], stale[1]);
    if (median[1] <= 0) {
        return 1;
    }
    double ratio = median[0] / median[1];
    printf("  ratio Grabdesk/x11grab: %.2f\n", ratio);
    printf("target | capture: Grabdesk/x11grab by new pictures/s, 1080p | %.2f (%.0f / %.0f) | "
           ">= 1.00 | %s\n",
           ratio, median[0], median[1], ratio >= 1.0 ? "met" : "missed");
    return 0;
}
