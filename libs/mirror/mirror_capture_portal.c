/* The Wayland capture backend: the desktop's screen through the ScreenCast portal (portalgrab),
   and the file that keeps the user's choice of screen. */
#include "mirror_internal.h"

#include <liblog.h>
#include <portalgrab.h>

#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

/* The lock guards restoreFile, which SetMirrorRestoreFile writes and portal_open reads. */
static pthread_mutex_t restoreLock = PTHREAD_MUTEX_INITIALIZER;
static char restoreFile[PATH_MAX];

int32_t SetMirrorRestoreFile(const char *path)
{
    /* A path too long for the buffer is refused before locking, so the previous value stays. NULL
       clears it to empty. */
    if (path != NULL && strlen(path) >= sizeof restoreFile) {
        return -1;
    }
    pthread_mutex_lock(&restoreLock);
    snprintf(restoreFile, sizeof restoreFile, "%s", path != NULL ? path : "");
    pthread_mutex_unlock(&restoreLock);
    return 0;
}

/* Only two portalgrab results have their own status; every other value given here ends the session
   as MIRROR_CAPTURE_ENDED. */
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

static void *portal_open(void)
{
    char path[PATH_MAX];
    pthread_mutex_lock(&restoreLock);
    /* The path is copied under the lock, so PortalgrabCreate gets a string that a concurrent
       SetMirrorRestoreFile cannot change. */
    snprintf(path, sizeof path, "%s", restoreFile);
    pthread_mutex_unlock(&restoreLock);
    mirror_log(LIBLOG_INFO, "Wayland desktop: capture through the ScreenCast portal");
    /* An empty restore path is passed as NULL rather than as "". */
    return PortalgrabCreate(path[0] != '\0' ? path : NULL);
}

static int portal_ready(void *state, int timeoutMs, int *width, int *height)
{
    int32_t w = 0, h = 0;
    int rc = PortalgrabWait(state, timeoutMs, &w, &h);
    /* PORTALGRAB_PENDING becomes 1: the size is not known yet and the caller asks again. */
    if (rc == PORTALGRAB_PENDING) {
        return 1;
    }
    /* Any other result except OK becomes the status code that ends the session. */
    if (rc != PORTALGRAB_OK) {
        mirror_log(LIBLOG_ERROR, "No screen cast: portalgrab says %d", rc);
        return mirror_capture_status(rc);
    }
    PortalgrabStats st;
    /* The stats feed only the log line below. */
    PortalgrabGetStats(state, &st);
    mirror_log(LIBLOG_INFO, "Screen cast of %d x %d (%s, cursor mode %d): handshake %d ms", w, h,
               st.dmabuf ? "DMA-BUF" : "shared memory", st.cursor, st.handshakeMs);
    *width = w;
    *height = h;
    return 0;
}

static const uint8_t *portal_grab(void *state, int waitMs, int *changed, int *code)
{
    const unsigned char *picture = NULL;
    int rc = Portalgrab(state, waitMs, &picture);
    /* A negative result sets a nonzero *code, so the caller ends the session instead of retrying. */
    if (rc < 0) {
        mirror_log(LIBLOG_ERROR, "The screen cast ended: portalgrab says %d", rc);
        *code = mirror_capture_status(rc);
        return NULL;
    }
    *changed = rc == PORTALGRAB_NEW;
    return picture;
}

static void portal_close(void *state)
{
    PortalgrabStats st;
    /* The totals are read before PortalgrabRelease, while the state is still valid. */
    PortalgrabGetStats(state, &st);
    mirror_log(LIBLOG_INFO,
               "Screen cast: handshake %d ms, first picture %d ms later, %lld pictures",
               st.handshakeMs, st.firstFrameMs, (long long)st.frames);
    PortalgrabRelease(state);
}

/* The initialiser follows the struct's field order: name, open, ready, grab, close. */
const struct mirror_capture_backend mirror_capture_portal = {
    "the ScreenCast portal", portal_open, portal_ready, portal_grab, portal_close};
