/*
 * mirror: mirrors the desktop's screen (and its sound) to a TV or to any standard player.
 *
 * A session captures the screen (see "Capture" below), encodes H.264 with vidmill and, when a sound
 * server runs (PulseAudio, or PipeWire's pulse server), the default output's monitor as AAC with
 * audmill; loopq carries pictures and encoded units between the session's threads. The stream
 * is MPEG-TS (H.264 and AAC) written over TCP to the TV's mirror port 11009, so anything that
 * plays MPEG-TS from a TCP connection is a sink, for example
 *
 *     ffplay -fflags nobuffer -flags low_delay "tcp://0.0.0.0:11009?listen"
 *
 * The environment variable LUMAVANE_MIRROR_PORT, when set, replaces the port 11009.
 *
 * Capture: on an X11 desktop, $DISPLAY's screen through grabdesk. On a Wayland desktop
 * (XDG_SESSION_TYPE is "wayland", or no session type is set and WAYLAND_DISPLAY is), X11 capture
 * would see only the XWayland windows, so the screen comes through the desktop's ScreenCast
 * portal (xdg-desktop-portal over the session bus, then a PipeWire stream), as browsers and OBS
 * capture it; the portal may ask the user which screen to share. The environment variable
 * LUMAVANE_MIRROR_CAPTURE ("x11" or "portal") overrides the choice. The user's choice is kept
 * in the file named by SetMirrorRestoreFile, where the portal supports that, so that it asks
 * once. A Wayland session's StartMirror returns before the user has chosen; the encoder and the
 * connection start afterwards, and a missing or refused portal arrives as a status code.
 *
 * Pictures are captured when the screen changes (at most at the session's frame rate, and at
 * least a few times a second), so a still desktop costs almost nothing. The stream has the
 * screen's own size. Memory stays bounded whatever the network does: while the sink reads too
 * slowly, new pictures are dropped before they are encoded.
 *
 * A sink may write lines of text back on the connection (ASCII, each ending in "\n"):
 *     "preempted"   another sender took over the sink: status 1318, the session ends.
 * Other lines are logged and ignored.
 *
 * Status codes, reported through the callback as (code, kind, value); kind and value are 0
 * unless said otherwise:
 *     1302  the sink accepted the connection and the first pictures went out (once)
 *     1303  the sink closed the connection (the session ends)
 *     1310  the connection failed: refused, or the address cannot be reached (the session ends)
 *     1311  the sink did not answer within 5 seconds (the session ends)
 *     1318  the sink says another sender took over (the session ends)
 *     1331  the encoder failed during the session (the session ends); kind 1: it could not start
 *           once the portal had shared a screen (the session ends)
 *     1332  the bit rate was lowered because the send backlog stayed high, or raised again
 *           once it cleared; value: the new bit rate in kbit/s
 *     1340  Wayland: the desktop has no ScreenCast portal (no session bus, xdg-desktop-portal not
 *           running, or none of its back ends shares screens) (the session ends)
 *     1341  Wayland: the user declined to share a screen, or the portal refused (the session
 *           ends)
 *     1342  Wayland: the screen cast failed or ended: sharing was stopped from the desktop, the
 *           stream broke (the session ends)
 *     5377  kind 1: network quality, about once a second while connected; value: the send
 *           backlog in milliseconds: how long the data not yet taken by the sink needs to
 *           drain at the rate the sink has been taking it (0 when nothing waits); when the
 *           sink took nothing since the last report, how long nothing has moved
 * Once a session has ended it stays ended: its handle is still released with StopMirror.
 *
 * Log: "mirror.log" in the directory named by TMP, else TEMP, else TMPDIR (nothing without one);
 * LOG_LEVEL filters the lines (6 when unset).
 */
#ifndef LUMAVANE_MIRROR_H
#define LUMAVANE_MIRROR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MIRROR_API __attribute__((visibility("default")))

#define MIRROR_PORT 11009

#define MIRROR_CONNECTED 1302
#define MIRROR_DISCONNECTED 1303
#define MIRROR_CONNECT_FAILED 1310
#define MIRROR_CONNECT_TIMEOUT 1311
#define MIRROR_PREEMPTED 1318
#define MIRROR_ENCODER_FAILED 1331
#define MIRROR_RATE_CHANGED 1332
#define MIRROR_NO_PORTAL 1340
#define MIRROR_CAPTURE_REFUSED 1341
#define MIRROR_CAPTURE_ENDED 1342
#define MIRROR_NETWORK_QUALITY 5377
#define MIRROR_QUALITY_BACKLOG 1

/* Status callback: code, kind and value as listed above. It is called on one of the session's
   own threads, never on the thread that called StartMirror, and never after StopMirror has
   returned. It must return quickly and must not call StopMirror. */
typedef void (*MirrorStatusCallback)(int32_t code, int32_t kind, int32_t value);

/* Opaque session. */
typedef struct MirrorSession MirrorSession;

/* Starts mirroring to the sink at address (dotted IPv4, NUL-terminated; it stays the caller's).
   audio: 1 sends the desktop's sound as well (when a sound server runs), 0 video only.
   quality: 0 high (8 Mbit/s), 1 normal (4 Mbit/s), 2 smooth (2 Mbit/s); 30 pictures a second.
   encoder: 0 tries a hardware encoder first, 1 the software encoder only.
   callback: receives the status codes (may be NULL).
   The screen and the encoder are opened before the call returns; the connection is made on the
   session's own thread, and its outcome arrives as a status code.
   Returns the session, or NULL when it cannot start: an invalid argument, no X display, or no
   encoder (on a Wayland desktop the encoder starts later: see 1331 kind 1). Release it with
   StopMirror. */
MIRROR_API MirrorSession *StartMirror(const char *address, int32_t audio, int32_t quality,
                                      int32_t encoder, MirrorStatusCallback callback);

/* Names the file that keeps the Wayland portal's permission to share the chosen screen (its
   restore token, mode 0600; its folder must exist), for sessions started afterwards; NULL or ""
   keeps none, and the portal asks at every start. The path is copied. Returns 0; -1 for a path
   longer than PATH_MAX - 1. */
MIRROR_API int32_t SetMirrorRestoreFile(const char *path);

/* Ends the session: closes the connection, stops every thread and frees the session. Returns
   once all of the session's threads have left; no callback comes after that. Returns 0; -1 for
   NULL. */
MIRROR_API int32_t StopMirror(MirrorSession *session);

#ifdef __cplusplus
}
#endif

#endif
