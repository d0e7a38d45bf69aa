/* The ScreenCast portal's handshake over D-Bus (sd-bus) and the PipeWire stream it opens. */
#include "portalgrab.h"

#include <liblog.h>

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/result.h>

#include <systemd/sd-bus.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/dma-buf.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#define PORTAL_NAME "org.freedesktop.portal.Desktop"
#define PORTAL_PATH "/org/freedesktop/portal/desktop"
#define SCREENCAST "org.freedesktop.portal.ScreenCast"
/* Requests that need no user answer; Start waits as long as the user takes. */
#define REQUEST_TIMEOUT_MS 30000
#define TOKEN_MAX 256
/* Largest stream width or height that on_param_changed accepts and format_param offers. One
   picture at this size is 16384 × 16384 × 4 bytes, which is 1 GiB, and three such pictures are
   allocated. */
#define MAX_SIDE 16384
/* Largest cursor bitmap side that is copied. The cursor buffer is always 256 × 256 × 4 = 262144
   bytes, and the metadata size asked of PipeWire is capped to match. */
#define CURSOR_MAX 256
/* Portal cursor modes. */
#define CURSOR_HIDDEN 1
/* These are bit values in the portal's AvailableCursorModes mask. handshake picks one of them,
   preferring embedded, then metadata, then hidden. */
#define CURSOR_EMBEDDED 2
#define CURSOR_METADATA 4

/* Shared by three threads: the caller's, the bus thread and the PipeWire loop thread. Pictures are
   triple-buffered: the stream fills spare and swaps it with ready under lock, and Portalgrab swaps
   ready with front. So the caller's picture is never written while it holds it. */
struct PortalgrabCapture
{
    /* Set only when the given path fits. hasTokenFile says whether restore tokens are read and
       written at all. */
    char tokenFile[PATH_MAX];
    int hasTokenFile;
    /* Monotonic start time of PortalgrabCreate, the baseline for stats.handshakeMs. */
    int64_t createdNs;

    pthread_t thread;
    /* Nonzero only after pthread_create succeeded, so PortalgrabRelease joins only a thread that
       exists. */
    int threadStarted;
    int wake; /* eventfd: PortalgrabRelease wakes the bus thread */
    /* Set once by PortalgrabRelease with release order and read by stopping() with acquire order. */
    int stop;

    pthread_mutex_t lock;
    pthread_cond_t changed;
    /* Under lock. */
    int state; /* PORTALGRAB_PENDING, PORTALGRAB_OK or a negative result */
    int width, height;
    unsigned char *front; /* the caller's */
    unsigned char *ready; /* the newest picture */
    int fresh;            /* ready is newer than front */
    PortalgrabStats stats;
    /* Set when the handshake yields a PipeWire fd; it is the baseline for stats.firstFrameMs. */
    int64_t openedNs;

    /* D-Bus, on the bus thread. */
    sd_bus *bus;
    /* Heap copy of the session object path from CreateSession's response; freed by close_session. */
    char *session;
    /* PipeWire node id taken from the first stream in Start's response; open_stream connects to
       it. */
    uint32_t node;
    /* Zero means no cursor_mode is sent in SelectSources. CURSOR_METADATA makes take_picture draw
       the cursor itself. */
    int cursorMode;
    /* Set by the Closed signal, so close_session does not ask to close a session that is already
       gone. */
    int sessionClosed;

    /* PipeWire, on its loop's thread (or under its lock). */
    struct pw_thread_loop *loop;
    struct pw_context *context;
    struct pw_core *core;
    struct pw_stream *stream;
    struct spa_hook coreListener, streamListener;
    unsigned char *spare; /* written by the stream, then swapped with ready */
    /* SPA video format of the negotiated stream, which decides how convert_row reorders bytes. */
    uint32_t format;
    int streamWidth, streamHeight;
    /* Becomes 1 at the first STREAMING state, so that an UNCONNECTED state seen before it is not
       taken as the end. */
    int streaming;
    unsigned char *cursor; /* BGRA, straight alpha */
    /* Last cursor bitmap (packed, stride cursorWidth × 4), its hotspot, its last position and
       whether it is visible. */
    int cursorWidth, cursorHeight, hotX, hotY, cursorX, cursorY, cursorShown;
};

/* The format attribute lets the compiler check each call's arguments against its printf-style
   format. */
static void log_line(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* Resolves the log path on every call. When no temporary path can be had, the message is dropped
   without any report. */
static void log_line(int level, const char *fmt, ...)
{
    char path[PATH_MAX];
    if (liblog_temp_path("portalgrab.log", path, sizeof path) != 0) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    liblog_vwrite(path, level, LIBLOG_USER, 0, fmt, ap);
    va_end(ap);
}

/* Monotonic time, unaffected by wall-clock changes; it is the same clock the condition variable
   waits on. */
static int64_t now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

/* The acquire load pairs with PortalgrabRelease's release store. */
static int stopping(PortalgrabCapture *c)
{
    return __atomic_load_n(&c->stop, __ATOMIC_ACQUIRE);
}

/* The first final result wins; later ones are logged only. */
static void set_state(PortalgrabCapture *c, int state)
{
    pthread_mutex_lock(&c->lock);
    /* Writes only while the current state is not already a failure, and then only to leave PENDING
       or to record a failure. For example, OK then ENDED becomes ENDED, FAILED then ENDED stays
       FAILED, and OK then OK is left alone. The broadcast happens even when nothing changed. */
    if (c->state >= 0 && (c->state == PORTALGRAB_PENDING || state < 0)) {
        c->state = state;
    }
    pthread_cond_broadcast(&c->changed);
    pthread_mutex_unlock(&c->lock);
}

/* ---- Restore token ---- */

static void read_token(PortalgrabCapture *c, char *token)
{
    /* An empty token means there is nothing to restore. */
    token[0] = '\0';
    if (!c->hasTokenFile) {
        return;
    }
    /* O_NOFOLLOW refuses a token file whose last path part is a symbolic link. */
    int fd = open(c->tokenFile, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return;
    }
    char buffer[TOKEN_MAX + 1];
    /* A single read of up to TOKEN_MAX + 1 bytes. A longer file therefore shows up as n >=
       TOKEN_MAX and is rejected instead of being cut short. */
    ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    /* Drops the trailing newline that write_token adds, and any carriage returns. */
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r')) {
        --n;
    }
    /* A read error, an empty file or a token of 256 or more characters leaves token empty.
       Accepted tokens have 1 to 255 characters. */
    if (n <= 0 || n >= TOKEN_MAX) {
        return;
    }
    for (ssize_t i = 0; i < n; ++i) {
        /* Only printable characters from '!' to '~' are accepted; spaces and control characters
           reject the whole token. */
        if (buffer[i] <= ' ' || buffer[i] > '~') {
            log_line(LIBLOG_WARNING, "Restore token in %s is not text: ignored", c->tokenFile);
            return;
        }
    }
    memcpy(token, buffer, (size_t)n);
    token[n] = '\0';
}

static void write_token(PortalgrabCapture *c, const char *token)
{
    size_t n = strlen(token);
    /* Uses the same bounds as read_token, so only a token that could be read back is stored. */
    if (!c->hasTokenFile || n == 0 || n >= TOKEN_MAX) {
        return;
    }
    /* The extra 8 bytes make room for the ".new" suffix after a path as long as PATH_MAX. */
    char temp[PATH_MAX + 8];
    snprintf(temp, sizeof temp, "%s.new", c->tokenFile);
    /* Writes a sibling file and then renames it over the token file, so readers see either the old
       token or the whole new one. O_TRUNC clears leftovers from an earlier failed attempt. */
    int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        log_line(LIBLOG_WARNING, "Restore token not kept: %s: %s", temp, strerror(errno));
        return;
    }
    int ok = write(fd, token, n) == (ssize_t)n && write(fd, "\n", 1) == 1;
    /* A failing close also counts as a failed write. */
    ok = close(fd) == 0 && ok;
    /* On any failure the temporary file is removed and the previous token file stays as it was. */
    if (!ok || rename(temp, c->tokenFile) != 0) {
        log_line(LIBLOG_WARNING, "Restore token not kept: %s", c->tokenFile);
        unlink(temp);
    }
}

/* ---- D-Bus ---- */

/* Runs the bus until *done, the deadline (0: none) or a stop. Returns 0, or a result. */
static int pump(PortalgrabCapture *c, const int *done, int64_t deadlineNs)
{
    /* *done is set by on_response or on_reply, which run inside sd_bus_process. */
    while (!*done) {
        if (stopping(c)) {
            return PORTALGRAB_ENDED;
        }
        /* Handles at most one message per call. When r > 0 more may be queued, so the loop
           processes again before polling. */
        int r = sd_bus_process(c->bus, NULL);
        if (r < 0) {
            log_line(LIBLOG_ERROR, "D-Bus: %s", strerror(-r));
            return PORTALGRAB_FAILED;
        }
        if (r > 0) {
            continue;
        }
        /* -1 makes poll wait with no limit; Start uses this because it waits on the user. */
        int timeoutMs = -1;
        if (deadlineNs != 0) {
            int64_t left = deadlineNs - now_ns();
            if (left <= 0) {
                log_line(LIBLOG_ERROR, "The portal did not answer within %d ms",
                         REQUEST_TIMEOUT_MS);
                return PORTALGRAB_FAILED;
            }
            /* Rounds up by a millisecond so poll does not wake just short of the deadline and
               spin. For example, 1.5 ms left gives 1 + 1 = 2 ms. */
            timeoutMs = (int)(left / 1000000) + 1;
        }
        /* The eventfd is never read, so once PortalgrabRelease writes to it, every later poll
           returns at once and the next pass sees stopping(). */
        struct pollfd p[2] = {
            {.fd = sd_bus_get_fd(c->bus), .events = (short)sd_bus_get_events(c->bus)},
            {.fd = c->wake, .events = POLLIN}};
        /* An interrupted poll simply loops again; any other poll error ends the request. */
        if (poll(p, 2, timeoutMs) < 0 && errno != EINTR) {
            return PORTALGRAB_FAILED;
        }
    }
    return 0;
}

/* An error of a method call: a portal that is not there, or one that failed. */
static int call_error(const char *method, const sd_bus_error *e)
{
    log_line(LIBLOG_ERROR, "%s: %s: %s", method, e->name ? e->name : "?",
             e->message ? e->message : "");
    /* These errors mean the portal service, object, interface or property does not exist, which is
       reported as NO_PORTAL instead of a generic failure. */
    if (sd_bus_error_has_names(e, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                               SD_BUS_ERROR_UNKNOWN_METHOD, SD_BUS_ERROR_UNKNOWN_INTERFACE,
                               SD_BUS_ERROR_UNKNOWN_OBJECT, SD_BUS_ERROR_UNKNOWN_PROPERTY)) {
        return PORTALGRAB_NO_PORTAL;
    }
    return PORTALGRAB_FAILED;
}

/* State of one portal request, shared with on_response and on_reply through userdata;
   portal_request keeps it on the caller's stack. */
struct request
{
    int done;
    uint32_t code;
    sd_bus_message *results; /* the Response signal, read past its code */
    int replied;
    sd_bus_error error;
};

static int on_response(sd_bus_message *m, void *userdata, sd_bus_error *e)
{
    (void)e;
    struct request *r = userdata;
    /* Only the first Response counts; any later one is ignored. */
    if (r->done) {
        return 0;
    }
    /* Preset to 2 so that a Response whose code cannot be read counts as a non-zero answer and
       fails the request. */
    r->code = 2;
    sd_bus_message_read(m, "u", &r->code);
    /* The reference keeps the message, with its read position just past the code, so read_results
       can start at the results a{sv}. */
    r->results = sd_bus_message_ref(m);
    r->done = 1;
    return 0;
}

static int on_reply(sd_bus_message *m, void *userdata, sd_bus_error *e)
{
    (void)e;
    struct request *r = userdata;
    /* A successful reply only carries the request handle, and the wait goes on until the Response
       signal. An error reply ends the wait, since no Response will follow. */
    if (sd_bus_message_is_method_error(m, NULL)) {
        sd_bus_error_copy(&r->error, sd_bus_message_get_error(m));
        r->done = 1;
    }
    r->replied = 1;
    return 0;
}

/* Appends "handle_token" and, for CreateSession, "session_handle_token" to an open a{sv}. */
static int append_tokens(sd_bus_message *m, const char *token, int session)
{
    /* The same token serves as both the request handle token and the session handle token. */
    int r = sd_bus_message_append(m, "{sv}", "handle_token", "s", token);
    if (r >= 0 && session) {
        r = sd_bus_message_append(m, "{sv}", "session_handle_token", "s", token);
    }
    return r;
}

/* Sends one portal request and waits for its Response. method: CreateSession, SelectSources or
   Start. Returns 0 with r->results set (the caller unrefs it), or a result. */
static int portal_request(PortalgrabCapture *c, const char *method, struct request *r,
                          const char *restoreToken)
{
    /* The static counter, incremented atomically, together with the process id makes each token
       unique within the process, e.g. "lumavane1234_1". */
    static unsigned counter;
    char token[64];
    snprintf(token, sizeof token, "lumavane%u_%u", (unsigned)getpid(),
             __atomic_add_fetch(&counter, 1, __ATOMIC_RELAXED));
    const char *unique = NULL;
    /* The request path is built from the bus unique name, which must begin with ':' such as
       ":1.42". */
    if (sd_bus_get_unique_name(c->bus, &unique) < 0 || unique == NULL || unique[0] != ':') {
        return PORTALGRAB_FAILED;
    }
    /* The request's object path is known in advance: subscribe before asking, so that a
       quick answer is never missed. */
    char path[256];
    /* Leading ':' dropped and dots turned into underscores. For ":1.42" and token "lumavane1234_1"
       this gives "/org/freedesktop/portal/desktop/request/1_42/lumavane1234_1". The loop bound
       keeps a long name inside the buffer. */
    int len = snprintf(path, sizeof path, "%s/request/", PORTAL_PATH);
    for (const char *u = unique + 1; *u != '\0' && len < (int)sizeof path - 1; ++u) {
        path[len++] = *u == '.' ? '_' : *u;
    }
    snprintf(path + len, sizeof path - (size_t)len, "/%s", token);

    /* Clears done, code, results, replied and the error before the callbacks can touch them. */
    memset(r, 0, sizeof *r);
    sd_bus_slot *signalSlot = NULL, *replySlot = NULL;
    sd_bus_message *m = NULL;
    int rc = sd_bus_match_signal(c->bus, &signalSlot, NULL, path, "org.freedesktop.portal.Request",
                                 "Response", on_response, r);
    if (rc >= 0) {
        rc = sd_bus_message_new_method_call(c->bus, &m, PORTAL_NAME, PORTAL_PATH, SCREENCAST,
                                            method);
    }
    /* Argument layouts: CreateSession takes (a{sv}), SelectSources takes (o, a{sv}), and Start
       takes (o, s, a{sv}). */
    int create = strcmp(method, "CreateSession") == 0;
    if (rc >= 0 && !create) {
        rc = sd_bus_message_append(m, "o", c->session);
    }
    if (rc >= 0 && strcmp(method, "Start") == 0) {
        rc = sd_bus_message_append(m, "s", ""); /* no parent window */
    }
    if (rc >= 0) {
        rc = sd_bus_message_open_container(m, 'a', "{sv}");
    }
    if (rc >= 0) {
        rc = append_tokens(m, token, create);
    }
    if (rc >= 0 && strcmp(method, "SelectSources") == 0) {
        /* types 1 asks for monitors only, and multiple false allows a single source. */
        rc = sd_bus_message_append(m, "{sv}{sv}", "types", "u", 1u /* monitor */, "multiple", "b",
                                   0);
        if (rc >= 0 && c->cursorMode != 0) {
            rc = sd_bus_message_append(m, "{sv}", "cursor_mode", "u", (uint32_t)c->cursorMode);
        }
        /* NULL means the portal is too old for persistence, so neither key is sent. An empty
           string asks for persistence but has nothing to restore yet. */
        if (rc >= 0 && restoreToken != NULL) {
            /* 2: kept until the user revokes it. */
            rc = sd_bus_message_append(m, "{sv}", "persist_mode", "u", 2u);
            if (rc >= 0 && restoreToken[0] != '\0') {
                rc = sd_bus_message_append(m, "{sv}", "restore_token", "s", restoreToken);
            }
        }
    }
    if (rc >= 0) {
        rc = sd_bus_message_close_container(m);
    }
    if (rc >= 0) {
        /* sd-bus takes the timeout in microseconds: 30000 × 1000 is 30 s for the method reply
           itself. */
        rc = sd_bus_call_async(c->bus, &replySlot, m, on_reply, r, REQUEST_TIMEOUT_MS * 1000ULL);
    }
    sd_bus_message_unref(m);
    /* On any build or send failure both slots are dropped, so no callback can later write into r. */
    if (rc < 0) {
        log_line(LIBLOG_ERROR, "%s: %s", method, strerror(-rc));
        sd_bus_slot_unref(signalSlot);
        sd_bus_slot_unref(replySlot);
        return PORTALGRAB_FAILED;
    }
    /* The user may take as long as they like to choose a screen. */
    int64_t deadline = strcmp(method, "Start") == 0 ? 0 : now_ns() + REQUEST_TIMEOUT_MS * 1000000LL;
    rc = pump(c, &r->done, deadline);
    /* The slots are dropped right after the wait, because r lives on the caller's stack and must
       not be written by a late Response or reply. */
    sd_bus_slot_unref(signalSlot);
    sd_bus_slot_unref(replySlot);
    if (rc == 0 && sd_bus_error_is_set(&r->error)) {
        rc = call_error(method, &r->error);
    }
    sd_bus_error_free(&r->error);
    /* A Response code of 1 maps to REFUSED and any other non-zero code to FAILED. */
    if (rc == 0 && r->code != 0) {
        log_line(LIBLOG_NOTICE, "%s: the portal answered %u (%s)", method, r->code,
                 r->code == 1 ? "declined by the user" : "refused");
        rc = r->code == 1 ? PORTALGRAB_REFUSED : PORTALGRAB_FAILED;
    }
    /* On any failure the results are released here, so the caller unrefs r->results only after a 0
       return. */
    if (rc != 0) {
        sd_bus_message_unref(r->results);
        r->results = NULL;
    }
    return rc;
}

/* Reads a variant of signature type ("s" or "o") into a copy; skips any other. */
static int read_variant_string(sd_bus_message *m, char **out)
{
    /* peek_type gives the variant's contents signature. Anything but "s" or "o" is skipped so the
       caller can go on with the next entry. */
    const char *contents = NULL;
    char type = 0;
    if (sd_bus_message_peek_type(m, &type, &contents) < 0 || contents == NULL ||
        (strcmp(contents, "s") != 0 && strcmp(contents, "o") != 0)) {
        return sd_bus_message_skip(m, "v");
    }
    const char *value = NULL;
    int r = sd_bus_message_enter_container(m, 'v', contents);
    if (r >= 0) {
        r = sd_bus_message_read_basic(m, contents[0], &value);
    }
    if (r >= 0) {
        r = sd_bus_message_exit_container(m);
    }
    if (r >= 0 && value != NULL) {
        /* Replaces an earlier value. If strdup fails, *out becomes NULL and callers treat the key
           as absent. */
        free(*out);
        *out = strdup(value);
    }
    return r;
}

/* The node of the first stream in "streams" (a(ua{sv})). */
static int read_streams(sd_bus_message *m, uint32_t *node, int *found)
{
    /* A "streams" value of any other signature is skipped, leaving *found unchanged. */
    int r = sd_bus_message_enter_container(m, 'v', "a(ua{sv})");
    if (r < 0) {
        return sd_bus_message_skip(m, "v");
    }
    r = sd_bus_message_enter_container(m, 'a', "(ua{sv})");
    /* Only the first stream's node is read, and every later entry is skipped. *found stays 1 once
       set, so a second "streams" key would not overwrite the node. */
    while (r >= 0 && sd_bus_message_at_end(m, 0) == 0) {
        if (!*found) {
            r = sd_bus_message_enter_container(m, 'r', "ua{sv}");
            if (r >= 0) {
                r = sd_bus_message_read(m, "u", node);
            }
            if (r >= 0) {
                r = sd_bus_message_skip(m, "a{sv}");
            }
            if (r >= 0) {
                r = sd_bus_message_exit_container(m);
                *found = 1;
            }
        } else {
            r = sd_bus_message_skip(m, "(ua{sv})");
        }
    }
    /* Leaves the array and then the variant, so the caller exits the dict entry next. */
    if (r >= 0) {
        r = sd_bus_message_exit_container(m);
    }
    if (r >= 0) {
        r = sd_bus_message_exit_container(m);
    }
    return r;
}

/* Reads the results (a{sv}) of a Response: "session_handle", "streams", "restore_token". */
static int read_results(PortalgrabCapture *c, sd_bus_message *m, char **token, int *gotNode)
{
    int r = sd_bus_message_enter_container(m, 'a', "{sv}");
    /* enter_container returns 0 after the last dict entry, which ends the loop with r == 0. */
    while (r >= 0 && (r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char *key = NULL;
        r = sd_bus_message_read(m, "s", &key);
        if (r < 0) {
            break;
        }
        /* A NULL token or gotNode means the caller does not want that key, and its value is
           skipped. */
        if (strcmp(key, "session_handle") == 0) {
            r = read_variant_string(m, &c->session);
        } else if (strcmp(key, "restore_token") == 0 && token != NULL) {
            r = read_variant_string(m, token);
        } else if (strcmp(key, "streams") == 0 && gotNode != NULL) {
            r = read_streams(m, &c->node, gotNode);
        } else {
            r = sd_bus_message_skip(m, "v");
        }
        if (r >= 0) {
            r = sd_bus_message_exit_container(m);
        }
    }
    /* Any read error fails the whole answer; values already stored, such as c->session, stay in
       place. */
    if (r < 0) {
        log_line(LIBLOG_ERROR, "The portal's answer could not be read: %s", strerror(-r));
        return PORTALGRAB_FAILED;
    }
    return 0;
}

static int on_session_closed(sd_bus_message *m, void *userdata, sd_bus_error *e)
{
    (void)m;
    (void)e;
    PortalgrabCapture *c = userdata;
    /* Marks the session as gone so close_session sends no Close, and ends the capture with ENDED
       unless it already failed. */
    c->sessionClosed = 1;
    log_line(LIBLOG_NOTICE, "The portal closed the screen cast session");
    set_state(c, PORTALGRAB_ENDED);
    return 0;
}

/* CreateSession, SelectSources, Start and OpenPipeWireRemote. Returns the PipeWire fd (>= 0) or
   a result. */
static int handshake(PortalgrabCapture *c)
{
    /* The portal lives on the user's session bus; with no such bus, there is no portal. */
    int r = sd_bus_open_user(&c->bus);
    if (r < 0) {
        log_line(LIBLOG_ERROR, "No session bus: %s", strerror(-r));
        return PORTALGRAB_NO_PORTAL;
    }
    sd_bus_error e = SD_BUS_ERROR_NULL;
    uint32_t version = 0, cursors = 0;
    /* Reading the version property doubles as a presence check, because call_error maps a missing
       service or interface to NO_PORTAL. */
    r = sd_bus_get_property_trivial(c->bus, PORTAL_NAME, PORTAL_PATH, SCREENCAST, "version", &e,
                                    'u', &version);
    if (r < 0) {
        int rc = call_error("ScreenCast version", &e);
        sd_bus_error_free(&e);
        return rc;
    }
    /* AvailableCursorModes is read only from version 2; if it cannot be read, no cursor mode is
       requested. */
    if (version >= 2 &&
        sd_bus_get_property_trivial(c->bus, PORTAL_NAME, PORTAL_PATH, SCREENCAST,
                                    "AvailableCursorModes", &e, 'u', &cursors) < 0) {
        cursors = 0;
    }
    sd_bus_error_free(&e);
    /* Embedded is preferred, then metadata, then hidden. For example, a mask of 5 (hidden and
       metadata) gives CURSOR_METADATA, and 0 sends no mode. */
    c->cursorMode = cursors & CURSOR_EMBEDDED   ? CURSOR_EMBEDDED
                    : cursors & CURSOR_METADATA ? CURSOR_METADATA
                    : cursors & CURSOR_HIDDEN   ? CURSOR_HIDDEN
                                                : 0;
    log_line(LIBLOG_INFO, "ScreenCast portal version %u, cursor modes %u", version, cursors);

    struct request q;
    r = portal_request(c, "CreateSession", &q, NULL);
    if (r == 0) {
        /* CreateSession's response carries session_handle, which read_results stores in
           c->session. */
        r = read_results(c, q.results, NULL, NULL);
        sd_bus_message_unref(q.results);
    }
    if (r == 0 && c->session == NULL) {
        log_line(LIBLOG_ERROR, "CreateSession: no session handle");
        r = PORTALGRAB_FAILED;
    }
    if (r != 0) {
        return r;
    }
    /* Subscribes to the session's Closed signal before the other requests. The NULL slot ties the
       match to the bus, and a failure here is not checked. */
    sd_bus_match_signal(c->bus, NULL, NULL, c->session, "org.freedesktop.portal.Session", "Closed",
                        on_session_closed, c);

    char restore[TOKEN_MAX];
    read_token(c, restore);
    /* The restore token is passed only from version 4; SelectSources' own results carry nothing
       used here and are released. */
    r = portal_request(c, "SelectSources", &q, version >= 4 ? restore : NULL);
    if (r == 0) {
        sd_bus_message_unref(q.results);
        r = portal_request(c, "Start", &q, NULL);
    }
    char *newToken = NULL;
    int gotNode = 0;
    if (r == 0) {
        /* Start's response gives the stream node and, when persistence was granted, a new restore
           token. */
        r = read_results(c, q.results, &newToken, &gotNode);
        sd_bus_message_unref(q.results);
    }
    if (r == 0 && !gotNode) {
        log_line(LIBLOG_ERROR, "Start: no stream");
        r = PORTALGRAB_FAILED;
    }
    /* The new token is stored only when the whole handshake so far has succeeded, and it is freed
       either way. */
    if (newToken != NULL) {
        if (r == 0) {
            write_token(c, newToken);
        }
        free(newToken);
    }
    if (r != 0) {
        return r;
    }

    sd_bus_message *reply = NULL;
    /* The empty a{sv} is passed as a count of 0 entries. */
    r = sd_bus_call_method(c->bus, PORTAL_NAME, PORTAL_PATH, SCREENCAST, "OpenPipeWireRemote", &e,
                           &reply, "oa{sv}", c->session, 0);
    int fd = -1;
    if (r >= 0 && sd_bus_message_read(reply, "h", &fd) >= 0 && fd >= 0) {
        /* The descriptor read from the reply belongs to the message, which is unreferenced just
           after, so it is duplicated with close-on-exec at 3 or above. */
        fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    } else {
        fd = -1;
    }
    sd_bus_message_unref(reply);
    if (fd < 0) {
        /* A bus error goes through call_error; a reply without a usable descriptor is a plain
           failure. */
        int rc = r < 0 ? call_error("OpenPipeWireRemote", &e) : PORTALGRAB_FAILED;
        sd_bus_error_free(&e);
        return rc;
    }
    sd_bus_error_free(&e);
    log_line(LIBLOG_INFO, "Screen cast on PipeWire node %u, cursor mode %d", c->node,
             c->cursorMode);
    return fd;
}

static void close_session(PortalgrabCapture *c)
{
    /* Close is sent only when a session exists and the portal has not already closed it. */
    if (c->bus != NULL && c->session != NULL && !c->sessionClosed) {
        /* Without a reply: the session ends whether or not the portal answers. */
        sd_bus_call_method_async(c->bus, NULL, PORTAL_NAME, c->session,
                                 "org.freedesktop.portal.Session", "Close", NULL, NULL, "");
        /* Flushes so the Close call leaves before the connection is shut. */
        sd_bus_flush(c->bus);
    }
    free(c->session);
    c->session = NULL;
    sd_bus_flush_close_unref(c->bus);
    c->bus = NULL;
}

/* ---- PipeWire ---- */

static void fill_black(unsigned char *p, size_t pixels)
{
    /* Stores the same native 32-bit value for opaque black that convert_row produces, so both ways
       of filling agree. */
    uint32_t black = 0xFF000000u;
    for (size_t i = 0; i < pixels; ++i) {
        memcpy(p + 4 * i, &black, 4);
    }
}

/* One row into BGRA with alpha 255. */
static void convert_row(uint32_t *dst, const unsigned char *src, int n, uint32_t format)
{
    /* Copies first and then fixes the pixels in place, so dst and src must not overlap. */
    memcpy(dst, src, (size_t)n * 4);
    /* For RGB orders, bytes 0 and 2 swap and alpha is set. For example, 0x11223344 becomes
       0xFF443322. */
    if (format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA) {
        for (int i = 0; i < n; ++i) {
            uint32_t v = dst[i];
            dst[i] = 0xFF000000u | (v & 0x0000FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
        }
    } else {
        /* BGR orders keep their bytes and only get alpha 255, even BGRA with its own alpha. */
        for (int i = 0; i < n; ++i) {
            dst[i] |= 0xFF000000u;
        }
    }
}

static void update_cursor(PortalgrabCapture *c, const struct spa_meta_cursor *mc, size_t metaSize)
{
    /* The position is taken from every valid cursor meta, even when no new bitmap comes with it. */
    c->cursorX = mc->position.x;
    c->cursorY = mc->position.y;
    /* A bitmap offset is only used when it lies past the cursor header and leaves room for a whole
       bitmap header inside the meta. */
    if (mc->bitmap_offset < sizeof *mc ||
        (size_t)mc->bitmap_offset + sizeof(struct spa_meta_bitmap) > metaSize) {
        return; /* no new image */
    }
    const struct spa_meta_bitmap *bm = SPA_PTROFF(mc, mc->bitmap_offset, struct spa_meta_bitmap);
    int w = (int)bm->size.width, h = (int)bm->size.height;
    /* A bitmap with no pixel offset or no size hides the cursor but keeps the last image. */
    if (bm->offset == 0 || w == 0 || h == 0) {
        c->cursorShown = 0; /* invisible */
        return;
    }
    /* Requires BGRA or RGBA, sides up to CURSOR_MAX, a stride of at least a full row, and pixels
       that start after the bitmap header and whose last row ends within the meta. The last row is
       counted as w × 4 bytes, not a full stride. */
    if ((bm->format != SPA_VIDEO_FORMAT_BGRA && bm->format != SPA_VIDEO_FORMAT_RGBA) ||
        w > CURSOR_MAX || h > CURSOR_MAX || bm->stride < w * 4 || bm->offset < sizeof *bm ||
        (size_t)mc->bitmap_offset + bm->offset + (size_t)bm->stride * (size_t)(h - 1) +
                (size_t)w * 4 >
            metaSize) {
        return;
    }
    const unsigned char *src = SPA_PTROFF(bm, bm->offset, const unsigned char);
    for (int y = 0; y < h; ++y) {
        /* The copy is packed to a stride of w × 4, which is what paint_cursor expects. */
        convert_row((uint32_t *)(c->cursor + (size_t)y * (size_t)w * 4),
                    src + (size_t)y * (size_t)bm->stride, w, bm->format);
        /* convert_row made it opaque: take the alpha back from the source. */
        for (int x = 0; x < w; ++x) {
            c->cursor[((size_t)y * (size_t)w + (size_t)x) * 4 + 3] =
                src[(size_t)y * (size_t)bm->stride + (size_t)x * 4 + 3];
        }
    }
    /* Size and hotspot are stored only after the copy, so an image that was rejected above leaves
       the previous cursor intact. */
    c->cursorWidth = w;
    c->cursorHeight = h;
    c->hotX = mc->hotspot.x;
    c->hotY = mc->hotspot.y;
    c->cursorShown = 1;
}

static void paint_cursor(PortalgrabCapture *c, unsigned char *picture)
{
    /* The bitmap's top-left corner is the position minus the hotspot. For example, position (100,
       50) with hotspot (4, 2) draws from (96, 48); pixels outside the picture are clipped. */
    int x0 = c->cursorX - c->hotX, y0 = c->cursorY - c->hotY;
    for (int y = 0; y < c->cursorHeight; ++y) {
        int py = y0 + y;
        if (py < 0 || py >= c->height) {
            continue;
        }
        for (int x = 0; x < c->cursorWidth; ++x) {
            int px = x0 + x;
            if (px < 0 || px >= c->width) {
                continue;
            }
            const unsigned char *s =
                c->cursor + ((size_t)y * (size_t)c->cursorWidth + (size_t)x) * 4;
            unsigned char *d = picture + ((size_t)py * (size_t)c->width + (size_t)px) * 4;
            unsigned a = s[3];
            for (int k = 0; k < 3; ++k) {
                /* Straight-alpha blend rounded to nearest: a = 128, source 255 and destination 0
                   give (32640 + 127) / 255 = 128. Byte 3 (the picture's alpha) is left as it is. */
                d[k] = (unsigned char)((s[k] * a + d[k] * (255 - a) + 127) / 255);
            }
        }
    }
}

static void dmabuf_sync(int fd, uint64_t flags)
{
    /* Every sync is for reading; START goes before the CPU reads and END after. The call is
       retried on EINTR or EAGAIN, and other errors are ignored. */
    struct dma_buf_sync sync = {.flags = flags | DMA_BUF_SYNC_READ};
    while (ioctl(fd, DMA_BUF_IOCTL_SYNC, &sync) < 0 && (errno == EINTR || errno == EAGAIN)) {
    }
}

/* DMA-BUF buffers that PipeWire did not map are mapped here for the CPU, once per buffer. */
static void on_add_buffer(void *data, struct pw_buffer *b)
{
    (void)data;
    /* Only the first data plane is looked at. user_data NULL means no private mapping exists for
       this buffer. */
    struct spa_data *d = &b->buffer->datas[0];
    b->user_data = NULL;
    /* The map starts at offset 0 and covers mapoffset + maxsize bytes, so take_picture can add
       mapoffset to the base. */
    if (d->type == SPA_DATA_DmaBuf && d->data == NULL && d->fd >= 0) {
        void *p =
            mmap(NULL, (size_t)d->mapoffset + d->maxsize, PROT_READ, MAP_SHARED, (int)d->fd, 0);
        if (p != MAP_FAILED) {
            b->user_data = p;
        } else {
            log_line(LIBLOG_ERROR, "A DMA-BUF buffer cannot be mapped: %s", strerror(errno));
        }
    }
}

static void on_remove_buffer(void *data, struct pw_buffer *b)
{
    (void)data;
    struct spa_data *d = &b->buffer->datas[0];
    if (b->user_data != NULL) {
        /* Unmaps with the same length that on_add_buffer mapped. */
        munmap(b->user_data, (size_t)d->mapoffset + d->maxsize);
        b->user_data = NULL;
    }
}

/* Copies one buffer into the spare picture. Returns 1 when it held a picture. */
static int take_picture(PortalgrabCapture *c, struct pw_buffer *b)
{
    struct spa_buffer *buf = b->buffer;
    struct spa_meta_header *h = spa_buffer_find_meta_data(buf, SPA_META_Header, sizeof *h);
    /* Buffers flagged corrupted in their header are dropped whole, cursor data included. */
    if (h != NULL && (h->flags & SPA_META_HEADER_FLAG_CORRUPTED)) {
        return 0;
    }
    /* Cursor metadata is read before the picture data, so a buffer that only moves the cursor
       still updates its position and image. */
    if (c->cursorMode == CURSOR_METADATA) {
        struct spa_meta *meta = spa_buffer_find_meta(buf, SPA_META_Cursor);
        if (meta != NULL && meta->size >= sizeof(struct spa_meta_cursor)) {
            const struct spa_meta_cursor *mc = meta->data;
            if (spa_meta_cursor_is_valid(mc)) {
                update_cursor(c, mc, meta->size);
            }
        }
    }
    if (buf->n_datas < 1) {
        return 0;
    }
    struct spa_data *d = &buf->datas[0];
    if (d->chunk == NULL || d->chunk->size == 0 || (d->chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) {
        return 0; /* a cursor-only update, or a damaged buffer */
    }
    const unsigned char *base = d->data;
    /* Falls back to the mapping made by on_add_buffer when PipeWire left the data unmapped. */
    if (base == NULL && b->user_data != NULL) {
        base = (const unsigned char *)b->user_data + d->mapoffset;
    }
    if (base == NULL) {
        return 0;
    }
    /* Only the overlap of stream and picture is copied, because the picture size is fixed at the
       first format. For example, a 1920 × 1080 picture with a 1280 × 720 stream copies 1280
       columns and 720 rows and blacks out the rest. */
    int cols = c->streamWidth < c->width ? c->streamWidth : c->width;
    int rows = c->streamHeight < c->height ? c->streamHeight : c->height;
    /* A stride of 0 is taken as tightly packed rows of streamWidth × 4 bytes. */
    size_t stride = d->chunk->stride > 0 ? (size_t)d->chunk->stride : (size_t)c->streamWidth * 4;
    /* The last row read must end inside maxsize; otherwise the whole buffer is skipped. */
    if (cols <= 0 || rows <= 0 || stride < (size_t)cols * 4 ||
        (size_t)d->chunk->offset + stride * (size_t)(rows - 1) + (size_t)cols * 4 > d->maxsize) {
        return 0;
    }
    const unsigned char *src = base + d->chunk->offset;
    int dma = d->type == SPA_DATA_DmaBuf && d->fd >= 0;
    if (dma) {
        dmabuf_sync((int)d->fd, DMA_BUF_SYNC_START);
    }
    for (int y = 0; y < rows; ++y) {
        /* Destination rows use the picture's stride, width × 4, not the stream's. */
        convert_row((uint32_t *)(c->spare + (size_t)y * (size_t)c->width * 4),
                    src + stride * (size_t)y, cols, c->format);
    }
    if (dma) {
        dmabuf_sync((int)d->fd, DMA_BUF_SYNC_END);
    }
    /* A stream smaller than the picture: the rest is black. */
    if (cols < c->width) {
        for (int y = 0; y < rows; ++y) {
            fill_black(c->spare + ((size_t)y * (size_t)c->width + (size_t)cols) * 4,
                       (size_t)(c->width - cols));
        }
    }
    if (rows < c->height) {
        fill_black(c->spare + (size_t)rows * (size_t)c->width * 4,
                   (size_t)(c->height - rows) * (size_t)c->width);
    }
    /* With metadata cursors the pointer is painted into the copy, so every picture handed out
       shows it. */
    if (c->cursorMode == CURSOR_METADATA && c->cursorShown) {
        paint_cursor(c, c->spare);
    }
    return 1;
}

static void on_process(void *data)
{
    PortalgrabCapture *c = data;
    /* Only the newest buffer counts; older ones go straight back. */
    struct pw_buffer *b = NULL, *next;
    /* Drains the queue and returns every buffer but the newest, so a slow consumer never falls
       behind by more than one picture. */
    while ((next = pw_stream_dequeue_buffer(c->stream)) != NULL) {
        if (b != NULL) {
            pw_stream_queue_buffer(c->stream, b);
        }
        b = next;
    }
    if (b == NULL) {
        return;
    }
    /* spare is NULL until on_param_changed has allocated the pictures. */
    int got = c->spare != NULL && take_picture(c, b);
    /* The buffer goes back before the swap, since its data has already been copied. */
    pw_stream_queue_buffer(c->stream, b);
    if (!got) {
        return;
    }
    /* Swaps spare and ready under lock. A ready picture the caller never took is overwritten by
       the newer one, and the old ready picture becomes the next spare. */
    pthread_mutex_lock(&c->lock);
    unsigned char *t = c->ready;
    c->ready = c->spare;
    c->spare = t;
    c->fresh = 1;
    /* firstFrameMs is set only for the first picture; frames counts every swap. */
    if (c->stats.frames++ == 0) {
        c->stats.firstFrameMs = (int32_t)((now_ns() - c->openedNs) / 1000000);
    }
    pthread_cond_broadcast(&c->changed);
    pthread_mutex_unlock(&c->lock);
}

static void on_param_changed(void *data, uint32_t id, const struct spa_pod *param)
{
    PortalgrabCapture *c = data;
    /* A NULL param means the format was cleared; only a new Format is acted on. */
    if (param == NULL || id != SPA_PARAM_Format) {
        return;
    }
    uint32_t mediaType = 0, mediaSubtype = 0;
    struct spa_video_info_raw info;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw ||
        spa_format_video_raw_parse(param, &info) < 0) {
        return;
    }
    int w = (int)info.size.width, h = (int)info.size.height;
    if (w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE) {
        log_line(LIBLOG_ERROR, "Stream size %d x %d refused", w, h);
        set_state(c, PORTALGRAB_FAILED);
        return;
    }
    /* A modifier in the negotiated format means DMA-BUF was chosen, since only the DMA-BUF offer
       carries one. */
    int dmabuf = spa_pod_find_prop(param, NULL, SPA_FORMAT_VIDEO_modifier) != NULL;
    c->format = info.format;
    c->streamWidth = w;
    c->streamHeight = h;
    log_line(LIBLOG_INFO, "Stream format %u, %d x %d, %s", info.format, w, h,
             dmabuf ? "DMA-BUF" : "shared memory");

    /* Pictures are allocated only at the first format. Later formats keep width and height, and
       take_picture crops or pads to fit. */
    if (c->spare == NULL) {
        size_t size = (size_t)w * (size_t)h * 4;
        /* Three pictures for front, ready and spare, all black until the first frame arrives. */
        unsigned char *p[3] = {malloc(size), malloc(size), malloc(size)};
        c->cursor = malloc(CURSOR_MAX * CURSOR_MAX * 4);
        if (p[0] == NULL || p[1] == NULL || p[2] == NULL || c->cursor == NULL) {
            free(p[0]);
            free(p[1]);
            free(p[2]);
            set_state(c, PORTALGRAB_FAILED);
            return;
        }
        for (int i = 0; i < 3; ++i) {
            fill_black(p[i], (size_t)w * (size_t)h);
        }
        pthread_mutex_lock(&c->lock);
        c->width = w;
        c->height = h;
        c->front = p[0];
        c->ready = p[1];
        c->spare = p[2];
        c->stats.dmabuf = dmabuf;
        c->stats.cursor = c->cursorMode;
        /* Moves PENDING to OK only, so a failure or end set earlier stays. */
        if (c->state == PORTALGRAB_PENDING) {
            c->state = PORTALGRAB_OK;
        }
        pthread_cond_broadcast(&c->changed);
        pthread_mutex_unlock(&c->lock);
    }

    uint8_t buffer[1024];
    struct spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const struct spa_pod *params[3];
    /* DMA-BUF only when that was negotiated; otherwise memfd or plain memory. */
    int types = dmabuf ? 1 << SPA_DATA_DmaBuf : (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr);
    /* Asks for 4 buffers by default, from 2 to 16, each with one data block. */
    params[0] = spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(types));
    params[1] = spa_pod_builder_add_object(&b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta,
                                           SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Header),
                                           SPA_PARAM_META_size,
                                           SPA_POD_Int(sizeof(struct spa_meta_header)));
    /* The default cursor meta fits a 64 × 64 bitmap; the largest allowed fits CURSOR_MAX ×
       CURSOR_MAX. */
    const int cursorSize =
        (int)(sizeof(struct spa_meta_cursor) + sizeof(struct spa_meta_bitmap) + 64 * 64 * 4);
    params[2] = spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(cursorSize, (int)sizeof(struct spa_meta_cursor),
                                 (int)(sizeof(struct spa_meta_cursor) +
                                       sizeof(struct spa_meta_bitmap) +
                                       CURSOR_MAX * CURSOR_MAX * 4)));
    /* The cursor meta param, the third one, is sent only in metadata mode. */
    pw_stream_update_params(c->stream, params, c->cursorMode == CURSOR_METADATA ? 3 : 2);
}

static void on_state_changed(void *data, enum pw_stream_state old, enum pw_stream_state state,
                             const char *error)
{
    (void)old;
    PortalgrabCapture *c = data;
    log_line(LIBLOG_INFO, "Stream %s%s%s", pw_stream_state_as_string(state), error ? ": " : "",
             error ? error : "");
    /* Only an error, or a disconnect after streaming began, ends the capture; earlier states are
       just logged. */
    if (state == PW_STREAM_STATE_STREAMING) {
        c->streaming = 1;
    } else if (state == PW_STREAM_STATE_ERROR ||
               (state == PW_STREAM_STATE_UNCONNECTED && c->streaming)) {
        set_state(c, PORTALGRAB_ENDED);
    }
}

static void on_core_error(void *data, uint32_t id, int seq, int res, const char *message)
{
    (void)seq;
    PortalgrabCapture *c = data;
    log_line(LIBLOG_ERROR, "PipeWire: %s (%s)", message ? message : "", spa_strerror(res));
    /* Only errors on the core object itself end the capture; errors on other objects are logged
       only. */
    if (id == PW_ID_CORE) {
        set_state(c, PORTALGRAB_ENDED);
    }
}

static const struct pw_stream_events streamEvents = {
    PW_VERSION_STREAM_EVENTS,          .state_changed = on_state_changed,
    .param_changed = on_param_changed, .add_buffer = on_add_buffer,
    .remove_buffer = on_remove_buffer, .process = on_process,
};

static const struct pw_core_events coreEvents = {
    PW_VERSION_CORE_EVENTS,
    .error = on_core_error,
};

/* The formats offered: a DMA-BUF one with a linear layout (readable by the CPU), then shared
   memory. */
static const struct spa_pod *format_param(struct spa_pod_builder *b, int dmabuf)
{
    struct spa_pod_frame f;
    spa_pod_builder_push_object(b, &f, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    /* For an enum choice the first value is the default, so BGRx appears twice: once as default
       and once as an option. Size defaults to 1920 × 1080 within 1..MAX_SIDE, and frame rate to 60
       within 0..360. */
    spa_pod_builder_add(
        b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size,
        SPA_POD_CHOICE_RANGE_Rectangle(&SPA_RECTANGLE(1920, 1080), &SPA_RECTANGLE(1, 1),
                                       &SPA_RECTANGLE(MAX_SIDE, MAX_SIDE)),
        SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&SPA_FRACTION(60, 1), &SPA_FRACTION(0, 1),
                                      &SPA_FRACTION(360, 1)),
        0);
    /* A mandatory linear modifier, so the DMA-BUF layout can be read row by row after mapping. */
    if (dmabuf) {
        spa_pod_builder_prop(b, SPA_FORMAT_VIDEO_modifier, SPA_POD_PROP_FLAG_MANDATORY);
        spa_pod_builder_long(b, 0); /* DRM_FORMAT_MOD_LINEAR */
    }
    return spa_pod_builder_pop(b, &f);
}

static int open_stream(PortalgrabCapture *c, int fd)
{
    pw_init(NULL, NULL);
    c->loop = pw_thread_loop_new("portalgrab", NULL);
    if (c->loop == NULL) {
        /* Each early failure closes the descriptor here. */
        close(fd);
        return PORTALGRAB_FAILED;
    }
    c->context = pw_context_new(pw_thread_loop_get_loop(c->loop), NULL, 0);
    if (c->context == NULL || pw_thread_loop_start(c->loop) < 0) {
        close(fd);
        return PORTALGRAB_FAILED;
    }
    /* The loop thread is already running, so objects are created under its lock before any
       callback can run. */
    pw_thread_loop_lock(c->loop);
    int rc = PORTALGRAB_FAILED;
    c->core = pw_context_connect_fd(c->context, fd, NULL, 0);
    if (c->core != NULL) {
        pw_core_add_listener(c->core, &c->coreListener, &coreEvents, c);
        c->stream =
            pw_stream_new(c->core, "Lumavane screen",
                          pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                            "Capture", PW_KEY_MEDIA_ROLE, "Screen", NULL));
    } else {
        log_line(LIBLOG_ERROR, "PipeWire: the portal's remote cannot be reached");
    }
    if (c->stream != NULL) {
        pw_stream_add_listener(c->stream, &c->streamListener, &streamEvents, c);
        uint8_t buffer[2048];
        struct spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        /* The DMA-BUF offer comes first, then shared memory; both share one 2048-byte builder. */
        const struct spa_pod *params[2] = {format_param(&b, 1), format_param(&b, 0)};
        int r =
            pw_stream_connect(c->stream, PW_DIRECTION_INPUT, c->node,
                              PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS, params, 2);
        if (r >= 0) {
            rc = 0;
        } else {
            log_line(LIBLOG_ERROR, "PipeWire: connecting the stream: %s", spa_strerror(r));
        }
    }
    pw_thread_loop_unlock(c->loop);
    return rc;
}

static void close_stream(PortalgrabCapture *c)
{
    if (c->loop == NULL) {
        return;
    }
    /* Stream and core are destroyed under the loop lock, and the loop thread is stopped before the
       context is destroyed. */
    pw_thread_loop_lock(c->loop);
    if (c->stream != NULL) {
        pw_stream_destroy(c->stream);
        c->stream = NULL;
    }
    if (c->core != NULL) {
        pw_core_disconnect(c->core);
        c->core = NULL;
    }
    pw_thread_loop_unlock(c->loop);
    pw_thread_loop_stop(c->loop);
    if (c->context != NULL) {
        pw_context_destroy(c->context);
    }
    pw_thread_loop_destroy(c->loop);
    c->loop = NULL;
}

/* ---- The bus thread ---- */

static void *bus_thread(void *arg)
{
    PortalgrabCapture *c = arg;
    int fd = handshake(c);
    int rc = fd;
    if (fd >= 0) {
        /* openedNs is written under lock because on_process reads it under the same lock. */
        pthread_mutex_lock(&c->lock);
        c->openedNs = now_ns();
        c->stats.handshakeMs = (int32_t)((c->openedNs - c->createdNs) / 1000000);
        pthread_mutex_unlock(&c->lock);
        rc = open_stream(c, fd);
    }
    if (rc < 0) {
        /* A handshake or stream failure becomes the state, unless one was already set. */
        set_state(c, rc);
    } else {
        /* Watches the session until the end: the portal may close it (sharing stopped). */
        int never = 0;
        /* Returns only when PortalgrabRelease sets stop, or on a bus failure. The session is then
           closed while the stream is left for PortalgrabRelease. */
        pump(c, &never, 0);
    }
    close_session(c);
    return NULL;
}

/* ---- Public functions ---- */

PortalgrabCapture *PortalgrabCreate(const char *tokenFile)
{
    PortalgrabCapture *c = calloc(1, sizeof *c);
    if (c == NULL) {
        return NULL;
    }
    /* A missing, empty or too-long path turns off restore tokens without an error. */
    if (tokenFile != NULL && tokenFile[0] != '\0' && strlen(tokenFile) < sizeof c->tokenFile) {
        snprintf(c->tokenFile, sizeof c->tokenFile, "%s", tokenFile);
        c->hasTokenFile = 1;
    }
    c->createdNs = now_ns();
    c->state = PORTALGRAB_PENDING;
    c->stats.handshakeMs = -1;
    c->stats.firstFrameMs = -1;
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    /* The condition waits on the monotonic clock, which matches the deadlines wait_until computes. */
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&c->changed, &attr);
    pthread_condattr_destroy(&attr);
    pthread_mutex_init(&c->lock, NULL);
    c->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (c->wake >= 0) {
        c->threadStarted = pthread_create(&c->thread, NULL, bus_thread, c) == 0;
    }
    if (!c->threadStarted) {
        /* Release copes with a half-built capture: wake may be -1, and no thread is joined. */
        PortalgrabRelease(c);
        return NULL;
    }
    return c;
}

/* Waits on the condition until pred or the time runs out; under lock. */
static void wait_until(PortalgrabCapture *c, int timeoutMs, int (*pred)(PortalgrabCapture *))
{
    struct timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    /* A positive timeout becomes an absolute deadline. For example, 1500 ms at tv_nsec 700000000
       adds 1 s and gives 1200000000 ns, normalised to one more second and 200000000 ns. */
    if (timeoutMs > 0) {
        until.tv_sec += timeoutMs / 1000;
        until.tv_nsec += (long)(timeoutMs % 1000) * 1000000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000;
        }
    }
    /* Zero only checks the predicate and never waits; a negative timeout waits without limit. The
       loop re-checks after spurious wakeups. */
    while (!pred(c) && timeoutMs != 0) {
        if (timeoutMs < 0) {
            pthread_cond_wait(&c->changed, &c->lock);
        } else if (pthread_cond_timedwait(&c->changed, &c->lock, &until) == ETIMEDOUT) {
            break;
        }
    }
}

static int known(PortalgrabCapture *c)
{
    return c->state != PORTALGRAB_PENDING;
}

static int fresh_or_final(PortalgrabCapture *c)
{
    return c->fresh || c->state < 0;
}

int32_t PortalgrabWait(PortalgrabCapture *capture, int32_t timeoutMs, int32_t *width,
                       int32_t *height)
{
    if (capture == NULL || width == NULL || height == NULL) {
        return PORTALGRAB_INVALID;
    }
    pthread_mutex_lock(&capture->lock);
    /* Returns PENDING if the time runs out first; width and height are written only with OK. */
    wait_until(capture, timeoutMs, known);
    int rc = capture->state;
    if (rc == PORTALGRAB_OK) {
        *width = capture->width;
        *height = capture->height;
    }
    pthread_mutex_unlock(&capture->lock);
    return rc;
}

int32_t Portalgrab(PortalgrabCapture *capture, int32_t timeoutMs, const unsigned char **picture)
{
    if (capture == NULL || picture == NULL) {
        return PORTALGRAB_INVALID;
    }
    *picture = NULL;
    pthread_mutex_lock(&capture->lock);
    int rc = capture->state;
    if (rc == PORTALGRAB_OK) {
        /* Waits only while running; the state is read again because it may have turned negative
           during the wait. */
        wait_until(capture, timeoutMs, fresh_or_final);
        rc = capture->state;
    } else if (rc == PORTALGRAB_PENDING) {
        /* Pictures exist only after PortalgrabWait has reported OK, so asking earlier is INVALID. */
        rc = PORTALGRAB_INVALID;
    }
    if (rc == PORTALGRAB_OK) {
        /* NEW hands over a newer picture; plain OK returns the same front as before. front changes
           only here, so it stays unchanged until the next call or Release. */
        if (capture->fresh) {
            unsigned char *t = capture->front;
            capture->front = capture->ready;
            capture->ready = t;
            capture->fresh = 0;
            rc = PORTALGRAB_NEW;
        }
        *picture = capture->front;
    }
    pthread_mutex_unlock(&capture->lock);
    return rc;
}

int32_t PortalgrabGetStats(PortalgrabCapture *capture, PortalgrabStats *stats)
{
    if (capture == NULL || stats == NULL) {
        return PORTALGRAB_INVALID;
    }
    pthread_mutex_lock(&capture->lock);
    *stats = capture->stats;
    pthread_mutex_unlock(&capture->lock);
    return PORTALGRAB_OK;
}

void PortalgrabRelease(PortalgrabCapture *capture)
{
    if (capture == NULL) {
        return;
    }
    /* stop is set before the eventfd write, so the woken bus thread sees it on its next check. */
    __atomic_store_n(&capture->stop, 1, __ATOMIC_RELEASE);
    if (capture->wake >= 0) {
        uint64_t one = 1;
        while (write(capture->wake, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    if (capture->threadStarted) {
        /* The bus thread is joined before the stream is closed, and the pictures are freed only
           after the stream is gone, so no callback writes into freed memory. */
        pthread_join(capture->thread, NULL);
    }
    close_stream(capture);
    if (capture->wake >= 0) {
        close(capture->wake);
    }
    free(capture->front);
    free(capture->ready);
    free(capture->spare);
    free(capture->cursor);
    pthread_mutex_destroy(&capture->lock);
    pthread_cond_destroy(&capture->changed);
    free(capture);
}
