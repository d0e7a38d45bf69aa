/*
 * Helpers for the encoder path: size alignment, a bit-rate band, a reader for "KEY = value"
 * settings in an already opened file, and padding of a BGRA image into the aligned frame. The
 * config reader rescans the file on every lookup, so keys can be asked for in any order and the
 * first matching line wins.
 */
#include "vidmill_internal.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#define LINE_MAX_CHARS 1023
#define VALUE_MAX_CHARS 255

int vidmill_aligned_width(int width)
{
    /* Adding 31 and clearing the low five bits rounds up to a multiple of 32, for example 1366
       gives 1397 and then 1376; a multiple of 32 stays as it is. */
    return (int)(((unsigned)width + 31u) & ~31u);
}

int vidmill_aligned_height(int height)
{
    /* Same rounding to a multiple of 16: 768 gives 783 and then 768, 1080 gives 1088. */
    return (int)(((unsigned)height + 15u) & ~15u);
}

int vidmill_quality_level(int bitRate)
{
    /* Bands by bit rate: up to 1,000,000 gives 0, up to 2,000,000 gives 25, up to 4,000,000 gives
       50, up to 8,000,000 gives 100; 3,000,000 falls in the third band and gives 50. */
    if (bitRate <= 1000000) {
        return 0;
    }
    if (bitRate <= 2000000) {
        return 25;
    }
    if (bitRate <= 4000000) {
        return 50;
    }
    if (bitRate <= 8000000) {
        return 100;
    }
    return 0;
}

/* Copies [begin, end) cut at a line end or "#" and without surrounding blanks and tabs. */
static void copy_field(char *dst, size_t dstSize, const char *begin, const char *end)
{
    const char *stop = begin;
    /* The field ends at the first line end or "#", so "KEY = 60 # note" yields "60", and "#KEY =
       60" yields an empty key. */
    while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '#') {
        stop++;
    }
    while (begin < stop && (*begin == ' ' || *begin == '\t')) {
        begin++;
    }
    while (stop > begin && (stop[-1] == ' ' || stop[-1] == '\t')) {
        stop--;
    }
    size_t n = (size_t)(stop - begin);
    /* A longer field is cut to dstSize - 1 characters so the terminator always fits. */
    if (n >= dstSize) {
        n = dstSize - 1;
    }
    memcpy(dst, begin, n);
    dst[n] = '\0';
}

int vidmill_config_split(const char *line, char *key, size_t keySize, char *value, size_t valueSize)
{
    /* Only the first "=" splits; a later "=" stays in the value, and a line without one is not a
       setting. */
    const char *eq = strchr(line, '=');
    if (eq == NULL) {
        return 0;
    }
    copy_field(key, keySize, line, eq);
    copy_field(value, valueSize, eq + 1, eq + 1 + strlen(eq + 1));
    return 1;
}

static int parse_int(const char *text)
{
    errno = 0;
    long v = strtol(text, NULL, 10);
    /* Out-of-range numbers saturate at INT_MAX or INT_MIN; text without digits gives 0. */
    if (v > INT_MAX || (errno == ERANGE && v > 0)) {
        return INT_MAX;
    }
    if (v < INT_MIN || (errno == ERANGE && v < 0)) {
        return INT_MIN;
    }
    return (int)v;
}

int vidmill_config_lookup(FILE *config, const char *key, int *value)
{
    char line[LINE_MAX_CHARS + 1];
    char k[LINE_MAX_CHARS + 1];
    char v[VALUE_MAX_CHARS + 1];
    /* Rewinding makes each lookup independent of earlier ones on the same file. */
    rewind(config);
    while (fgets(line, sizeof line, config) != NULL) {
        size_t len = strlen(line);
        if (len == LINE_MAX_CHARS && line[len - 1] != '\n') {
            /* The tail of an over-long line is not a line of its own. */
            int c;
            while ((c = fgetc(config)) != EOF && c != '\n') {
            }
        }
        if (vidmill_config_split(line, k, sizeof k, v, sizeof v) && strcmp(k, key) == 0) {
            *value = parse_int(v);
            return 1;
        }
    }
    return 0;
}

void vidmill_pad_image(uint8_t *dst, const uint8_t *src, int width, int height, int alignedWidth,
                       int alignedHeight)
{
    size_t row = (size_t)width * 4;
    size_t alignedRow = (size_t)alignedWidth * 4;
    /* Only the margins are zeroed: the picture itself is overwritten anyway. */
    for (int y = 0; y < height; y++) {
        memcpy(dst + (size_t)y * alignedRow, src + (size_t)y * row, row);
        memset(dst + (size_t)y * alignedRow + row, 0, alignedRow - row);
    }
    memset(dst + (size_t)height * alignedRow, 0, (size_t)(alignedHeight - height) * alignedRow);
}
