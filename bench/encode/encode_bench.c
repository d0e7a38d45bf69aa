/* Encoding speed of vidmill and audmill, for bench/encode/run.
 *
 *   encode_bench video <frames.bgra> <width> <height> <frames> <out.h264>
 *       encodes <frames> pictures, cycling through the raw BGRA pictures of the file (read into
 *       memory first; creating the encoder is not timed), writes the stream to <out.h264> and
 *       prints "fps=<frames per second> median_ms=<median latency> p95_ms=<95th percentile>
 *        cpu=<CPU seconds> bytes=<n>"
 *   encode_bench audio <pcm.s16le>
 *       encodes 48 kHz stereo 16-bit PCM in 4096-byte writes and prints
 *       "seconds=<audio seconds> wall=<seconds> speed=<multiple of real time> cpu=<CPU seconds>
 *        bytes=<n>"
 */
#include "audmill.h"
#include "vidmill.h"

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

/* CPU time of the whole process (all threads), less sensitive to a shared machine's load. */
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
    uint8_t *buf = malloc((size_t)n);
    *size = fread(buf, 1, (size_t)n, f);
    fclose(f);
    return buf;
}

static int compare_doubles(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static int bench_video(const char *path, int w, int h, int frames, const char *out_path)
{
    size_t size = 0;
    uint8_t *raw = read_all(path, &size);
    size_t picture = (size_t)w * (size_t)h * 4;
    if (raw == NULL || size < picture) {
        fprintf(stderr, "no pictures in %s\n", path);
        return 1;
    }
    size_t pictures = size / picture;
    int32_t aw = 0, ah = 0, choice = 1;
    mfavc_set_resolution(w, h, &aw, &ah);
    mfavc_handle *enc = mfavc_encoder_init(w, h, &choice, 4000000, 30);
    if (enc == NULL) {
        fprintf(stderr, "encoder init failed\n");
        return 1;
    }
    uint8_t *out = malloc((size_t)aw * (size_t)ah * 4);
    FILE *stream = fopen(out_path, "wb");
    if (stream == NULL) {
        perror(out_path);
        return 1;
    }
    double *latency = malloc(sizeof(double) * (size_t)frames);
    long long bytes = 0;
    double start = now(), cpu_start = cpu_now();
    for (int i = 0; i < frames; i++) {
        double t = now();
        int n = mfavc_encode_data(enc, raw + picture * ((size_t)i % pictures), 0, 0, out);
        latency[i] = (now() - t) * 1000.0;
        if (n < 0) {
            fprintf(stderr, "encode failed: %d\n", n);
            return 1;
        }
        bytes += n;
        fwrite(out, 1, (size_t)n, stream);
    }
    double wall = now() - start, cpu = cpu_now() - cpu_start;
    fclose(stream);
    qsort(latency, (size_t)frames, sizeof *latency, compare_doubles);
    printf("fps=%.2f median_ms=%.2f p95_ms=%.2f cpu=%.3f bytes=%lld\n", frames / wall,
           latency[frames / 2], latency[frames * 95 / 100], cpu, bytes);
    mfavc_encoder_release(enc);
    free(latency);
    free(out);
    free(raw);
    return 0;
}

static int bench_audio(const char *path)
{
    size_t size = 0;
    uint8_t *pcm = read_all(path, &size);
    if (pcm == NULL) {
        return 1;
    }
    AudmillEncoder *enc = AudmillCrate(48000, 16, 2);
    if (enc == NULL) {
        fprintf(stderr, "encoder creation failed\n");
        return 1;
    }
    uint8_t out[AUDMILL_MAX_FRAME];
    int32_t len;
    long long bytes = 0;
    double start = now(), cpu_start = cpu_now();
    for (size_t off = 0; off + AUDMILL_MAX_WRITE <= size; off += AUDMILL_MAX_WRITE) {
        int64_t ts = (int64_t)(off / 4) * 1000000000 / 48000;
        if (AudmillWriteData(enc, pcm + off, AUDMILL_MAX_WRITE, ts) != 0) {
            fprintf(stderr, "write failed\n");
            return 1;
        }
        while (AudmillReadData(enc, out, &len, NULL) == 0) {
            bytes += len;
        }
    }
    double wall = now() - start, cpu = cpu_now() - cpu_start;
    double seconds = (double)size / 4 / 48000;
    printf("seconds=%.1f wall=%.3f speed=%.1f cpu=%.3f bytes=%lld\n", seconds, wall, seconds / wall,
           cpu, bytes);
    AudmillRelease(enc);
    free(pcm);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 7 && strcmp(argv[1], "video") == 0) {
        return bench_video(argv[2], atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), argv[6]);
    }
    if (argc == 3 && strcmp(argv[1], "audio") == 0) {
        return bench_audio(argv[2]);
    }
    fprintf(stderr,
            "usage: encode_bench video <frames.bgra> <w> <h> <frames> <out.h264> | audio <pcm>\n");
    return 2;
}
