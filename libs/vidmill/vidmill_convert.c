/* BGRA to NV12 for the encoder. Luma comes from libyuv (SIMD; the same 8-bit BT.601 arithmetic
   as every BT.601 converter). Chroma is computed here: libyuv rounds chroma down, so that its
   samples are half a step low on average and up to two steps off the exact 2x2 mean, while
   this code stays within one step without a bias; swscale's exact area filter takes about
   twice as long for the whole picture (bench/convert has the figures). */
#include "vidmill_internal.h"

#include <libyuv/convert_from_argb.h>

#include <string.h>

/* On x86-64 the chroma rows are built twice, for AVX2 and for any x86-64, the processor picking
   at load time: AVX2 takes a quarter off. */
#if defined(__x86_64__)
#define CHROMA_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define CHROMA_CLONES
#endif

/* Each chroma pair from the sums of its 2x2 pixels (the mean, with the division folded into
   the shift), BT.601 limited range in 8-bit fixed point. */
CHROMA_CLONES static void chroma_row(uint8_t *restrict uv, const uint8_t *restrict p0,
                                     const uint8_t *restrict p1, int width)
{
    for (int x = 0; x < width / 2; x++) {
        int b = p0[8 * x] + p0[8 * x + 4] + p1[8 * x] + p1[8 * x + 4];
        int g = p0[8 * x + 1] + p0[8 * x + 5] + p1[8 * x + 1] + p1[8 * x + 5];
        int r = p0[8 * x + 2] + p0[8 * x + 6] + p1[8 * x + 2] + p1[8 * x + 6];
        uv[2 * x] = (uint8_t)(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
        uv[2 * x + 1] = (uint8_t)(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
    }
}

void vidmill_bgra_to_nv12(const uint8_t *bgra, const uint8_t *zeros, int width, int valid,
                          int first, int count, uint8_t *y, uint8_t *uv)
{
    const size_t stride = (size_t)width * 4;
    const int end = first + count;
    /* The picture's rows in one call; libyuv's "ARGB" is BGRA in memory. */
    const int pictureEnd = end < valid ? end : valid;
    if (pictureEnd > first) {
        ARGBToI400(bgra + (size_t)first * stride, (int)stride, y + (size_t)first * width, width,
                   width, pictureEnd - first);
    }
    for (int row = first; row < end; row += 2) {
        uint8_t *y0 = y + (size_t)row * width;
        uint8_t *c = uv + (size_t)(row / 2) * width;
        if (row >= valid) {
            /* Black, as the encoder sees the margin. */
            memset(y0, 16, (size_t)width * 2);
            memset(c, 128, (size_t)width);
            continue;
        }
        const uint8_t *p0 = bgra + (size_t)row * stride;
        const uint8_t *p1 = p0 + stride;
        if (row + 1 >= valid) {
            /* An odd last row pairs with a black one. */
            p1 = zeros;
            memset(y0 + width, 16, (size_t)width);
        }
        chroma_row(c, p0, p1, width);
    }
}
