/*
 * Paints numbered block codes on one X display and reads them back from another, sharing one
 * CodeTimeline between the two threads. The painter fills a grey desktop with a lighter panel,
 * then draws code base+n at the top left on a fixed schedule, stamping painted[n] before advancing
 * next. The reader grabs that strip every 2 ms, turns it to grey, decodes it and stamps shown[] at
 * the first sighting. Both loop until t->stop is set.
 */
#include "screencodes.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

void paintCodes(const char *display, int width, int height, int64_t periodUs, CodeTimeline *t)
{
    Display *dpy = XOpenDisplay(display);
    Window root = DefaultRootWindow(dpy);
    GC gc = XCreateGC(dpy, root, 0, nullptr);
    XSetForeground(dpy, gc, 0x3A4A5A);
    XFillRectangle(dpy, root, gc, 0, 0, unsigned(width), unsigned(height));
    XSetForeground(dpy, gc, 0xD0D0D0);
    XFillRectangle(dpy, root, gc, 200, 150, unsigned(width - 400), unsigned(height - 300));
    const int64_t start = nowUs();
    for (int n = 1; !t->stop && n < CodeTimeline::MaxCodes; ++n) {
        // Each due time counts from start, so late wakeups never pile up: with periodUs 33333,
        // code 4 is due at 99999 us whatever code 3's delay was.
        const int64_t due = start + int64_t(n - 1) * periodUs;
        while (!t->stop && nowUs() < due)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        const uint32_t word = blockcode_word(uint32_t(t->base + n));
        for (int bit = 0; bit < BLOCKCODE_BITS; bit++) {
            XSetForeground(dpy, gc, (word >> (31 - bit)) & 1 ? 0xFFFFFF : 0x000000);
            XFillRectangle(dpy, root, gc, bit * BLOCKCODE_CELL, 0, BLOCKCODE_CELL, BLOCKCODE_CELL);
        }
        // The stamp is taken only after the X server has drawn the code.
        XSync(dpy, False);
        t->painted[n] = nowUs();
        // painted[n] is written before next moves past n, so whoever reads next finds the stamp
        // already set.
        t->next = n + 1;
    }
    XFreeGC(dpy, gc);
    XCloseDisplay(dpy);
}

void readCodes(const char *display, CodeTimeline *t)
{
    Display *dpy = XOpenDisplay(display);
    Window root = DefaultRootWindow(dpy);
    std::vector<uint8_t> luma(BLOCKCODE_WIDTH * BLOCKCODE_CELL);
    while (!t->stop) {
        XImage *img =
            XGetImage(dpy, root, 0, 0, BLOCKCODE_WIDTH, BLOCKCODE_CELL, AllPlanes, ZPixmap);
        const int64_t at = nowUs();
        if (img) {
            for (int y = 0; y < BLOCKCODE_CELL; y++)
                for (int x = 0; x < BLOCKCODE_WIDTH; x++) {
                    const unsigned long p = XGetPixel(img, x, y);
                    // The weights add to 256, so the shift keeps luma in 0–255: white gives
                    // 255*256>>8 = 255.
                    luma[size_t(y * BLOCKCODE_WIDTH + x)] = uint8_t(
                        (((p >> 16) & 255) * 77 + ((p >> 8) & 255) * 150 + (p & 255) * 29) >> 8);
                }
            XDestroyImage(img);
            const long code = blockcode_read(luma.data(), BLOCKCODE_WIDTH, BLOCKCODE_WIDTH,
                                             BLOCKCODE_CELL, 0, 0) -
                              t->base;
            // Only the first sighting counts; a code outside 1..MaxCodes-1 after removing base is
            // dropped.
            if (code > 0 && code < CodeTimeline::MaxCodes && t->shown[size_t(code)] == 0)
                t->shown[size_t(code)] = at;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XCloseDisplay(dpy);
}
