/* The X11 capture backend (grabdesk on $DISPLAY), and the choice of backend. */
#include "mirror_internal.h"

#include <grabdesk.h>
#include <liblog.h>

#include <X11/Xlib.h>

#include <stdlib.h>

static void *x11_open(int *width, int *height)
{
    Display *dpy = XOpenDisplay(NULL);
    if (dpy == NULL) {
        const char *name = getenv("DISPLAY");
        mirror_log(LIBLOG_ERROR, "No X display to capture (DISPLAY=%s)", name ? name : "");
        return NULL;
    }
    *width = DisplayWidth(dpy, DefaultScreen(dpy));
    *height = DisplayHeight(dpy, DefaultScreen(dpy));
    XCloseDisplay(dpy);
    return GrabdeskCreate(NULL, NULL, *width, *height);
}

static const uint8_t *x11_grab(void *state, int waitMs, int *changed)
{
    int64_t before = mirror_now_ns();
    const uint8_t *picture = Grabdesk(state, waitMs);
    /* Grabdesk comes back early when the screen changed; one that waited its time out saw no
       change. */
    *changed = waitMs == 0 || mirror_now_ns() - before < (int64_t)(waitMs - 1) * 1000000;
    return picture;
}

static void x11_close(void *state)
{
    GrabdeskRelease(state);
}

const struct mirror_capture_backend mirror_capture_x11 = {"X11", x11_open, x11_grab, x11_close};

int mirror_capture_open(struct mirror_capture *c, int *width, int *height)
{
    static const struct mirror_capture_backend *const backends[] = {&mirror_capture_x11};
    for (size_t i = 0; i < sizeof backends / sizeof backends[0]; i++) {
        c->state = backends[i]->open(width, height);
        if (c->state != NULL) {
            c->backend = backends[i];
            mirror_log(LIBLOG_INFO, "Capturing %d x %d through %s", *width, *height,
                       backends[i]->name);
            return 0;
        }
    }
    c->backend = NULL;
    return -1;
}

const uint8_t *mirror_capture_grab(struct mirror_capture *c, int waitMs, int *changed)
{
    return c->backend->grab(c->state, waitMs, changed);
}

void mirror_capture_close(struct mirror_capture *c)
{
    if (c->backend != NULL) {
        c->backend->close(c->state);
        c->backend = NULL;
        c->state = NULL;
    }
}
