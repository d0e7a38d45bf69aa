/* The pure rules of the mirroring session: bit rates, backlog, rate adaptation and the lines a
   sink writes back. */
#include "checks.h"
#include "mirror_internal.h"

#include <string.h>

static void test_backlog(void)
{
    CHECK(mirror_quality_bitrate(0) == 8000000);
    CHECK(mirror_quality_bitrate(1) == 4000000);
    CHECK(mirror_quality_bitrate(2) == 2000000);
    CHECK(mirror_quality_bitrate(3) == 0 && mirror_quality_bitrate(-1) == 0);
    /* 1 MB at 8 Mbit/s is one second. */
    CHECK(mirror_backlog_ms(1000000, 8000000) == 1000);
    CHECK(mirror_backlog_ms(0, 8000000) == 0);
    CHECK(mirror_backlog_ms(1000, 0) == 0);
    CHECK(mirror_backlog_ms((int64_t)1 << 50, 1000) > 0);
}

static void test_rate(void)
{
    struct mirror_rate r;
    mirror_rate_init(&r, 8000000);
    /* A short spike changes nothing. */
    CHECK(mirror_rate_update(&r, 500, 0) == 0);
    CHECK(mirror_rate_update(&r, 500, 1000) == 0);
    CHECK(mirror_rate_update(&r, 100, 2000) == 0);
    CHECK(mirror_rate_update(&r, 500, 3000) == 0);
    CHECK(mirror_rate_update(&r, 500, 4000) == 0);
    /* Two seconds at or above 300 ms: half the rate; two more: half again. */
    CHECK(mirror_rate_update(&r, 300, 5000) == 4000000);
    CHECK(mirror_rate_update(&r, 900, 6000) == 0);
    CHECK(mirror_rate_update(&r, 900, 7000) == 2000000);
    CHECK(mirror_rate_update(&r, 900, 9000) == 1000000);
    /* Never below an eighth of the nominal rate. */
    CHECK(mirror_rate_update(&r, 900, 11000) == 0);
    CHECK(r.current == 1000000);
    /* Between the bands nothing moves. */
    CHECK(mirror_rate_update(&r, 200, 12000) == 0);
    CHECK(mirror_rate_update(&r, 200, 30000) == 0);
    /* Five seconds at or below 50 ms: double, up to the nominal rate. */
    CHECK(mirror_rate_update(&r, 50, 31000) == 0);
    CHECK(mirror_rate_update(&r, 0, 35000) == 0);
    CHECK(mirror_rate_update(&r, 0, 36000) == 2000000);
    CHECK(mirror_rate_update(&r, 0, 41000) == 4000000);
    CHECK(mirror_rate_update(&r, 0, 46000) == 8000000);
    CHECK(mirror_rate_update(&r, 0, 60000) == 0);
}

struct seen
{
    char lines[4][MIRROR_LINE_MAX];
    int count;
};

static void collect(const char *line, void *context)
{
    struct seen *s = context;
    if (s->count < 4) {
        snprintf(s->lines[s->count], MIRROR_LINE_MAX, "%s", line);
    }
    s->count++;
}

static void test_lines(void)
{
    struct mirror_lines l;
    memset(&l, 0, sizeof l);
    struct seen s = {0};
    /* Split anywhere, with and without a carriage return. */
    const char *text = "preempted\r\nhello\n";
    for (size_t i = 0; i < strlen(text); i++) {
        mirror_lines_feed(&l, text + i, 1, collect, &s);
    }
    CHECK(s.count == 2);
    CHECK(strcmp(s.lines[0], "preempted") == 0);
    CHECK(strcmp(s.lines[1], "hello") == 0);
    CHECK(mirror_line_code(s.lines[0]) == MIRROR_PREEMPTED);
    CHECK(mirror_line_code(s.lines[1]) == 0);
    CHECK(mirror_line_code("preempted now") == 0);

    /* A line too long for the buffer is dropped whole; the next one is whole again. */
    s.count = 0;
    char big[MIRROR_LINE_MAX * 3];
    memset(big, 'x', sizeof big);
    mirror_lines_feed(&l, big, sizeof big, collect, &s);
    mirror_lines_feed(&l, "\npreempted\n", 11, collect, &s);
    CHECK(s.count == 1);
    CHECK(strcmp(s.lines[0], "preempted") == 0);
}

/* Access units written out by hand: SPS, PPS and an IDR slice; a P slice; start codes of three
   and four bytes; a 00 00 01 05 pattern that is only a slice's payload would not start a NAL
   unit without its start code. */
static void test_key_units(void)
{
    static const uint8_t idr[] = {0, 0,    0,    1,    0x67, 0x42, 0xC0, 0x1F, 0,    0,    0,
                                  1, 0x68, 0xCE, 0x3C, 0x80, 0,    0,    1,    0x65, 0x88, 0x84};
    static const uint8_t p[] = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x41, 0x9A, 0x05, 0x00};
    static const uint8_t aud_only[] = {0, 0, 1, 0x09};
    CHECK(mirror_h264_is_key(idr, sizeof idr));
    CHECK(!mirror_h264_is_key(p, sizeof p));
    CHECK(!mirror_h264_is_key(aud_only, sizeof aud_only));
    CHECK(!mirror_h264_is_key(idr, 0));
    /* An IDR whose first byte is cut off is not recognised. */
    CHECK(!mirror_h264_is_key(idr + 16, sizeof idr - 16 - 3));
}

/* Which capture a desktop gets, from the variables a session sets. */
static void test_capture_kind(void)
{
    const struct
    {
        const char *override, *sessionType, *waylandDisplay;
        int kind;
    } cases[] = {
        {NULL, NULL, NULL, MIRROR_CAPTURE_X11},
        {NULL, "x11", NULL, MIRROR_CAPTURE_X11},
        {NULL, "wayland", NULL, MIRROR_CAPTURE_PORTAL},
        {NULL, "wayland", "", MIRROR_CAPTURE_PORTAL},
        /* XWayland apps see both: the session type decides. */
        {NULL, "x11", "wayland-0", MIRROR_CAPTURE_X11},
        {NULL, "tty", "wayland-0", MIRROR_CAPTURE_X11},
        {NULL, NULL, "wayland-0", MIRROR_CAPTURE_PORTAL},
        {NULL, "", "wayland-0", MIRROR_CAPTURE_PORTAL},
        {NULL, "", "", MIRROR_CAPTURE_X11},
        {"x11", "wayland", "wayland-0", MIRROR_CAPTURE_X11},
        {"portal", "x11", NULL, MIRROR_CAPTURE_PORTAL},
        {"bogus", "wayland", NULL, MIRROR_CAPTURE_PORTAL},
        {"", NULL, NULL, MIRROR_CAPTURE_X11},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        CHECK(mirror_capture_kind_of(cases[i].override, cases[i].sessionType,
                                     cases[i].waylandDisplay) == cases[i].kind);
    }
}

/* The encoding load at 30 pictures a second (an interval of 33333 us). */
static void test_load(void)
{
    struct mirror_load l;
    mirror_load_init(&l, 30);
    CHECK(l.rung == MIRROR_LOAD_START && l.intervalUs == 33333);
    /* The first pictures after a start are not counted, however slow. */
    CHECK(mirror_load_update(&l, 90000, 0) == -1);
    CHECK(mirror_load_update(&l, 90000, 33) == -1);
    /* Two slow pictures and a quick one: nothing; three slow ones in a row: one rung down. */
    CHECK(mirror_load_update(&l, 40000, 66) == -1);
    CHECK(mirror_load_update(&l, 40000, 100) == -1);
    CHECK(mirror_load_update(&l, 20000, 133) == -1);
    CHECK(mirror_load_update(&l, 40000, 166) == -1);
    CHECK(mirror_load_update(&l, 40000, 200) == -1);
    CHECK(mirror_load_update(&l, 40000, 233) == 2);
    /* Settling, then too slow again, but the new rung has had less than a second: it stays. */
    int64_t t = 266;
    for (int i = 0; i < MIRROR_LOAD_SETTLE_PICTURES; i++, t += 33) {
        CHECK(mirror_load_update(&l, 90000, t) == -1);
    }
    for (int i = 0; i < 5; i++, t += 33) {
        CHECK(mirror_load_update(&l, 40000, t) == -1);
    }
    CHECK(l.rung == 2);
    /* A second on, still slow: down to the smallest size, and no further. */
    t = 233 + MIRROR_LOAD_DWELL_MS;
    CHECK(mirror_load_update(&l, 40000, t) == 3);
    t += 33;
    for (int i = 0; i < 20; i++, t += 33) {
        CHECK(mirror_load_update(&l, 90000, t) == -1);
    }
    CHECK(l.rung == MIRROR_LOAD_RUNGS - 1);

    /* Up again only after the rung above has looked affordable for a while: at 720 lines, 900
       costs (5/4)^2 = 1.56 times as much: 10 ms here is 15.6 ms there, under half the interval;
       15 ms would be 23.4 ms there, over it. */
    CHECK(mirror_load_update(&l, 10000, t) == -1);
    CHECK(mirror_load_update(&l, 15000, t + 33) == -1);
    int64_t room = t + 66;
    for (t = room; t < room + MIRROR_LOAD_ROOM_MS; t += 33) {
        CHECK(mirror_load_update(&l, 10000, t) == -1);
    }
    /* 900 lines was left for being too slow less than 10 s ago: it is not tried yet. */
    CHECK(room + MIRROR_LOAD_ROOM_MS < 300 + MIRROR_LOAD_HOLD_MS);
    CHECK(mirror_load_update(&l, 10000, room + MIRROR_LOAD_ROOM_MS) == -1);
    /* Once the hold is over it goes up a rung at a time, up to the most effort. */
    t = 100000;
    int rung = l.rung;
    for (int step = 0; step < 400 && rung > 0; step++, t += 100) {
        int r = mirror_load_update(&l, 5000, t);
        if (r >= 0) {
            CHECK(r == rung - 1);
            rung = r;
        }
    }
    CHECK(rung == 0);

    /* Sizes: sixths of the screen's, even. */
    int w, h;
    mirror_load_size(1, 1920, 1080, &w, &h);
    CHECK(w == 1920 && h == 1080);
    mirror_load_size(2, 1920, 1080, &w, &h);
    CHECK(w == 1600 && h == 900);
    mirror_load_size(3, 1920, 1080, &w, &h);
    CHECK(w == 1280 && h == 720);
    mirror_load_size(2, 1366, 768, &w, &h);
    CHECK(w == 1138 && h == 640);
}

/* The backlog is the age of the oldest unit that the sink has not taken. */
static void test_waiting(void)
{
    static struct mirror_waiting w;
    const int64_t ms = 1000000;
    CHECK(mirror_waiting_age_ms(&w, 5000 * ms) == 0);
    mirror_waiting_add(&w, 1000, 100 * ms);
    mirror_waiting_add(&w, 1500, 90 * ms); /* sound captured before the picture */
    mirror_waiting_add(&w, 4000, 133 * ms);
    CHECK(mirror_waiting_age_ms(&w, 200 * ms) == 110);
    mirror_waiting_taken(&w, 999);
    CHECK(mirror_waiting_age_ms(&w, 200 * ms) == 110);
    mirror_waiting_taken(&w, 1500);
    CHECK(mirror_waiting_age_ms(&w, 200 * ms) == 67);
    mirror_waiting_taken(&w, 4000);
    CHECK(mirror_waiting_age_ms(&w, 200 * ms) == 0);
    /* A sink that never reads: the age grows with the clock, never faster. */
    for (int i = 0; i < MIRROR_WAITING_MAX + 10; i++) {
        mirror_waiting_add(&w, 5000 + i, (1000 + i) * ms);
    }
    CHECK(mirror_waiting_full(&w));
    CHECK(mirror_waiting_age_ms(&w, 13000 * ms) == 12000);
}

int main(int argc, char **argv)
{
    static const char *const groups[] = {NULL};
    test_group(argc, argv, groups);
    test_backlog();
    test_rate();
    test_lines();
    test_key_units();
    test_capture_kind();
    test_load();
    test_waiting();
    if (failures) {
        fprintf(stderr, "%d check(s) failed\n", failures);
    }
    return failures != 0;
}
