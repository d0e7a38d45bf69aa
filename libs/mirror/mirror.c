/* A mirroring session: StartMirror and StopMirror, the capture thread and the encoder thread. */
#include "mirror.h"
#include "mirror_internal.h"

#include <liblog.h>
#include <loopq.h>
#include <vidmill.h>

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

#define FRAME_RATE 30
/* A still screen is still sent this often, so that a sink that joins, or one that holds a
   picture until the next one starts, shows the present screen. */
#define KEEPALIVE_MS 250
/* Longest uninterrupted wait of the capture thread, so that it notices a stop. */
#define CAPTURE_SLICE_MS 100
#define VIDEO_UNIT_SLOTS 4
#define AUDIO_UNIT_SLOTS 30
#define AUDIO_UNIT_SIZE ((int)sizeof(struct mirror_unit) + 5120 + 7)

void mirror_report(struct MirrorSession *s, int code, int kind, int value)
{
    if (s->callback != NULL) {
        s->callback(code, kind, value);
    }
}

int mirror_leaving(struct MirrorSession *s)
{
    return __atomic_load_n(&s->stop, __ATOMIC_ACQUIRE) ||
           __atomic_load_n(&s->ended, __ATOMIC_ACQUIRE);
}

void mirror_wake(int fd)
{
    uint64_t one = 1;
    while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

static void wake_all(struct MirrorSession *s)
{
    mirror_wake(s->captureWake);
    mirror_wake(s->encoderWake);
    mirror_wake(s->senderWake);
    mirror_audio_wake(s);
}

void mirror_end_kind(struct MirrorSession *s, int code, int kind)
{
    int expected = 0;
    if (__atomic_compare_exchange_n(&s->ended, &expected, 1, 0, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
        mirror_log(LIBLOG_NOTICE, "Session ended with status %d", code);
        if (!__atomic_load_n(&s->stop, __ATOMIC_ACQUIRE)) {
            mirror_report(s, code, kind, 0);
        }
        wake_all(s);
    }
}

void mirror_end(struct MirrorSession *s, int code)
{
    mirror_end_kind(s, code, 0);
}

/* Waits on an eventfd for up to timeoutMs (negative: no limit) and empties it. */
static void wait_wake(int fd, int timeoutMs)
{
    struct pollfd p = {.fd = fd, .events = POLLIN};
    if (poll(&p, 1, timeoutMs) > 0) {
        uint64_t n;
        while (read(fd, &n, sizeof n) < 0 && errno == EINTR) {
        }
    }
}

/* ---- Capture ---- */

static int start_pipeline(struct MirrorSession *s);

/* A Wayland desktop's size is known once the user has chosen a screen in the portal: the rest
   of the session starts then, from the capture thread. */
static int start_deferred(struct MirrorSession *s)
{
    int rc = 1;
    while (rc == 1 && !mirror_leaving(s)) {
        rc = mirror_capture_ready(s->capture, CAPTURE_SLICE_MS, &s->width, &s->height);
    }
    if (rc != 0) {
        if (rc > 1) {
            mirror_end(s, rc);
        }
        return -1;
    }
    if (start_pipeline(s) != 0) {
        if (!mirror_leaving(s)) {
            mirror_log(LIBLOG_ERROR, "The session could not start");
        }
        mirror_end_kind(s, MIRROR_ENCODER_FAILED, 1);
        return -1;
    }
    return 0;
}

static void *capture_thread(void *arg)
{
    struct MirrorSession *s = arg;
    if (s->deferred && start_deferred(s) != 0) {
        return NULL;
    }
    const int64_t minIntervalNs = 1000000000LL * 4 / (5 * s->frameRate);
    const size_t pictureSize = (size_t)s->width * (size_t)s->height * 4;
    int64_t last = 0;
    while (!mirror_leaving(s)) {
        if (!__atomic_load_n(&s->connected, __ATOMIC_ACQUIRE)) {
            wait_wake(s->captureWake, CAPTURE_SLICE_MS);
            continue;
        }
        /* Pictures follow the screen's changes, at most a little faster than the frame rate so
           that content changing at the frame rate is never held back by a late tick. */
        int64_t now = mirror_now_ns();
        if (last != 0 && now < last + minIntervalNs) {
            struct timespec pause = {0, (long)(last + minIntervalNs - now)};
            nanosleep(&pause, NULL);
            continue;
        }
        int64_t keepalive = last + (int64_t)KEEPALIVE_MS * 1000000;
        int waitMs = last == 0 || keepalive <= now ? 0 : (int)((keepalive - now) / 1000000);
        if (waitMs > CAPTURE_SLICE_MS) {
            waitMs = CAPTURE_SLICE_MS;
        }
        int changed = 0, code = 0;
        const unsigned char *picture = mirror_capture_next(s->capture, waitMs, &changed, &code);
        int64_t taken = mirror_now_ns();
        if (picture == NULL) {
            if (code != 0) {
                mirror_end(s, code);
                break;
            }
            /* The next call reads the whole screen again; give the server a moment. */
            wait_wake(s->captureWake, CAPTURE_SLICE_MS);
            continue;
        }
        /* An unchanged still picture goes out only when the keep-alive is due. */
        if (!changed && taken < keepalive) {
            continue;
        }
        last = taken;
        if (__atomic_load_n(&s->congested, __ATOMIC_ACQUIRE) || LoopqSize(s->pictures) > 0) {
            __atomic_add_fetch(&s->droppedPictures, 1, __ATOMIC_RELAXED);
            continue;
        }
        /* One slot: the encoder reads the time only while the picture waits, and this thread
           writes the next time only once the slot is free again. */
        __atomic_store_n(&s->pictureTimeNs, taken, __ATOMIC_RELEASE);
        if (LoopqWrite(s->pictures, picture, (int32_t)pictureSize) == 0) {
            mirror_wake(s->encoderWake);
        }
    }
    return NULL;
}

/* ---- Encoder ---- */

static mfavc_handle *open_encoder(struct MirrorSession *s, int bitRate)
{
    int32_t choice = s->encoderChoice;
    mfavc_handle *h = mfavc_encoder_init(s->width, s->height, &choice, bitRate, s->frameRate);
    if (h != NULL) {
        mirror_log(LIBLOG_INFO, "Encoder %s at %d kbit/s, %d x %d, %d pictures/s",
                   choice == 0 ? "hardware" : "software", bitRate / 1000, s->width, s->height,
                   s->frameRate);
    } else {
        mirror_log(LIBLOG_ERROR, "Encoder could not start at %d kbit/s", bitRate / 1000);
    }
    return h;
}

static void set_encoder_state(struct MirrorSession *s, int state)
{
    pthread_mutex_lock(&s->lock);
    s->encoderState = state;
    pthread_cond_broadcast(&s->changed);
    pthread_mutex_unlock(&s->lock);
}

static void *encoder_thread(void *arg)
{
    struct MirrorSession *s = arg;
    int bitRate = __atomic_load_n(&s->bitRate, __ATOMIC_ACQUIRE);
    /* vidmill wants every call for a handle on one thread: this one. */
    mfavc_handle *h = open_encoder(s, bitRate);
    uint8_t *picture = malloc((size_t)s->width * (size_t)s->height * 4);
    int32_t aw = 0, ah = 0;
    mfavc_set_resolution(s->width, s->height, &aw, &ah);
    size_t outSize = (size_t)aw * (size_t)ah * 4;
    uint8_t *unit = malloc(sizeof(struct mirror_unit) + outSize);
    if (h == NULL || picture == NULL || unit == NULL) {
        if (h != NULL) {
            mfavc_encoder_release(h);
        }
        free(picture);
        free(unit);
        set_encoder_state(s, -1);
        return NULL;
    }
    set_encoder_state(s, 1);

    while (!mirror_leaving(s)) {
        if (LoopqSize(s->pictures) == 0) {
            wait_wake(s->encoderWake, -1);
            continue;
        }
        int64_t timeNs = __atomic_load_n(&s->pictureTimeNs, __ATOMIC_ACQUIRE);
        int32_t length = 0;
        LoopqRead(s->pictures, picture, &length);
        if (length <= 0) {
            continue;
        }
        int wanted = __atomic_load_n(&s->bitRate, __ATOMIC_ACQUIRE);
        if (wanted != bitRate) {
            /* A new encoder starts with a key frame and its own parameter sets. */
            mfavc_encoder_release(h);
            bitRate = wanted;
            h = open_encoder(s, bitRate);
            if (h == NULL) {
                mirror_end(s, MIRROR_ENCODER_FAILED);
                break;
            }
        }
        /* Only this thread adds units, so a free slot seen here is still free below. Without
           one the picture is dropped: an encoded unit is never dropped, which would break the
           stream until the next key frame. */
        if (LoopqSize(s->videoUnits) >= VIDEO_UNIT_SLOTS) {
            __atomic_add_fetch(&s->droppedPictures, 1, __ATOMIC_RELAXED);
            continue;
        }
        int32_t n = mfavc_encode_data(h, picture, 0, 0, unit + sizeof(struct mirror_unit));
        if (n < 0) {
            mirror_log(LIBLOG_ERROR, "Encoding failed: %d", n);
            mirror_end(s, MIRROR_ENCODER_FAILED);
            break;
        }
        if (n == 0) {
            continue;
        }
        int size = (int)sizeof(struct mirror_unit) + n;
        if (size > s->videoUnitSize) {
            mirror_log(LIBLOG_ERROR, "Access unit of %d bytes does not fit its slot", n);
            mirror_end(s, MIRROR_ENCODER_FAILED);
            break;
        }
        struct mirror_unit header = {
            timeNs, mirror_now_ns(),
            mirror_h264_is_key(unit + sizeof(struct mirror_unit), (size_t)n), 0};
        memcpy(unit, &header, sizeof header);
        if (LoopqWrite(s->videoUnits, unit, size) == 0) {
            mirror_wake(s->senderWake);
        }
    }
    if (h != NULL) {
        mfavc_encoder_release(h);
    }
    free(picture);
    free(unit);
    return NULL;
}

/* ---- Start and stop ---- */

static int mirror_port(void)
{
    const char *env = getenv("LUMAVANE_MIRROR_PORT");
    if (env != NULL && *env != '\0') {
        char *end = NULL;
        long port = strtol(env, &end, 10);
        if (*end == '\0' && port > 0 && port <= 65535) {
            return (int)port;
        }
        mirror_log(LIBLOG_WARNING, "LUMAVANE_MIRROR_PORT=%s is not a port; using %d", env,
                   MIRROR_PORT);
    }
    return MIRROR_PORT;
}

static void free_session(struct MirrorSession *s)
{
    LoopqDestroy(s->pictures);
    LoopqDestroy(s->videoUnits);
    LoopqDestroy(s->audioUnits);
    mirror_capture_close(s->capture);
    if (s->captureWake >= 0) {
        close(s->captureWake);
    }
    if (s->encoderWake >= 0) {
        close(s->encoderWake);
    }
    if (s->senderWake >= 0) {
        close(s->senderWake);
    }
    pthread_mutex_destroy(&s->lock);
    pthread_cond_destroy(&s->changed);
    free(s);
}

static void join_threads(struct MirrorSession *s)
{
    __atomic_store_n(&s->stop, 1, __ATOMIC_RELEASE);
    wake_all(s);
    /* First the capture thread, which starts the others on a Wayland desktop. */
    if (s->captureStarted) {
        pthread_join(s->captureThread, NULL);
        s->captureStarted = 0;
        wake_all(s);
    }
    if (s->senderStarted) {
        pthread_join(s->senderThread, NULL);
    }
    if (s->audioStarted) {
        pthread_join(s->audioThread, NULL);
    }
    if (s->captureStarted) {
        pthread_join(s->captureThread, NULL);
    }
    if (s->encoderStarted) {
        pthread_join(s->encoderThread, NULL);
    }
}

MirrorSession *StartMirror(const char *address, int32_t audio, int32_t quality, int32_t encoder,
                           MirrorStatusCallback callback)
{
    struct in_addr ip;
    if (address == NULL || strlen(address) >= sizeof((struct MirrorSession *)0)->address ||
        inet_pton(AF_INET, address, &ip) != 1 || (audio != 0 && audio != 1) ||
        mirror_quality_bitrate(quality) == 0 || (encoder != 0 && encoder != 1)) {
        mirror_log(LIBLOG_ERROR, "StartMirror: invalid argument");
        return NULL;
    }
    struct MirrorSession *s = calloc(1, sizeof *s);
    if (s == NULL) {
        return NULL;
    }
    snprintf(s->address, sizeof s->address, "%s", address);
    s->port = mirror_port();
    s->audioWanted = audio;
    s->encoderChoice = encoder;
    s->frameRate = FRAME_RATE;
    s->nominalBitRate = mirror_quality_bitrate(quality);
    s->bitRate = s->nominalBitRate;
    s->callback = callback;
    s->startNs = mirror_now_ns();
    s->captureWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    s->encoderWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    s->senderWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    pthread_mutex_init(&s->lock, NULL);
    pthread_cond_init(&s->changed, NULL);
    mirror_log(LIBLOG_INFO, "StartMirror(%s:%d, audio %d, quality %d, encoder %d)", address,
               s->port, audio, quality, encoder);

    if (s->captureWake < 0 || s->encoderWake < 0 || s->senderWake < 0) {
        free_session(s);
        return NULL;
    }
    const int kind = mirror_capture_kind_of(getenv("LUMAVANE_MIRROR_CAPTURE"),
                                            getenv("XDG_SESSION_TYPE"), getenv("WAYLAND_DISPLAY"));
    s->capture = mirror_capture_open(kind);
    if (s->capture == NULL) {
        free_session(s);
        return NULL;
    }
    if (kind == MIRROR_CAPTURE_PORTAL) {
        /* The user may take their time to choose a screen: the session goes on without the
           caller, and a refusal arrives as a status code. */
        s->deferred = 1;
        s->captureStarted = pthread_create(&s->captureThread, NULL, capture_thread, s) == 0;
        if (!s->captureStarted) {
            free_session(s);
            return NULL;
        }
        return s;
    }
    mirror_capture_ready(s->capture, 0, &s->width, &s->height);
    if (start_pipeline(s) != 0) {
        mirror_log(LIBLOG_ERROR, "The session could not start");
        join_threads(s);
        free_session(s);
        return NULL;
    }
    return s;
}

/* The queues at the screen's size and the threads: the encoder first (its failure stops the
   start), then capture (unless it runs already), sound and sender. */
static int start_pipeline(struct MirrorSession *s)
{
    int32_t aw = 0, ah = 0;
    mfavc_set_resolution(s->width, s->height, &aw, &ah);
    s->videoUnitSize = (int)sizeof(struct mirror_unit) + aw * ah * 3 / 2;
    s->pictures = LoopqCreate(1, s->width * s->height * 4);
    s->videoUnits = LoopqCreate(VIDEO_UNIT_SLOTS, s->videoUnitSize);
    s->audioUnits = LoopqCreate(AUDIO_UNIT_SLOTS, AUDIO_UNIT_SIZE);
    if (s->pictures == NULL || s->videoUnits == NULL || s->audioUnits == NULL) {
        mirror_log(LIBLOG_ERROR, "The screen could not be captured (%d x %d)", s->width, s->height);
        return -1;
    }

    s->encoderStarted = pthread_create(&s->encoderThread, NULL, encoder_thread, s) == 0;
    pthread_mutex_lock(&s->lock);
    while (s->encoderStarted && s->encoderState == 0) {
        pthread_cond_wait(&s->changed, &s->lock);
    }
    int encoderOk = s->encoderState == 1;
    pthread_mutex_unlock(&s->lock);
    if (!encoderOk || mirror_leaving(s)) {
        return -1;
    }
    if (!s->deferred) {
        s->captureStarted = pthread_create(&s->captureThread, NULL, capture_thread, s) == 0;
    }
    if (s->audioWanted) {
        s->audioStarted = pthread_create(&s->audioThread, NULL, mirror_audio_thread, s) == 0;
    }
    if (!s->audioStarted) {
        s->audioState = MIRROR_AUDIO_NONE;
    }
    s->senderStarted = pthread_create(&s->senderThread, NULL, mirror_sender_thread, s) == 0;
    return s->captureStarted && s->senderStarted ? 0 : -1;
}

int32_t StopMirror(MirrorSession *session)
{
    if (session == NULL) {
        return -1;
    }
    join_threads(session);
    mirror_log(LIBLOG_INFO, "StopMirror: %lld pictures sent, %lld dropped",
               (long long)session->sentPictures, (long long)session->droppedPictures);
    free_session(session);
    return 0;
}
