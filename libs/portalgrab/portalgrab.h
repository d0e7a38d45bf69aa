/*
 * portalgrab: captures a Wayland desktop's screen through the ScreenCast portal of
 * xdg-desktop-portal (D-Bus), as browsers and OBS do, and hands it out as 32-bit pictures in
 * grabdesk's format.
 *
 * A capture object asks the portal for one monitor (the portal may ask the user which), then
 * receives the screen as a PipeWire video stream. The handshake runs on the object's own thread,
 * so creating it never blocks while the user chooses; PortalgrabWait says when the picture's
 * size is known. The session bus is the one named by DBUS_SESSION_BUS_ADDRESS (else
 * $XDG_RUNTIME_DIR/bus).
 *
 * Buffers: shared memory (MemFd, MemPtr) and DMA-BUF with a linear layout, which is mapped and
 * read by the CPU. Accepted pixel formats: BGRx, BGRA, RGBx, RGBA.
 * Cursor: asked for painted into the pictures when the portal can; else as metadata, which is
 * painted in here at each new picture; else without one.
 *
 * Restore token: where the portal supports it (ScreenCast version 4), the user's choice is kept
 * as a token in the file named at creation: the next capture sends it and the portal shares the
 * same screen without asking again. The file holds the token alone (at most 255 printable
 * characters); it is replaced atomically with mode 0600. A token that no longer works makes the
 * portal ask again.
 *
 * Picture format: width x height pixels of 4 bytes each in the order blue, green, red, alpha
 * (alpha is always 255), rows top to bottom, each exactly width x 4 bytes. The size is the
 * stream's size when it first became known; should the shared screen change its size later,
 * its top-left part is kept (or the rest stays black).
 *
 * Results: the functions below return these values (negative ones are final: every later call
 * returns the same).
 *
 * Log: "portalgrab.log" in the directory named by TMP, else TEMP, else TMPDIR (nothing without
 * one); LOG_LEVEL filters the lines (6 when unset).
 *
 * Threads: a capture object is used by one thread at a time; it runs two threads of its own
 * (the D-Bus handshake and PipeWire's loop), both ended by PortalgrabRelease.
 */
#ifndef PORTALGRAB_H
#define PORTALGRAB_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PORTALGRAB_OK 0
#define PORTALGRAB_NEW 1        /* Portalgrab: a new picture arrived */
#define PORTALGRAB_PENDING 2    /* PortalgrabWait: the handshake still runs (the user chooses) */
#define PORTALGRAB_NO_PORTAL -1 /* no session bus, no xdg-desktop-portal or no ScreenCast on it */
#define PORTALGRAB_REFUSED -2   /* the user declined, or the portal refused the request */
#define PORTALGRAB_FAILED -3    /* the portal or PipeWire failed during the handshake */
#define PORTALGRAB_ENDED -4     /* the screen cast ended: sharing stopped, the stream broke */
#define PORTALGRAB_INVALID -5   /* a NULL argument, or Portalgrab before PortalgrabWait said OK */

/* Opaque capture object. */
typedef struct PortalgrabCapture PortalgrabCapture;

/* Figures of a capture, for logs and measurements. */
typedef struct PortalgrabStats
{
    int32_t handshakeMs;  /* from creation to the stream being opened; -1 until then */
    int32_t firstFrameMs; /* from then to the first picture; -1 until then */
    int64_t frames;       /* pictures received */
    int32_t dmabuf;       /* 1 when the stream carries DMA-BUF buffers, 0 for shared memory */
    int32_t cursor;       /* 1 hidden, 2 painted by the compositor, 4 metadata painted here */
} PortalgrabStats;

/* Starts the handshake with the portal on the object's own thread and returns at once.
   tokenFile: the file that keeps the restore token (read now, written when the portal hands out
   a token; the string stays the caller's); NULL keeps none, and the portal asks every time.
   Returns NULL only when the object or its thread cannot be made. Release with
   PortalgrabRelease. */
PortalgrabCapture *PortalgrabCreate(const char *tokenFile);

/* Waits up to timeoutMs milliseconds (0: not at all, negative: without limit) for the stream's
   size. Returns PORTALGRAB_OK with *width and *height set, PORTALGRAB_PENDING when the time ran
   out first, or a negative result. */
int32_t PortalgrabWait(PortalgrabCapture *capture, int32_t timeoutMs, int32_t *width,
                       int32_t *height);

/* Waits up to timeoutMs milliseconds (0: not at all, negative: without limit) for a picture
   newer than the one returned before, and sets *picture to the newest picture. Returns
   PORTALGRAB_NEW when it is new, PORTALGRAB_OK when the time ran out (then *picture is the
   previous one, all black before the first) or a negative result (*picture NULL). The picture
   belongs to the object and stays valid until the next Portalgrab or PortalgrabRelease. */
int32_t Portalgrab(PortalgrabCapture *capture, int32_t timeoutMs, const unsigned char **picture);

/* Fills *stats. Returns PORTALGRAB_OK, or PORTALGRAB_INVALID for a NULL argument. */
int32_t PortalgrabGetStats(PortalgrabCapture *capture, PortalgrabStats *stats);

/* Closes the portal's session and the stream, ends the object's threads and frees it. NULL
   does nothing. */
void PortalgrabRelease(PortalgrabCapture *capture);

#ifdef __cplusplus
}
#endif

#endif
