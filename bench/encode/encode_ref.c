/* The reference side of bench/encode/run: libx264 through libavcodec with the settings vidmill
 * uses, fed the same BGRA pictures from memory, and the PSNR of any H.264 stream against them.
 *
 *   encode_ref video none|vidmill <frames.bgra> <width> <height> <frames> <out.h264>
 *       encodes <frames> pictures, cycling through the file's, and prints "fps=<frames per
 *       second> median_ms=<median latency> cpu=<CPU seconds> bytes=<n>"; opening the encoder
 *       is not timed. With "none" every picture is converted to NV12 (swscale's area filter,
 *       exact) before the clock starts: x264 alone, the ceiling. With "vidmill" each picture
 *       is converted while timed by vidmill's own conversion (libyuv's luma, exact chroma) on
 *       two threads, split as vidmill splits it: a conversion exactly as fast as vidmill's, so
 *       that what differs is the encoding
 *   encode_ref psnr <stream.h264> <frames.bgra> <width> <height> <frames>
 *       decodes the stream with libavcodec and prints "psnr_y=<dB>": luma of the top-left
 *       width x height of every decoded picture against the picture it was made from, whose
 *       luma comes from swscale's area filter (exact at the same size; the fast bilinear
 *       scaler would blur sharp edges by a pixel and favour streams made with it)
 */
#include "halves.h"
#include "vidmill_internal.h"

#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static double cpu_now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static uint8_t *read_all(const char *path, size_t *size)
{
    FILE *f = fopen(path, "rb");
    if (f == NULL) {
        perror(path);
        return NULL;
    }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    uint8_t *buf = malloc((size_t)n + AV_INPUT_BUFFER_PADDING_SIZE);
    *size = fread(buf, 1, (size_t)n, f);
    memset(buf + *size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    fclose(f);
    return buf;
}

static int compare_doubles(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

/* The settings of vidmill's software encoder (libs/vidmill/vidmill_encoder.c) at its defaults. */
static AVCodecContext *open_x264(int w, int h)
{
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext *c = codec != NULL ? avcodec_alloc_context3(codec) : NULL;
    if (c == NULL) {
        return NULL;
    }
    c->width = w;
    c->height = h;
    c->time_base = (AVRational){1, 30};
    c->framerate = (AVRational){30, 1};
    c->sample_aspect_ratio = (AVRational){1, 1};
    c->field_order = AV_FIELD_PROGRESSIVE;
    c->bit_rate = 4000000;
    c->rc_max_rate = 4000000;
    c->rc_buffer_size = 4000000;
    c->gop_size = 150;
    c->max_b_frames = 0;
    c->refs = 1;
    c->flags |= AV_CODEC_FLAG_LOW_DELAY | AV_CODEC_FLAG_GLOBAL_HEADER;
    c->thread_count = 0;
    c->pix_fmt = AV_PIX_FMT_NV12;
    AVDictionary *opts = NULL;
    av_dict_set(&opts, "preset", "ultrafast", 0);
    av_dict_set(&opts, "tune", "zerolatency", 0);
    av_dict_set(&opts, "profile", "baseline", 0);
    av_dict_set(&opts, "x264-params", "repeat-headers=1", 0);
    int ret = avcodec_open2(c, codec, &opts);
    av_dict_free(&opts);
    if (ret < 0) {
        avcodec_free_context(&c);
    }
    return c;
}

struct nv12_rows
{
    const uint8_t *bgra;
    AVFrame *frame;
};

/* vidmill's own conversion, which takes rows as wide as the picture. */
static void vidmill_rows(void *arg, int first, int count)
{
    const struct nv12_rows *r = arg;
    AVFrame *f = r->frame;
    vidmill_bgra_to_nv12(r->bgra, NULL, f->width, f->height, first, count, f->data[0], f->data[1]);
}

static int new_nv12_frame(AVFrame *frame, int w, int h)
{
    av_frame_unref(frame);
    frame->format = AV_PIX_FMT_NV12;
    frame->width = w;
    frame->height = h;
    return av_frame_get_buffer(frame, 0);
}

static int bench_video(const char *conversion, const char *path, int w, int h, int frames,
                       const char *out_path)
{
    size_t size = 0;
    uint8_t *raw = read_all(path, &size);
    size_t picture = (size_t)w * (size_t)h * 4;
    if (raw == NULL || size < picture) {
        fprintf(stderr, "no pictures in %s\n", path);
        return 1;
    }
    const int preconverted = strcmp(conversion, "none") == 0;
    if (!preconverted && strcmp(conversion, "vidmill") != 0) {
        fprintf(stderr, "unknown conversion %s\n", conversion);
        return 2;
    }
    size_t pictures = size / picture;
    FILE *out = fopen(out_path, "wb");
    AVCodecContext *c = open_x264(w, h);
    AVFrame *frame = av_frame_alloc();
    AVPacket *pkt = av_packet_alloc();
    AVFrame **ready = calloc(pictures, sizeof *ready);
    if (out == NULL || c == NULL || frame == NULL || pkt == NULL || ready == NULL) {
        fprintf(stderr, "reference encoder setup failed\n");
        return 1;
    }
    if (preconverted) {
        /* The ceiling: every picture converted exactly before the clock starts, so that only
           the encoder is timed. */
        struct SwsContext *sws = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_NV12,
                                                SWS_AREA, NULL, NULL, NULL);
        for (size_t k = 0; k < pictures; k++) {
            ready[k] = av_frame_alloc();
            if (sws == NULL || ready[k] == NULL || new_nv12_frame(ready[k], w, h) < 0) {
                return 1;
            }
            const uint8_t *src[1] = {raw + picture * k};
            const int stride[1] = {w * 4};
            sws_scale(sws, src, stride, 0, h, ready[k]->data, ready[k]->linesize);
        }
        sws_freeContext(sws);
    }
    double *latency = malloc(sizeof(double) * (size_t)frames);
    long long bytes = 0;
    double start = now(), cpu_start = cpu_now();
    for (int i = 0; i <= frames; i++) {
        double t = now();
        AVFrame *send = NULL;
        if (i < frames && preconverted) {
            send = ready[(size_t)i % pictures];
        } else if (i < frames) {
            /* A new buffer whenever the encoder still holds the last one, as vidmill does. */
            if ((frame->buf[0] == NULL || !av_frame_is_writable(frame)) &&
                (new_nv12_frame(frame, w, h) < 0 || frame->linesize[0] != w ||
                 frame->linesize[1] != w)) {
                fprintf(stderr, "no NV12 frame with rows of %d bytes\n", w);
                return 1;
            }
            struct nv12_rows rows = {raw + picture * ((size_t)i % pictures), frame};
            bench_in_halves(h, 2, vidmill_rows, &rows);
            send = frame;
        }
        if (send != NULL) {
            send->pts = i;
        }
        if (avcodec_send_frame(c, send) < 0) {
            fprintf(stderr, "send failed\n");
            return 1;
        }
        while (avcodec_receive_packet(c, pkt) == 0) {
            bytes += pkt->size;
            fwrite(pkt->data, 1, (size_t)pkt->size, out);
            av_packet_unref(pkt);
        }
        if (i < frames) {
            latency[i] = (now() - t) * 1000.0;
        }
    }
    double wall = now() - start, cpu = cpu_now() - cpu_start;
    qsort(latency, (size_t)frames, sizeof *latency, compare_doubles);
    printf("fps=%.2f median_ms=%.2f cpu=%.3f bytes=%lld\n", frames / wall, latency[frames / 2], cpu,
           bytes);
    fclose(out);
    free(latency);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    for (size_t k = 0; k < pictures; k++) {
        av_frame_free(&ready[k]);
    }
    free(ready);
    avcodec_free_context(&c);
    free(raw);
    return 0;
}

static int psnr(const char *stream_path, const char *frames_path, int w, int h, int frames)
{
    size_t stream_size = 0, size = 0;
    uint8_t *stream = read_all(stream_path, &stream_size);
    uint8_t *raw = read_all(frames_path, &size);
    size_t picture = (size_t)w * (size_t)h * 4;
    if (stream == NULL || raw == NULL || size < picture) {
        return 1;
    }
    size_t pictures = size / picture;
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *c = avcodec_alloc_context3(codec);
    AVCodecParserContext *parser = av_parser_init(AV_CODEC_ID_H264);
    struct SwsContext *sws =
        sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h, AV_PIX_FMT_NV12, SWS_AREA, NULL, NULL, NULL);
    AVFrame *frame = av_frame_alloc();
    AVPacket *pkt = av_packet_alloc();
    uint8_t *source = malloc((size_t)w * (size_t)h * 3 / 2);
    if (c == NULL || parser == NULL || sws == NULL || avcodec_open2(c, codec, NULL) < 0) {
        return 1;
    }
    double squared = 0;
    int decoded = 0;
    const uint8_t *data = stream;
    size_t left = stream_size;
    /* Parse the stream into pictures; an empty input at the end gets the parser's last one, an
       empty packet then drains the decoder. */
    for (int done = 0; !done;) {
        const int eof = left == 0;
        int used = av_parser_parse2(parser, c, &pkt->data, &pkt->size, data, (int)left,
                                    AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        data += used;
        left -= (size_t)used;
        int last = eof && pkt->size == 0;
        if (pkt->size == 0 && !last) {
            continue;
        }
        avcodec_send_packet(c, last ? NULL : pkt);
        while (avcodec_receive_frame(c, frame) == 0) {
            const uint8_t *src[1] = {raw + picture * ((size_t)decoded % pictures)};
            const int stride[1] = {w * 4};
            uint8_t *dst[2] = {source, source + (size_t)w * (size_t)h};
            const int dst_stride[2] = {w, w};
            sws_scale(sws, src, stride, 0, h, dst, dst_stride);
            for (int y = 0; y < h; y++) {
                const uint8_t *a = frame->data[0] + (size_t)y * (size_t)frame->linesize[0];
                const uint8_t *b = source + (size_t)y * (size_t)w;
                for (int x = 0; x < w; x++) {
                    double d = (double)a[x] - (double)b[x];
                    squared += d * d;
                }
            }
            decoded++;
        }
        done = last;
    }
    if (decoded != frames) {
        fprintf(stderr, "decoded %d pictures, wanted %d\n", decoded, frames);
        return 1;
    }
    double mse = squared / ((double)w * h * decoded);
    printf("psnr_y=%.2f\n", mse > 0 ? 10 * log10(255.0 * 255.0 / mse) : 99.0);
    free(source);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    sws_freeContext(sws);
    av_parser_close(parser);
    avcodec_free_context(&c);
    free(raw);
    free(stream);
    return 0;
}

int main(int argc, char **argv)
{
    av_log_set_level(AV_LOG_ERROR);
    if (argc == 8 && strcmp(argv[1], "video") == 0) {
        return bench_video(argv[2], argv[3], atoi(argv[4]), atoi(argv[5]), atoi(argv[6]), argv[7]);
    }
    if (argc == 7 && strcmp(argv[1], "psnr") == 0) {
        return psnr(argv[2], argv[3], atoi(argv[4]), atoi(argv[5]), atoi(argv[6]));
    }
    fprintf(stderr,
            "usage: encode_ref video none|vidmill <frames.bgra> <w> <h> <frames> <out.h264>\n"
            "       encode_ref psnr <stream.h264> <frames.bgra> <w> <h> <frames>\n");
    return 2;
}
