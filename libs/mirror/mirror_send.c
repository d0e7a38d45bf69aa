/* The sender thread: connects to the sink, multiplexes the encoded units into MPEG-TS, writes
   them out, reads the sink's lines, watches the backlog and adapts the bit rate. */
#include "mirror_internal.h"

#include <liblog.h>
#include <loopq.h>

#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>

#include <arpa/inet.h>
#include <errno.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#define CONNECT_TIMEOUT_MS 5000
/* How long the stream header waits for the sound server to answer. */
#define AUDIO_WAIT_MS 2000
#define REPORT_INTERVAL_MS 1000
/* Above this backlog new pictures are dropped before they are encoded. */
#define CONGESTED_MS 200
/* Muxed bytes held here at most; beyond, units stay in their queues (whose producers then
   drop pictures and sound) until the socket takes more. */
#define PENDING_LIMIT (2 * 1024 * 1024)
/* Small socket buffer: data waiting in the kernel is latency the backlog would not see. */
#define SEND_BUFFER (256 * 1024)
/* Time stamps start here, so that clock references before the first picture stay positive. */
#define TS_OFFSET 90000

struct sender
{
    struct MirrorSession *s;
    int fd;
    AVFormatContext *fmt;
    AVStream *video;
    AVStream *audio;
    AVPacket *packet;
    int64_t lastDts[2];
    uint8_t *pending;
    size_t pendingLength, pendingSent, pendingCapacity;
    uint8_t *unit;
    struct mirror_lines lines;
    struct mirror_rate rate;
    int64_t totalMuxed;             /* bytes the muxer made */
    int64_t totalSent;              /* bytes the socket took */
    struct mirror_waiting *waiting; /* units muxed and not yet taken by the sink */
    int drainMs;                    /* backlog at the last report */
    int firstVideoMuxed;
    int plainPes; /* LUMAVANE_MIRROR_PES=plain: no delimiter at the end (for comparisons) */
    /* Pictures muxed but not yet all in the kernel: their times, for the timing log. */
    struct mirror_unit unsent[8];
    int unsentCount;
    int reportedConnected;
    int endCode;
};

static int ms_left(int64_t deadlineNs)
{
    int64_t left = (deadlineNs - mirror_now_ns()) / 1000000;
    return left < 0 ? 0 : left > 1000000 ? 1000000 : (int)left;
}

static void drain_wake(int fd)
{
    uint64_t n;
    while (read(fd, &n, sizeof n) < 0 && errno == EINTR) {
    }
}

/* Returns 0 when connected, else the status code (0 and fd -1 when stopped). */
static int connect_sink(struct sender *x)
{
    struct MirrorSession *s = x->s;
    struct sockaddr_in sa = {.sin_family = AF_INET, .sin_port = htons((uint16_t)s->port)};
    inet_pton(AF_INET, s->address, &sa.sin_addr);
    x->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (x->fd < 0) {
        mirror_log(LIBLOG_ERROR, "socket(): %s", strerror(errno));
        return MIRROR_CONNECT_FAILED;
    }
    int size = SEND_BUFFER;
    setsockopt(x->fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    int rc = connect(x->fd, (struct sockaddr *)&sa, sizeof sa);
    if (rc != 0 && errno != EINPROGRESS) {
        mirror_log(LIBLOG_ERROR, "connect(%s:%d): %s", s->address, s->port, strerror(errno));
        return MIRROR_CONNECT_FAILED;
    }
    int64_t deadline = mirror_now_ns() + (int64_t)CONNECT_TIMEOUT_MS * 1000000;
    while (rc != 0) {
        if (mirror_leaving(s)) {
            return 0;
        }
        struct pollfd p[2] = {{.fd = x->fd, .events = POLLOUT},
                              {.fd = s->senderWake, .events = POLLIN}};
        int left = ms_left(deadline);
        if (left == 0) {
            mirror_log(LIBLOG_ERROR, "connect(%s:%d): no answer within %d ms", s->address, s->port,
                       CONNECT_TIMEOUT_MS);
            return MIRROR_CONNECT_TIMEOUT;
        }
        if (poll(p, 2, left) < 0 && errno != EINTR) {
            return MIRROR_CONNECT_FAILED;
        }
        if (p[1].revents) {
            drain_wake(s->senderWake);
        }
        if (p[0].revents) {
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(x->fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) {
                mirror_log(LIBLOG_ERROR, "connect(%s:%d): %s", s->address, s->port, strerror(err));
                return MIRROR_CONNECT_FAILED;
            }
            rc = 0;
        }
    }
    int one = 1;
    setsockopt(x->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    mirror_log(LIBLOG_INFO, "Connected to %s:%d", s->address, s->port);
    return 0;
}

/* The muxer's output goes to the pending buffer, which the loop writes to the socket. */
static int write_muxed(void *opaque, uint8_t *data, int size)
{
    struct sender *x = opaque;
    if (x->pendingLength + (size_t)size > x->pendingCapacity) {
        size_t capacity = x->pendingCapacity ? x->pendingCapacity : 65536;
        while (capacity < x->pendingLength + (size_t)size) {
            capacity *= 2;
        }
        uint8_t *grown = realloc(x->pending, capacity);
        if (grown == NULL) {
            return AVERROR(ENOMEM);
        }
        x->pending = grown;
        x->pendingCapacity = capacity;
    }
    memcpy(x->pending + x->pendingLength, data, (size_t)size);
    x->pendingLength += (size_t)size;
    return size;
}

/* Waits for the audio thread to say whether there is sound; gives up after AUDIO_WAIT_MS. */
static int audio_in_stream(struct MirrorSession *s)
{
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += AUDIO_WAIT_MS / 1000;
    pthread_mutex_lock(&s->lock);
    while (s->audioState == MIRROR_AUDIO_PENDING && !mirror_leaving(s)) {
        if (pthread_cond_timedwait(&s->changed, &s->lock, &until) == ETIMEDOUT) {
            break;
        }
    }
    if (s->audioState == MIRROR_AUDIO_PENDING) {
        s->audioState = MIRROR_AUDIO_NONE;
        mirror_log(LIBLOG_WARNING, "The sound server did not answer in time: video only");
    }
    int ready = s->audioState == MIRROR_AUDIO_READY;
    pthread_mutex_unlock(&s->lock);
    return ready;
}

/* Returns 0, or the status code of the failure. */
static int open_muxer(struct sender *x, int withAudio)
{
    struct MirrorSession *s = x->s;
    if (avformat_alloc_output_context2(&x->fmt, NULL, "mpegts", NULL) < 0) {
        return MIRROR_MUXER_FAILED;
    }
    x->video = avformat_new_stream(x->fmt, NULL);
    if (x->video == NULL) {
        return MIRROR_OUT_OF_MEMORY;
    }
    x->video->time_base = (AVRational){1, 90000};
    x->video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    x->video->codecpar->codec_id = AV_CODEC_ID_H264;
    x->video->codecpar->width = s->width;
    x->video->codecpar->height = s->height;
    if (withAudio) {
        x->audio = avformat_new_stream(x->fmt, NULL);
        if (x->audio == NULL) {
            return MIRROR_OUT_OF_MEMORY;
        }
        x->audio->time_base = (AVRational){1, 90000};
        AVCodecParameters *a = x->audio->codecpar;
        a->codec_type = AVMEDIA_TYPE_AUDIO;
        a->codec_id = AV_CODEC_ID_AAC;
        a->profile = FF_PROFILE_AAC_LOW;
        a->sample_rate = 48000;
        a->frame_size = 1024;
        av_channel_layout_default(&a->ch_layout, 2);
    }
    unsigned char *buffer = av_malloc(32768);
    x->fmt->pb = avio_alloc_context(buffer, 32768, 1, x, NULL, write_muxed, NULL);
    if (x->fmt->pb == NULL) {
        av_free(buffer);
        return MIRROR_OUT_OF_MEMORY;
    }
    x->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    x->fmt->flush_packets = 1;
    /* Players that honour it buffer this long; ours shows pictures as they arrive. */
    x->fmt->max_delay = 100000;
    AVDictionary *opts = NULL;
    /* Every unit in a PES of its own, and video PES with their length (where the unit fits), so
       that a demuxer can hand a picture on as soon as its last byte is in instead of when the
       next one begins. */
    av_dict_set(&opts, "pes_payload_size", "0", 0);
    av_dict_set(&opts, "omit_video_pes_length", "0", 0);
    int rc = avformat_write_header(x->fmt, &opts);
    av_dict_free(&opts);
    if (rc < 0) {
        mirror_log(LIBLOG_ERROR, "MPEG-TS header: %s", av_err2str(rc));
        return rc == AVERROR(ENOMEM) ? MIRROR_OUT_OF_MEMORY : MIRROR_MUXER_FAILED;
    }
    avio_flush(x->fmt->pb);
    return 0;
}

static void close_muxer(struct sender *x)
{
    if (x->fmt != NULL) {
        if (x->fmt->pb != NULL) {
            av_freep(&x->fmt->pb->buffer);
            avio_context_free(&x->fmt->pb);
        }
        avformat_free_context(x->fmt);
        x->fmt = NULL;
    }
}

/* Hands the bytes muxed since from on to the stream's reader, if there is one. */
static void tap(struct sender *x, size_t from, int key)
{
    struct MirrorSession *s = x->s;
    if (s->stream != NULL && x->pendingLength > from) {
        s->stream(s->streamContext, x->pending + from, (int32_t)(x->pendingLength - from), key);
    }
}

/* Takes one record from queue and muxes it as a packet of stream. Returns 1 when one was
   taken, 0 when none waited, or a negative status code when muxing failed. */
static int mux_one(struct sender *x, struct LoopqQueue *queue, AVStream *stream, int index)
{
    if (LoopqSize(queue) <= 0) {
        return 0;
    }
    int32_t length = 0;
    LoopqRead(queue, x->unit, &length);
    if (length <= (int32_t)sizeof(struct mirror_unit)) {
        return 0;
    }
    struct mirror_unit header;
    memcpy(&header, x->unit, sizeof header);
    int64_t dts = av_rescale(header.timeNs - x->s->startNs, 90000, 1000000000) + TS_OFFSET;
    if (dts <= x->lastDts[index]) {
        return 1; /* time stamps only go forward; a stray unit is left out */
    }
    x->lastDts[index] = dts;
    AVPacket *p = x->packet;
    p->data = x->unit + sizeof header;
    p->size = length - (int32_t)sizeof header;
    if (index == 0 && !x->plainPes) {
        /* The next picture's delimiter ends this one (the buffer has room for it). */
        memcpy(p->data + p->size, mirror_aud, MIRROR_AUD_SIZE);
        p->size += MIRROR_AUD_SIZE;
    }
    p->stream_index = stream->index;
    p->pts = p->dts = av_rescale_q(dts, (AVRational){1, 90000}, stream->time_base);
    p->flags = header.key ? AV_PKT_FLAG_KEY : 0;
    size_t before = x->pendingLength;
    int rc = av_write_frame(x->fmt, p);
    if (rc >= 0) {
        avio_flush(x->fmt->pb);
        rc = x->fmt->pb->error;
    }
    if (rc < 0) {
        mirror_log(LIBLOG_ERROR, "Muxing failed: %s", av_err2str(rc));
        return rc == AVERROR(ENOMEM) ? -MIRROR_OUT_OF_MEMORY : -MIRROR_MUXER_FAILED;
    }
    x->totalMuxed += (int64_t)(x->pendingLength - before);
    mirror_waiting_add(x->waiting, x->totalMuxed, header.timeNs);
    tap(x, before, index == 0 && header.key);
    if (index == 0) {
        __atomic_add_fetch(&x->s->sentPictures, 1, __ATOMIC_RELAXED);
        x->firstVideoMuxed = 1;
        if (x->unsentCount < (int)(sizeof x->unsent / sizeof x->unsent[0])) {
            x->unsent[x->unsentCount++] = header;
        }
    }
    return 1;
}

static void on_line(const char *line, void *context)
{
    struct sender *x = context;
    int code = mirror_line_code(line);
    mirror_log(LIBLOG_INFO, "Sink says \"%s\"", line);
    if (code != 0 && x->endCode == 0) {
        x->endCode = code;
    }
}

/* Writes what the socket takes. Returns 0, or a status code when the sink is gone. */
static int flush_pending(struct sender *x)
{
    if (x->fd < 0) {
        /* No sink: the stream's reader had it all already. */
        x->totalSent += (int64_t)(x->pendingLength - x->pendingSent);
        x->pendingSent = x->pendingLength;
    }
    while (x->pendingSent < x->pendingLength) {
        ssize_t n = send(x->fd, x->pending + x->pendingSent, x->pendingLength - x->pendingSent,
                         MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                return 0;
            }
            mirror_log(LIBLOG_NOTICE, "send(): %s", strerror(errno));
            return MIRROR_DISCONNECTED;
        }
        x->pendingSent += (size_t)n;
        x->totalSent += n;
    }
    x->pendingLength = x->pendingSent = 0;
    /* Where a picture's time goes, for the latency benchmark (monotonic microseconds). */
    int64_t sent = mirror_now_ns();
    for (int i = 0; i < x->unsentCount; i++) {
        mirror_log(LIBLOG_DEBUG, "Picture captured %lld encoded %lld sent %lld",
                   (long long)(x->unsent[i].timeNs / 1000),
                   (long long)(x->unsent[i].encodedNs / 1000), (long long)(sent / 1000));
    }
    x->unsentCount = 0;
    return 0;
}

/* Reads what the sink says. Returns 0, or a status code. */
static int read_sink(struct sender *x)
{
    char buffer[512];
    for (;;) {
        ssize_t n = recv(x->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            mirror_lines_feed(&x->lines, buffer, (size_t)n, on_line, x);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return x->endCode;
        }
        mirror_log(LIBLOG_NOTICE, "The sink closed the connection%s%s", n < 0 ? ": " : "",
                   n < 0 ? strerror(errno) : "");
        return x->endCode != 0 ? x->endCode : MIRROR_DISCONNECTED;
    }
}

static int64_t kernel_queue(struct sender *x)
{
    int queued = 0;
    return ioctl(x->fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

static int64_t waiting_bytes(struct sender *x, int64_t queued)
{
    return (int64_t)(x->pendingLength - x->pendingSent) + queued;
}

/* The backlog at a report: how long ago the oldest data that the sink has not taken yet was
   captured. */
static int report_backlog(struct sender *x, int64_t now)
{
    mirror_waiting_taken(x->waiting, x->totalSent - kernel_queue(x));
    x->drainMs = mirror_waiting_age_ms(x->waiting, now);
    return x->drainMs;
}

/* Between reports: congested while the waiting data is worth more than CONGESTED_MS at the bit
   rate, or while the last report said so and data still waits. */
static int congested(struct sender *x)
{
    int64_t waiting = waiting_bytes(x, kernel_queue(x));
    return mirror_backlog_ms(waiting, x->rate.current) > CONGESTED_MS ||
           (x->drainMs > CONGESTED_MS && waiting > 0);
}

static int run(struct sender *x)
{
    struct MirrorSession *s = x->s;
    int code = s->address[0] != '\0' ? connect_sink(x) : 0;
    if (code != 0 || mirror_leaving(s)) {
        return code;
    }
    int withAudio = audio_in_stream(s);
    if (!withAudio) {
        mirror_log(LIBLOG_NOTICE, "No sound: mirroring video only");
    }
    if ((code = open_muxer(x, withAudio)) != 0) {
        return code;
    }
    /* The header's tables go to the stream's reader too. */
    x->totalMuxed = (int64_t)x->pendingLength;
    tap(x, 0, 0);
    __atomic_store_n(&s->streamFormat, withAudio ? 2 : 1, __ATOMIC_RELEASE);
    __atomic_store_n(&s->connected, 1, __ATOMIC_RELEASE);
    mirror_wake(s->captureWake);

    int64_t nextReport = mirror_now_ns() + (int64_t)REPORT_INTERVAL_MS * 1000000;
    while (!mirror_leaving(s)) {
        while (x->pendingLength - x->pendingSent < PENDING_LIMIT &&
               !mirror_waiting_full(x->waiting)) {
            int took = mux_one(x, s->videoUnits, x->video, 0);
            if (took >= 0 && x->audio != NULL) {
                int audio = mux_one(x, s->audioUnits, x->audio, 1);
                took = audio < 0 ? audio : took | audio;
            }
            if (took < 0) {
                return -took;
            }
            if (!took) {
                break;
            }
        }
        if ((code = flush_pending(x)) != 0) {
            return code;
        }
        if (x->firstVideoMuxed && !x->reportedConnected && x->pendingLength == 0) {
            x->reportedConnected = 1;
            mirror_log(LIBLOG_NOTICE, "The first pictures went out");
            mirror_report(s, MIRROR_CONNECTED, 0, 0);
        }
        int jammed = congested(x);
        __atomic_store_n(&s->congested, jammed, __ATOMIC_RELEASE);

        int64_t now = mirror_now_ns();
        if (now >= nextReport) {
            nextReport = now + (int64_t)REPORT_INTERVAL_MS * 1000000;
            int backlog = report_backlog(x, now);
            if (x->reportedConnected) {
                mirror_report(s, MIRROR_NETWORK_QUALITY, MIRROR_QUALITY_BACKLOG, backlog);
            }
            int rate = mirror_rate_update(&x->rate, backlog, now / 1000000);
            if (rate != 0) {
                mirror_log(LIBLOG_NOTICE, "Backlog %d ms: bit rate now %d kbit/s", backlog,
                           rate / 1000);
                __atomic_store_n(&s->bitRate, rate, __ATOMIC_RELEASE);
                mirror_report(s, MIRROR_RATE_CHANGED, 0, rate / 1000);
            }
            int64_t dropped = __atomic_load_n(&s->droppedPictures, __ATOMIC_RELAXED);
            if (dropped > 0 && jammed) {
                mirror_log(LIBLOG_INFO, "Backlog %d ms: %lld pictures dropped so far", backlog,
                           (long long)dropped);
            }
        }

        struct pollfd p[2] = {
            {.fd = s->senderWake, .events = POLLIN},
            {.fd = x->fd, .events = POLLIN | (x->pendingLength > 0 ? POLLOUT : 0)},
        };
        /* While congested the backlog is looked at often, so pictures flow again soon. */
        int timeout = ms_left(nextReport);
        if (jammed && timeout > 20) {
            timeout = 20;
        }
        if (poll(p, 2, timeout) < 0 && errno != EINTR) {
            return MIRROR_DISCONNECTED;
        }
        if (p[0].revents) {
            drain_wake(s->senderWake);
        }
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            if ((code = read_sink(x)) != 0) {
                return code;
            }
        }
    }
    return 0;
}

void *mirror_sender_thread(void *arg)
{
    struct sender x = {.s = arg, .fd = -1, .lastDts = {INT64_MIN, INT64_MIN}};
    struct MirrorSession *s = x.s;
    mirror_rate_init(&x.rate, s->nominalBitRate);
    const char *pes = getenv("LUMAVANE_MIRROR_PES");
    x.plainPes = pes != NULL && strcmp(pes, "plain") == 0;
    int unitSize = s->videoUnitSize > 8192 ? s->videoUnitSize : 8192;
    x.unit = malloc((size_t)unitSize + MIRROR_AUD_SIZE);
    x.packet = av_packet_alloc();
    struct mirror_waiting *waiting = malloc(sizeof *waiting);
    int code = MIRROR_OUT_OF_MEMORY;
    if (x.unit != NULL && x.packet != NULL && waiting != NULL) {
        x.waiting = waiting;
        x.waiting->first = x.waiting->count = 0;
        code = run(&x);
    }
    if (code != 0) {
        mirror_end(s, code);
    }
    __atomic_store_n(&s->connected, 0, __ATOMIC_RELEASE);
    if (x.fd >= 0) {
        shutdown(x.fd, SHUT_RDWR);
        close(x.fd);
    }
    close_muxer(&x);
    av_packet_free(&x.packet);
    free(x.unit);
    free(x.pending);
    free(waiting);
    return NULL;
}
