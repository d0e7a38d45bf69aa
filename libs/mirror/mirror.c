/* A mirroring session: StartMirror and StopMirror, the capture thread and the encoder thread. */
#include "mirror.h"
#include "mirror_internal.h"

#include <liblog.h>
#include <loopq.h>
#include <vidmill.h>

#include <libavutil/error.h>
#include <libyuv/scale_argb.h>

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <unistd.h>

/* A still screen is still sent this often, so that a sink that joins, or one that holds a
   picture until the next one starts, shows the present screen. While the stream has readers it
   goes at the full rate instead: standard players measure a live stream's first seconds by the
   pictures' durations, which the stream gives as one picture interval each, so at 4 pictures a
   second ffmpeg's demuxer took 38 s to start on a still screen instead of 5. */
#define KEEPALIVE_MS 250
/* While the stream has readers a key frame goes out at least this often: a player that drops
   what it read while it probed the stream (ffplay -fflags nobuffer) waits for the next one. */
#define READER_KEY_INTERVAL_S 2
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
        rc = mirror_capture_ready(&s->capture, CAPTURE_SLICE_MS, &s->width, &s->height);
    }
    if (rc != 0) {
        if (rc > 1) {
            mirror_end(s, rc);
        }
        return -1;
    }
    rc = start_pipeline(s);
    if (rc != 0) {
        if (!mirror_leaving(s)) {
            mirror_log(LIBLOG_ERROR, "The session could not start");
        }
        /* The caller heard "started" long ago: an encoder that cannot start now has a kind of
           its own. */
        mirror_end_kind(s, rc, rc == MIRROR_ENCODER_FAILED ? 1 : 0);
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
        int64_t keepalive =
            last + (__atomic_load_n(&s->streamReaders, __ATOMIC_ACQUIRE) > 0
                        ? 1000000000LL / s->frameRate
                        : (int64_t)KEEPALIVE_MS * 1000000);
        int waitMs = last == 0 || keepalive <= now ? 0 : (int)((keepalive - now) / 1000000);
        if (waitMs > CAPTURE_SLICE_MS) {
            waitMs = CAPTURE_SLICE_MS;
        }
        int changed = 0, code = 0;
        const unsigned char *picture = mirror_capture_grab(&s->capture, waitMs, &changed, &code);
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
        /* A still picture is sent again only when the keep-alive is due. */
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

struct encoder
{
    mfavc_handle *handle;
    int bitRate;
    int rung;
    int width, height; /* size of the pictures encoded on this rung */
    uint8_t *scaled;   /* the picture at that size, when it is not the screen's */
    struct mirror_load load;
    int fixed; /* LUMAVANE_MIRROR_FIXED_LOAD: the load stays where it starts (tests) */
    int sinceKey; /* pictures encoded since the last key frame */
};

/* Opens the encoder for the rung and bit rate; a new encoder starts with a key frame. */
static int open_encoder(struct MirrorSession *s, struct encoder *e)
{
    if (e->handle != NULL) {
        mfavc_encoder_release(e->handle);
        e->handle = NULL;
    }
    mirror_load_size(e->rung, s->width, s->height, &e->width, &e->height);
    free(e->scaled);
    e->scaled = NULL;
    if (e->width != s->width || e->height != s->height) {
        e->scaled = malloc((size_t)e->width * (size_t)e->height * 4);
        if (e->scaled == NULL) {
            return MIRROR_OUT_OF_MEMORY;
        }
    }
    int32_t choice = s->encoderChoice;
    const struct mirror_load_rung *r = &mirror_load_rungs[e->rung];
    e->handle = mfavc_encoder_init_ex(e->width, e->height, &choice, e->bitRate, s->frameRate,
                                      s->profile, r->effort);
    if (e->handle == NULL) {
        mirror_log(LIBLOG_ERROR, "Encoder could not start at %d kbit/s, %d x %d", e->bitRate / 1000,
                   e->width, e->height);
        return MIRROR_ENCODER_FAILED;
    }
    mirror_log(LIBLOG_INFO, "Encoder %s at %d kbit/s, %d x %d, %d pictures/s, %s, effort %d",
               choice == 0 ? "hardware" : "software", e->bitRate / 1000, e->width, e->height,
               s->frameRate, s->profile == MIRROR_PROFILE_MAIN ? "main" : "baseline", r->effort);
    return 0;
}

static void set_encoder_state(struct MirrorSession *s, int state)
{
    pthread_mutex_lock(&s->lock);
    s->encoderState = state;
    pthread_cond_broadcast(&s->changed);
    pthread_mutex_unlock(&s->lock);
}

/* Encodes one screen picture into unit; returns the unit's length, 0 for none yet, or a
   negative status code. */
static int encode_picture(struct MirrorSession *s, struct encoder *e, const uint8_t *picture,
                          uint8_t *unit)
{
    int64_t begin = mirror_now_ns();
    const uint8_t *image = picture;
    if (e->scaled != NULL) {
        ARGBScale(picture, s->width * 4, s->width, s->height, e->scaled, e->width * 4, e->width,
                  e->height, kFilterBilinear);
        image = e->scaled;
    }
    if (__atomic_exchange_n(&s->keyFrameWanted, 0, __ATOMIC_ACQ_REL)) {
        mfavc_request_key_frame(e->handle);
    }
    int32_t n = mfavc_encode_data(e->handle, image, 0, 0, unit);
    if (n < 0) {
        mirror_log(LIBLOG_ERROR, "Encoding failed: %d", n);
        return n == AVERROR(ENOMEM) ? -MIRROR_OUT_OF_MEMORY : -MIRROR_ENCODER_FAILED;
    }
    int64_t end = mirror_now_ns();
    int rung = e->fixed ? -1 : mirror_load_update(&e->load, (end - begin) / 1000, end / 1000000);
    if (rung >= 0) {
        int from = e->rung;
        e->rung = rung;
        int code = open_encoder(s, e);
        if (code != 0) {
            return -code;
        }
        mirror_log(
            LIBLOG_NOTICE, "Encoding %s: a picture took %lld us of %lld; now %d x %d, effort %d",
            rung > from ? "cannot keep up" : "has room again", (long long)((end - begin) / 1000),
            (long long)e->load.intervalUs, e->width, e->height, mirror_load_rungs[rung].effort);
        mirror_report(s, MIRROR_RATE_CHANGED, MIRROR_CHANGE_LOAD, e->height);
    }
    return n;
}

static void *encoder_thread(void *arg)
{
    struct MirrorSession *s = arg;
    struct encoder e = {.bitRate = __atomic_load_n(&s->bitRate, __ATOMIC_ACQUIRE),
                        .rung = MIRROR_LOAD_START};
    mirror_load_init(&e.load, s->frameRate);
    const char *fixed = getenv("LUMAVANE_MIRROR_FIXED_LOAD");
    e.fixed = fixed != NULL && *fixed != '\0' && strcmp(fixed, "0") != 0;
    /* vidmill wants every call for a handle on one thread: this one. */
    int opened = open_encoder(s, &e);
    uint8_t *picture = malloc((size_t)s->width * (size_t)s->height * 4);
    int32_t aw = 0, ah = 0;
    mfavc_set_resolution(s->width, s->height, &aw, &ah);
    size_t outSize = (size_t)aw * (size_t)ah * 4;
    uint8_t *unit = malloc(sizeof(struct mirror_unit) + outSize);
    if (opened != 0 || picture == NULL || unit == NULL) {
        if (e.handle != NULL) {
            mfavc_encoder_release(e.handle);
        }
        free(e.scaled);
        free(picture);
        free(unit);
        set_encoder_state(s, opened == MIRROR_ENCODER_FAILED ? -MIRROR_ENCODER_FAILED
                                                             : -MIRROR_OUT_OF_MEMORY);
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
        if (wanted != e.bitRate) {
            e.bitRate = wanted;
            int code = open_encoder(s, &e);
            if (code != 0) {
                mirror_end(s, code);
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
        if (e.sinceKey >= READER_KEY_INTERVAL_S * s->frameRate &&
            __atomic_load_n(&s->streamReaders, __ATOMIC_ACQUIRE) > 0) {
            __atomic_store_n(&s->keyFrameWanted, 1, __ATOMIC_RELEASE);
        }
        int n = encode_picture(s, &e, picture, unit + sizeof(struct mirror_unit));
        if (n < 0) {
            mirror_end(s, -n);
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
        e.sinceKey = header.key ? 0 : e.sinceKey + 1;
        memcpy(unit, &header, sizeof header);
        if (LoopqWrite(s->videoUnits, unit, size) == 0) {
            mirror_wake(s->senderWake);
        }
    }
    if (e.handle != NULL) {
        mfavc_encoder_release(e.handle);
    }
    free(e.scaled);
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
    mirror_capture_close(&s->capture);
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
    /* First the capture thread, which starts the others when the size came late. */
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

MirrorSession *StartMirrorWith(const char *address, int32_t audio, int32_t quality, int32_t encoder,
                               const MirrorOptions *options, MirrorStatusCallback callback)
{
    static const MirrorOptions defaults = {0};
    const MirrorOptions *o = options != NULL ? options : &defaults;
    int frameRate = o->frameRate == 0 ? 30 : o->frameRate;
    struct in_addr ip;
    /* Without an address the stream's reader is the only one. */
    const int streamOnly = address == NULL && o->stream != NULL;
    if ((!streamOnly &&
         (address == NULL || strlen(address) >= sizeof((struct MirrorSession *)0)->address ||
          inet_pton(AF_INET, address, &ip) != 1)) ||
        (audio != 0 && audio != 1) || mirror_quality_bitrate(quality) == 0 ||
        (encoder != 0 && encoder != 1) || (frameRate != 30 && frameRate != 60) ||
        (o->profile != MIRROR_PROFILE_BASELINE && o->profile != MIRROR_PROFILE_MAIN)) {
        mirror_log(LIBLOG_ERROR, "StartMirror: invalid argument");
        return NULL;
    }
    struct MirrorSession *s = calloc(1, sizeof *s);
    if (s == NULL) {
        return NULL;
    }
    snprintf(s->address, sizeof s->address, "%s", streamOnly ? "" : address);
    s->port = mirror_port();
    s->audioWanted = audio;
    s->encoderChoice = encoder;
    s->frameRate = frameRate;
    s->profile = o->profile;
    s->stream = o->stream;
    s->streamContext = o->streamContext;
    s->nominalBitRate = mirror_quality_bitrate(quality);
    s->bitRate = s->nominalBitRate;
    s->callback = callback;
    s->startNs = mirror_now_ns();
    s->captureWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    s->encoderWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    s->senderWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    pthread_mutex_init(&s->lock, NULL);
    pthread_cond_init(&s->changed, NULL);
    mirror_log(LIBLOG_INFO,
               "StartMirror(%s:%d, audio %d, quality %d, encoder %d, %d pictures/s, %s%s)",
               streamOnly ? "no sink" : address, s->port, audio, quality, encoder, frameRate,
               o->profile == MIRROR_PROFILE_MAIN ? "main" : "baseline",
               o->stream != NULL ? ", stream tapped" : "");

    if (s->captureWake < 0 || s->encoderWake < 0 || s->senderWake < 0) {
        free_session(s);
        return NULL;
    }
    const int kind = mirror_capture_kind_of(getenv("LUMAVANE_MIRROR_CAPTURE"),
                                            getenv("XDG_SESSION_TYPE"), getenv("WAYLAND_DISPLAY"));
    if (mirror_capture_open(&s->capture, kind) != 0) {
        free_session(s);
        return NULL;
    }
    if (mirror_capture_ready(&s->capture, 0, &s->width, &s->height) != 0) {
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
    if (start_pipeline(s) != 0) {
        mirror_log(LIBLOG_ERROR, "The session could not start");
        join_threads(s);
        free_session(s);
        return NULL;
    }
    return s;
}

/* The queues at the screen's size and the threads: the encoder first (its failure stops the
   start), then capture (unless it runs already), sound and sender. Returns 0, or the status
   code of the failure. */
static int start_pipeline(struct MirrorSession *s)
{
    int32_t aw = 0, ah = 0;
    mfavc_set_resolution(s->width, s->height, &aw, &ah);
    s->videoUnitSize = (int)sizeof(struct mirror_unit) + aw * ah * 3 / 2;
    s->pictures = LoopqCreate(1, s->width * s->height * 4);
    s->videoUnits = LoopqCreate(VIDEO_UNIT_SLOTS, s->videoUnitSize);
    s->audioUnits = LoopqCreate(AUDIO_UNIT_SLOTS, AUDIO_UNIT_SIZE);
    if (s->pictures == NULL || s->videoUnits == NULL || s->audioUnits == NULL) {
        mirror_log(LIBLOG_ERROR, "No memory for the queues of %d x %d", s->width, s->height);
        return MIRROR_OUT_OF_MEMORY;
    }

    s->encoderStarted = pthread_create(&s->encoderThread, NULL, encoder_thread, s) == 0;
    pthread_mutex_lock(&s->lock);
    while (s->encoderStarted && s->encoderState == 0) {
        pthread_cond_wait(&s->changed, &s->lock);
    }
    int state = s->encoderState;
    pthread_mutex_unlock(&s->lock);
    if (state != 1 || mirror_leaving(s)) {
        return state < 0 ? -state : MIRROR_ENCODER_FAILED;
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
    return s->captureStarted && s->senderStarted ? 0 : MIRROR_ENCODER_FAILED;
}

MirrorSession *StartMirror(const char *address, int32_t audio, int32_t quality, int32_t encoder,
                           MirrorStatusCallback callback)
{
    return StartMirrorWith(address, audio, quality, encoder, NULL, callback);
}

int32_t MirrorRequestKeyFrame(MirrorSession *session)
{
    if (session == NULL) {
        return -1;
    }
    __atomic_store_n(&session->keyFrameWanted, 1, __ATOMIC_RELEASE);
    return 0;
}

int32_t MirrorSetStreamReaders(MirrorSession *session, int32_t readers)
{
    if (session == NULL || readers < 0) {
        return -1;
    }
    int before = __atomic_exchange_n(&session->streamReaders, readers, __ATOMIC_ACQ_REL);
    return readers > before ? MirrorRequestKeyFrame(session) : 0;
}

int32_t MirrorStreamFormat(MirrorSession *session, int32_t *width, int32_t *height, int32_t *audio)
{
    int format = session != NULL ? __atomic_load_n(&session->streamFormat, __ATOMIC_ACQUIRE) : 0;
    if (format == 0) {
        return -1;
    }
    /* The size is written before the sender starts, which writes the format. */
    if (width != NULL) {
        *width = session->width;
    }
    if (height != NULL) {
        *height = session->height;
    }
    if (audio != NULL) {
        *audio = format == 2;
    }
    return 0;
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
