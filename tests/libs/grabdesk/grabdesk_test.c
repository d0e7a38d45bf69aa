/* Tests of grabdesk against a private Xvfb: exact pixels of drawn rectangles, changed regions
   only, the cursor, cropping, timeouts, the snapshot file, the log, and clean failures. The
   capture checks run twice: on a server with RENDER, where the server reads the changes straight
   into the picture, and on one without, where they are read with XShmGetImage. */
#include "checks.h"
#include "grabdesk.h"
#include "xvfb.h"

#include <X11/Xlib.h>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* The private Xvfb in main is started at W x H, so the model, the full-screen checks and the
   logged "width:640, height: 480" all depend on these two values. */
#define W 640
#define H 480
/* The alpha byte put on every model pixel, because every picture is expected to come back fully
   opaque, including the black beyond the screen. */
#define OPAQUE 0xff000000u

static struct xvfb server;
static Display *dpy; /* the test's own connection, used for drawing */
static Window root;
static GC gc;
/* Kept in step by fill, copy_area and the child's square in test_timeouts; anything drawn on the
   screen without also updating the model makes later comparisons fail. */
static uint32_t model[W * H]; /* what the screen shows, as opaque BGRA pixels */

/* Splits the delay into whole seconds and nanoseconds, e.g. 1500 ms gives 1 s and 500000000 ns; a
   sleep cut short by a signal is not resumed. */
static void pause_ms(int ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

/* Uses the monotonic clock, so the elapsed-time check in test_timeouts is not disturbed by changes
   to the wall clock. */
static int64_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

/* Clips the model update to the screen the same way the server clips drawing on the root window:
   fill(-5, 470, 30, 30, ...) sets columns 0..24 of rows 470..479. */
static void fill(int x, int y, int w, int h, uint32_t rgb)
{
    /* rgb is passed straight in as the pixel value, so screen and model agree only on a TrueColor
       visual whose pixels are laid out as 0xRRGGBB. */
    XSetForeground(dpy, gc, rgb);
    XFillRectangle(dpy, root, gc, x, y, (unsigned)w, (unsigned)h);
    /* The sync makes sure the server has drawn the rectangle before any later Grabdesk call looks
       for changes. */
    XSync(dpy, False);
    for (int py = y < 0 ? 0 : y; py < y + h && py < H; py++) {
        for (int px = x < 0 ? 0 : x; px < x + w && px < W; px++) {
            model[py * W + px] = OPAQUE | rgb;
        }
    }
}

/* Copies the model through tmp, so overlapping source and destination behave like XCopyArea does;
   the model part does no clipping, so both rectangles must lie fully on the screen. */
static void copy_area(int sx, int sy, int w, int h, int dx, int dy)
{
    /* gc has graphics exposures turned off in main, so this copy produces no GraphicsExpose events
       on the test's connection. */
    XCopyArea(dpy, root, root, gc, sx, sy, (unsigned)w, (unsigned)h, dx, dy);
    XSync(dpy, False);
    /* Static because a full screen of pixels is 640 * 480 * 4 = 1228800 bytes; rows are packed
       into it with a stride of w rather than W. */
    static uint32_t tmp[W * H];
    for (int y = 0; y < h; y++) {
        memcpy(&tmp[y * w], &model[(sy + y) * W + sx], (size_t)w * 4);
    }
    for (int y = 0; y < h; y++) {
        memcpy(&model[(dy + y) * W + dx], &tmp[y * w], (size_t)w * 4);
    }
}

/* A solid cursor block of cw x ch pixels in the colour rgb, hot spot (hx, hy); cw = 0 makes the
   cursor invisible. */
static void set_cursor(int cw, int ch, int hx, int hy, uint32_t rgb)
{
    /* A pixmap cannot have a zero size, so an invisible cursor still uses 1x1 pixmaps; it is
       hidden by an all-zero mask instead. */
    int w = cw > 0 ? cw : 1, h = ch > 0 ? ch : 1;
    Pixmap source = XCreatePixmap(dpy, root, (unsigned)w, (unsigned)h, 1);
    Pixmap mask = XCreatePixmap(dpy, root, (unsigned)w, (unsigned)h, 1);
    GC bitmap_gc = XCreateGC(dpy, source, 0, NULL);
    XSetForeground(dpy, bitmap_gc, 1);
    XFillRectangle(dpy, source, bitmap_gc, 0, 0, (unsigned)w, (unsigned)h);
    /* The mask bits decide which cursor pixels show: all ones gives a solid block, all zeros shows
       nothing. */
    XSetForeground(dpy, bitmap_gc, cw > 0 ? 1 : 0);
    XFillRectangle(dpy, mask, bitmap_gc, 0, 0, (unsigned)w, (unsigned)h);
    /* Widens each 8-bit channel to X's 16-bit range by multiplying by 0x101, e.g. 0xff becomes
       0xffff and 0x80 becomes 0x8080. */
    XColor fg = {.red = (unsigned short)(((rgb >> 16) & 0xff) * 0x101),
                 .green = (unsigned short)(((rgb >> 8) & 0xff) * 0x101),
                 .blue = (unsigned short)((rgb & 0xff) * 0x101)};
    XColor bg = {0};
    /* The source bitmap is all ones, so every visible cursor pixel takes the fg colour and bg
       never shows. */
    Cursor cursor = XCreatePixmapCursor(dpy, source, mask, &fg, &bg, (unsigned)hx, (unsigned)hy);
    XDefineCursor(dpy, root, cursor);
    /* The root window keeps the cursor it was given, so the local handle and the pixmaps can be
       freed right away. */
    XFreeCursor(dpy, cursor);
    XFreeGC(dpy, bitmap_gc);
    XFreePixmap(dpy, source);
    XFreePixmap(dpy, mask);
    XSync(dpy, False);
}

/* Moves to absolute root coordinates; the cursor image is then drawn at the pointer minus the hot
   spot, so with hot spot (2, 3) the pointer at (100, 50) puts the block at (98, 47). */
static void move_pointer(int x, int y)
{
    XWarpPointer(dpy, None, root, 0, 0, 0, 0, x, y);
    XSync(dpy, False);
}

/* A rectangle with the colour expected inside it; updated_area uses only the rectangle and ignores
   bgra. */
struct block
{
    int x, y, w, h;
    uint32_t bgra;
};

/* Compares a picture of cw x ch with the screen model, cropped or extended with black, and the
   cursor block on top (w = 0: none). */
static int matches(const unsigned char *image, int cw, int ch, struct block cursor,
                   const char *what)
{
    if (image == NULL) {
        fprintf(stderr, "%s: no picture\n", what);
        failures++;
        return 0;
    }
    /* Stops at the first wrong pixel, so one bad picture counts as one failure and prints one
       line. */
    for (int y = 0; y < ch; y++) {
        for (int x = 0; x < cw; x++) {
            /* Picture pixel (x, y) is compared with screen pixel (x, y), so a picture smaller than
               the screen must hold its top-left part rather than a scaled copy. */
            uint32_t expected = x < W && y < H ? model[y * W + x] : OPAQUE;
            /* Only pixels inside cw x ch are checked, so a cursor block that runs past the
               picture's edge is clipped here without extra code. */
            if (x >= cursor.x && x < cursor.x + cursor.w && y >= cursor.y &&
                y < cursor.y + cursor.h) {
                expected = cursor.bgra;
            }
            uint32_t got; /* the snapshot's pixels are not 4-byte aligned */
            memcpy(&got, image + ((size_t)y * (size_t)cw + (size_t)x) * 4, 4);
            if (got != expected) {
                fprintf(stderr, "%s: pixel (%d,%d) is %08x, expected %08x\n", what, x, y, got,
                        expected);
                failures++;
                return 0;
            }
        }
    }
    return 1;
}

/* With w = 0 the test in matches never holds, so no pixel is expected to show a cursor. */
static const struct block no_cursor = {0, 0, 0, 0, 0};

/* When read_file returns NULL, for example because no log was written, the text counts as absent. */
static int log_contains(const char *text)
{
    size_t size;
    char *log = read_file("grabdesk.log", &size);
    int found = log != NULL && strstr(log, text) != NULL;
    free(log);
    return found;
}

/* Hides the cursor and blacks out screen and model together, so each test starts from a known
   state whatever the previous test left behind. */
static void reset_screen(void)
{
    set_cursor(0, 0, 0, 0, 0);
    fill(0, 0, W, H, 0x000000);
}

/* Covers clipping at three screen edges, a single pixel, and colours with a different value in
   each channel, so swapped channels or rounding would show up as a mismatch. */
static void draw_scene(void)
{
    fill(0, 0, W, H, 0x203040);
    fill(10, 20, 100, 50, 0xff0000);
    fill(600, 400, 100, 100, 0x00ff00); /* runs off the bottom right corner */
    fill(-5, 470, 30, 30, 0x0000ff);    /* and off the bottom left */
    fill(300, 200, 1, 1, 0xfefdfc);
    fill(50, 300, 200, 3, 0x010203);
}

/* BMP header fields are little-endian; building the value byte by byte works on any host and at
   any alignment. */
static uint32_t get_le32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Creating a capture writes CaptureScreen.bmp into the current directory, which main has changed
   to the temporary directory. */
static void check_snapshot(int cw, int ch, struct block cursor)
{
    size_t size;
    unsigned char *bmp = (unsigned char *)read_file("CaptureScreen.bmp", &size);
    size_t image = (size_t)cw * (size_t)ch * 4;
    CHECK(bmp != NULL && size == 58 + image);
    /* Returns early when the file does not even hold the 58 header bytes that the field loop
       reads. */
    if (bmp == NULL || size < 58) {
        free(bmp);
        return;
    }
    static const struct
    {
        int offset, bytes;
        int64_t value;
    } fields[] = {
        {2, 4, -1 /* image + 58 */},
        {6, 4, 0},
        {10, 4, 58},
        {14, 4, 40},
        {18, 4, -2 /* width */},
        {22, 4, -3 /* -height */},
        {26, 2, 1},
        {28, 2, 32},
        {30, 4, 0},
        {34, 4, -4 /* w*-h*4 */},
        {38, 4, 0},
        {42, 4, 0},
        {46, 4, 8},
        {50, 4, 0},
        {54, 4, 0},
    };
    /* The table gives each header field by offset and width; negative values stand for sizes known
       only at run time and are replaced in the switch below. */
    CHECK(bmp[0] == 'B' && bmp[1] == 'M');
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; i++) {
        uint32_t expected = (uint32_t)fields[i].value;
        switch (fields[i].value) {
        case -1:
            expected = (uint32_t)image + 58;
            break;
        case -2:
            expected = (uint32_t)cw;
            break;
        case -3:
            /* As BMP defines it, a negative height marks rows stored from the top down, which is
               why the pixels after the header can be matched from row 0. */
            expected = (uint32_t)-ch;
            break;
        case -4:
            /* For a 200x100 picture this is 200 * -100 * 4 = -80000, compared as its 32-bit
               two's-complement value. */
            expected = (uint32_t)(cw * -ch * 4);
            break;
        }
        const unsigned char *p = bmp + fields[i].offset;
        /* Two-byte fields are put together from two bytes, so the next field is never read as part
           of them. */
        uint32_t got = fields[i].bytes == 2 ? (uint32_t)(p[0] | p[1] << 8) : get_le32(p);
        if (got != expected) {
            fprintf(stderr, "snapshot header at %d: %u, expected %u\n", fields[i].offset, got,
                    expected);
            failures++;
        }
    }
    /* Pixels are compared only when the size is exact, so a short file is never read past its end. */
    if (size == 58 + image) {
        matches(bmp + 58, cw, ch, cursor, "snapshot");
    }
    free(bmp);
}

/* Which way the reads go, from the debug line that creation writes. */
static void test_read_path(const char *expected)
{
    reset_screen();
    /* Level 7 is the one that makes debug lines appear (see test_log_level); the read path is
       chosen at creation, so creating and releasing a capture is enough. */
    setenv("LOG_LEVEL", "7", 1);
    unlink("grabdesk.log");
    GrabdeskCapture *cap = GrabdeskCreate("DISPLAY", server.display, 0, 0);
    CHECK(cap != NULL);
    GrabdeskRelease(cap);
    if (!log_contains(expected)) {
        fprintf(stderr, "log lacks \"%s\"\n", expected);
        failures++;
    }
    unsetenv("LOG_LEVEL");
}

static void test_full_screen(void)
{
    reset_screen();
    draw_scene();
    /* Old files are removed so the snapshot and log checked below can only come from this
       creation; with LOG_LEVEL unset, info lines are written but debug lines are not. */
    unlink("CaptureScreen.bmp");
    unlink("grabdesk.log");
    unsetenv("LOG_LEVEL");

    GrabdeskCapture *cap = GrabdeskCreate("DISPLAY", server.display, 0, 0);
    CHECK(cap != NULL);
    if (cap == NULL) {
        return;
    }
    /* The snapshot shows the screen as it was at creation, before any Grabdesk call. */
    check_snapshot(W, H, no_cursor);
    CHECK(log_contains("INFO USER DXGI width:640, height: 480\n"));
    /* The first call with timeout 0 must already return the complete screen. */
    matches(Grabdesk(cap, 0), W, H, no_cursor, "unchanged screen");

    /* New rectangles arrive with exact colours, including at the screen's edges. */
    fill(0, 0, 1, H, 0xabcdef);
    fill(W - 7, 0, 7, 9, 0x123456);
    fill(200, 100, 150, 120, 0x00ffff);
    /* Every fill has been synced, so all three rectangles are on the server before this call; a
       picture that lacks any of them fails. */
    matches(Grabdesk(cap, 10000), W, H, no_cursor, "rectangles");

    /* Many scattered changes at once. */
    for (int i = 0; i < 100; i++) {
        /* Positions wrap around the screen, so some rectangles are clipped by fill; colours stay
           within 24 bits, the largest being 99 * 0x020407 = 0xC78EB5. */
        fill((i * 37) % W, (i * 53) % H, 3 + i % 5, 2 + i % 7, (uint32_t)(i * 0x020407));
    }
    matches(Grabdesk(cap, 10000), W, H, no_cursor, "scattered");
    GrabdeskRelease(cap);
}

static void test_display_names(void)
{
    reset_screen();
    /* Every pair below leaves the device null or empty, so each creation succeeds only through
       this DISPLAY variable, whatever the driver string; once it is unset, the same kind of call
       must fail. */
    setenv("DISPLAY", server.display, 1);
    static const struct
    {
        const char *driver, *device;
    } names[] = {{"DISPLAY", NULL}, {NULL, NULL}, {"DISPLAY", ""}, {"whatever", ""}};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) {
        GrabdeskCapture *cap = GrabdeskCreate(names[i].driver, names[i].device, 0, 0);
        CHECK(cap != NULL);
        GrabdeskRelease(cap);
    }
    unsetenv("DISPLAY");
    CHECK(GrabdeskCreate("DISPLAY", NULL, 0, 0) == NULL);
}

/* Parses the "Grabdesk update" debug lines of the log into the area they cover and checks that
   each lies inside the allowed rectangle. */
static long updated_area(struct block allowed)
{
    size_t size;
    char *log = read_file("grabdesk.log", &size);
    long area = 0;
    /* Moving p past each match lets strstr find the next line, and this also happens when sscanf
       rejects a line. */
    for (char *p = log; p != NULL && (p = strstr(p, "Grabdesk update ")) != NULL; p++) {
        int x, y, w, h;
        if (sscanf(p, "Grabdesk update x=%d y=%d w=%d h=%d", &x, &y, &w, &h) != 4) {
            continue;
        }
        if (x < allowed.x || y < allowed.y || x + w > allowed.x + allowed.w ||
            y + h > allowed.y + allowed.h) {
            fprintf(stderr, "read %d,%d %dx%d outside %d,%d %dx%d\n", x, y, w, h, allowed.x,
                    allowed.y, allowed.w, allowed.h);
            failures++;
        }
        /* Areas are summed, so overlapping updates count twice and could push a total over its
           limit. */
        area += (long)w * h;
    }
    free(log);
    return area;
}

static void test_changed_regions_only(void)
{
    reset_screen();
    draw_scene();
    GrabdeskCapture *cap = GrabdeskCreate("DISPLAY", server.display, 0, 0);
    CHECK(cap != NULL);
    if (cap == NULL) {
        return;
    }
    /* The log is emptied after creation, so the full-screen update line that creation writes is
       not counted against the move. */
    setenv("LOG_LEVEL", "7", 1);
    unlink("grabdesk.log");

    /* Move a region: only the destination changes and only it is read. */
    copy_area(10, 20, 100, 50, 400, 300);
    matches(Grabdesk(cap, 10000), W, H, no_cursor, "moved region");
    struct block dest = {400, 300, 100, 50, 0};
    long area = updated_area(dest);
    /* The read may be split into several pieces, but together they must not exceed the 5000-pixel
       destination. */
    CHECK(area > 0 && area <= 100 * 50);

    /* Nothing changed: nothing is read. */
    unlink("grabdesk.log");
    matches(Grabdesk(cap, 0), W, H, no_cursor, "after move");
    CHECK(updated_area(dest) == 0);

    /* Two distant changes are read separately, not as their bounding box. */
    unlink("grabdesk.log");
    fill(0, 0, 10, 10, 0x777777);
    fill(630, 470, 10, 10, 0x888888);
    matches(Grabdesk(cap, 10000), W, H, no_cursor, "two corners");
    struct block all = {0, 0, W, H, 0};
    /* Two 10x10 squares give 200; reading their bounding box would give 640 * 480 = 307200. */
    CHECK(updated_area(all) == 200);
    unsetenv("LOG_LEVEL");
    GrabdeskRelease(cap);
}

static void test_cursor(void)
{
    reset_screen();
    draw_scene();
    set_cursor(8, 6, 2, 3, 0x00ff00);
    move_pointer(100, 50);
    GrabdeskCapture *cap = GrabdeskCreate("DISPLAY", server.display, 0, 0);
    CHECK(cap != NULL);
    if (cap == NULL) {
        return;
    }
    /* The hot spot (2, 3) is subtracted from the pointer (100, 50); 0xff00ff00 is opaque green in
       the model's 0xAARRGGBB form. */
    struct block cursor = {98, 47, 8, 6, 0xff00ff00};
    matches(Grabdesk(cap, 0), W, H, cursor, "cursor");

    /* The screen stays still: the timeout returns the old picture with the cursor moved. */
    move_pointer(300, 200);
    cursor.x = 298;
    cursor.y = 197;
    /* Only the pointer moved, so this call waits the full 100 ms before returning. */
    matches(Grabdesk(cap, 100), W, H, cursor, "cursor after timeout");

    /* Half outside the screen: clipped. */
    move_pointer(W - 1, H - 1);
    /* The pointer at (639, 479) puts the 8x6 block at (637, 476), so only 3x4 of its pixels fall
       on the screen. */
    cursor.x = W - 3;
    cursor.y = H - 4;
    matches(Grabdesk(cap, 0), W, H, cursor, "cursor at the corner");

    /* Drawing under the cursor keeps the cursor on top. */
    move_pointer(20, 30);
    /* The filled square covers the whole cursor block at (18, 27), so a stale cursor or stale
       background would both be caught. */
    fill(0, 0, 60, 60, 0x0000ff);
    cursor.x = 18;
    cursor.y = 27;
    matches(Grabdesk(cap, 10000), W, H, cursor, "cursor over a change");
    GrabdeskRelease(cap);
}

static void test_capture_sizes(void)
{
    reset_screen();
    draw_scene();
    set_cursor(8, 6, 2, 3, 0xff00ff);
    move_pointer(320, 240);
    static const struct
    {
        int w, h;       /* asked for */
        int cw, ch;     /* picture */
        /* A requested size of 0 means the screen's size in that dimension; e.g. for 200x100 the
           cursor is expected at 318 * 200 / 640 = 99 and 237 * 100 / 480 = 49, in integer
           division. */
        int curx, cury; /* (318, 237) scaled to the picture */
    } sizes[] = {
        {200, 100, 200, 100, 318 * 200 / W, 237 * 100 / H},
        {200, 0, 200, H, 318 * 200 / W, 237},
        {0, 64, W, 64, 318, 237 * 64 / H},
        {1, 1, 1, 1, 0, 0},
        {700, 500, 700, 500, 318 * 700 / W, 237 * 500 / H},
    };
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; i++) {
        GrabdeskCapture *cap = GrabdeskCreate("DISPLAY", server.display, sizes[i].w, sizes[i].h);
        CHECK(cap != NULL);
        if (cap == NULL) {
            continue;
        }
        char what[64];
        snprintf(what, sizeof what, "capture %dx%d", sizes[i].w, sizes[i].h);
        struct block cursor = {sizes[i].curx, sizes[i].cury, 8, 6, 0xffff00ff};
        /* For 1x1 the block at (0, 0) covers the only pixel; for 700x500 the part beyond the
           screen must be black, with the cursor at (347, 246). */
        check_snapshot(sizes[i].cw, sizes[i].ch, cursor);
        matches(Grabdesk(cap, 0), sizes[i].cw, sizes[i].ch, cursor, what);

        /* Changes beyond the captured part are harmless; inside it they show. */
        fill(150, 40, 400, 400, 0x445566);
        snprintf(what, sizeof what, "capture %dx%d after a change", sizes[i].w, sizes[i].h);
        matches(Grabdesk(cap, 10000), sizes[i].cw, sizes[i].ch, cursor, what);
        GrabdeskRelease(cap);
        /* Restores screen and model for the next size; the cursor and pointer stay where they were
           set. */
        draw_scene();
    }
}

static void test_timeouts(void)
{
    reset_screen();
    draw_scene();
    GrabdeskCapture *cap = GrabdeskCreate("DISPLAY", server.display, 0, 0);
    CHECK(cap != NULL);
    if (cap == NULL) {
        return;
    }
    /* A still screen: the call waits for the whole timeout, then returns the last picture. */
    int64_t start = now_ms();
    matches(Grabdesk(cap, 300), W, H, no_cursor, "timeout");
    /* The elapsed time is checked against 290 ms, 10 ms below the requested timeout. */
    CHECK(now_ms() - start >= 290);

    /* A change during the wait ends it with the new picture. */
    static const int timeouts[] = {60000, -1};
    for (size_t i = 0; i < sizeof timeouts / sizeof timeouts[0]; i++) {
        /* Each round uses a different colour, so the second picture can only match if it holds the
           second round's change. */
        uint32_t colour = 0x0a0b0c + (uint32_t)i;
        /* The drawing comes from a child because the parent is blocked inside Grabdesk during the
           wait; the child opens its own connection rather than using dpy. */
        pid_t child = fork();
        if (child == 0) {
            pause_ms(200);
            Display *d = XOpenDisplay(server.display);
            if (d == NULL) {
                /* _exit skips the atexit handlers and stdio buffers the child inherited from the
                   parent. */
                _exit(1);
            }
            GC g = XCreateGC(d, DefaultRootWindow(d), 0, NULL);
            XSetForeground(d, g, colour);
            XFillRectangle(d, DefaultRootWindow(d), g, 5, 5, 50, 50);
            XSync(d, False);
            XCloseDisplay(d);
            _exit(0);
        }
        const unsigned char *image = Grabdesk(cap, timeouts[i]);
        int status = 0;
        /* The child is reaped only after Grabdesk returns, and its exit status shows whether its
           drawing succeeded. */
        waitpid(child, &status, 0);
        CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        /* Update the model the same way as the child did; the test's GC is not involved. */
        for (int y = 5; y < 55; y++) {
            for (int x = 5; x < 55; x++) {
                model[y * W + x] = OPAQUE | colour;
            }
        }
        matches(image, W, H, no_cursor, "change during the wait");
    }
    GrabdeskRelease(cap);
}

static void test_failures(void)
{
    static const struct
    {
        const char *device;
        int w, h;
        const char *log;
    } cases[] = {
        {":987654", 0, 0, "ERROR SYSTEM CreateDC() error="},
        {NULL, -1, 0, "ERROR USER invalid capture size -1x0"},
        {NULL, 10, -10, "ERROR USER invalid capture size 10x-10"},
        {NULL, 50000, 50000, "ERROR USER invalid capture size 50000x50000"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        unlink("grabdesk.log");
        /* A NULL device in the table means the working test server, so the size errors are checked
           on a display that opens; ":987654" is a display that is not running. */
        const char *device = cases[i].device != NULL ? cases[i].device : server.display;
        CHECK(GrabdeskCreate("DISPLAY", device, cases[i].w, cases[i].h) == NULL);
        if (!log_contains(cases[i].log)) {
            fprintf(stderr, "log lacks \"%s\"\n", cases[i].log);
            failures++;
        }
    }
    /* Both calls take NULL without crashing, and Grabdesk returns no picture. */
    CHECK(Grabdesk(NULL, 0) == NULL);
    GrabdeskRelease(NULL);

    /* A server without MIT-SHM. */
    struct xvfb plain;
    static const char *const no_shm[] = {"-extension", "MIT-SHM", NULL};
    if (xvfb_start(&plain, 320, 200, no_shm) == 0) {
        unlink("grabdesk.log");
        /* Creation fails when MIT-SHM is missing, and the reason is logged. */
        CHECK(GrabdeskCreate("DISPLAY", plain.display, 0, 0) == NULL);
        CHECK(log_contains("ERROR SYSTEM XShmQueryExtension(): MIT-SHM not available\n"));
        xvfb_stop(&plain);
    } else {
        fprintf(stderr, "second Xvfb did not start\n");
        failures++;
    }

    /* The server goes away under a capture: calls fail, the process lives on. */
    struct xvfb doomed;
    if (xvfb_start(&doomed, 320, 200, NULL) == 0) {
        GrabdeskCapture *cap = GrabdeskCreate("DISPLAY", doomed.display, 0, 0);
        CHECK(cap != NULL);
        /* The server is stopped while the capture still holds its connection; the SIGPIPE setting
           in main keeps the process alive. */
        xvfb_stop(&doomed);
        unlink("grabdesk.log");
        if (cap != NULL) {
            /* Both a waiting call and an immediate one must fail, and each failure is logged with
               ret=-1. */
            CHECK(Grabdesk(cap, 1000) == NULL);
            CHECK(Grabdesk(cap, 0) == NULL);
            CHECK(log_contains("Grabdesk ret=-1\n"));
            GrabdeskRelease(cap);
        }
    } else {
        fprintf(stderr, "third Xvfb did not start\n");
        failures++;
    }
}

static void test_log_level(void)
{
    reset_screen();
    static const struct
    {
        const char *level; /* NULL: unset */
        int info, debug;
    } cases[] = {{"3", 0, 0}, {NULL, 1, 0}, {"", 1, 0}, {"7", 1, 1}};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        if (cases[i].level != NULL) {
            setenv("LOG_LEVEL", cases[i].level, 1);
        } else {
            unsetenv("LOG_LEVEL");
        }
        unlink("grabdesk.log");
        GrabdeskCapture *cap = GrabdeskCreate("DISPLAY", server.display, 0, 0);
        CHECK(cap != NULL);
        GrabdeskRelease(cap);
        CHECK(GrabdeskCreate("DISPLAY", server.display, -1, -1) == NULL);
        CHECK(log_contains("DXGI width:640, height: 480") == cases[i].info);
        CHECK(log_contains("DEBUG USER Grabdesk update x=0 y=0 w=640 h=480\n") == cases[i].debug);
        /* The error line must appear at every level, including "3". */
        CHECK(log_contains("ERROR USER invalid capture size -1x-1\n"));
    }
    unsetenv("LOG_LEVEL");
}

int main(int argc, char **argv)
{
    static const char *const groups[] = {"capture", "capture-without-render", "setup", NULL};
    /* test_group picks which groups run; the comparisons below treat "all" as running every group. */
    const char *what = test_group(argc, argv, groups);
    int all = strcmp(what, "all") == 0;
    int without_render = strcmp(what, "capture-without-render") == 0;
    static const char *const no_render[] = {"-extension", "RENDER", NULL};
    /* A write to a server that has gone away, as in test_failures, then fails with an error
       instead of killing the test. */
    signal(SIGPIPE, SIG_IGN);
    char dir[] = "/tmp/grabdesk-test-XXXXXX";
    /* Working in a fresh directory keeps grabdesk.log and CaptureScreen.bmp, which are written by
       relative path, away from other runs. */
    if (mkdtemp(dir) == NULL || chdir(dir) != 0) {
        perror("temporary directory");
        return 1;
    }
    /* The capture-without-render group starts the server with RENDER disabled, so the same capture
       tests exercise the XShmGetImage path. */
    if (xvfb_start(&server, W, H, without_render ? no_render : NULL) != 0) {
        return skip_status("Xvfb not available");
    }
    dpy = XOpenDisplay(server.display);
    if (dpy == NULL) {
        fprintf(stderr, "cannot open %s\n", server.display);
        xvfb_stop(&server);
        return 1;
    }
    root = DefaultRootWindow(dpy);
    gc = XCreateGC(dpy, root, 0, NULL);
    XSetGraphicsExposures(dpy, gc, False);

    /* test_read_path runs first and confirms which read path the rest of the group is testing. */
    if (all || strcmp(what, "capture") == 0 || without_render) {
        test_read_path(without_render ? "DEBUG USER reads through XShmGetImage\n"
                                      : "DEBUG USER reads through RENDER\n");
        test_full_screen();
        test_changed_regions_only();
        test_cursor();
        test_capture_sizes();
        test_timeouts();
    }
    if (all || strcmp(what, "setup") == 0) {
        test_display_names();
        test_log_level();
        test_failures();
    }

    XFreeGC(dpy, gc);
    XCloseDisplay(dpy);
    xvfb_stop(&server);
    /* Both files are removed so that the directory is empty and rmdir can delete it once the
       process has left it. */
    unlink("grabdesk.log");
    unlink("CaptureScreen.bmp");
    if (chdir("/") == 0) {
        rmdir(dir);
    }
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    return 0;
}
