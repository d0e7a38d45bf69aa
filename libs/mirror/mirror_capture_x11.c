/* The X11 capture backend: $DISPLAY's screen through grabdesk. */
#include "mirror_internal.h"

#include <grabdesk.h>
#include <liblog.h>

#include <X11/Xlib.h>

#include <stdlib.h>

/* The backend's state: the grabdesk handle and the screen size read once at open. */
struct x11_capture
{
    GrabdeskCapture *grab;
    int width, height;
};

static void *x11_open(void)
{
    /* With NULL, Xlib opens the display named by $DISPLAY. The connection serves only to read the
       size and is closed before grabdesk starts. */
    Display *dpy = XOpenDisplay(NULL);
    if (dpy == NULL) {
        const char *name = getenv("DISPLAY");
        mirror_log(LIBLOG_ERROR, "No X display to capture (DISPLAY=%s)", name ? name : "");
        return NULL;
    }
    struct x11_capture *x = calloc(1, sizeof *x);
    if (x == NULL) {
        /* The display is closed on this path too, so a failed allocation leaves no connection
           open. */
        XCloseDisplay(dpy);
        return NULL;
    }
    x->width = DisplayWidth(dpy, DefaultScreen(dpy));
    x->height = DisplayHeight(dpy, DefaultScreen(dpy));
    XCloseDisplay(dpy);
    x->grab = GrabdeskCreate(NULL, NULL, x->width, x->height);
    if (x->grab == NULL) {
        mirror_log(LIBLOG_ERROR, "The screen could not be captured (%d x %d)", x->width, x->height);
        /* Only x is freed here, since the display was already closed above. */
        free(x);
        return NULL;
    }
    return x;
}

static int x11_ready(void *state, int timeoutMs, int *width, int *height)
{
    (void)timeoutMs;
    /* The size has been known since open, so ready returns 0 at once and never waits on timeoutMs. */
    const struct x11_capture *x = state;
    *width = x->width;
    *height = x->height;
    return 0;
}

static const uint8_t *x11_grab(void *state, int waitMs, int *changed, int *code)
{
    (void)code; /* a failed read is tried again */
    struct x11_capture *x = state;
    int64_t before = mirror_now_ns();
    /* With waitMs 16 the threshold is 15 ms. A return after 10 ms counts as changed; one after 16
       ms does not. A waitMs of 0 always counts as changed. */
    const uint8_t *picture = Grabdesk(x->grab, waitMs);
    /* Grabdesk comes back early when the screen changed; one that waited its time out saw no
       change. */
    *changed = waitMs == 0 || mirror_now_ns() - before < (int64_t)(waitMs - 1) * 1000000;
    /* A NULL picture leaves *code at 0, so the caller tries again. */
    return picture;
}

static void x11_close(void *state)
{
    struct x11_capture *x = state;
    GrabdeskRelease(x->grab);
    free(x);
}

const struct mirror_capture_backend mirror_capture_x11 = {"X11", x11_open, x11_ready, x11_grab,
                                                          x11_close};
