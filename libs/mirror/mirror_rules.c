/* The pure rules of a session (bit rates, backlog, rate adaptation, the sink's lines) and the
   log. */
#include "mirror_internal.h"

#include <liblog.h>
#include <vidmill.h>

#include <limits.h>
#include <stdarg.h>
#include <string.h>
#include <time.h>

int mirror_quality_bitrate(int quality)
{
    switch (quality) {
    case 0:
        /* Rates are in bits per second: 8, 4 and 2 Mbit/s. */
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
    /* A zero rate or empty backlog gives 0, which also avoids dividing by zero. */
    if (bitRate <= 0 || bytes <= 0) {
        return 0;
    }
    /* 500000 bytes at 4000000 bit/s gives 500000 * 8000 / 4000000 = 1000 ms. The result is clamped
       to INT_MAX. */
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
        /* With a nominal rate of 4000000, the floor is 500000. Each 2000 ms of high backlog halves
           the rate to 2000000, then 1000000, then 500000, where it stays. */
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
        /* Raising mirrors lowering: every unbroken 5000 ms of low backlog doubles the rate, capped
           at nominal, e.g. 500000 to 1000000. */
        if (nowMs - r->lowSince >= MIRROR_RAISE_AFTER_MS && r->current < r->nominal) {
            r->current = r->current * 2 < r->nominal ? r->current * 2 : r->nominal;
            r->lowSince = nowMs;
            return r->current;
        }
    } else {
        /* A sample between the two thresholds clears both timers, so each period must be unbroken. */
        r->highSince = -1;
        r->lowSince = -1;
    }
    return 0;
}

void mirror_lines_feed(struct mirror_lines *l, const char *bytes, size_t n,
                       void (*found)(const char *line, void *context), void *context)
{
    /* The line is built byte by byte in l, so a line split across calls is joined. */
    for (size_t i = 0; i < n; i++) {
        char c = bytes[i];
        if (c == '\n') {
            if (!l->overlong) {
                /* A "\r" is stripped only directly before the "\n". */
                if (l->length > 0 && l->buffer[l->length - 1] == '\r') {
                    l->length--;
                }
                l->buffer[l->length] = '\0';
                found(l->buffer, context);
            }
            l->length = 0;
            l->overlong = 0;
        } else if (!l->overlong) {
            /* The buffer holds at most 255 characters plus the terminator. A 256th character marks
               the line overlong, and everything up to the next newline is discarded. */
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
            /* The loop bound guarantees that the byte after the start code exists. Its low five
               bits are the NAL type, and type 5 is an IDR slice. */
            if ((unit[i + 3] & 0x1F) == 5) {
                return 1;
            }
            /* Together with the loop's increment, this resumes scanning at the NAL header byte. */
            i += 2;
        }
    }
    return 0;
}

const uint8_t mirror_aud[MIRROR_AUD_SIZE] = {0, 0, 0, 1, 9, 0xF0};

const struct mirror_load_rung mirror_load_rungs[MIRROR_LOAD_RUNGS] = {
    {VIDMILL_EFFORT_LOW, 6},
    {VIDMILL_EFFORT_LEAST, 6},
    {VIDMILL_EFFORT_LEAST, 5},
    {VIDMILL_EFFORT_LEAST, 4},
};

/* Work of a rung relative to the cheapest, in percent: pixels, and about 1.6 times the work for
   x264's "superfast" over "ultrafast". */
static int64_t rung_cost(int rung)
{
    const struct mirror_load_rung *r = &mirror_load_rungs[rung];
    /* The costs are 6x6x100/16 = 225, 156 for fifths, and 100 for fourths. Rung 0's higher effort
       scales 225 by 1.6 to 360. */
    int64_t cost = (int64_t)r->sixths * r->sixths * 100 / 16;
    return r->effort == VIDMILL_EFFORT_LEAST ? cost : cost * 16 / 10;
}

void mirror_load_init(struct mirror_load *l, int frameRate)
{
    memset(l, 0, sizeof *l);
    l->rung = MIRROR_LOAD_START;
    /* 30 pictures per second gives 33333 us; 60 gives 16666. */
    l->intervalUs = 1000000 / (frameRate > 0 ? frameRate : 30);
    l->settle = MIRROR_LOAD_SETTLE_PICTURES;
    l->roomSinceMs = -1;
    l->sinceMs = -1;
    for (int i = 0; i < MIRROR_LOAD_RUNGS; i++) {
        l->holdMs[i] = MIRROR_LOAD_HOLD_MS;
    }
}

/* Every step restarts the settle count and the room timer, but leaves the holds alone. */
static int load_step(struct mirror_load *l, int rung, int64_t nowMs)
{
    l->rung = rung;
    l->sinceMs = nowMs;
    l->over = 0;
    l->settle = MIRROR_LOAD_SETTLE_PICTURES;
    l->roomSinceMs = -1;
    return rung;
}

int mirror_load_update(struct mirror_load *l, int64_t encodeUs, int64_t nowMs)
{
    if (l->settle > 0) {
        l->settle--;
        return -1;
    }
    if (encodeUs > l->intervalUs) {
        l->roomSinceMs = -1;
        /* With an interval of 16666 us, three pictures in a row over it on rung 1 drop the load to
           rung 2, once rung 1 has lasted 1000 ms. sinceMs is -1 at the start, so the first drop
           needs no dwell. */
        if (++l->over >= MIRROR_LOAD_OVER_PICTURES && l->rung + 1 < MIRROR_LOAD_RUNGS &&
            (l->sinceMs < 0 || nowMs - l->sinceMs >= MIRROR_LOAD_DWELL_MS)) {
            /* This rung was too slow: it waits longer before each new try. */
            int left = l->rung;
            l->holdUntilMs[left] = nowMs + l->holdMs[left];
            /* The hold doubles on each drop from the same rung: 10 s, 20 s, 40 s, then 80 s at
               most. */
            l->holdMs[left] = l->holdMs[left] * 2 > MIRROR_LOAD_HOLD_MAX_MS
                                  ? MIRROR_LOAD_HOLD_MAX_MS
                                  : l->holdMs[left] * 2;
            return load_step(l, left + 1, nowMs);
        }
        return -1;
    }
    /* One picture within the interval resets the over count. */
    l->over = 0;
    if (l->rung == 0) {
        return -1;
    }
    int above = l->rung - 1;
    /* On rung 2 (cost 156) at 5000 us, rung 1 (cost 225) is expected to take 5000 * 225 / 156 =
       7211 us. That is under 50% of 16666, so there is room. */
    int64_t expected = encodeUs * rung_cost(above) / rung_cost(l->rung);
    if (expected * 100 > l->intervalUs * MIRROR_LOAD_ROOM_PERCENT) {
        l->roomSinceMs = -1;
        return -1;
    }
    if (l->roomSinceMs < 0) {
        l->roomSinceMs = nowMs;
    }
    /* holdUntilMs starts at 0 from the memset, so a rung that was never left is not held. */
    if (nowMs - l->roomSinceMs >= MIRROR_LOAD_ROOM_MS && nowMs >= l->holdUntilMs[above]) {
        return load_step(l, above, nowMs);
    }
    return -1;
}

void mirror_load_size(int rung, int width, int height, int *scaledWidth, int *scaledHeight)
{
    int sixths = mirror_load_rungs[rung].sixths;
    /* "& ~1" rounds down to even: 1366 * 4 / 6 = 910; 1920 x 1080 at five sixths gives 1600 x 900. */
    int w = (int)((int64_t)width * sixths / 6) & ~1;
    int h = (int)((int64_t)height * sixths / 6) & ~1;
    *scaledWidth = w < 2 ? 2 : w;
    *scaledHeight = h < 2 ? 2 : h;
}

int mirror_waiting_full(const struct mirror_waiting *w)
{
    return w->count == MIRROR_WAITING_MAX;
}

void mirror_waiting_add(struct mirror_waiting *w, int64_t end, int64_t timeNs)
{
    if (mirror_waiting_full(w)) {
        return;
    }
    /* first and count form a ring over the two arrays. */
    int i = (w->first + w->count) % MIRROR_WAITING_MAX;
    w->end[i] = end;
    w->time[i] = timeNs;
    w->count++;
}

void mirror_waiting_taken(struct mirror_waiting *w, int64_t taken)
{
    /* Ends only grow, so the loop stops at the first unit that the sink has not wholly taken. */
    while (w->count > 0 && w->end[w->first] <= taken) {
        w->first = (w->first + 1) % MIRROR_WAITING_MAX;
        w->count--;
    }
}

int mirror_waiting_age_ms(const struct mirror_waiting *w, int64_t nowNs)
{
    if (w->count == 0) {
        return 0;
    }
    /* Sound and pictures interleave: the oldest capture time may sit behind a younger one. */
    int64_t oldest = w->time[w->first];
    /* At most 64 entries are scanned, so an older time further back is not seen. */
    for (int k = 1; k < w->count && k < 64; k++) {
        int64_t t = w->time[(w->first + k) % MIRROR_WAITING_MAX];
        oldest = t < oldest ? t : oldest;
    }
    int64_t ms = (nowNs - oldest) / 1000000;
    /* A capture time later than nowNs gives 0, not a negative age. */
    return ms < 0 ? 0 : ms > INT_MAX ? INT_MAX : (int)ms;
}

void mirror_log(int level, const char *fmt, ...)
{
    char path[PATH_MAX];
    /* Without a temporary-directory path the line is dropped silently. */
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
