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

/* The access unit delimiter that ends every video unit: it begins the next picture, so that a
   parser that waits for the next picture's first bytes hands this one on at once. */
#define MIRROR_AUD_SIZE 6
extern const uint8_t mirror_aud[MIRROR_AUD_SIZE];

/* Encoding load: the rungs of the ladder from the most work to the least. The session starts
   on MIRROR_LOAD_START (x264's fastest preset at the screen's size, as a user's own pipeline
   would), climbs to more effort when there is plenty of room and goes down, effort first, then
   picture size, when encoding falls behind. Sizes are in sixths of the screen's: 1080 lines,
   900, 720. */
struct mirror_load_rung
{
    int effort; /* VIDMILL_EFFORT_* */
    int sixths; /* picture size: sixths of the screen's width and height */
};

#define MIRROR_LOAD_RUNGS 4
#define MIRROR_LOAD_START 1
extern const struct mirror_load_rung mirror_load_rungs[MIRROR_LOAD_RUNGS];

/* Pictures in a row over the interval that make the load go down. */
#define MIRROR_LOAD_OVER_PICTURES 3
/* Pictures after a change whose times are not counted (a new encoder starts with a key frame). */
#define MIRROR_LOAD_SETTLE_PICTURES 2
/* Least time on a rung before the load goes down again: the new rung shows its own times. */
#define MIRROR_LOAD_DWELL_MS 1000
/* How long the rung above must have looked affordable before the load goes up. */
#define MIRROR_LOAD_ROOM_MS 5000
/* Share of the interval that the rung above may be expected to take (percent). */
#define MIRROR_LOAD_ROOM_PERCENT 50
/* A rung left for being too slow is not tried again for this long, doubled each time, up to
   MIRROR_LOAD_HOLD_MAX_MS. */
#define MIRROR_LOAD_HOLD_MS 10000
#define MIRROR_LOAD_HOLD_MAX_MS 80000

struct mirror_load
{
    int rung;
    int64_t intervalUs;  /* the picture interval */
    int over;            /* pictures in a row over the interval */
    int settle;          /* pictures still to be left uncounted */
    int64_t sinceMs;     /* when the present rung began; -1 at the start */
    int64_t roomSinceMs; /* since when the rung above looked affordable; -1 not */
    int64_t holdUntilMs[MIRROR_LOAD_RUNGS];
    int64_t holdMs[MIRROR_LOAD_RUNGS];
};

void mirror_load_init(struct mirror_load *l, int frameRate);

/* Takes the time one picture took to prepare and encode, at nowMs. Returns the new rung when the
   load changed, else -1. */
int mirror_load_update(struct mirror_load *l, int64_t encodeUs, int64_t nowMs);

/* The size of a picture on rung: the screen's size scaled, rounded down to even, at least 2. */
void mirror_load_size(int rung, int width, int height, int *scaledWidth, int *scaledHeight);

/* Data muxed but not yet taken by the sink: for each unit, where its bytes end in the stream and
   when it was captured. The backlog is the age of the oldest unit that the sink has not taken. */
#define MIRROR_WAITING_MAX 16384

struct mirror_waiting
{
    int64_t end[MIRROR_WAITING_MAX];  /* stream offset just past the unit's last byte */
    int64_t time[MIRROR_WAITING_MAX]; /* its capture time, ns */
    int first, count;
};

int mirror_waiting_full(const struct mirror_waiting *w);
/* Notes a unit whose bytes end at end (offsets only grow). Does nothing when full. */
void mirror_waiting_add(struct mirror_waiting *w, int64_t end, int64_t timeNs);
/* Forgets the units that end at or before taken, the bytes the sink has taken. */
void mirror_waiting_taken(struct mirror_waiting *w, int64_t taken);
/* The age in ms of the oldest unit still waiting at nowNs, 0 when none waits. */
int mirror_waiting_age_ms(const struct mirror_waiting *w, int64_t nowNs);

/* ---- Log (mirror_rules.c) ---- */

/* Appends a line to "mirror.log" in the temporary directory (nothing without one). */
void mirror_log(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* CLOCK_MONOTONIC in nanoseconds. */
int64_t mirror_now_ns(void);

/* ---- Capture: the one place that reads the screen. mirror_capture.c chooses the backend,
   mirror_capture_x11.c reads the X screen through grabdesk, mirror_capture_portal.c a Wayland
   desktop's screen through the ScreenCast portal (portalgrab). ---- */

enum
{
    MIRROR_CAPTURE_X11 = 0,
    MIRROR_CAPTURE_PORTAL,
    MIRROR_CAPTURE_KINDS
};

/* The backend for a desktop: override ("x11" or "portal", from LUMAVANE_MIRROR_CAPTURE) when it
   names one; else the portal when the session type (XDG_SESSION_TYPE) is "wayland", X11 for
   another session type, and without one the portal when WAYLAND_DISPLAY is set. NULL counts as
   unset. */
int mirror_capture_kind_of(const char *override, const char *sessionType,
                           const char *waylandDisplay);

/* The status code for a negative portalgrab result. */
int mirror_capture_status(int portalResult);

/* A backend that delivers the screen as BGRA pictures. */
struct mirror_capture_backend
{
    const char *name;
    /* Opens the screen; returns the backend's state, or NULL. The X screen's size is known at
       once; the portal starts its handshake, which may wait for the user to choose a screen. */
    void *(*open)(void);
    /* Waits up to timeoutMs for the picture size. Returns 0 with the size set, 1 while it is not
       known yet, or the status code that ends the session (MIRROR_NO_PORTAL, ...). */
    int (*ready)(void *state, int timeoutMs, int *width, int *height);
    /* Waits up to waitMs for the screen to change and returns the present picture (width x
       height x 4 bytes, read-only, valid until the next call), with *changed 1 when it changed
       since the last call. NULL when the screen could not be read: *code is then 0 (the next
       call tries again) or the status code that ends the session. */
    const uint8_t *(*grab)(void *state, int waitMs, int *changed, int *code);
    void (*close)(void *state);
};

extern const struct mirror_capture_backend mirror_capture_x11;
extern const struct mirror_capture_backend mirror_capture_portal;

struct mirror_capture
{
    const struct mirror_capture_backend *backend;
    void *state;
};

/* Opens the screen with the backend of kind (MIRROR_CAPTURE_*). Returns 0, or -1. */
int mirror_capture_open(struct mirror_capture *c, int kind);
int mirror_capture_ready(struct mirror_capture *c, int timeoutMs, int *width, int *height);
const uint8_t *mirror_capture_grab(struct mirror_capture *c, int waitMs, int *changed, int *code);
/* Closes an opened capture; an unopened (zeroed) one is left alone. */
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
    char address[64]; /* empty: no sink, the stream's reader is the only one */
    int port;
    int width, height;
    int audioWanted;
    int encoderChoice;
    int frameRate;
    int profile;
    int nominalBitRate;
    MirrorStatusCallback callback;
    MirrorStreamCallback stream;
    void *streamContext;
    int64_t startNs;

    /* Threads: capture -> pictures -> encoder -> videoUnits -> sender <- audioUnits <- audio. */
    struct mirror_capture capture;
    int deferred; /* the size was not known at the start: the capture thread starts the rest */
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
    int encoderState; /* 0 pending, 1 running, or minus the status code of its failure */
    int audioState;   /* MIRROR_AUDIO_* */

    /* Shared between the threads (atomics). */
    int stop;           /* StopMirror was called */
    int ended;          /* the session ended on its own; threads leave */
    int connected;      /* the stream header went out: pictures are wanted */
    int congested;      /* the backlog is high: pictures are dropped before encoding */
    int bitRate;        /* the rate the encoder should run at */
    int keyFrameWanted; /* a reader of the stream joined: the next picture is a key frame */
    int streamReaders;  /* readers of the stream: while any, a still screen goes at the rate */
    int streamFormat;   /* 0 until the stream header is written; then 1, or 2 with sound */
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
