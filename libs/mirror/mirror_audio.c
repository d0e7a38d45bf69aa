/* The audio thread: records the default output's monitor from the sound server (PulseAudio, or
   PipeWire's pulse server) and encodes it to AAC with audmill. */
#include "mirror_internal.h"

#include <audmill.h>
#include <liblog.h>
#include <loopq.h>

#include <pulse/pulseaudio.h>

#include <string.h>
#include <unistd.h>

/* The recording's sample spec and the encoder's input share these values, so one sample frame is
   FRAME_BYTES bytes and a chunk holds CHUNK_BYTES / FRAME_BYTES frames: 1024 frames at 48000 Hz
   last 1024 * 1e9 / 48000, about 21.33 ms. */
#define RATE 48000
#define CHANNELS 2
#define FRAME_BYTES 4                 /* 16-bit stereo */
#define CHUNK_BYTES AUDMILL_MAX_WRITE /* 1024 sample frames: one AAC frame per write */
/* Bounds each wait for the sound server's context and for the record stream; past it the session
   goes on with video only. */
#define CONNECT_TIMEOUT_MS 2000
/* The model of the sample clock is set right again when it is this far off the real clock. */
#define RESYNC_NS 40000000LL

/* State of the audio thread, kept on its stack: recorded bytes gather in chunk until one whole
   encoder write, and unit holds a queue header followed by one ADTS-framed AAC frame. */
struct audio
{
    struct MirrorSession *s;
    pa_stream *stream;
    AudmillEncoder *encoder;
    uint8_t chunk[CHUNK_BYTES];
    size_t chunkLength;
    int64_t baseNs; /* time of sample frame 0 of the model */
    int64_t frames; /* sample frames handed to the encoder */
    uint8_t aac[AUDMILL_MAX_FRAME];
    uint8_t unit[sizeof(struct mirror_unit) + AUDMILL_MAX_FRAME + AUDMILL_ADTS_SIZE];
    /* Set by on_read when a fragment cannot be peeked; it ends the thread's loop. */
    int failed;
    /* Encoded frames lost to a full queue, logged once when the thread ends. */
    int64_t dropped;
};

/* Multiplies before dividing so that no precision is lost per frame: 48000 frames give exactly 1e9
   ns. */
static int64_t frames_ns(int64_t frames)
{
    return frames * 1000000000LL / RATE;
}

/* Stamps each chunk from a model clock, baseNs plus the frames sent so far, so stamps keep the
   exact sample spacing whatever the callback jitter; the model is set to the measured start only
   on the first chunk or when it drifts more than 40 ms, e.g. a model 50 ms behind makes baseNs
   move forward by 50 ms. */
static void encode_chunk(struct audio *a)
{
    struct MirrorSession *s = a->s;
    /* The chunk's last sample has just arrived. */
    int64_t start = mirror_now_ns() - frames_ns(CHUNK_BYTES / FRAME_BYTES);
    int64_t model = a->baseNs + frames_ns(a->frames);
    if (a->frames == 0 || model - start > RESYNC_NS || start - model > RESYNC_NS) {
        a->baseNs = start - frames_ns(a->frames);
        model = start;
    }
    a->frames += CHUNK_BYTES / FRAME_BYTES;
    if (AudmillWriteData(a->encoder, a->chunk, CHUNK_BYTES, model) != 0) {
        return;
    }
    /* Read once per chunk; every encoded frame is still taken out of the encoder even when it is
       discarded, so the encoder never backs up. */
    int connected = __atomic_load_n(&s->connected, __ATOMIC_ACQUIRE);
    int32_t length = 0;
    int64_t stamp = 0;
    while (AudmillReadData(a->encoder, a->aac, &length, &stamp) == 0) {
        if (length <= 0 || !connected) {
            continue; /* sound before the connection is of no use later */
        }
        /* A full queue drops the frame rather than blocking the recording, which keeps memory
           bounded while the sink is slow. */
        if (LoopqSize(s->audioUnits) >= LOOPQ_MAX_SLOTS) {
            a->dropped++;
            continue;
        }
        struct mirror_unit header = {stamp, 0, 1, 0};
        memcpy(a->unit, &header, sizeof header);
        int32_t n = AudmillAddADTS(a->encoder, a->unit + sizeof header, a->aac, length);
        /* The sender is woken only when a unit was actually queued. */
        if (LoopqWrite(s->audioUnits, a->unit, (int32_t)sizeof header + n) == 0) {
            mirror_wake(s->senderWake);
        }
    }
}

/* Splits fragments of any size into whole chunks, carrying a partial chunk across calls: with 4000
   bytes pending, a 1920-byte fragment first completes the 4096-byte chunk with 96 bytes and starts
   the next with 1824. */
static void feed(struct audio *a, const uint8_t *data, size_t length)
{
    while (length > 0) {
        size_t n = CHUNK_BYTES - a->chunkLength;
        if (n > length) {
            n = length;
        }
        if (data != NULL) {
            memcpy(a->chunk + a->chunkLength, data, n);
            data += n;
        } else {
            memset(a->chunk + a->chunkLength, 0, n); /* a hole in the recording: silence */
        }
        a->chunkLength += n;
        length -= n;
        if (a->chunkLength == CHUNK_BYTES) {
            encode_chunk(a);
            a->chunkLength = 0;
        }
    }
}

/* Drains every readable fragment; pa_stream_drop must follow each successful peek, and a zero
   length means nothing more is buffered. */
static void on_read(pa_stream *stream, size_t bytes, void *userdata)
{
    (void)bytes;
    struct audio *a = userdata;
    while (pa_stream_readable_size(stream) > 0) {
        const void *data = NULL;
        size_t length = 0;
        if (pa_stream_peek(stream, &data, &length) < 0) {
            a->failed = 1;
            return;
        }
        if (length == 0) {
            break;
        }
        feed(a, data, length);
        pa_stream_drop(stream);
    }
}

/* Changes the state only from PENDING, so a sender that has stopped waiting keeps NONE; wanted
   then reports whether the final state is READY, and the thread stops recording when it is not. */
static void set_audio_state(struct MirrorSession *s, pa_mainloop *loop, int state, int *wanted)
{
    pthread_mutex_lock(&s->lock);
    /* The sender may have stopped waiting already: then the stream has no audio. */
    if (s->audioState == MIRROR_AUDIO_PENDING) {
        s->audioState = state;
    }
    *wanted = s->audioState == MIRROR_AUDIO_READY;
    /* Clearing audioLoop under the lock keeps mirror_audio_wake from waking a loop that is about
       to be freed. */
    if (loop == NULL) {
        s->audioLoop = NULL;
    }
    pthread_cond_broadcast(&s->changed);
    pthread_mutex_unlock(&s->lock);
}

/* Interrupts a blocking pa_mainloop_iterate so that the audio thread sees mirror_leaving. */
void mirror_audio_wake(struct MirrorSession *s)
{
    pthread_mutex_lock(&s->lock);
    if (s->audioLoop != NULL) {
        pa_mainloop_wakeup(s->audioLoop);
    }
    pthread_mutex_unlock(&s->lock);
}

/* Runs the loop without blocking until ready() says yes or no, or the time is up. */
static int wait_until(struct audio *a, pa_mainloop *loop, int (*ready)(void *), void *object)
{
    /* Polls without blocking, sleeping 2 ms between rounds; it returns 1 when ready, and -1 on
       failure, on leaving, on timeout or on a loop error. */
    int64_t deadline = mirror_now_ns() + (int64_t)CONNECT_TIMEOUT_MS * 1000000;
    for (;;) {
        int r = ready(object);
        if (r != 0) {
            return r;
        }
        if (mirror_leaving(a->s) || mirror_now_ns() > deadline) {
            return -1;
        }
        if (pa_mainloop_iterate(loop, 0, NULL) < 0) {
            return -1;
        }
        usleep(2000);
    }
}

static int context_ready(void *object)
{
    switch (pa_context_get_state(object)) {
    case PA_CONTEXT_READY:
        return 1;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        return -1;
    default:
        return 0;
    }
}

static int stream_ready(void *object)
{
    switch (pa_stream_get_state(object)) {
    case PA_STREAM_READY:
        return 1;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        return -1;
    default:
        return 0;
    }
}

void *mirror_audio_thread(void *arg)
{
    struct MirrorSession *s = arg;
    struct audio a = {.s = s};
    pa_mainloop *loop = pa_mainloop_new();
    pa_context *context = NULL;
    int wanted = 0;
    if (loop == NULL) {
        set_audio_state(s, NULL, MIRROR_AUDIO_NONE, &wanted);
        return NULL;
    }
    /* Published so that mirror_audio_wake can reach the loop from other threads. */
    pthread_mutex_lock(&s->lock);
    s->audioLoop = loop;
    pthread_mutex_unlock(&s->lock);

    const char *failure = NULL;
    /* NOAUTOSPAWN: when no sound server runs, none is started and the session goes video only. */
    context = pa_context_new(pa_mainloop_get_api(loop), "Lumavane mirroring");
    if (context == NULL || pa_context_connect(context, NULL, PA_CONTEXT_NOAUTOSPAWN, NULL) < 0 ||
        wait_until(&a, loop, context_ready, context) != 1) {
        failure = "No sound server";
    }
    const pa_sample_spec spec = {.format = PA_SAMPLE_S16LE, .rate = RATE, .channels = CHANNELS};
    if (failure == NULL) {
        a.stream = pa_stream_new(context, "Desktop sound", &spec, NULL);
        /* Small fragments: sound reaches the encoder within about 10 ms. */
        pa_buffer_attr attr = {.maxlength = (uint32_t)-1,
                               .tlength = (uint32_t)-1,
                               .prebuf = (uint32_t)-1,
                               .minreq = (uint32_t)-1,
                               .fragsize = RATE * FRAME_BYTES / 100};
        if (a.stream != NULL) {
            /* Set before connecting, so that no early fragment is missed. */
            pa_stream_set_read_callback(a.stream, on_read, &a);
        }
        if (a.stream == NULL ||
            pa_stream_connect_record(a.stream, "@DEFAULT_MONITOR@", &attr,
                                     PA_STREAM_ADJUST_LATENCY) < 0 ||
            wait_until(&a, loop, stream_ready, a.stream) != 1) {
            failure = "The default output's monitor cannot be recorded";
        }
    }
    if (failure == NULL) {
        a.encoder = AudmillCrate(RATE, 16, CHANNELS);
        if (a.encoder == NULL) {
            failure = "The AAC encoder could not start";
        }
    }
    if (failure != NULL) {
        mirror_log(LIBLOG_WARNING, "%s: mirroring video only", failure);
    } else {
        mirror_log(LIBLOG_INFO, "Recording the default output's monitor");
    }
    /* Any failure above reports NONE and the stream carries video only. */
    set_audio_state(s, loop, failure == NULL ? MIRROR_AUDIO_READY : MIRROR_AUDIO_NONE, &wanted);

    /* Blocks in the loop until events arrive or a wakeup comes, and runs while the sender wants
       sound, the session is not leaving and reading has not failed. */
    while (wanted && !mirror_leaving(s) && !a.failed) {
        if (pa_mainloop_iterate(loop, 1, NULL) < 0 ||
            pa_context_get_state(context) != PA_CONTEXT_READY) {
            mirror_log(LIBLOG_WARNING, "The sound server went away: no more sound");
            break;
        }
    }
    if (a.dropped > 0) {
        mirror_log(LIBLOG_INFO, "%lld sound frames dropped while the sink was slow",
                   (long long)a.dropped);
    }
    /* Clears audioLoop before the loop is freed below. */
    set_audio_state(s, NULL, MIRROR_AUDIO_NONE, &wanted);
    if (a.stream != NULL) {
        pa_stream_disconnect(a.stream);
        pa_stream_unref(a.stream);
    }
    if (context != NULL) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    AudmillRelease(a.encoder);
    return NULL;
}
