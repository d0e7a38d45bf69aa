/* The capture boundary: which backend reads the screen, and the calls that reach it. */
#include "mirror_internal.h"

#include <liblog.h>

#include <string.h>

/* The override wins whenever it names a backend, even against the session type: "portal" with
   XDG_SESSION_TYPE "x11" gives the portal. Any other override value falls through to the session
   checks. */
int mirror_capture_kind_of(const char *override, const char *sessionType,
                           const char *waylandDisplay)
{
    if (override != NULL && strcmp(override, "x11") == 0) {
        return MIRROR_CAPTURE_X11;
    }
    if (override != NULL && strcmp(override, "portal") == 0) {
        return MIRROR_CAPTURE_PORTAL;
    }
    /* An empty session type counts as unset. A non-empty one decides on its own, so "tty" gives
       X11 even when WAYLAND_DISPLAY is set. */
    if (sessionType != NULL && sessionType[0] != '\0') {
        return strcmp(sessionType, "wayland") == 0 ? MIRROR_CAPTURE_PORTAL : MIRROR_CAPTURE_X11;
    }
    return waylandDisplay != NULL && waylandDisplay[0] != '\0' ? MIRROR_CAPTURE_PORTAL
                                                               : MIRROR_CAPTURE_X11;
}

int mirror_capture_open(struct mirror_capture *c, int kind)
{
    static const struct mirror_capture_backend *const backends[MIRROR_CAPTURE_KINDS] = {
        [MIRROR_CAPTURE_X11] = &mirror_capture_x11,
        [MIRROR_CAPTURE_PORTAL] = &mirror_capture_portal,
    };
    /* Both fields are cleared before any failure return, so a capture whose open failed is one
       that mirror_capture_close skips. */
    c->backend = NULL;
    c->state = NULL;
    if (kind < 0 || kind >= MIRROR_CAPTURE_KINDS) {
        return -1;
    }
    c->state = backends[kind]->open();
    if (c->state == NULL) {
        mirror_log(LIBLOG_ERROR, "The screen could not be opened through %s", backends[kind]->name);
        return -1;
    }
    /* The backend is stored only after its open returned state, so close never hands a backend a
       NULL state. */
    c->backend = backends[kind];
    mirror_log(LIBLOG_INFO, "Capturing through %s", c->backend->name);
    return 0;
}

int mirror_capture_ready(struct mirror_capture *c, int timeoutMs, int *width, int *height)
{
    /* There is no NULL check: this is callable only after mirror_capture_open returned 0. */
    return c->backend->ready(c->state, timeoutMs, width, height);
}

const uint8_t *mirror_capture_grab(struct mirror_capture *c, int waitMs, int *changed, int *code)
{
    *code = 0;
    /* *code is zeroed first, so a backend that never sets it (X11) reports a failed read as
       retryable. */
    return c->backend->grab(c->state, waitMs, changed, code);
}

void mirror_capture_close(struct mirror_capture *c)
{
    /* A NULL backend marks a capture that is unopened or already closed; resetting both fields
       makes a second close do nothing. */
    if (c->backend != NULL) {
        c->backend->close(c->state);
        c->backend = NULL;
        c->state = NULL;
    }
}
