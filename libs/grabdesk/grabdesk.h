/*
 * grabdesk: captures the X11 screen as 32-bit pictures, frame after frame, with the mouse cursor
 * painted in.
 *
 * The screen is read through MIT-SHM; the DAMAGE extension tells which parts changed since the
 * previous call, and only those are read again into the picture kept between calls. XFIXES
 * supplies the cursor image and position. Where the server also offers RENDER and shared pixmaps
 * (and the screen has depth 24), the server writes the changed parts straight into the picture,
 * opaque, in one pass; elsewhere they are read with XShmGetImage and made opaque here.
 *
 * Picture format: width x height pixels of 4 bytes each in the order blue, green, red, alpha
 * (alpha is always 255), rows top to bottom, each row exactly width x 4 bytes. The screen must
 * be a 24- or 32-bit TrueColor screen.
 *
 * Files in the current directory: "grabdesk.log" (one line per message, filtered by the
 * environment variable LOG_LEVEL, 6 when unset) and "CaptureScreen.bmp", a snapshot of the
 * first picture, rewritten at each creation (skipped silently when it cannot be written).
 *
 * Threads: a capture object is used by one thread at a time; different objects may be used from
 * different threads. X protocol errors on the library's own connections are caught and turned
 * into failed calls; errors on other connections of the process go to the handler that was
 * installed before. A lost X server makes the calls fail instead of ending the process.
 */
#ifndef GRABDESK_H
#define GRABDESK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(GRABDESK_BUILD)
#define GRABDESK_API __attribute__((visibility("default")))
#else
#define GRABDESK_API
#endif

/* Opaque capture object. */
typedef struct GrabdeskCapture GrabdeskCapture;

/* Opens a connection to an X display and captures its default screen.
   driver: ignored (kept for callers that pass a display driver name such as "DISPLAY").
   device: the X display name, for example ":1"; NULL or "" means $DISPLAY.
   width, height: the capture size; 0 takes the screen's width or height. A size smaller than
   the screen captures its top-left part; the part of a larger size beyond the screen stays black.
   Captures one picture (waiting up to 500 ms) and writes it to "CaptureScreen.bmp".
   Returns NULL on failure (no X server, no MIT-SHM, DAMAGE or XFIXES, an unsupported screen
   format, a negative or too large size); the failing step is logged. Release with
   GrabdeskRelease. */
GRABDESK_API GrabdeskCapture *GrabdeskCreate(const char *driver, const char *device, int32_t width,
                                             int32_t height);

/* Waits up to timeoutMs milliseconds (0: not at all, negative: without limit) for the screen to
   change, reads the changed parts and returns the picture with the cursor drawn at its current
   place (its position scaled from the screen size to the capture size). When nothing changed in
   time the previous picture is returned, again with the cursor at its current place.
   The picture belongs to the capture object and stays valid until the next Grabdesk or
   GrabdeskRelease on it; it is read-only, because its unchanged parts are kept for the next
   call. Returns NULL when the screen could not be read (logged as
   "Grabdesk ret=<code>"); the next successful call reads the whole screen again. */
GRABDESK_API const unsigned char *Grabdesk(GrabdeskCapture *capture, int32_t timeoutMs);

/* Closes the connection and frees the capture object and its picture. NULL does nothing. */
GRABDESK_API void GrabdeskRelease(GrabdeskCapture *capture);

#ifdef __cplusplus
}
#endif

#endif
