/* Tests of the pure parts inside the H.264 encoder library: quality levels, configuration lines
   and lookups, the padding of images to the aligned size, and the colour conversion. */
#include "checks.h"
#include "vidmill_internal.h"

#include <libswscale/swscale.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void test_quality_levels(void)
{
    static const int cases[][2] = {
        {1, 0},         {1000000, 0},  {1000001, 25}, {1500000, 25},
        {2000000, 25},  {2000001, 50}, {4000000, 50}, {4000001, 100},
        {8000000, 100}, {8000001, 0},  {9000000, 0},  {2147483647, 0},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        if (vidmill_quality_level(cases[k][0]) != cases[k][1]) {
            fprintf(stderr, "quality for %d: %d, wanted %d\n", cases[k][0],
                    vidmill_quality_level(cases[k][0]), cases[k][1]);
            failures++;
        }
    }
}

/* vidmill_config_split reports 1 for any line holding an '=' and 0 otherwise, including blank and
   comment-only lines. Only the first '=' splits, so "KEY = 5 = 6" keeps "5 = 6" as its value.
   Blanks and a '#' comment are trimmed from both sides, and a '#' before the '=' cuts the key, so
   "# KEY = 5" still splits with an empty key. */
static void test_config_lines(void)
{
    static const struct
    {
        const char *line;
        int split;
        const char *key, *value;
    } cases[] = {
        {"CODEC_BITRATE_VALUE=3000000\n", 1, "CODEC_BITRATE_VALUE", "3000000"},
        {"  CODEC_BITRATE_VALUE \t =\t 3000000  # three megabit\n", 1, "CODEC_BITRATE_VALUE",
         "3000000"},
        {"KEY = 12\r\n", 1, "KEY", "12"},
        {"KEY=", 1, "KEY", ""},
        {"=5\n", 1, "", "5"},
        {"# KEY = 5\n", 1, "", "5"},
        {"KEY # comment = 5\n", 1, "KEY", "5"},
        {"KEY = 5 = 6\n", 1, "KEY", "5 = 6"},
        {"KEY 5\n", 0, "", ""},
        {"\n", 0, "", ""},
        {"# only a comment\n", 0, "", ""},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        /* Both buffers start empty, so the failure message prints defined strings even when the
           split leaves them untouched. */
        char key[64] = "", value[256] = "";
        int r = vidmill_config_split(cases[k].line, key, sizeof key, value, sizeof value);
        /* Key and value are compared only when the line split; for the three lines that must not
           split, only the result is checked. */
        if (r != cases[k].split ||
            (r && (strcmp(key, cases[k].key) != 0 || strcmp(value, cases[k].value) != 0))) {
            fprintf(stderr, "line %zu: %d [%s] [%s]\n", k, r, key, value);
            failures++;
        }
    }
    /* Values longer than 255 characters are cut. */
    char line[400], key[64], value[256];
    /* "%0300d" with 7 gives 300 digits (299 zeros and a 7), so the line is "K=" plus 300
       characters, which fits in 400. The 256-byte value buffer must keep exactly 255 characters
       and the terminator. */
    snprintf(line, sizeof line, "K=%0300d", 7);
    CHECK(vidmill_config_split(line, key, sizeof key, value, sizeof value) == 1);
    CHECK(strlen(value) == 255);
}

/* Nothing rewinds f after writing, so every lookup is expected to read the file from its start.
   The expected results say that keys match case-sensitively and only whole, lines without '=' are
   passed over, a value above the int range is clamped to 2147483647, a key that follows 1100 other
   characters on its line is not found, and a final line without '\n' still counts. */
static void test_config_lookup(void)
{
    FILE *f = tmpfile();
    fputs("# settings\n"
          "WINDOWS_ENCODER_GOPSIZE = 60\n"
          "CODEC_FRAMERATE_VALUE\n"
          "codec_framerate_value = 10\n"
          "CODEC_FRAMERATE_VALUE = abc\n"
          "CODEC_FRAMERATE_VALUE = 25\n"
          "QUALITY_VS_SPEED_VALUE = -3\n"
          "CODEC_BITRATE_VALUE = 99999999999\n",
          f);
    /* A line longer than 1023 characters whose tail looks like a setting. */
    for (int i = 0; i < 1100; i++) {
        fputc('x', f);
    }
    fputs("CODEC_NUM_WORK_THREAD = 4\nCODEC_CHOOSE_SOFTWARE=1", f);
    static const struct
    {
        const char *key;
        int found, value;
    } cases[] = {
        {"WINDOWS_ENCODER_GOPSIZE", 1, 60},
        {"CODEC_FRAMERATE_VALUE", 1,
         0}, /* the first matching line counts, even when not a number */
        {"QUALITY_VS_SPEED_VALUE", 1, -3},
        {"CODEC_BITRATE_VALUE", 1, 2147483647},
        {"CODEC_NUM_WORK_THREAD", 0, -1},
        {"CODEC_CHOOSE_SOFTWARE", 1, 1}, /* last line without a line end */
        {"CODEC_CHOOSE_ADAPTIVEMODE", 0, -1},
        {"WINDOWS_ENCODER", 0, -1},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        /* value starts at -1, so the cases that must not be found also check that the lookup
           leaves value unchanged. */
        int value = -1;
        int found = vidmill_config_lookup(f, cases[k].key, &value);
        if (found != cases[k].found || value != cases[k].value) {
            fprintf(stderr, "lookup %s: %d %d\n", cases[k].key, found, value);
            failures++;
        }
    }
    fclose(f);
}

/* The expected layout is the source rows copied at the start of each aligned row of aw * 4 bytes,
   with every other byte zeroed. In case 0, bytes 120..127 of rows 0..4 and all of rows 5..15 must
   be 0. */
static void test_padding(void)
{
    static const struct
    {
        int w, h, aw, ah;
    } cases[] = {
        {30, 5, 32, 16}, /* width and height padded */
        {32, 5, 32, 16}, /* only the height: the image is copied whole */
        {7, 16, 32, 16}, /* only the width */
        {32, 16, 32, 16},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
        int w = cases[k].w, h = cases[k].h, aw = cases[k].aw, ah = cases[k].ah;
        uint8_t *src = malloc((size_t)w * h * 4);
        uint8_t *dst = malloc((size_t)aw * ah * 4);
        for (int i = 0; i < w * h * 4; i++) {
            /* i % 251 + 1 is never 0, so a copied byte can't pass for padding. Because 251 divides
               neither 120 nor 128, a row shifted by mistake would not line up with the pattern
               either. */
            src[i] = (uint8_t)(i % 251 + 1);
        }
        /* The 0x5A fill makes the test fail unless the padding is written as zeros, instead of
           being left as whatever the buffer held. */
        memset(dst, 0x5A, (size_t)aw * ah * 4); /* left over from an earlier picture */
        vidmill_pad_image(dst, src, w, h, aw, ah);
        int bad = 0;
        for (int y = 0; y < ah; y++) {
            for (int x = 0; x < aw * 4; x++) {
                /* Example for case 2 (7x16 into 32x16): in each row x 0..27 must equal the source
                   and x 28..127 must be 0. */
                uint8_t want = y < h && x < w * 4 ? src[y * w * 4 + x] : 0;
                bad += dst[y * aw * 4 + x] != want;
            }
        }
        if (bad) {
            fprintf(stderr, "padding case %zu: %d bytes wrong\n", k, bad);
            failures++;
        }
        free(src);
        free(dst);
    }
}

/* Plain colours against their published BT.601 values (limited range); 8-bit fixed point may
   round one step off the exact value. */
static void test_conversion_colours(void)
{
    static const struct
    {
        uint8_t b, g, r;
        int y, u, v;
    } colours[] = {
        {0, 0, 0, 16, 128, 128},        {255, 255, 255, 235, 128, 128}, {0, 0, 255, 81, 90, 240},
        {0, 255, 0, 145, 54, 34},       {255, 0, 0, 41, 240, 110},      {0, 255, 255, 210, 16, 146},
        {128, 128, 128, 126, 128, 128},
    };
    for (size_t k = 0; k < sizeof colours / sizeof colours[0]; k++) {
        /* The picture is 4x2 pixels: 8 luma bytes, then 2 interleaved U,V pairs (one per 2x2
           block), 12 bytes in all. */
        uint8_t bgra[4 * 4 * 2], nv12[4 * 2 + 4];
        for (int i = 0; i < 8; i++) {
            bgra[4 * i] = colours[k].b;
            bgra[4 * i + 1] = colours[k].g;
            bgra[4 * i + 2] = colours[k].r;
            bgra[4 * i + 3] = 255;
        }
        /* One band of 2 rows, starting at row 0, covers the whole even-height picture. NULL is
           passed where the swscale test passes a row of zeros. */
        vidmill_bgra_to_nv12(bgra, NULL, 4, 2, 0, 2, nv12, nv12 + 8);
        for (int i = 0; i < 8; i++) {
            CHECK(abs(nv12[i] - colours[k].y) <= 1);
        }
        for (int i = 0; i < 2; i++) {
            CHECK(abs(nv12[8 + 2 * i] - colours[k].u) <= 1);
            CHECK(abs(nv12[8 + 2 * i + 1] - colours[k].v) <= 1);
        }
    }
}

/* Against swscale's area filter (the 2x2 mean for chroma): random pixels and hard edges, whole
   and in bands, with rows past the picture black and an odd last row paired with zeros. */
static void test_conversion_against_swscale(void)
{
    /* W and H are multiples of 2, so the two 24-row bands below each hold 12 whole chroma rows. */
    enum
    {
        W = 96,
        H = 48
    };
    /* 48 fills the picture; 35 leaves an odd last row; 20 ends the picture before the second band
       starts, so that band lies wholly past it. */
    static const int valid_rows[] = {48, 35, 20};
    uint8_t *bgra = calloc((size_t)W * H * 4, 1);
    uint8_t *zeros = calloc((size_t)W * 4, 1);
    uint8_t ours[W * H * 3 / 2], theirs[W * H * 3 / 2];
    /* A fixed seed keeps the random pixels the same from run to run, so a failure can be repeated. */
    srand(7);
    for (size_t v = 0; v < sizeof valid_rows / sizeof valid_rows[0]; v++) {
        const int valid = valid_rows[v];
        memset(bgra, 0, (size_t)W * H * 4);
        for (int y = 0; y < valid; y++) {
            for (int x = 0; x < W; x++) {
                uint8_t *p = bgra + ((size_t)y * W + x) * 4;
                /* The bar widths 7, 5 and 3 switch colours in the middle of 2x2 chroma blocks. For
                   example, red is off at x = 2 and on at x = 3, so one block averages two
                   different pixels. */
                if (y < 16) { /* vertical colour bars, one pixel wide at the edges */
                    p[0] = (uint8_t)((x / 7) % 2 ? 255 : 0);
                    p[1] = (uint8_t)((x / 5) % 2 ? 255 : 0);
                    p[2] = (uint8_t)((x / 3) % 2 ? 255 : 0);
                } else {
                    p[0] = (uint8_t)rand();
                    p[1] = (uint8_t)rand();
                    p[2] = (uint8_t)rand();
                }
                p[3] = 255;
            }
        }
        struct SwsContext *sws = sws_getContext(W, H, AV_PIX_FMT_BGRA, W, H, AV_PIX_FMT_NV12,
                                                SWS_AREA, NULL, NULL, NULL);
        CHECK(sws != NULL);
        const uint8_t *src[1] = {bgra};
        const int srcStride[1] = {W * 4};
        uint8_t *dst[2] = {theirs, theirs + W * H};
        const int dstStride[2] = {W, W};
        sws_scale(sws, src, srcStride, 0, H, dst, dstStride);
        sws_freeContext(sws);

        /* Past the picture lies memory that is not the picture's. */
        memset(bgra + (size_t)valid * W * 4, 0x77, (size_t)(H - valid) * W * 4);
        memset(ours, 0x5A, sizeof ours); /* left over from an earlier picture */
        /* The picture is converted as two bands of 24 rows into the same planes. Together they
           must equal the single full-height swscale pass, within one step. */
        vidmill_bgra_to_nv12(bgra, zeros, W, valid, 0, 24, ours, ours + W * H);
        vidmill_bgra_to_nv12(bgra, zeros, W, valid, 24, 24, ours, ours + W * H);
        int worst = 0;
        for (size_t i = 0; i < sizeof ours; i++) {
            int d = abs(ours[i] - theirs[i]);
            worst = d > worst ? d : worst;
        }
        if (worst > 1) {
            fprintf(stderr, "conversion with %d picture rows: off by %d from swscale\n", valid,
                    worst);
            failures++;
        }
    }
    free(bgra);
    free(zeros);
}

int main(int argc, char **argv)
{
    static const char *const groups[] = {NULL};
    test_group(argc, argv, groups);
    test_quality_levels();
    test_config_lines();
    test_config_lookup();
    test_padding();
    test_conversion_colours();
    test_conversion_against_swscale();
    return failures ? 1 : 0;
}
