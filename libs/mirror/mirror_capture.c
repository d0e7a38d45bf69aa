/* Where the pictures come from: the X screen through grabdesk, or a Wayland desktop's screen
   through the ScreenCast portal (portalgrab). */
#include "mirror.h"
#include "mirror_internal.h"

#include <grabdesk.h>
#include <liblog.h>
#include <portalgrab.h>

#include <X11/Xlib.h>

#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct mirror_capture
{
    int kind;
    GrabdeskCapture *grab;
    PortalgrabCapture *portal;
    int width, height;
};

static pthread_mutex_t restoreLock = PTHREAD_MUTEX_INITIALIZER;
static char restoreFile[PATH_MAX];

int32_t SetMirrorRestoreFile(const char *path)
{
    if (path != NULL && strlen(path) >= sizeof restoreFile) {
        return -1;
    }
    pthread_mutex_lock(&restoreLock);
    snprintf(restoreFile, sizeof restoreFile, "%s", path != NULL ? path : "");
    pthread_mutex_unlock(&restoreLock);
    return 0;
}

int mirror_capture_kind_of(const char *override, const char *sessionType,
                           const char *waylandDisplay)
{
    if (override != NULL && strcmp(override, "x11") == 0) {
        return MIRROR_CAPTURE_X11;
    }
    if (override != NULL && strcmp(override, "portal") == 0) {
        return MIRROR_CAPTURE_PORTAL;
    }
    if (sessionType != NULL && sessionType[0] != '\0') {
        return strcmp(sessionType, "wayland") == 0 ? MIRROR_CAPTURE_PORTAL : MIRROR_CAPTURE_X11;
    }
    return waylandDisplay != NULL && waylandDisplay[0] != '\0' ? MIRROR_CAPTURE_PORTAL
                                                               : MIRROR_CAPTURE_X11;
}

int mirror_capture_status(int portalResult)
{
    switch (portalResult) {
    case PORTALGRAB_NO_PORTAL:
        return MIRROR_NO_PORTAL;
    case PORTALGRAB_REFUSED:
        return MIRROR_CAPTURE_REFUSED;
    default:
        return MIRROR_CAPTURE_ENDED;
    }
}

static int screen_size(int *width, int *height)
{
    Display *dpy = XOpenDisplay(NULL);
    if (dpy == NULL) {
        return -1;
    }
    *width = DisplayWidth(dpy, DefaultScreen(dpy));
    *height = DisplayHeight(dpy, DefaultScreen(dpy));
    XCloseDisplay(dpy);
    return 0;
}

struct mirror_capture *mirror_capture_open(int kind)
{
    struct mirror_capture *c = calloc(1, sizeof *c);
    if (c == NULL) {
        return NULL;
    }
    c->kind = kind;
    if (kind == MIRROR_CAPTURE_PORTAL) {
        char path[PATH_MAX];
        pthread_mutex_lock(&restoreLock);
        snprintf(path, sizeof path, "%s", restoreFile);
        pthread_mutex_unlock(&restoreLock);
        mirror_log(LIBLOG_INFO, "Wayland desktop: capture through the ScreenCast portal");
        c->portal = PortalgrabCreate(path[0] != '\0' ? path : NULL);
        if (c->portal == NULL) {
            free(c);
            return NULL;
        }
        return c;
    }
    if (screen_size(&c->width, &c->height) != 0) {
        mirror_log(LIBLOG_ERROR, "No X display to capture (DISPLAY=%s)",
                   getenv("DISPLAY") != NULL ? getenv("DISPLAY") : "");
        free(c);
        return NULL;
    }
    c->grab = GrabdeskCreate(NULL, NULL, c->width, c->height);
    if (c->grab == NULL) {
        mirror_log(LIBLOG_ERROR, "The screen could not be captured (%d x %d)", c->width, c->height);
        free(c);
        return NULL;
    }
    return c;
}

int mirror_capture_ready(struct mirror_capture *c, int timeoutMs, int *width, int *height)
{
    if (c->kind == MIRROR_CAPTURE_PORTAL && c->width == 0) {
        int32_t w = 0, h = 0;
        int rc = PortalgrabWait(c->portal, timeoutMs, &w, &h);
        if (rc == PORTALGRAB_PENDING) {
            return 1;
        }
        if (rc != PORTALGRAB_OK) {
            mirror_log(LIBLOG_ERROR, "No screen cast: portalgrab says %d", rc);
            return mirror_capture_status(rc);
        }
        c->width = w;
        c->height = h;
        PortalgrabStats st;
        PortalgrabGetStats(c->portal, &st);
        mirror_log(LIBLOG_INFO, "Screen cast of %d x %d (%s, cursor mode %d): handshake %d ms", w,
                   h, st.dmabuf ? "DMA-BUF" : "shared memory", st.cursor, st.handshakeMs);
    }
    *width = c->width;
    *height = c->height;
    return 0;
}

const unsigned char *mirror_capture_next(struct mirror_capture *c, int timeoutMs, int *changed,
                                         int *code)
{
    *code = 0;
    if (c->kind == MIRROR_CAPTURE_X11) {
        int64_t before = mirror_now_ns();
        const unsigned char *picture = Grabdesk(c->grab, timeoutMs);
        int64_t taken = mirror_now_ns();
        /* A call that came back early saw a change. */
        *changed = timeoutMs == 0 || taken - before < (int64_t)(timeoutMs - 1) * 1000000;
        return picture;
    }
    const unsigned char *picture = NULL;
    int rc = Portalgrab(c->portal, timeoutMs, &picture);
    if (rc < 0) {
        mirror_log(LIBLOG_ERROR, "The screen cast ended: portalgrab says %d", rc);
        *code = mirror_capture_status(rc);
        return NULL;
    }
    *changed = rc == PORTALGRAB_NEW;
    return picture;
}

void mirror_capture_close(struct mirror_capture *c)
{
    if (c == NULL) {
        return;
    }
    GrabdeskRelease(c->grab);
    if (c->portal != NULL) {
        PortalgrabStats st;
        PortalgrabGetStats(c->portal, &st);
        mirror_log(LIBLOG_INFO,
                   "Screen cast: handshake %d ms, first picture %d ms later, %lld pictures",
                   st.handshakeMs, st.firstFrameMs, (long long)st.frames);
        PortalgrabRelease(c->portal);
    }
    free(c);
}
