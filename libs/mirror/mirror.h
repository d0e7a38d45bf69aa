/*
 * mirror: mirrors the desktop's screen (and its sound) to a TV or to any standard player.
 *
 * A session captures the screen (see "Capture" below), encodes H.264 with vidmill and, when a
 * sound server runs (PulseAudio, or PipeWire's pulse server), the default output's monitor as
 * AAC with audmill; loopq carries pictures and encoded units between the session's threads. The
 * stream is MPEG-TS (H.264 and AAC) written over TCP to the TV's mirror port 11009, so anything
 * that plays MPEG-TS from a TCP connection is a sink, for example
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
 * screen's own size while the computer keeps up with it: when encoding a picture takes longer
 * than the picture interval for a few pictures in a row, the session first lowers the encoder's
 * effort (within x264's real-time presets), then the picture size in steps (1080 lines -> 900 ->
 * 720; the sink scales back up), and goes back up once there is room again; each step is logged
 * and reported (1332, kind 1); LUMAVANE_MIRROR_FIXED_LOAD=1 keeps the starting step (for tests
 * that compare the pictures with the screen). Memory stays bounded whatever the network does:
 * while the sink reads too slowly, new pictures are dropped before they are encoded.
 *
 * For players that read MPEG-TS as it comes, every video PES packet carries its length where the
 * picture fits (up to 64 KiB) and ends with the access unit delimiter of the next picture, so a
 * demuxer and an H.264 parser hand each picture on as soon as its last byte arrived instead of
 * when the next one begins. (A parser therefore dates each picture with the time stamp of the one
 * before it.) LUMAVANE_MIRROR_PES=plain leaves the delimiter out, for measuring what it gains.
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
 *     1332  a quality change. kind 0: the bit rate was lowered because the send backlog stayed
 *           high, or raised again once it cleared; value: the new bit rate in kbit/s.
 *           kind 1: the encoding load changed because encoding could not keep up, or had room
 *           again; value: the height in lines of the pictures now sent
 *     1333  the stream could not be multiplexed (the session ends)
 *     1334  the session ran out of memory (the session ends)
 *     1340  Wayland: the desktop has no ScreenCast portal (no session bus, xdg-desktop-portal not
 *           running, or none of its back ends shares screens) (the session ends)
 *     1341  Wayland: the user declined to share a screen, or the portal refused (the session
 *           ends)
 *     1342  Wayland: the screen cast failed or ended: sharing was stopped from the desktop, the
 *           stream broke (the session ends)
 *     5377  kind 1: network quality, about once a second while connected; value: the send
 *           backlog in milliseconds: how long ago the oldest data that the sink has not taken
 *           yet was captured (0 when nothing waits); it never exceeds the session's age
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
#define MIRROR_MUXER_FAILED 1333
#define MIRROR_OUT_OF_MEMORY 1334
#define MIRROR_NO_PORTAL 1340
#define MIRROR_CAPTURE_REFUSED 1341
#define MIRROR_CAPTURE_ENDED 1342
#define MIRROR_NETWORK_QUALITY 5377
#define MIRROR_QUALITY_BACKLOG 1
/* Kinds of MIRROR_RATE_CHANGED. */
#define MIRROR_CHANGE_BITRATE 0
#define MIRROR_CHANGE_LOAD 1

/* Profiles of the H.264 stream. */
#define MIRROR_PROFILE_BASELINE 0 /* constrained baseline: the cheapest to encode */
#define MIRROR_PROFILE_MAIN 1     /* main (CABAC), which TVs' DLNA profiles ask for */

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
   On an X11 desktop the screen and the encoder are opened before the call returns; on a Wayland
   desktop only the portal's handshake starts, and the encoder once the user has chosen a screen
   (a failure then is 1331 kind 1). The connection is made on the session's own thread, and its
   outcome arrives as a status code.
   Returns the session, or NULL when it cannot start: an invalid argument, no X display, or no
   encoder. Release it with StopMirror. */
MIRROR_API MirrorSession *StartMirror(const char *address, int32_t audio, int32_t quality,
                                      int32_t encoder, MirrorStatusCallback callback);

/* Receives the stream as it goes to the sink: whole 188-byte MPEG-TS packets, in order, on one
   of the session's threads; data stays the session's and is valid during the call only. key is 1
   when the chunk begins with the program tables and a key frame: a reader that joins there
   decodes from its first byte. It must return quickly (copy, do not wait) and must not call into
   the session except MirrorRequestKeyFrame and MirrorSetStreamReaders. */
typedef void (*MirrorStreamCallback)(void *context, const uint8_t *data, int32_t length,
                                     int32_t key);

/* What StartMirrorWith adds to StartMirror's arguments. Zeroed fields take the defaults. */
typedef struct MirrorOptions
{
    int32_t frameRate;           /* pictures a second at most: 30 (also for 0) or 60 */
    int32_t profile;             /* MIRROR_PROFILE_BASELINE (also for 0) or MIRROR_PROFILE_MAIN */
    MirrorStreamCallback stream; /* may be NULL */
    void *streamContext;         /* handed to stream */
} MirrorOptions;

/* StartMirror with options (NULL: the defaults). Returns NULL also for a frame rate other than
   0, 30 or 60, or an unknown profile. address may be NULL when options has a stream callback:
   the session then has no sink and the stream's reader is its only one (an HTTP server handing
   the stream to DLNA TVs and players). Such a session makes no connection, so 1303, 1310, 1311
   and 1318 never come; 1302 says the first pictures went to the reader, and the backlog that
   5377 reports is always 0: the reader takes everything at once. */
MIRROR_API MirrorSession *StartMirrorWith(const char *address, int32_t audio, int32_t quality,
                                          int32_t encoder, const MirrorOptions *options,
                                          MirrorStatusCallback callback);

/* Asks for a key frame soon (within a picture or two), for a reader of the stream that has just
   joined. May be called from any thread, also from the stream callback. Returns 0; -1 for
   NULL. */
MIRROR_API int32_t MirrorRequestKeyFrame(MirrorSession *session);

/* How many readers the stream has now, from any thread. A rise asks for a key frame as
   MirrorRequestKeyFrame does. While there is a reader, a still screen is sent at the full frame
   rate rather than 4 times a second, and a key frame at least every 2 seconds: the stream gives
   each picture a duration of one picture interval, standard players (ffmpeg's demuxer among
   them) open a live stream only once they have seen some seconds of those durations, and some
   drop what they read meanwhile. Returns 0; -1 for NULL or a negative count. */
MIRROR_API int32_t MirrorSetStreamReaders(MirrorSession *session, int32_t readers);

/* The stream as it was opened: the picture size it started with (load steps later make it only
   smaller) and whether it carries sound (1) or video only (0); each pointer may be NULL. May be
   called from any thread while the session has not been stopped. Returns 0, or -1 for NULL or
   while the stream has not started yet (it starts with the connection to the sink, at once
   without one, once a Wayland desktop has shared its screen). */
MIRROR_API int32_t MirrorStreamFormat(MirrorSession *session, int32_t *width, int32_t *height,
                                      int32_t *audio);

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
