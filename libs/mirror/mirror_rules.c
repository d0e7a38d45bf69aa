/* The pure rules of a session (bit rates, backlog, rate adaptation, the sink's lines) and the
   log. */
#include "mirror_internal.h"

#include <liblog.h>

#include <limits.h>
#include <stdarg.h>
#include <string.h>
#include <time.h>

int mirror_quality_bitrate(int quality)
{
    switch (quality) {
    case 0:
        return 8000000;
    case 1:
        return 4000000;
    case 2:
        return 2000000;
    default:
        return 0;
    }
}

int mirror_backlog_ms(int64_t bytes, int bitRate)
{
    if (bitRate <= 0 || bytes <= 0) {
        return 0;
    }
    int64_t ms = bytes * 8000 / bitRate;
    return ms > INT_MAX ? INT_MAX : (int)ms;
}

void mirror_rate_init(struct mirror_rate *r, int nominal)
{
    r->nominal = nominal;
    r->current = nominal;
    r->highSince = -1;
    r->lowSince = -1;
}

int mirror_rate_update(struct mirror_rate *r, int backlogMs, int64_t nowMs)
{
    if (backlogMs >= MIRROR_BACKLOG_HIGH_MS) {
        r->lowSince = -1;
        if (r->highSince < 0) {
            r->highSince = nowMs;
        }
        int floor = r->nominal / 8;
        if (nowMs - r->highSince >= MIRROR_LOWER_AFTER_MS && r->current > floor) {
            r->current = r->current / 2 > floor ? r->current / 2 : floor;
            r->highSince = nowMs; /* the next step needs another full period */
            return r->current;
        }
    } else if (backlogMs <= MIRROR_BACKLOG_LOW_MS) {
        r->highSince = -1;
        if (r->lowSince < 0) {
            r->lowSince = nowMs;
        }
        if (nowMs - r->lowSince >= MIRROR_RAISE_AFTER_MS && r->current < r->nominal) {
            r->current = r->current * 2 < r->nominal ? r->current * 2 : r->nominal;
            r->lowSince = nowMs;
            return r->current;
        }
    } else {
        r->highSince = -1;
        r->lowSince = -1;
    }
    return 0;
}

void mirror_lines_feed(struct mirror_lines *l, const char *bytes, size_t n,
                       void (*found)(const char *line, void *context), void *context)
{
    for (size_t i = 0; i < n; i++) {
        char c = bytes[i];
        if (c == '\n') {
            if (!l->overlong) {
                if (l->length > 0 && l->buffer[l->length - 1] == '\r') {
                    l->length--;
                }
                l->buffer[l->length] = '\0';
                found(l->buffer, context);
            }
            l->length = 0;
            l->overlong = 0;
        } else if (!l->overlong) {
            if (l->length + 1 >= sizeof l->buffer) {
                l->overlong = 1;
                l->length = 0;
            } else {
                l->buffer[l->length++] = c;
            }
        }
    }
}

int mirror_line_code(const char *line)
{
    return strcmp(line, "preempted") == 0 ? MIRROR_PREEMPTED : 0;
}

int mirror_h264_is_key(const uint8_t *unit, size_t length)
{
    /* Each NAL unit follows a 00 00 01 start code (a fourth leading zero changes nothing). */
    for (size_t i = 0; i + 3 < length; i++) {
        if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) {
            if ((unit[i + 3] & 0x1F) == 5) {
                return 1;
            }
            i += 2;
        }
    }
    return 0;
}

void mirror_log(int level, const char *fmt, ...)
{
    char path[PATH_MAX];
    if (liblog_temp_path("mirror.log", path, sizeof path) != 0) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    liblog_vwrite(path, level, LIBLOG_USER, 0, fmt, ap);
    va_end(ap);
}

int64_t mirror_now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}
