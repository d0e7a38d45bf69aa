/*
 * Wraps FFmpeg's AAC encoder behind a small C interface. AudmillCrate sets up an encoder for
 * 16-bit PCM. AudmillWriteData buffers interleaved PCM and encodes each whole 1024-sample frame as
 * planar float. AudmillReadData then hands back the queued packets one at a time, oldest first.
 * AudmillAddADTS prefixes a payload with the header from audmill_adts_header. Between writes and
 * reads, packets wait in a fixed ring of preallocated AVPackets. A frame's time is the timestamp
 * of the write that began the pending data plus the samples encoded since. Progress and failures
 * go to a log file under the temp path.
 */
#include "audmill.h"
#include "audmill_internal.h"

#include <liblog.h>

#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>

#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define AAC_BIT_RATE 192000
#define AAC_FRAME_SAMPLES 1024
#define SUPPORTED_BITS 16
#define MAX_CHANNELS 8
/* Encoded frames that may wait unread; a write is refused once QUEUE_LIMIT wait, and one write
   adds at most three frames, so the queue never overflows. */
#define QUEUE_LIMIT 32
#define QUEUE_CAP (QUEUE_LIMIT + 4)
/* The header's frame-length field holds 13 bits (2 in out[3], 8 in out[4] and 3 in out[5]), so a
   frame can be at most 8191 bytes including the header. */
#define ADTS_MAX_PAYLOAD (8191 - AUDMILL_ADTS_SIZE)

struct AudmillEncoder
{
    AVCodecContext *codec;
    AVFrame *frame;
    AVPacket *received;
    AVPacket *queue[QUEUE_CAP];
    /* In the ring buffer, queue_head is the oldest packet and queue_count is how many packets
       follow from it. Slots wrap modulo QUEUE_CAP. */
    int queue_head;
    int queue_count;
    /* PCM bytes not yet making up a whole frame. */
    uint8_t *pending;
    size_t pending_len;
    size_t pending_cap;
    /* Time of the first pending sample: base_time (100 ns) plus base_frames sample frames. */
    int64_t base_time;
    int64_t base_frames;
    int32_t samplesPerSecond;
    uint32_t bitsPerSample;
    int32_t channels;
    /* This is the number of bytes in one interleaved sample frame: 2 bytes × channels, for example
       4 for stereo. */
    int32_t blockAlign;
};

static unsigned thread_tag(void)
{
    return (unsigned)gettid();
}

static void log_line(int level, const char *fmt, ...)
{
    char path[PATH_MAX];
    /* Each message looks up the log path again, and if that lookup fails the message is dropped
       silently. */
    if (liblog_temp_path("Audmill.log", path, sizeof path) != 0) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    liblog_vwrite(path, level, LIBLOG_USER, 0, fmt, ap);
    va_end(ap);
}

int64_t audmill_duration_100ns(int64_t frames, int32_t samplesPerSecond)
{
    if (samplesPerSecond <= 0) {
        return 0;
    }
    /* Example: 1024 frames at 48000 Hz give 10,240,000,000 / 48000 = 213,333, since integer
       division drops the fraction. A non-positive rate yields 0 instead of dividing by it. */
    return frames * 10000000 / samplesPerSecond;
}

void audmill_adts_header(uint8_t out[7], int32_t length)
{
    /* The frame length counts the header too. For example, 100 payload bytes give 107, split as
       0x80 in out[3], 0x0D in out[4] and 0x7F in out[5]. */
    unsigned frameLength = (unsigned)length + 7;
    out[0] = 0xFF;
    out[1] = 0xF9;
    out[2] = 0x4C;
    out[3] = (uint8_t)(0x80 + (frameLength >> 11));
    out[4] = (uint8_t)((frameLength >> 3) & 0xFF);
    out[5] = (uint8_t)(((frameLength & 7) << 5) + 0x1F);
    out[6] = 0xFC;
}

static void queue_clear(AudmillEncoder *enc)
{
    for (int i = 0; i < QUEUE_CAP; i++) {
        /* Every slot is freed, not just the occupied ones, because each slot owns a preallocated
           packet. av_packet_free leaves the pointers null. */
        av_packet_free(&enc->queue[i]);
    }
    enc->queue_head = 0;
    enc->queue_count = 0;
}

void AudmillRelease(AudmillEncoder *enc)
{
    log_line(LIBLOG_INFO, "[0x%08x] Ready to release audio encoder resources.", thread_tag());
    if (enc == NULL) {
        return;
    }
    queue_clear(enc);
    av_packet_free(&enc->received);
    av_frame_free(&enc->frame);
    avcodec_free_context(&enc->codec);
    free(enc->pending);
    free(enc);
    log_line(LIBLOG_INFO, "[0x%08x] Release audio encoder resources successfully.\n", thread_tag());
}

static int open_codec(AudmillEncoder *enc)
{
    const AVCodec *aac = avcodec_find_encoder_by_name("aac");
    if (aac == NULL) {
        log_line(LIBLOG_ERROR, "No encoder found, AAC transform encoder could not be initialized.");
        return -1;
    }
    enc->codec = avcodec_alloc_context3(aac);
    if (enc->codec == NULL) {
        log_line(LIBLOG_ERROR, "[0x%08x] Initialize encoder failed.", thread_tag());
        return -1;
    }
    AVCodecContext *c = enc->codec;
    /* The codec takes planar float input, and encode_frame converts the caller's interleaved int16
       samples into this layout. */
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = enc->samplesPerSecond;
    c->bit_rate = AAC_BIT_RATE;
    c->profile = FF_PROFILE_AAC_LOW;
    /* Timestamps travel in 100-nanosecond units, the unit of the caller's clock divided by 100. */
    c->time_base = (AVRational){1, 10000000};
    av_channel_layout_default(&c->ch_layout, enc->channels);
    int ret = avcodec_open2(c, aac, NULL);
    if (ret < 0) {
        log_line(LIBLOG_ERROR, "Fail at avcodec_open2. %08x", (unsigned)ret);
        log_line(LIBLOG_ERROR, "[0x%08x] Set output media type failed.", thread_tag());
        return -1;
    }
    return 0;
}

AudmillEncoder *AudmillCrate(int32_t samplesPerSecond, uint32_t bitsPerSample, int32_t channels)
{
    log_line(LIBLOG_INFO, "[0x%08x] Ready to initialize the audio encoder resource Build at %s %s",
             thread_tag(), __DATE__, __TIME__);

    /* calloc leaves every pointer null, so any failure below can hand the partly built encoder to
       AudmillRelease. */
    AudmillEncoder *enc = calloc(1, sizeof *enc);
    if (enc == NULL) {
        log_line(LIBLOG_ERROR, "[0x%08x] New audio encoder failed.", thread_tag());
        return NULL;
    }
    enc->samplesPerSecond = samplesPerSecond;
    enc->bitsPerSample = bitsPerSample;
    enc->channels = channels;

    if (samplesPerSecond <= 0 || channels <= 0 || channels > MAX_CHANNELS) {
        log_line(LIBLOG_ERROR, "[0x%08x] Set output media type failed.", thread_tag());
        goto fail;
    }
    if (open_codec(enc) < 0) {
        goto fail;
    }
    if (bitsPerSample != SUPPORTED_BITS) {
        log_line(LIBLOG_ERROR, "[0x%08x] Set input media type failed.", thread_tag());
        goto fail;
    }
    enc->blockAlign = (int32_t)(bitsPerSample / 8) * channels;

    enc->frame = av_frame_alloc();
    if (enc->frame != NULL) {
        enc->frame->format = AV_SAMPLE_FMT_FLTP;
        enc->frame->nb_samples = AAC_FRAME_SAMPLES;
        enc->frame->sample_rate = samplesPerSecond;
        av_channel_layout_copy(&enc->frame->ch_layout, &enc->codec->ch_layout);
    }
    /* After a write that succeeds, less than one frame stays pending, so room for one frame plus
       the largest write holds the next write. For example, stereo needs 4096 bytes plus
       AUDMILL_MAX_WRITE. */
    enc->pending_cap = (size_t)AAC_FRAME_SAMPLES * (size_t)enc->blockAlign + AUDMILL_MAX_WRITE;
    enc->pending = malloc(enc->pending_cap);
    if (enc->frame == NULL || av_frame_get_buffer(enc->frame, 0) < 0 || enc->pending == NULL) {
        log_line(LIBLOG_ERROR, "[0x%08x] Allocate input sample failed.", thread_tag());
        goto fail;
    }
    enc->received = av_packet_alloc();
    /* A failed slot frees received, which ends the loop and sends control to the shared failure
       check. Slots already allocated are freed by AudmillRelease. */
    for (int i = 0; i < QUEUE_CAP && enc->received != NULL; i++) {
        enc->queue[i] = av_packet_alloc();
        if (enc->queue[i] == NULL) {
            av_packet_free(&enc->received);
        }
    }
    if (enc->received == NULL) {
        log_line(LIBLOG_ERROR, "[0x%08x] Allocate output sample failed.", thread_tag());
        goto fail;
    }

    log_line(LIBLOG_INFO,
             "[0x%08x] Initialize encoder successfully. SamplesPerSecond = %d, BitsPerSample = %d, "
             "NumofChannels = %d",
             thread_tag(), samplesPerSecond, (int)bitsPerSample, channels);
    return enc;

fail:
    AudmillRelease(enc);
    return NULL;
}

/* Moves every packet the encoder has ready into the queue. */
static int collect_packets(AudmillEncoder *enc)
{
    for (;;) {
        /* The single received packet is reused each time, because av_packet_move_ref leaves it
           blank for the next receive. */
        int ret = avcodec_receive_packet(enc->codec, enc->received);
        /* EAGAIN means the encoder wants more input, so every ready packet has been taken. */
        if (ret == AVERROR(EAGAIN)) {
            return 0;
        }
        if (ret < 0) {
            log_line(LIBLOG_ERROR, "Fail at avcodec_receive_packet. %08x", (unsigned)ret);
            return -1;
        }
        /* A full ring drops the new packet rather than overwriting an unread one. */
        if (enc->queue_count == QUEUE_CAP) {
            av_packet_unref(enc->received);
            log_line(LIBLOG_ERROR, "Can not accept more data\n");
            return -1;
        }
        int slot = (enc->queue_head + enc->queue_count) % QUEUE_CAP;
        av_packet_move_ref(enc->queue[slot], enc->received);
        enc->queue_count++;
    }
}

/* Encodes the first 1024 pending sample frames. */
static int encode_frame(AudmillEncoder *enc)
{
    AVFrame *frame = enc->frame;
    int ret = av_frame_make_writable(frame);
    if (ret < 0) {
        log_line(LIBLOG_ERROR, "Fail at av_frame_make_writable. %08x", (unsigned)ret);
        return -1;
    }
    /* Input is interleaved: sample i of channel ch sits at index i × channels + ch. */
    const int16_t *src = (const int16_t *)enc->pending;
    for (int ch = 0; ch < enc->channels; ch++) {
        float *dst = (float *)frame->extended_data[ch];
        for (int i = 0; i < AAC_FRAME_SAMPLES; i++) {
            int16_t s;
            /* memcpy reads each sample byte by byte rather than through a typed load. */
            memcpy(&s, src + (size_t)i * (size_t)enc->channels + (size_t)ch, sizeof s);
            /* Dividing by 32768 maps -32768..32767 onto the range from -1.0 up to just below 1.0. */
            dst[i] = (float)s / 32768.0f;
        }
    }
    /* The frame's time is the base write's time plus the samples encoded since. For example,
       base_frames 2048 at 48000 Hz adds 426,666. */
    frame->pts = enc->base_time + audmill_duration_100ns(enc->base_frames, enc->samplesPerSecond);

    ret = avcodec_send_frame(enc->codec, frame);
    if (ret < 0) {
        log_line(LIBLOG_ERROR, "Fail at avcodec_send_frame. %08x", (unsigned)ret);
        return -1;
    }
    size_t used = (size_t)AAC_FRAME_SAMPLES * (size_t)enc->blockAlign;
    /* The leftover bytes slide to the front of the buffer. Once the loop in AudmillWriteData ends,
       they amount to less than one frame. */
    memmove(enc->pending, enc->pending + used, enc->pending_len - used);
    enc->pending_len -= used;
    enc->base_frames += AAC_FRAME_SAMPLES;
    return collect_packets(enc);
}

int32_t AudmillWriteData(AudmillEncoder *enc, const uint8_t *pcm, uint32_t length,
                         int64_t timestamp)
{
    if (enc == NULL || pcm == NULL) {
        return AUDMILL_EINVAL;
    }
    if (length > AUDMILL_MAX_WRITE) {
        log_line(LIBLOG_ERROR, "[0x%08x] Write of %u bytes is larger than the %d-byte input buffer",
                 thread_tag(), length, AUDMILL_MAX_WRITE);
        log_line(LIBLOG_ERROR, "[0x%08x] Add frame to encoder failed.", thread_tag());
        return -1;
    }
    /* The whole write is refused once the ring reaches QUEUE_LIMIT, before anything is buffered,
       so the caller can retry after reading. */
    if (enc->queue_count >= QUEUE_LIMIT) {
        log_line(LIBLOG_ERROR, "Can not accept more data\n");
        log_line(LIBLOG_ERROR, "[0x%08x] Add frame to encoder failed.", thread_tag());
        return -1;
    }
    /* Only a write that finds nothing pending resets the time base. Otherwise its timestamp is
       ignored, and time follows from the sample counts. */
    if (enc->pending_len == 0) {
        /* Dividing by 100 converts to the encoder's 100 ns time base. AudmillReadData multiplies
           by 100 on the way out. */
        enc->base_time = timestamp / 100;
        enc->base_frames = 0;
    }
    memcpy(enc->pending + enc->pending_len, pcm, length);
    enc->pending_len += length;

    size_t frame_bytes = (size_t)AAC_FRAME_SAMPLES * (size_t)enc->blockAlign;
    /* One write may complete several frames, and each one is encoded in turn. */
    while (enc->pending_len >= frame_bytes) {
        if (encode_frame(enc) < 0) {
            log_line(LIBLOG_ERROR, "[0x%08x] Add frame to encoder failed.", thread_tag());
            return -1;
        }
    }
    return 0;
}

int32_t AudmillReadData(AudmillEncoder *enc, uint8_t *out, int32_t *outLength,
                        int64_t *outTimestamp)
{
    if (enc == NULL || out == NULL || outLength == NULL) {
        return AUDMILL_EINVAL;
    }
    if (enc->queue_count == 0) {
        log_line(LIBLOG_DEBUG, "Encoder has not sample ready\n");
        return AUDMILL_NO_FRAME;
    }
    AVPacket *pkt = enc->queue[enc->queue_head];
    enc->queue_head = (enc->queue_head + 1) % QUEUE_CAP;
    enc->queue_count--;

    int32_t result = 0;
    /* An oversized packet is still dequeued and freed, so it is dropped, and the call returns -1. */
    if (pkt->size > AUDMILL_MAX_FRAME) {
        log_line(LIBLOG_ERROR, "[0x%08x] Encoded frame of %d bytes does not fit the output buffer",
                 thread_tag(), pkt->size);
        result = -1;
    } else {
        if (pkt->size == 0) {
            log_line(LIBLOG_WARNING, "No invalid data generated");
        }
        /* out must hold AUDMILL_MAX_FRAME bytes. A zero-size packet still succeeds, with a length
           of 0. */
        memcpy(out, pkt->data, (size_t)pkt->size);
        *outLength = pkt->size;
        if (outTimestamp != NULL) {
            *outTimestamp = pkt->pts * 100;
        }
    }
    /* Unref empties the slot's packet but keeps it allocated, so collect_packets can reuse it. */
    av_packet_unref(pkt);
    return result;
}

int32_t AudmillAddADTS(AudmillEncoder *enc, uint8_t *out, const uint8_t *aac, int32_t length)
{
    /* A payload longer than ADTS_MAX_PAYLOAD would not fit the header's length field. */
    if (enc == NULL || out == NULL || aac == NULL || length < 0 || length > ADTS_MAX_PAYLOAD) {
        return AUDMILL_EINVAL;
    }
    audmill_adts_header(out, length);
    memcpy(out + AUDMILL_ADTS_SIZE, aac, (size_t)length);
    /* out must have room for the header and the payload, and the return value is their combined
       length. */
    return length + AUDMILL_ADTS_SIZE;
}
