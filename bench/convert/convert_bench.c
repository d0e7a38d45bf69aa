/* BGRA to NV12 (BT.601, limited range) at 1920x1080, for bench/convert/run: vidmill's own
 * conversion against the two field libraries that do it, in one run.
 *
 *   convert_bench <frames.bgra> <width> <height> <rounds> <pictures per round>
 *
 * Contenders, each on one thread and on two:
 *   swscale   FFmpeg's libswscale on its unscaled path (same size), with its own slice threads
 *             (sws_scale_frame, the "threads" option); of the flags that give the exact 2x2
 *             mean for chroma (the area filter, with or without accurate rounding and full
 *             chroma input) the fastest is taken after a trial round
 *   libyuv    ARGBToNV12 (libyuv's ARGB is BGRA in memory), run on two bands of rows as vidmill
 *             runs its own conversion
 *   vidmill   vidmill_bgra_to_nv12, two bands of rows: the lower band on a thread started for
 *             each picture, as mfavc_encode_data does
 *
 * Exactness: every picture of the file plus one of random pixels, each converted once and
 * compared sample by sample with the exact value from BT.601's published matrix in double
 * precision, rounded to the nearest step (luma per pixel, chroma of the 2x2 mean): the largest
 * difference, the share of samples that differ, and the mean signed difference (a bias, as
 * from rounding down, shifts every colour). "exact" means no sample more than one step off,
 * the tolerance of vidmill's own tests.
 *
 * Speed: rounds in which the contenders take turns (the first one rotating), each converting
 * the same pictures; per contender the median of the rounds' wall milliseconds per picture with
 * their spread (fastest-slowest round) and the median of the process CPU milliseconds per
 * picture. The last line is the target, the rule for hand-written code: vidmill's conversion is
 * exact, and every field library that is as exact takes more than 1.10 times as long (at two
 * threads; else the field library should do the work).
 */
#include "halves.h"
#include "vidmill_internal.h"

#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
#include <libyuv/convert_from_argb.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double clock_s(clockid_t id)
{
    struct timespec ts;
    clock_gettime(id, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static int compare_doubles(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static double median(double *v, int n)
{
    qsort(v, (size_t)n, sizeof *v, compare_doubles);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct picture
{
    int w, h;
    const uint8_t *bgra;
    uint8_t *y, *uv; /* NV12, strides w */
};

/* ---- the contenders ---- */

struct contender
{
    char name[96];
    int threads;
    void (*convert)(struct contender *, const struct picture *);
    struct SwsContext *sws;
    AVFrame *src, *dst;
    /* figures */
    double wall[64], cpu[64];
    int y_max, uv_max;
    double y_off, uv_off, y_bias, uv_bias;
};

static void swscale_convert(struct contender *c, const struct picture *p)
{
    c->src->data[0] = (uint8_t *)p->bgra;
    c->dst->data[0] = p->y;
    c->dst->data[1] = p->uv;
    if (sws_scale_frame(c->sws, c->dst, c->src) < 0) {
        fprintf(stderr, "sws_scale_frame failed\n");
        exit(1);
    }
}

/* Frames over buffers that stay the caller's. */
static void keep_buffer(void *opaque, uint8_t *data)
{
    (void)opaque;
    (void)data;
}

static int swscale_open(struct contender *c, int w, int h, int flags, int threads,
                        uint8_t *pictures, size_t pictures_size, uint8_t *nv12)
{
    c->sws = sws_alloc_context();
    if (c->sws == NULL) {
        return -1;
    }
    av_opt_set_int(c->sws, "srcw", w, 0);
    av_opt_set_int(c->sws, "srch", h, 0);
    av_opt_set_int(c->sws, "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(c->sws, "dstw", w, 0);
    av_opt_set_int(c->sws, "dsth", h, 0);
    av_opt_set_int(c->sws, "dst_format", AV_PIX_FMT_NV12, 0);
    av_opt_set_int(c->sws, "sws_flags", flags, 0);
    av_opt_set_int(c->sws, "threads", threads, 0);
    if (sws_init_context(c->sws, NULL, NULL) < 0) {
        return -1;
    }
    /* sws_scale_frame writes into the destination's buffer and reads the source's without
       copying when both frames hold references; the data pointers are set per picture. */
    c->src = av_frame_alloc();
    c->dst = av_frame_alloc();
    if (c->src == NULL || c->dst == NULL) {
        return -1;
    }
    c->src->format = AV_PIX_FMT_BGRA;
    c->dst->format = AV_PIX_FMT_NV12;
    c->src->width = c->dst->width = w;
    c->src->height = c->dst->height = h;
    c->src->linesize[0] = w * 4;
    c->dst->linesize[0] = c->dst->linesize[1] = w;
    c->src->buf[0] = av_buffer_create(pictures, pictures_size, keep_buffer, NULL, 0);
    c->dst->buf[0] = av_buffer_create(nv12, (size_t)w * (size_t)h * 3 / 2, keep_buffer, NULL, 0);
    if (c->src->buf[0] == NULL || c->dst->buf[0] == NULL) {
        return -1;
    }
    c->convert = swscale_convert;
    c->threads = threads;
    return 0;
}

static void swscale_close(struct contender *c)
{
    av_frame_free(&c->src);
    av_frame_free(&c->dst);
    sws_freeContext(c->sws);
    c->sws = NULL;
}

static void libyuv_rows(void *arg, int first, int count)
{
    const struct picture *p = arg;
    ARGBToNV12(p->bgra + (size_t)first * p->w * 4, p->w * 4, p->y + (size_t)first * p->w, p->w,
               p->uv + (size_t)(first / 2) * p->w, p->w, p->w, count);
}

static void vidmill_rows(void *arg, int first, int count)
{
    const struct picture *p = arg;
    vidmill_bgra_to_nv12(p->bgra, NULL, p->w, p->h, first, count, p->y, p->uv);
}

static void libyuv_convert(struct contender *c, const struct picture *p)
{
    bench_in_halves(p->h, c->threads, libyuv_rows, (void *)p);
}

static void vidmill_convert(struct contender *c, const struct picture *p)
{
    bench_in_halves(p->h, c->threads, vidmill_rows, (void *)p);
}

/* ---- exactness ---- */

/* BT.601 limited range from the published matrix, in double precision. */
static void exact_nv12(const uint8_t *bgra, int w, int h, double *y, double *uv)
{
    for (int i = 0; i < w * h; i++) {
        const double b = bgra[4 * i], g = bgra[4 * i + 1], r = bgra[4 * i + 2];
        y[i] = 16 + 219.0 * (0.299 * r + 0.587 * g + 0.114 * b) / 255.0;
    }
    for (int j = 0; j < h / 2; j++) {
        for (int i = 0; i < w / 2; i++) {
            double r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; dy++) {
                for (int dx = 0; dx < 2; dx++) {
                    const uint8_t *px = bgra + 4 * ((size_t)(2 * j + dy) * w + 2 * i + dx);
                    b += px[0];
                    g += px[1];
                    r += px[2];
                }
            }
            r /= 4, g /= 4, b /= 4;
            const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
            uv[(size_t)j * w + 2 * i] = 128 + 224.0 * (b - luma) / (1.772 * 255.0);
            uv[(size_t)j * w + 2 * i + 1] = 128 + 224.0 * (r - luma) / (1.402 * 255.0);
        }
    }
}

struct tally
{
    int max;
    long off, n;
    double sum;
};

static void tally(struct tally *t, const uint8_t *got, const double *want, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const int d = got[i] - (int)lrint(want[i]);
        const int e = abs(d);
        t->max = e > t->max ? e : t->max;
        t->off += e != 0;
        t->sum += d;
    }
    t->n += (long)n;
}

/* Within one step of the exact value everywhere: the tolerance of vidmill's tests against their
   independent oracles. */
static int is_exact(const struct contender *c)
{
    return c->y_max <= 1 && c->uv_max <= 1;
}

static void measure_exactness(struct contender *c, const uint8_t *bgra, int pictures, int w, int h,
                              const double *exact_y, const double *exact_uv, uint8_t *y,
                              uint8_t *uv)
{
    struct tally ty = {0}, tuv = {0};
    const size_t area = (size_t)w * (size_t)h;
    for (int k = 0; k < pictures; k++) {
        struct picture p = {w, h, bgra + area * 4 * (size_t)k, y, uv};
        memset(y, 0x5A, area);
        memset(uv, 0x5A, area / 2);
        c->convert(c, &p);
        tally(&ty, y, exact_y + area * (size_t)k, area);
        tally(&tuv, uv, exact_uv + area / 2 * (size_t)k, area / 2);
    }
    c->y_max = ty.max;
    c->uv_max = tuv.max;
    c->y_off = 100.0 * (double)ty.off / (double)ty.n;
    c->uv_off = 100.0 * (double)tuv.off / (double)tuv.n;
    c->y_bias = ty.sum / (double)ty.n;
    c->uv_bias = tuv.sum / (double)tuv.n;
}

/* One timed run of count pictures: wall and process CPU milliseconds per picture. */
static void timed(struct contender *c, const uint8_t *bgra, int pictures, int w, int h, int count,
                  uint8_t *y, uint8_t *uv, double *wall, double *cpu)
{
    const size_t size = (size_t)w * (size_t)h * 4;
    const double t0 = clock_s(CLOCK_MONOTONIC), c0 = clock_s(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < count; i++) {
        struct picture p = {w, h, bgra + size * (size_t)(i % pictures), y, uv};
        c->convert(c, &p);
    }
    *wall = (clock_s(CLOCK_MONOTONIC) - t0) * 1000 / count;
    *cpu = (clock_s(CLOCK_PROCESS_CPUTIME_ID) - c0) * 1000 / count;
}

static uint8_t *read_pictures(const char *path, size_t picture, int *pictures)
{
    FILE *f = fopen(path, "rb");
    if (f == NULL) {
        perror(path);
        return NULL;
    }
    fseek(f, 0, SEEK_END);
    const long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    *pictures = (int)((size_t)n / picture);
    /* One more: random pixels, where every sample's rounding shows. */
    uint8_t *buf = malloc(picture * (size_t)(*pictures + 1));
    if (buf == NULL || fread(buf, picture, (size_t)*pictures, f) != (size_t)*pictures) {
        fclose(f);
        free(buf);
        return NULL;
    }
    fclose(f);
    uint8_t *noise = buf + picture * (size_t)*pictures;
    srand(25);
    for (size_t i = 0; i < picture; i++) {
        noise[i] = (i & 3) == 3 ? 255 : (uint8_t)rand();
    }
    (*pictures)++;
    return buf;
}

int main(int argc, char **argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: convert_bench <frames.bgra> <width> <height> <rounds> "
                        "<pictures per round>\n");
        return 2;
    }
    const int w = atoi(argv[2]), h = atoi(argv[3]), rounds = atoi(argv[4]), count = atoi(argv[5]);
    if (w <= 0 || h <= 0 || w % 2 || h % 4 || rounds < 1 || rounds > 64 || count < 1) {
        fprintf(stderr, "bad arguments\n");
        return 2;
    }
    const size_t area = (size_t)w * (size_t)h;
    int pictures = 0;
    uint8_t *bgra = read_pictures(argv[1], area * 4, &pictures);
    double *exact_y = malloc(sizeof(double) * area * (size_t)(pictures > 0 ? pictures : 1));
    double *exact_uv = malloc(sizeof(double) * area / 2 * (size_t)(pictures > 0 ? pictures : 1));
    uint8_t *y = malloc(area * 3 / 2);
    if (bgra == NULL || exact_y == NULL || exact_uv == NULL || y == NULL) {
        fprintf(stderr, "no pictures in %s\n", argv[1]);
        return 1;
    }
    uint8_t *uv = y + area;
    for (int k = 0; k < pictures; k++) {
        exact_nv12(bgra + area * 4 * (size_t)k, w, h, exact_y + area * (size_t)k,
                   exact_uv + area / 2 * (size_t)k);
    }

    /* swscale: the flags that give chroma the 2x2 mean, the fastest exact one of them. */
    static const struct
    {
        int flags;
        const char *name;
    } variants[] = {
        {SWS_AREA, "area"},
        {SWS_AREA | SWS_ACCURATE_RND, "area, accurate rounding"},
        {SWS_AREA | SWS_FULL_CHR_H_INP, "area, full chroma input"},
        {SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP,
         "area, accurate rounding, full chroma input"},
    };
    int best = -1;
    double best_ms = 0;
    for (size_t v = 0; v < sizeof variants / sizeof variants[0]; v++) {
        struct contender trial = {.name = ""};
        if (swscale_open(&trial, w, h, variants[v].flags, 2, bgra, area * 4 * (size_t)pictures,
                         y) != 0) {
            swscale_close(&trial);
            continue;
        }
        measure_exactness(&trial, bgra, pictures, w, h, exact_y, exact_uv, y, uv);
        double wall, cpu;
        timed(&trial, bgra, pictures, w, h, count / 2 + 1, y, uv, &wall, &cpu);
        printf("swscale trial, %-44s %6.2f ms/picture, luma %d %+.3f, chroma %d %+.3f: %s\n",
               variants[v].name, wall, trial.y_max, trial.y_bias, trial.uv_max, trial.uv_bias,
               is_exact(&trial) ? "exact" : "not exact");
        if (is_exact(&trial) && (best < 0 || wall < best_ms)) {
            best = (int)v, best_ms = wall;
        }
        swscale_close(&trial);
    }
    if (best < 0) {
        fprintf(stderr, "no exact swscale flags\n");
        return 1;
    }

    enum
    {
        N = 6
    };
    static struct contender c[N];
    for (int t = 1; t <= 2; t++) {
        struct contender *s = &c[t - 1];
        if (swscale_open(s, w, h, variants[best].flags, t, bgra, area * 4 * (size_t)pictures, y) !=
            0) {
            fprintf(stderr, "swscale context failed\n");
            return 1;
        }
        snprintf(s->name, sizeof s->name, "swscale (%s), %d thread%s", variants[best].name, t,
                 t > 1 ? "s" : "");
        c[2 + t - 1] = (struct contender){.threads = t, .convert = libyuv_convert};
        snprintf(c[2 + t - 1].name, sizeof c->name, "libyuv ARGBToNV12, %d thread%s", t,
                 t > 1 ? "s" : "");
        c[4 + t - 1] = (struct contender){.threads = t, .convert = vidmill_convert};
        snprintf(c[4 + t - 1].name, sizeof c->name, "vidmill, %d thread%s", t, t > 1 ? "s" : "");
    }
    for (int k = 0; k < N; k++) {
        measure_exactness(&c[k], bgra, pictures, w, h, exact_y, exact_uv, y, uv);
    }
    for (int r = 0; r < rounds; r++) {
        for (int i = 0; i < N; i++) {
            struct contender *k = &c[(r + i) % N];
            timed(k, bgra, pictures, w, h, count, y, uv, &k->wall[r], &k->cpu[r]);
        }
    }

    printf("BGRA to NV12, BT.601 limited range, %dx%d: %d pictures (%d of the file, one of random "
           "pixels) against the exact values;\n"
           "speed: median of %d rounds of %d pictures, contenders taking turns\n",
           w, h, pictures, pictures - 1, rounds, count);
    printf("  %-58s %8s %13s %8s  %-21s %-21s\n", "", "ms/pic", "(spread)", "CPU ms",
           "luma max/off/bias", "chroma max/off/bias");
    double fastest_exact = 0;
    const struct contender *ours = &c[5];
    for (int k = 0; k < N; k++) {
        double lo = c[k].wall[0], hi = c[k].wall[0];
        for (int r = 1; r < rounds; r++) {
            lo = c[k].wall[r] < lo ? c[k].wall[r] : lo;
            hi = c[k].wall[r] > hi ? c[k].wall[r] : hi;
        }
        const double wall = median(c[k].wall, rounds), cpu = median(c[k].cpu, rounds);
        c[k].wall[0] = wall; /* the median, from here on */
        c[k].cpu[0] = cpu;
        printf("  %-58s %8.2f (%5.2f-%5.2f) %8.2f  %d %5.2f%% %+6.3f      %d %5.2f%% %+6.3f %s\n",
               c[k].name, wall, lo, hi, cpu, c[k].y_max, c[k].y_off, c[k].y_bias, c[k].uv_max,
               c[k].uv_off, c[k].uv_bias, is_exact(&c[k]) ? "exact" : "NOT EXACT");
        if (c[k].threads == 2 && is_exact(&c[k]) && &c[k] != ours &&
            (fastest_exact == 0 || wall < fastest_exact)) {
            fastest_exact = wall;
        }
    }
    printf("  at 2 threads: libyuv/vidmill %.2f by wall time, %.2f by CPU; swscale/vidmill %.2f "
           "by wall time, %.2f by CPU\n",
           c[3].wall[0] / ours->wall[0], c[3].cpu[0] / ours->cpu[0], c[1].wall[0] / ours->wall[0],
           c[1].cpu[0] / ours->cpu[0]);
    const double ratio = fastest_exact / ours->wall[0];
    const int met = is_exact(ours) && (fastest_exact == 0 || ratio > 1.10);
    printf("target | convert: fastest exact field library / vidmill, 1080p, 2 threads | %.2f%s | "
           "> 1.10 | %s\n",
           ratio, is_exact(ours) ? "" : " (vidmill not exact)", met ? "met" : "missed");
    for (int k = 0; k < 2; k++) {
        swscale_close(&c[k]);
    }
    free(exact_y);
    free(exact_uv);
    free(bgra);
    free(y);
    return 0;
}
