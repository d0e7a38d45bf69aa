/* Internal parts of mirror, shared by its source files and its unit tests. */
#ifndef LUMAVANE_MIRROR_INTERNAL_H
#define LUMAVANE_MIRROR_INTERNAL_H

#include "mirror.h"

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

/* ---- Pure rules (mirror_rules.c) ---- */

/* Bit rate of a quality index (0 high, 1 normal, 2 smooth), or 0 for another index. */
int mirror_quality_bitrate(int quality);

/* Milliseconds that bytes take to go out at bitRate bits per second (0 for a rate of 0). */
int mirror_backlog_ms(int64_t bytes, int bitRate);

/* Bit-rate adaptation: the rate halves (down to nominal / 8) when the backlog has stayed at or
   above MIRROR_BACKLOG_HIGH_MS for MIRROR_LOWER_AFTER_MS, and doubles (up to nominal) when it
   has stayed at or below MIRROR_BACKLOG_LOW_MS for MIRROR_RAISE_AFTER_MS. */
#define MIRROR_BACKLOG_HIGH_MS 300
#define MIRROR_BACKLOG_LOW_MS 50
#define MIRROR_LOWER_AFTER_MS 2000
#define MIRROR_RAISE_AFTER_MS 5000

struct mirror_rate
{
    int nominal;
    int current;
    int64_t highSince; /* -1 while the backlog is not high */
    int64_t lowSince;  /* -1 while the backlog is not low */
};

void mirror_rate_init(struct mirror_rate *r, int nominal);

/* Takes one backlog sample at nowMs. Returns the new bit rate when it changed, else 0. */
int mirror_rate_update(struct mirror_rate *r, int backlogMs, int64_t nowMs);

/* Lines that a sink writes back: collects bytes and hands out whole lines. */
#define MIRROR_LINE_MAX 256

struct mirror_lines
{
    char buffer[MIRROR_LINE_MAX];
    size_t length;
    int overlong; /* the current line did not fit; it is skipped up to its end */
};

/* Appends bytes; calls found(line, context) for every complete line, without its "\n" (and
   without a "\r" before it). Lines longer than MIRROR_LINE_MAX - 1 are dropped whole. */
void mirror_lines_feed(struct mirror_lines *l, const char *bytes, size_t n,
                       void (*found)(const char *line, void *context), void *context);

/* The status code that a sink's line stands for, or 0 for a line that means nothing to us. */
int mirror_line_code(const char *line);

/* True when an H.264 access unit (Annex B) holds an IDR slice: a receiver can start there. */
int mirror_h264_is_key(const uint8_t *unit, size_t length);

/* ---- Log (mirror_rules.c) ---- */

/* Appends a line to "mirror.log" in the temporary directory (nothing without one). */
void mirror_log(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* CLOCK_MONOTONIC in nanoseconds. */
int64_t mirror_now_ns(void);

/* ---- Capture (mirror_capture.c): the X screen through grabdesk, a Wayland desktop through the
   ScreenCast portal ---- */

enum
{
    MIRROR_CAPTURE_X11 = 0,
    MIRROR_CAPTURE_PORTAL
};

/* The backend for a desktop: override ("x11" or "portal", from LUMAVANE_MIRROR_CAPTURE) when it
   names one; else the portal when the session type (XDG_SESSION_TYPE) is "wayland", X11 for
   another session type, and without one the portal when WAYLAND_DISPLAY is set. NULL counts as
   unset. */
int mirror_capture_kind_of(const char *override, const char *sessionType,
                           const char *waylandDisplay);

/* The status code for a negative portalgrab result. */
int mirror_capture_status(int portalResult);

struct mirror_capture;

/* Opens the capture. X11: the screen and its size now (NULL without a display). Portal: starts
   the handshake, which may wait for the user to choose a screen. */
struct mirror_capture *mirror_capture_open(int kind);

/* Waits up to timeoutMs for the picture size. Returns 0 with the size set, 1 while the portal's
   handshake still runs, or a status code (MIRROR_NO_PORTAL, ...). */
int mirror_capture_ready(struct mirror_capture *c, int timeoutMs, int *width, int *height);

/* Waits up to timeoutMs for the screen to change and returns the newest picture (BGRA, the
   ready size); *changed tells whether it is new. NULL when the screen could not be read: *code
   is then 0 (try again) or the status code that ends the session. */
const unsigned char *mirror_capture_next(struct mirror_capture *c, int timeoutMs, int *changed,
                                         int *code);

void mirror_capture_close(struct mirror_capture *c);

/* ---- The session (mirror.c, mirror_audio.c, mirror_send.c) ---- */

struct LoopqQueue;
struct AudmillEncoder;

/* Audio state as the sender waits for it before it writes the stream header. */
enum
{
    MIRROR_AUDIO_PENDING = 0,
    MIRROR_AUDIO_READY,
    MIRROR_AUDIO_NONE
};

/* Record headers in the unit queues. */
struct mirror_unit
{
    int64_t timeNs;    /* capture time of the picture, or time of the first sample */
    int64_t encodedNs; /* when the encoder handed the unit on (pictures) */
    int32_t key;
    int32_t reserved;
};

struct MirrorSession
{
    /* Set at start, read-only afterwards. */
    char address[64];
    int port;
    int width, height;
    int audioWanted;
    int encoderChoice;
    int frameRate;
    int nominalBitRate;
    MirrorStatusCallback callback;
    int64_t startNs;

    /* Threads: capture -> pictures -> encoder -> videoUnits -> sender <- audioUnits <- audio. */
    struct mirror_capture *capture;
    int deferred; /* the size comes from the portal: the capture thread starts the others */
    struct LoopqQueue *pictures;   /* BGRA pictures, one slot: a full one waits, others drop */
    struct LoopqQueue *videoUnits; /* mirror_unit + H.264 access unit */
    struct LoopqQueue *audioUnits; /* mirror_unit + ADTS frame */
    int videoUnitSize;             /* slot size of videoUnits */
    int pictureTimeValid;
    int64_t pictureTimeNs; /* capture time of the picture waiting in pictures */
    int captureWake;       /* eventfds */
    int encoderWake;
    int senderWake;
    void *audioLoop; /* the audio thread's pa_mainloop, for waking it */

    pthread_t captureThread, encoderThread, audioThread, senderThread;
    int captureStarted, encoderStarted, audioStarted, senderStarted;

    /* Encoder start-up result, handed back to StartMirror. */
    pthread_mutex_t lock;
    pthread_cond_t changed;
    int encoderState; /* 0 pending, 1 running, -1 failed */
    int audioState;   /* MIRROR_AUDIO_* */

    /* Shared between the threads (atomics). */
    int stop;      /* StopMirror was called */
    int ended;     /* the session ended on its own; threads leave */
    int connected; /* the stream header went out: pictures are wanted */
    int congested; /* the backlog is high: pictures are dropped before encoding */
    int bitRate;   /* the rate the encoder should run at */
    int64_t droppedPictures;
    int64_t sentPictures;
};

/* Calls the callback (when there is one). */
void mirror_report(struct MirrorSession *s, int code, int kind, int value);

/* Ends the session on its own with a status code: reported once, every thread leaves. */
void mirror_end(struct MirrorSession *s, int code);

/* The same with a kind reported beside the code. */
void mirror_end_kind(struct MirrorSession *s, int code, int kind);

/* True once the threads should leave. */
int mirror_leaving(struct MirrorSession *s);

/* Wakes a thread waiting on an eventfd. */
void mirror_wake(int fd);

void *mirror_audio_thread(void *arg);
void mirror_audio_wake(struct MirrorSession *s);
void *mirror_sender_thread(void *arg);

#endif
