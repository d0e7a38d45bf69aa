/* Glass-to-glass mirroring under real motion, beside the pipeline a user would build instead.
 *
 * A painter on a private Xvfb (the PC's screen) shows one of four contents, 30 or 60 times a
 * second, at 1280x720 or 1920x1080, and draws a frame number as a block code at the top left
 * over each picture, noting when:
 *   still   a desktop with windows and text, only the code changes
 *   video   a real H.264 clip, decoded and played full screen
 *   scroll  a page of text scrolling up, full screen
 *   noise   a new screen of random pixels every picture
 * A sender mirrors that screen over loopback to a sink that notes when each code was shown:
 *   lumavane  the mirror library (StartMirrorWith, 8 Mbit/s, software encoder), in a child
 *   ffmpeg    ffmpeg -f x11grab ... -c:v libx264 -preset ultrafast -tune zerolatency
 *             -b:v 8M -f mpegts tcp://...
 * Sinks: tvsim's mirror sink (decoded time), or a standard player fed from the connection:
 * ffmpeg (-probesize 32 -analyzeduration 0 -flags low_delay -threads 1; decoded time), mpv and
 * VLC (shown time: they draw on a second Xvfb, the TV's screen, read back with grabdesk).
 *
 * Each painted code counts: one never shown is dropped, and its latency is that of the next code
 * shown. Reported per case, as medians of alternating rounds with their spread: median and 95th
 * percentile latency, pictures shown per second, drop ratio, the sender's CPU and the X server's
 * CPU (of one core; the X server's includes the painting, alike for both senders), bytes/s, and
 * the ratios of lumavane to ffmpeg. Targets are checked at the end; the exit status is 1 when
 * one is missed.
 *
 * Usage: mirror_bench --tvsim PATH --clip FILE [--rounds N] [--seconds S] [--warmup S]
 *                     [--cases LIST] [--players LIST]
 *   --cases    comma-separated content@size@rate filters, e.g. "video@1080@30,scroll";
 *              "none" skips the tvsim table
 *   --players  comma-separated among ffmpeg, mpv, vlc ("none": no player table)
 */
#include "blockcode.h"
#include "grabdesk.h"
#include "mirror.h"
#include "xvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Codes run from 1 to MAX_FRAMES - 1, and both the painted and shown arrays have this many slots.
   At 60 pictures a second that is about 333 s of painting per run. */
#define MAX_FRAMES 20000
/* Caps --rounds, and the number of rounds each summary can hold. */
#define MAX_ROUNDS 15
/* The code strip the sinks read is exactly one cell high. */
#define CODE_HEIGHT BLOCKCODE_CELL

static int64_t now_us(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

static int cmp_double(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

/* Sorts a copy, so the caller's order is kept, and picks the nearest rank round(p × (n - 1)). For
   n = 20 and p = 0.95: 18.05 + 0.5 truncates to index 18. Returns 0 when there are no values. */
static double percentile(const double *values, int n, double p)
{
    if (n == 0) {
        return 0;
    }
    double *v = malloc(sizeof *v * (size_t)n);
    memcpy(v, values, sizeof *v * (size_t)n);
    qsort(v, (size_t)n, sizeof *v, cmp_double);
    double r = v[(int)(p * (n - 1) + 0.5)];
    free(v);
    return r;
}

static double minimum(const double *v, int n)
{
    /* Returns 0 for an empty array, as percentile does. */
    double m = n > 0 ? v[0] : 0;
    for (int i = 1; i < n; i++) {
        m = v[i] < m ? v[i] : m;
    }
    return m;
}

static double maximum(const double *v, int n)
{
    double m = n > 0 ? v[0] : 0;
    for (int i = 1; i < n; i++) {
        m = v[i] > m ? v[i] : m;
    }
    return m;
}

/* A listening socket on loopback with a port of its own. */
static int listen_loopback(int *port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    /* Port 0 lets the kernel choose; getsockname then reads back the port it chose. */
    struct sockaddr_in sa = {.sin_family = AF_INET, .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
    socklen_t len = sizeof sa;
    if (fd < 0 || bind(fd, (struct sockaddr *)&sa, sizeof sa) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, (struct sockaddr *)&sa, &len) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    *port = ntohs(sa.sin_port);
    return fd;
}

/* Returns the port the kernel picked, with the socket already closed again so that tvsim can bind
   it. Returns 0 if no socket could be made. */
static int free_port(void)
{
    int port = 0;
    int fd = listen_loopback(&port);
    if (fd >= 0) {
        close(fd);
    }
    return port;
}

/* CPU seconds of a process so far (all its threads), from /proc. */
static double process_cpu(pid_t pid)
{
    char path[64], text[1024];
    /* Searches for the last ')' because the command name inside the parentheses may itself contain
       spaces or parentheses. After it come the state, five %d fields and five %u fields, and then
       utime and stime (fields 14 and 15) in clock ticks, divided here by ticks per second. Returns
       0 once the process is gone. */
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    FILE *f = fopen(path, "r");
    if (f == NULL) {
        return 0;
    }
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    const char *p = strrchr(text, ')');
    unsigned long utime = 0, stime = 0;
    if (p == NULL ||
        sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2) {
        return 0;
    }
    return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

/* ---- Contents ---- */

enum content
{
    /* The order matters: the player table runs VIDEO through SCROLL as a range. */
    STILL,
    VIDEO,
    SCROLL,
    NOISE,
    CONTENTS
};

static const char *const content_names[CONTENTS] = {"still", "video", "scroll", "noise"};

/* Shared by the paint thread and run_once. run, ready and count are volatile so that each thread's
   polling loop sees the other's writes. `painted` is allocated and freed by run_once. */
struct painter
{
    const char *display;
    enum content content;
    int width, height, rate;
    const char *clip;
    /* run_once clears this to end painting. */
    volatile int run;
    volatile int ready; /* the content is up; codes count from now */
    int64_t *painted;   /* painted[k]: when code k was drawn */
    /* The last code drawn; its painted time is written before count moves on. */
    volatile int count;
    /* Set when the display or the content could not be set up; the paint loop then never starts. */
    int failed;
};

/* A shared-memory picture of the screen's width, rows pictures high. */
struct shm_picture
{
    XImage *image;
    XShmSegmentInfo info;
};

/* Makes a 24-bit XShm image backed by a System V segment of bytes_per_line × height. The segment
   is removed right after the server has attached, so it disappears once both sides detach, even if
   the process dies first. */
static int shm_picture_make(Display *dpy, struct shm_picture *p, int width, int height)
{
    memset(p, 0, sizeof *p);
    p->image = XShmCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), 24, ZPixmap, NULL,
                               &p->info, (unsigned)width, (unsigned)height);
    if (p->image == NULL) {
        return -1;
    }
    p->info.shmid =
        shmget(IPC_PRIVATE, (size_t)p->image->bytes_per_line * (size_t)height, IPC_CREAT | 0600);
    if (p->info.shmid < 0) {
        return -1;
    }
    p->info.shmaddr = p->image->data = shmat(p->info.shmid, NULL, 0);
    p->info.readOnly = False;
    XShmAttach(dpy, &p->info);
    /* XSync makes sure the server has actually attached before the segment is marked for removal;
       once marked, it can no longer be attached. */
    XSync(dpy, False);
    shmctl(p->info.shmid, IPC_RMID, NULL);
    return 0;
}

static void shm_picture_free(Display *dpy, struct shm_picture *p)
{
    if (p->image != NULL) {
        XShmDetach(dpy, &p->info);
        shmdt(p->info.shmaddr);
        /* The data pointer is cleared first, so XDestroyImage does not try to free shared memory
           that was never malloc'd. */
        p->image->data = NULL;
        XDestroyImage(p->image);
        p->image = NULL;
    }
}

/* The clip, decoded picture after picture (and from the start again) into BGRA. */
struct clip
{
    AVFormatContext *format;
    AVCodecContext *codec;
    struct SwsContext *scale;
    AVPacket *packet;
    AVFrame *frame;
    int stream;
};

static int clip_open(struct clip *c, const char *path)
{
    memset(c, 0, sizeof *c);
    if (avformat_open_input(&c->format, path, NULL, NULL) < 0 ||
        avformat_find_stream_info(c->format, NULL) < 0) {
        return -1;
    }
    c->stream = av_find_best_stream(c->format, AVMEDIA_TYPE_VIDEO, -1, -1, NULL, 0);
    if (c->stream < 0) {
        return -1;
    }
    const AVCodecParameters *par = c->format->streams[c->stream]->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(par->codec_id);
    c->codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(c->codec, par);
    c->codec->thread_count = 1; /* a player on a busy 2-core machine */
    c->packet = av_packet_alloc();
    c->frame = av_frame_alloc();
    return avcodec_open2(c->codec, decoder, NULL) < 0 ? -1 : 0;
}

/* Fills `bgra` with the next picture, scaled to width × height. At end of stream it flushes the
   decoder and seeks back to the start, so the clip loops. When reading packets fails, a null
   packet drains the decoder until it reports EOF. After 1000 steps without a picture it returns
   -1. */
static int clip_next(struct clip *c, uint8_t *bgra, int stride, int width, int height)
{
    for (int tries = 0; tries < 1000; tries++) {
        int rc = avcodec_receive_frame(c->codec, c->frame);
        if (rc == 0) {
            /* sws_getCachedContext keeps the same scaler as long as the sizes and pixel format
               stay the same, and rebuilds it only when they change. */
            c->scale = sws_getCachedContext(c->scale, c->frame->width, c->frame->height,
                                            c->frame->format, width, height, AV_PIX_FMT_BGRA,
                                            SWS_BILINEAR, NULL, NULL, NULL);
            uint8_t *dst[4] = {bgra};
            int dstStride[4] = {stride};
            sws_scale(c->scale, (const uint8_t *const *)c->frame->data, c->frame->linesize, 0,
                      c->frame->height, dst, dstStride);
            return 0;
        }
        if (rc == AVERROR_EOF) {
            avcodec_flush_buffers(c->codec);
            av_seek_frame(c->format, c->stream, 0, AVSEEK_FLAG_BACKWARD);
            continue;
        }
        rc = av_read_frame(c->format, c->packet);
        if (rc < 0) {
            avcodec_send_packet(c->codec, NULL);
            continue;
        }
        if (c->packet->stream_index == c->stream) {
            avcodec_send_packet(c->codec, c->packet);
        }
        av_packet_unref(c->packet);
    }
    return -1;
}

static void clip_close(struct clip *c)
{
    sws_freeContext(c->scale);
    av_frame_free(&c->frame);
    av_packet_free(&c->packet);
    avcodec_free_context(&c->codec);
    avformat_close_input(&c->format);
}

/* Draws BLOCKCODE_BITS square cells along the top row, from the word blockcode_word returns. The
   most significant bit goes first: cell 0 shows bit 31. White is 1, black is 0. */
static void draw_code(Display *dpy, Window root, GC gc, uint32_t value)
{
    uint32_t word = blockcode_word(value);
    for (int bit = 0; bit < BLOCKCODE_BITS; bit++) {
        XSetForeground(dpy, gc, (word >> (31 - bit)) & 1 ? 0xFFFFFF : 0x000000);
        XFillRectangle(dpy, root, gc, bit * BLOCKCODE_CELL, 0, BLOCKCODE_CELL, BLOCKCODE_CELL);
    }
}

/* Draws a blue-grey background and three overlapping light windows, each with a title bar and rows
   of text, each placed a quarter of the width further right. It is drawn once, so in the still
   case only the code cells change. */
static void draw_desktop(Display *dpy, Window root, GC gc, int width, int height)
{
    XSetForeground(dpy, gc, 0x2F5F7F);
    XFillRectangle(dpy, root, gc, 0, 0, (unsigned)width, (unsigned)height);
    for (int w = 0; w < 3; w++) {
        int x = width / 10 + w * width / 4, y = height / 8 + w * height / 6;
        int ww = width / 2, wh = height / 2;
        XSetForeground(dpy, gc, 0xF0F0F0);
        XFillRectangle(dpy, root, gc, x, y, (unsigned)ww, (unsigned)wh);
        XSetForeground(dpy, gc, 0x3050A0);
        XFillRectangle(dpy, root, gc, x, y, (unsigned)ww, 24);
        XSetForeground(dpy, gc, 0x202020);
        /* Text lines every 16 px, starting 44 px below the window top, while they still fit inside
           the window's height. */
        for (int line = 0; line * 16 + 44 < wh; line++) {
            char text[96];
            snprintf(text, sizeof text, "Window %d, line %d: the quick brown fox jumps over", w,
                     line);
            XDrawString(dpy, root, gc, x + 8, y + 44 + line * 16, text, (int)strlen(text));
        }
    }
}

/* A page of text three screens high, on the server. */
static Pixmap make_page(Display *dpy, Window root, GC gc, int width, int height)
{
    /* The page is three screens tall, so every scroll offset up to two screens still has a full
       screen of page below it. */
    Pixmap page = XCreatePixmap(dpy, root, (unsigned)width, (unsigned)height * 3, 24);
    XSetForeground(dpy, gc, 0xFFFFFF);
    XFillRectangle(dpy, page, gc, 0, 0, (unsigned)width, (unsigned)height * 3);
    static const char *const words[] = {"mirroring", "latency", "the", "picture", "of",   "a",
                                        "scrolling", "page",    "and", "text",    "with", "lines"};
    for (int line = 0; line * 18 + 30 < height * 3; line++) {
        char text[400];
        int n = snprintf(text, sizeof text, "%4d ", line);
        /* Appends words while the buffer has room and the estimated width (6 px per character)
           stays 80 px short of the screen width. */
        for (int w = 0; n < (int)sizeof text - 16 && n * 6 < width - 80; w++) {
            n += snprintf(text + n, sizeof text - (size_t)n, "%s ", words[(line * 7 + w * 3) % 12]);
        }
        /* Every ninth line is drawn blue and the rest dark grey, so consecutive scroll positions
           differ visibly. */
        XSetForeground(dpy, gc, line % 9 == 0 ? 0x1030A0 : 0x202020);
        XDrawString(dpy, page, gc, 40, 24 + line * 18, text, n);
    }
    return page;
}

/* The paint thread. It opens its own X connection, sets up the content, sets ready, and then
   paints code k = 1, 2, … at absolute times 1/rate apart. It stops when run is cleared, when setup
   failed, or at MAX_FRAMES. */
static void *paint(void *arg)
{
    struct painter *p = arg;
    Display *dpy = XOpenDisplay(p->display);
    if (dpy == NULL) {
        p->failed = 1;
        return NULL;
    }
    Window root = DefaultRootWindow(dpy);
    GC gc = DefaultGC(dpy, DefaultScreen(dpy));
    struct shm_picture pic = {0};
    struct clip clip;
    memset(&clip, 0, sizeof clip);
    Pixmap page = 0;
    /* The noise content keeps four screens of random pixels in one tall image and shows a
       different quarter on each picture. */
    const int noiseScreens = 4;
    switch (p->content) {
    case STILL:
        draw_desktop(dpy, root, gc, p->width, p->height);
        break;
    case VIDEO:
        if (shm_picture_make(dpy, &pic, p->width, p->height) != 0 ||
            clip_open(&clip, p->clip) != 0) {
            p->failed = 1;
        }
        break;
    case SCROLL:
        page = make_page(dpy, root, gc, p->width, p->height);
        break;
    case NOISE:
        if (shm_picture_make(dpy, &pic, p->width, p->height * noiseScreens) != 0) {
            p->failed = 1;
            break;
        }
        /* A fixed seed gives the same noise on every run. Each pixel takes the top 24 bits of the
           generator's state. */
        uint32_t state = 12345;
        uint32_t *px = (uint32_t *)pic.image->data;
        /* Counts whole rows by bytes_per_line / 4, so padding pixels at the end of a row are
           filled too. */
        size_t count = (size_t)pic.image->bytes_per_line / 4 * (size_t)p->height * noiseScreens;
        for (size_t i = 0; i < count; i++) {
            state = state * 1664525u + 1013904223u;
            px[i] = state >> 8;
        }
        break;
    default:
        break;
    }
    XSync(dpy, False);
    /* Set only after XSync, so the setup drawing is already on the server before run_once starts
       its warm-up clock. */
    p->ready = 1;
    struct timespec next;
    /* The first picture is drawn at once; every later one waits until its slot on the absolute
       schedule. */
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int k = 1; p->run && !p->failed && k < MAX_FRAMES; k++) {
        switch (p->content) {
        case VIDEO:
            /* If the clip yields no picture, the previous one stays on the screen, and the code is
               still drawn over it. */
            if (clip_next(&clip, (uint8_t *)pic.image->data, pic.image->bytes_per_line, p->width,
                          p->height) == 0) {
                XShmPutImage(dpy, root, gc, pic.image, 0, 0, 0, 0, (unsigned)p->width,
                             (unsigned)p->height, False);
            }
            break;
        case SCROLL: {
            /* 240 lines a second, at either rate. */
            int offset = (int)(((int64_t)k * 240 / p->rate) % (p->height * 2));
            XCopyArea(dpy, page, root, gc, 0, offset, (unsigned)p->width, (unsigned)p->height, 0,
                      0);
            break;
        }
        case NOISE:
            /* The source offset picks quarter k mod 4 of the tall image, so consecutive pictures
               never repeat. */
            XShmPutImage(dpy, root, gc, pic.image, 0, (k % noiseScreens) * p->height, 0, 0,
                         (unsigned)p->width, (unsigned)p->height, False);
            break;
        default:
            break;
        }
        /* The picture is complete once the code is on it: the time is taken before the code is
           drawn, as the capture may see it before this thread runs again after XSync. */
        p->painted[k] = now_us();
        draw_code(dpy, root, gc, (uint32_t)k);
        XSync(dpy, False);
        p->count = k;
        /* Advancing an absolute deadline by 1e9/rate ns means a late picture is followed by a
           shorter sleep, which keeps the average rate. At 30/s that is 33333333 ns. */
        next.tv_nsec += 1000000000 / p->rate;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            next.tv_sec++;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
    }
    if (page != 0) {
        XFreePixmap(dpy, page);
    }
    if (p->content == VIDEO) {
        clip_close(&clip);
    }
    shm_picture_free(dpy, &pic);
    XCloseDisplay(dpy);
    return NULL;
}

/* ---- Senders ---- */

enum sender_kind
{
    LUMAVANE,
    LUMAVANE_PLAIN, /* without the delimiter that ends each picture (LUMAVANE_MIRROR_PES=plain) */
    FFMPEG,
    SENDERS
};

static const char *const sender_names[SENDERS] = {"lumavane", "lumavane, plain PES", "ffmpeg"};

struct sender
{
    /* For mpv and VLC, XKillClient-free shutdown relies on this pid. */
    pid_t pid;
    /* The write end of a pipe. The ffmpeg child reads it as its standard input; the lumavane child
       blocks reading it. */
    int stopFd; /* lumavane: a byte ends the session */
};

/* Forks the sender. The child sends stderr to /dev/null and works in `tmp`. For ffmpeg, the pipe
   becomes standard input and ffmpeg grabs the display and sends MPEG-TS to the sink's port. For
   lumavane, the child sets the port, TMP and DISPLAY, starts the mirror session in its own
   process, and waits on the pipe before stopping it. */
static int start_sender(struct sender *x, enum sender_kind kind, const char *display, int port,
                        int width, int height, int rate, const char *tmp)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    x->pid = fork();
    if (x->pid < 0) {
        return -1;
    }
    if (x->pid == 0) {
        close(fds[1]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        if (chdir(tmp) != 0) {
            _exit(1);
        }
        char text[64];
        if (kind == FFMPEG) {
            dup2(fds[0], 0);
            char rateText[16], size[32], url[64], input[48];
            snprintf(rateText, sizeof rateText, "%d", rate);
            snprintf(size, sizeof size, "%dx%d", width, height);
            snprintf(url, sizeof url, "tcp://127.0.0.1:%d", port);
            /* x11grab input: screen 0 of the display, starting at offset 0,0. */
            snprintf(input, sizeof input, "%s.0+0,0", display);
            execlp("ffmpeg", "ffmpeg", "-v", "error", "-f", "x11grab", "-framerate", rateText,
                   "-video_size", size, "-i", input, "-c:v", "libx264", "-preset", "ultrafast",
                   "-tune", "zerolatency", "-b:v", "8M", "-maxrate", "8M", "-bufsize", "8M",
                   "-pix_fmt", "yuv420p", "-f", "mpegts", url, (char *)NULL);
            /* Status 127 marks an exec that failed. */
            _exit(127);
        }
        snprintf(text, sizeof text, "%d", port);
        setenv("LUMAVANE_MIRROR_PORT", text, 1);
        setenv("TMP", tmp, 1);
        setenv("DISPLAY", display, 1);
        if (kind == LUMAVANE_PLAIN) {
            setenv("LUMAVANE_MIRROR_PES", "plain", 1);
        }
        MirrorOptions options = {.frameRate = rate};
        MirrorSession *s = StartMirrorWith("127.0.0.1", 0, 0, 1, &options, NULL);
        if (s == NULL) {
            _exit(1);
        }
        char c;
        /* The read returns on one byte, or with 0 once the parent closes its end; only EINTR makes
           it read again. Either way the session is then stopped. */
        while (read(fds[0], &c, 1) < 0 && errno == EINTR) {
        }
        StopMirror(s);
        _exit(0);
    }
    /* The parent closes its copy of the read end, so the child sees end of file when the write end
       is closed. */
    close(fds[0]);
    x->stopFd = fds[1];
    return 0;
}

/* Ends the sender; returns 0 when it ended well. */
static int stop_sender(struct sender *x, enum sender_kind kind)
{
    if (kind == FFMPEG) {
        /* ffmpeg ends cleanly on "q" (or on the sink's close). */
        if (write(x->stopFd, "q", 1) != 1) {
            /* SIGPIPE is ignored in main, so a write to an ffmpeg that has already gone fails here
               instead of ending the benchmark; SIGINT then goes to the pid. */
            kill(x->pid, SIGINT);
        }
    } else if (write(x->stopFd, "x", 1) != 1) {
        fprintf(stderr, "mirror_bench: the sender had ended early\n");
    }
    /* Polls every 10 ms for up to 10 s, then sends SIGKILL. A killed sender counts as failed,
       because WIFEXITED is false. */
    int status = 0;
    int64_t deadline = now_us() + 10000000;
    while (waitpid(x->pid, &status, WNOHANG) == 0) {
        if (now_us() > deadline) {
            kill(x->pid, SIGKILL);
            waitpid(x->pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    close(x->stopFd);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

/* ---- Sinks ---- */

enum sink_kind
{
    TVSIM,
    PLAYER_FFMPEG,
    PLAYER_MPV,
    PLAYER_VLC,
    SINKS
};

static const char *const sink_names[SINKS] = {"tvsim", "ffmpeg", "mpv", "vlc"};

/* One receiver. tvsim decodes the stream itself and reports JSON lines. Players get the stream
   through the relay thread from listenFd; they are timed by the ffmpeg player's code strips on its
   standard output, or, for mpv and VLC, by the watch thread reading the TV's screen. */
struct sink
{
    enum sink_kind kind;
    pid_t pid;
    int events; /* tvsim's event lines, or the ffmpeg player's code strips */
    /* Used by player sinks only; tvsim listens on its own port. */
    int listenFd;
    /* For tvsim this stays 0 until the mirror-listening line is seen, and start_sink then stores
       the real port. */
    int port;
    int playerIn; /* the player's standard input, fed by the relay */
    pthread_t relay, watcher;
    int relayStarted, watcherStarted;
    /* Cleared by stop_sink, or by the relay when the player stops taking input; the relay and
       watch threads poll it. */
    volatile int run;
    /* Written by the relay thread and read by run_once at the window's start and end. */
    volatile int64_t bytes; /* bytes the relay passed on */
    const char *tvDisplay;
    int width, height;
    int64_t *shown;      /* shown[k]: when code k was first decoded or shown */
    int64_t closedBytes; /* tvsim: bytes of the connection */
    /* Holds a partial line or a partial code strip until the next read completes it; `have` bytes
       are valid. */
    char buffer[1 << 16];
    size_t have;
};

/* Keeps only the first time a code is seen. Codes outside 1 to MAX_FRAMES - 1, including -1 from a
   failed read, are ignored. */
static void note_shown(struct sink *k, long code, int64_t at)
{
    if (code > 0 && code < MAX_FRAMES && k->shown[code] == 0) {
        k->shown[code] = at;
    }
}

/* Finds "key": and parses the integer that follows. For example, in a line with "marker":57 the
   key marker gives 57. Returns -1 when the key is absent. */
static long json_number(const char *line, const char *key)
{
    char pattern[64];
    snprintf(pattern, sizeof pattern, "\"%s\":", key);
    const char *p = strstr(line, pattern);
    return p != NULL ? strtol(p + strlen(pattern), NULL, 10) : -1;
}

/* Takes what the sink has written; returns -1 once it has closed. */
static int read_sink(struct sink *k, int timeoutMs)
{
    struct pollfd p = {.fd = k->events, .events = POLLIN};
    /* With no events descriptor (mpv, VLC), or when nothing arrives within the timeout, this
       returns 0 at once. */
    if (k->events < 0 || poll(&p, 1, timeoutMs) <= 0) {
        return 0;
    }
    ssize_t n = read(k->events, k->buffer + k->have, sizeof k->buffer - k->have - 1);
    if (n <= 0) {
        return -1;
    }
    /* One timestamp covers everything in this read. tvsim's picture lines carry their own mono_us
       instead, while the ffmpeg player's strips use this time. */
    int64_t at = now_us();
    k->have += (size_t)n;
    if (k->kind == TVSIM) {
        char *nl;
        /* MIRROR_BENCH_EVENTS=FILE appends each tvsim line to FILE, prefixed with the time it was
           read. The file is opened once per process and stays open. */
        static FILE *raw;
        if (raw == NULL && getenv("MIRROR_BENCH_EVENTS") != NULL) {
            raw = fopen(getenv("MIRROR_BENCH_EVENTS"), "a");
        }
        while ((nl = memchr(k->buffer, '\n', k->have)) != NULL) {
            *nl = '\0';
            if (raw != NULL) {
                fprintf(raw, "%lld %s\n", (long long)at, k->buffer);
            }
            if (strstr(k->buffer, "\"event\":\"picture\"") != NULL) {
                note_shown(k, json_number(k->buffer, "marker"), json_number(k->buffer, "mono_us"));
            } else if (strstr(k->buffer, "\"event\":\"mirror-closed\"") != NULL) {
                k->closedBytes = json_number(k->buffer, "bytes");
            } else if (strstr(k->buffer, "mirror-listening") != NULL) {
                /* Sets port to a non-zero value only as a sign that tvsim is listening; start_sink
                   replaces it with the port it chose. */
                k->port = k->port > 0 ? k->port : 1;
            }
            /* Drops the line just handled, newline included, and moves the rest to the front of
               the buffer. */
            size_t used = (size_t)(nl - k->buffer) + 1;
            memmove(k->buffer, k->buffer + used, k->have - used);
            k->have -= used;
        }
    } else {
        /* The ffmpeg player writes the code strip of each picture: 512 x 16 gray pixels. */
        const size_t strip = (size_t)BLOCKCODE_WIDTH * CODE_HEIGHT;
        /* Each complete strip is decoded as one code, stamped with this read's time. A partial
           strip waits for the next read. */
        while (k->have >= strip) {
            note_shown(k,
                       blockcode_read((const uint8_t *)k->buffer, BLOCKCODE_WIDTH, BLOCKCODE_WIDTH,
                                      CODE_HEIGHT, 0, 0),
                       at);
            memmove(k->buffer, k->buffer + strip, k->have - strip);
            k->have -= strip;
        }
    }
    return 0;
}

/* Passes the sender's stream to the player, counting bytes. */
static void *relay(void *arg)
{
    /* Waits for the sender's single connection, polling every 50 ms so that clearing run also ends
       the wait. It then copies the connection to the player's standard input. Closing playerIn at
       the end lets the player see end of input. */
    struct sink *k = arg;
    int conn = -1;
    while (k->run && conn < 0) {
        struct pollfd p = {.fd = k->listenFd, .events = POLLIN};
        if (poll(&p, 1, 50) > 0) {
            conn = accept4(k->listenFd, NULL, NULL, SOCK_CLOEXEC);
        }
    }
    /* A 64 KiB thread-local buffer, so the copy buffer is neither on the thread's stack nor shared
       between relays. */
    static __thread char chunk[1 << 16];
    while (k->run && conn >= 0) {
        struct pollfd p = {.fd = conn, .events = POLLIN};
        if (poll(&p, 1, 50) <= 0) {
            continue;
        }
        ssize_t n = read(conn, chunk, sizeof chunk);
        if (n <= 0) {
            break;
        }
        k->bytes += n;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(k->playerIn, chunk + done, (size_t)(n - done));
            /* Any write failure other than EINTR (the player has gone; SIGPIPE is ignored)
               abandons the chunk and clears run, which also ends the watch thread. */
            if (w <= 0) {
                if (errno == EINTR) {
                    continue;
                }
                done = n;
                k->run = 0;
            } else {
                done += w;
            }
        }
    }
    if (conn >= 0) {
        close(conn);
    }
    close(k->playerIn);
    k->playerIn = -1;
    return NULL;
}

/* Reads the code at the top left of the TV's screen each time it changes. */
static void *watch(void *arg)
{
    /* Retries the capture of the TV display's top strip every 100 ms until it succeeds. It then
       reads codes from each grab, each stamped with the time the grab returned. */
    struct sink *k = arg;
    GrabdeskCapture *c = NULL;
    while (k->run && c == NULL) {
        c = GrabdeskCreate(NULL, k->tvDisplay, BLOCKCODE_WIDTH, CODE_HEIGHT);
        if (c == NULL) {
            usleep(100000);
        }
    }
    uint8_t luma[BLOCKCODE_WIDTH * CODE_HEIGHT];
    while (k->run && c != NULL) {
        const unsigned char *bgra = Grabdesk(c, 50);
        int64_t at = now_us();
        if (bgra == NULL) {
            continue;
        }
        for (int i = 0; i < BLOCKCODE_WIDTH * CODE_HEIGHT; i++) {
            const unsigned char *px = bgra + i * 4;
            /* The weights 77, 150 and 29 sum to 256, so the shift by 8 gives 0 to 255, with white
               at 255. */
            luma[i] = (uint8_t)((px[2] * 77 + px[1] * 150 + px[0] * 29) >> 8);
        }
        /* A player that kept a smaller picture at its own size shows a smaller code. */
        static const double cells[] = {16.0, 16.0 * 5 / 6, 16.0 * 2 / 3};
        long code = -1;
        /* Tries cell widths of 16, 16 × 5/6 and 16 × 2/3 pixels, and the first one that decodes
           wins. */
        for (int i = 0; i < 3 && code < 0; i++) {
            code = blockcode_read_cell(luma, BLOCKCODE_WIDTH, BLOCKCODE_WIDTH, CODE_HEIGHT, 0, 0,
                                       cells[i]);
        }
        note_shown(k, code, at);
    }
    GrabdeskRelease(c);
    return NULL;
}

/* Two pipes: `in` feeds the player's standard input from the relay, and `pipeOut` carries its
   standard output back. All ends are O_CLOEXEC; the copies dup2 makes on 0 and 1 are not, so only
   those reach the player. */
static int start_player(struct sink *k, int *out)
{
    int in[2], pipeOut[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(pipeOut, O_CLOEXEC) != 0) {
        return -1;
    }
    char size[32];
    snprintf(size, sizeof size, "%dx%d", k->width, k->height);
    k->pid = fork();
    if (k->pid == 0) {
        dup2(in[0], 0);
        dup2(pipeOut[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        setenv("DISPLAY", k->tvDisplay, 1);
        if (k->kind == PLAYER_FFMPEG) {
            /* The code strip, scaled back to the screen's size when the sender sent smaller
               pictures (as a player showing them full screen would). */
            char crop[128];
            /* The crop keeps the same share of the picture as the strip has of the screen, then
               scales it to the strip's size. In a 1920×1080 run where the sender sends 1280×720,
               the cut is two thirds of the strip's width and height, scaled back up. */
            snprintf(crop, sizeof crop, "crop=iw*%d/%d:ih*%d/%d:0:0,scale=%d:%d", BLOCKCODE_WIDTH,
                     k->width, CODE_HEIGHT, k->height, BLOCKCODE_WIDTH, CODE_HEIGHT);
            execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-probesize", "32",
                   "-analyzeduration", "0", "-flags", "low_delay", "-threads", "1", "-i", "pipe:0",
                   "-map", "0:v:0", "-vf", crop, "-fps_mode", "passthrough", "-threads", "1",
                   "-flush_packets", "1", "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1",
                   (char *)NULL);
        } else if (k->kind == PLAYER_MPV) {
            execlp("mpv", "mpv", "--no-config", "--really-quiet", "--profile=low-latency",
                   "--untimed", "--no-audio", "--hwdec=no", "--vo=x11", "--fs", "--no-osc",
                   "--osd-level=0", "--cursor-autohide=always", "--demuxer-lavf-probesize=32",
                   "--demuxer-lavf-analyzeduration=0", "-", (char *)NULL);
        } else {
            /* VLC does not run as root; nobody draws on the TV's screen (it takes anyone). */
            const char *user = getuid() == 0 ? "nobody" : NULL;
            const char *vlc[] = {"cvlc",
                                 "--intf=dummy",
                                 "--no-audio",
                                 "--vout=xcb_x11",
                                 "--no-video-deco",
                                 "--no-video-title-show",
                                 "--fullscreen",
                                 "--file-caching=0",
                                 "--network-caching=0",
                                 "--live-caching=0",
                                 "--clock-jitter=0",
                                 "--clock-synchro=0",
                                 "--no-drop-late-frames",
                                 "--no-skip-frames",
                                 "-",
                                 NULL};
            if (user != NULL) {
                /* Six wrapper arguments, fifteen VLC arguments and the NULL make 22 entries,
                   within the 32. setpriv switches to uid and gid 65534 and clears groups, and env
                   sets HOME=/tmp before cvlc runs. */
                static const char *args[32];
                int n = 0;
                args[n++] = "setpriv";
                args[n++] = "--reuid=65534";
                args[n++] = "--regid=65534";
                args[n++] = "--clear-groups";
                args[n++] = "env";
                args[n++] = "HOME=/tmp";
                for (int i = 0; vlc[i] != NULL; i++) {
                    args[n++] = vlc[i];
                }
                args[n] = NULL;
                execvp("setpriv", (char *const *)args);
            } else {
                execvp("cvlc", (char *const *)vlc);
            }
        }
        /* Reached only when exec failed. */
        _exit(127);
    }
    close(in[0]);
    close(pipeOut[1]);
    k->playerIn = in[1];
    *out = pipeOut[0];
    /* Returns -1 only when fork itself failed. */
    return k->pid > 0 ? 0 : -1;
}

/* For tvsim: picks a free port, starts tvsim with its output on a pipe, and reads that output for
   up to 20 s until tvsim says it is listening. For players: listens on loopback and starts the
   player. Only the ffmpeg player's output is kept, as `events`. */
static int start_sink(struct sink *k, const char *tvsim)
{
    k->run = 1;
    if (k->kind == TVSIM) {
        k->port = 0;
        int port = free_port();
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return -1;
        }
        k->pid = fork();
        if (k->pid == 0) {
            dup2(fds[1], 1);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            char portText[16];
            snprintf(portText, sizeof portText, "%d", port);
            const char *dump = getenv("MIRROR_BENCH_DUMP");
            /* Without MIRROR_BENCH_DUMP the NULL ends the argument list there and the argument
               after it is never read. With it set, --mirror-dump and its path are passed on. */
            execl(tvsim, tvsim, "--udp-port", "0", "--http-port", "0", "--no-connect",
                  "--mirror-port", portText, dump ? "--mirror-dump" : (char *)NULL, dump,
                  (char *)NULL);
            _exit(127);
        }
        close(fds[1]);
        k->events = fds[0];
        int64_t deadline = now_us() + 20000000;
        while (k->port == 0 && now_us() < deadline) {
            /* Fails when tvsim closes its output before saying it is listening. */
            if (read_sink(k, 100) < 0) {
                return -1;
            }
        }
        if (k->port == 0) {
            return -1;
        }
        k->port = port;
        return 0;
    }
    k->listenFd = listen_loopback(&k->port);
    int out = -1;
    if (k->listenFd < 0 || start_player(k, &out) != 0) {
        return -1;
    }
    if (k->kind == PLAYER_FFMPEG) {
        k->events = out;
    } else {
        close(out);
        k->events = -1;
    }
    return 0;
}

/* The sink's threads start once the sender has been forked: a child forked while another thread
   holds a lock (of malloc, or Xlib's) would wait for it forever. */
static void start_sink_threads(struct sink *k)
{
    if (k->kind == TVSIM) {
        return;
    }
    /* Only mpv and VLC need the watcher; tvsim needs neither thread, because the sender connects
       to it directly. */
    if (k->kind != PLAYER_FFMPEG) {
        k->watcherStarted = pthread_create(&k->watcher, NULL, watch, k) == 0;
    }
    k->relayStarted = pthread_create(&k->relay, NULL, relay, k) == 0;
}

/* For tvsim, first reads for up to 5 s until the mirror-closed line gives the connection's byte
   count. It then ends the threads, sends SIGTERM to the child, waits 5 s and sends SIGKILL if
   needed, and closes the descriptors. */
static void stop_sink(struct sink *k)
{
    if (k->kind == TVSIM) {
        int64_t deadline = now_us() + 5000000;
        while (k->closedBytes == 0 && now_us() < deadline) {
            if (read_sink(k, 100) < 0) {
                break;
            }
        }
    }
    k->run = 0;
    if (k->relayStarted) {
        pthread_join(k->relay, NULL);
    }
    if (k->watcherStarted) {
        pthread_join(k->watcher, NULL);
    }
    if (k->pid > 0) {
        kill(k->pid, SIGTERM);
        int64_t deadline = now_us() + 5000000;
        while (waitpid(k->pid, NULL, WNOHANG) == 0) {
            if (now_us() > deadline) {
                kill(k->pid, SIGKILL);
                waitpid(k->pid, NULL, 0);
                break;
            }
            usleep(10000);
        }
    }
    if (k->events >= 0) {
        close(k->events);
    }
    if (k->listenFd > 0) {
        close(k->listenFd);
    }
}

/* ---- One run ---- */

struct result
{
    /* Latencies are in ms, drop is a fraction from 0 to 1, CPU is percent of one core, and
       throughput is bytes per second. */
    double median, p95, fps, drop, senderCpu, serverCpu, bytesPerSecond, paintedFps;
};

struct setup
{
    const char *tvsim, *clip, *display, *tvDisplay;
    pid_t server; /* the PC's X server */
    int width, height, rate;
    int seconds, warmup;
};

/* Runs one measurement in a fixed order: start the sink, fork the sender before any thread exists,
   start the sink threads, then the painter. Then wait for ready, run the warm-up, then the
   measuring window, and let 600 ms pass for late pictures. Finally stop the painter, the sender
   and the sink, and compute the figures from painted and shown times. */
static int run_once(const struct setup *u, enum content content, enum sender_kind senderKind,
                    enum sink_kind sinkKind, struct result *r)
{
    char tmp[] = "/tmp/mirror-bench-XXXXXX";
    if (mkdtemp(tmp) == NULL) {
        return -1;
    }
    struct sink sink;
    memset(&sink, 0, sizeof sink);
    sink.kind = sinkKind;
    /* -1 keeps read_sink and stop_sink away from descriptor 0 when a sink has no such descriptor. */
    sink.events = sink.listenFd = -1;
    sink.tvDisplay = u->tvDisplay;
    sink.width = u->width;
    sink.height = u->height;
    /* Zeroed memory: 0 means a code was never shown. */
    sink.shown = calloc(MAX_FRAMES, sizeof(int64_t));
    /* In field order: run 1, ready 0, count 0 and failed 0. */
    struct painter painter = {u->display, content, u->width,
                              u->height,  u->rate, u->clip,
                              1,          0,       calloc(MAX_FRAMES, sizeof(int64_t)),
                              0,          0};
    int ok = start_sink(&sink, u->tvsim) == 0;
    /* The sender is forked before any thread of this process starts. */
    struct sender sender = {0};
    ok = ok && start_sender(&sender, senderKind, u->display, sink.port, u->width, u->height,
                            u->rate, tmp) == 0;
    if (ok) {
        start_sink_threads(&sink);
    }
    pthread_t thread;
    int painting = ok && pthread_create(&thread, NULL, paint, &painter) == 0;
    int64_t started = now_us();
    /* Keeps reading the sink while it waits, so tvsim's output pipe is drained during the
       painter's setup. */
    while (painting && !painter.ready && now_us() - started < 20000000) {
        read_sink(&sink, 10);
    }
    started = now_us();
    int64_t windowStart = started + (int64_t)u->warmup * 1000000;
    int64_t windowEnd = windowStart + (int64_t)u->seconds * 1000000;
    double senderCpu0 = 0, serverCpu0 = 0;
    int64_t bytes0 = 0;
    int first = 0, last = 0, measuring = 0;
    while (painting && now_us() < windowEnd && !painter.failed) {
        if (!measuring && now_us() >= windowStart) {
            measuring = 1;
            /* The first code counted is the next one to be painted; everything before it was part
               of the warm-up. */
            first = painter.count + 1;
            senderCpu0 = process_cpu(sender.pid);
            serverCpu0 = process_cpu(u->server);
            bytes0 = sink.bytes;
        }
        /* The 20 ms poll also paces this loop. A sink that has closed ends the window early. */
        if (read_sink(&sink, 20) < 0) {
            break;
        }
    }
    last = painter.count;
    double senderCpu = process_cpu(sender.pid) - senderCpu0;
    double serverCpu = process_cpu(u->server) - serverCpu0;
    int64_t bytes = sink.bytes - bytes0;
    /* The window is measured to the real end of the loop, so it can be a little longer than
       `seconds`, or shorter after an early break. */
    double window = (double)(now_us() - windowStart) / 1e6;
    /* Pictures painted at the end still arrive. */
    int64_t settle = now_us() + 600000;
    while (now_us() < settle) {
        read_sink(&sink, 20);
    }
    /* The wall time runs from the start of painting until the sender has stopped. tvsim's byte
       count covers the whole connection, so it is divided by this rather than by the window. */
    int64_t wallStart = started;
    painter.run = 0;
    if (painting) {
        pthread_join(thread, NULL);
    }
    int senderOk = ok ? stop_sender(&sender, senderKind) : -1;
    double wall = (double)(now_us() - wallStart) / 1e6;
    stop_sink(&sink);

    /* A code seen before it was painted was misread: it does not count as shown. */
    for (int k = 1; k < MAX_FRAMES; k++) {
        /* Codes after the last one painted in the window, or seen before their painted time, are
           dropped from the shown list. */
        if (sink.shown[k] != 0 && (k > last || sink.shown[k] < painter.painted[k])) {
            sink.shown[k] = 0;
        }
    }
    /* Every code painted in the window counts; the latency of one never shown is that of the
       next one shown. Codes after the last one shown are left out (the run ended first). */
    int n = 0, dropped = 0;
    /* Always allocates at least one slot, even when the window holds no codes. */
    double *lat = malloc(sizeof(double) * (size_t)(last > first ? last - first + 1 : 1));
    for (int k = first; k <= last && first > 0; k++) {
        /* For example, with codes 10, 11 and 12 where 11 was never shown: code 11 takes j = 12,
           counts as dropped, and its latency is shown[12] minus painted[11]. */
        int j = k;
        while (j <= last && sink.shown[j] == 0) {
            j++;
        }
        if (j > last) {
            break;
        }
        if (j != k) {
            dropped++;
        }
        lat[n++] = (double)(sink.shown[j] - painter.painted[k]) / 1000.0;
    }
    int shownCount = 0;
    for (int k = first; k <= last && first > 0; k++) {
        shownCount += sink.shown[k] != 0;
    }
    /* MIRROR_BENCH_TRACE=FILE: each code's painted and shown times (us), for a closer look. */
    const char *trace = getenv("MIRROR_BENCH_TRACE");
    char tracePath[512];
    snprintf(tracePath, sizeof tracePath, "%s.%s-%s-%s", trace != NULL ? trace : "",
             content_names[content], senderKind == FFMPEG ? "ffmpeg" : "lumavane",
             sink_names[sinkKind]);
    FILE *t = trace != NULL ? fopen(tracePath, "w") : NULL;
    for (int k = first; t != NULL && k <= last; k++) {
        /* Times are relative to the start of painting, with -1 for a code never shown. */
        fprintf(t, "%d %lld %lld\n", k, (long long)(painter.painted[k] - started),
                sink.shown[k] ? (long long)(sink.shown[k] - started) : -1LL);
    }
    if (t != NULL) {
        fclose(t);
    }
    /* For example, with first = 61 and last = 300 at 30/s, the span is about 239/30 = 7.97 s, so
       paintedFps comes to 30. */
    double span = last > first ? (double)(painter.painted[last] - painter.painted[first]) / 1e6 : 0;
    /* Codes first..last are last - first + 1 pictures, painted over last - first intervals. */
    double paintedFps = span > 0 ? (last - first) / span : 0;
    memset(r, 0, sizeof *r);
    r->median = percentile(lat, n, 0.5);
    r->p95 = percentile(lat, n, 0.95);
    r->paintedFps = paintedFps;
    /* Pictures shown scaled to the painted rate. For example, 234 of 240 codes shown at 30/s
       painted gives 29.25. */
    r->fps = last > first ? shownCount * paintedFps / (last - first + 1) : 0;
    /* With no latencies at all, the drop ratio is 1, so a run without pictures reads as everything
       dropped. */
    r->drop = n > 0 ? (double)dropped / n : 1;
    r->senderCpu = window > 0 ? 100.0 * senderCpu / window : 0;
    r->serverCpu = window > 0 ? 100.0 * serverCpu / window : 0;
    r->bytesPerSecond = sinkKind == TVSIM ? (wall > 0 ? (double)sink.closedBytes / wall : 0)
                                          : (window > 0 ? (double)bytes / window : 0);
    free(lat);
    free(painter.painted);
    free(sink.shown);
    char cmd[600];
    /* On a failure, or when tracing, prints a diagnostic line and the tail of mirror.log from the
       temporary directory: 5 lines, or 40 with tracing. */
    if (senderOk != 0 || n == 0 || getenv("MIRROR_BENCH_TRACE") != NULL) {
        fprintf(stderr, "mirror_bench: %s %s to %s: sender %s, %d latencies\n",
                content_names[content], sender_names[senderKind], sink_names[sinkKind],
                senderOk == 0 ? "ok" : "failed", n);
        snprintf(cmd, sizeof cmd, "tail -n %d '%s'/mirror.log >&2 2>/dev/null",
                 getenv("MIRROR_BENCH_TRACE") != NULL ? 40 : 5, tmp);
        if (system(cmd) != 0) {
            fprintf(stderr, "mirror_bench: no log in %s\n", tmp);
        }
    }
    snprintf(cmd, sizeof cmd, "rm -rf '%s'", tmp);
    if (system(cmd) != 0) {
        fprintf(stderr, "mirror_bench: could not remove %s\n", tmp);
    }
    /* A run succeeds only if the sender ended well, at least one latency was measured, and
       painting did not fail. */
    return senderOk == 0 && n > 0 && !painter.failed ? 0 : -1;
}

/* ---- Cases, rounds and the report ---- */

struct summary
{
    /* One slot per successful round; add ignores rounds beyond MAX_ROUNDS. */
    int rounds;
    double median[MAX_ROUNDS], p95[MAX_ROUNDS], fps[MAX_ROUNDS], drop[MAX_ROUNDS],
        senderCpu[MAX_ROUNDS], serverCpu[MAX_ROUNDS], bps[MAX_ROUNDS], painted[MAX_ROUNDS];
};

static void add(struct summary *s, const struct result *r)
{
    if (s->rounds < MAX_ROUNDS) {
        int i = s->rounds++;
        s->median[i] = r->median;
        s->p95[i] = r->p95;
        s->fps[i] = r->fps;
        s->drop[i] = r->drop;
        s->senderCpu[i] = r->senderCpu;
        s->serverCpu[i] = r->serverCpu;
        s->bps[i] = r->bytesPerSecond;
        s->painted[i] = r->paintedFps;
    }
}

/* The median of one field over a summary's rounds. */
#define MED(s, f) percentile((s)->f, (s)->rounds, 0.5)

static void print_row(const char *label, const struct summary *s)
{
    if (s->rounds == 0) {
        printf("  %-22s  (no successful round)\n", label);
        return;
    }
    /* Columns: p50 and its min-max spread, p95 and its spread, shown/painted pictures per second,
       drop %, sender CPU, X CPU, and kB/s. */
    printf("  %-22s %5.1f %5.1f-%-5.1f %5.1f %5.1f-%-5.1f %5.1f/%-4.1f %5.1f%% %5.0f%% %5.0f%% "
           "%7.0f\n",
           label, MED(s, median), minimum(s->median, s->rounds), maximum(s->median, s->rounds),
           MED(s, p95), minimum(s->p95, s->rounds), maximum(s->p95, s->rounds), MED(s, fps),
           MED(s, painted), 100 * MED(s, drop), MED(s, senderCpu), MED(s, serverCpu),
           MED(s, bps) / 1000);
}

static void print_header(void)
{
    printf("  %-22s %5s %-11s %5s %-11s %10s %6s %6s %6s %7s\n", "sender", "p50", "(spread)", "p95",
           "(spread)", "shown/pnt", "drop", "sndCPU", "X CPU", "kB/s");
}

struct target_state
{
    int missed, checked;
};

/* Any op other than "<=" is taken as ">=". Each call counts one target checked, and a miss when
   the limit is not kept. */
static void target(struct target_state *t, const char *what, double value, const char *op,
                   double limit)
{
    int ok = strcmp(op, "<=") == 0 ? value <= limit : value >= limit;
    t->checked++;
    t->missed += !ok;
    printf("  %-64s %8.2f %s %-8.2f %s\n", what, value, op, limit, ok ? "met" : "MISSED");
}

/* NULL or empty selects every case, and "none" selects none. Otherwise each comma-separated filter
   is content@height@rate, where "all" matches any content and a missing height or rate matches
   any. "video@1080@30,scroll" selects video only at 1080p30 and scroll at every size and rate. */
static int wanted(const char *filters, enum content c, int height, int rate)
{
    if (filters == NULL || *filters == '\0') {
        return 1;
    }
    if (strcmp(filters, "none") == 0) {
        return 0;
    }
    char copy[256];
    snprintf(copy, sizeof copy, "%s", filters);
    for (char *save = NULL, *f = strtok_r(copy, ",", &save); f != NULL;
         f = strtok_r(NULL, ",", &save)) {
        char name[32] = "";
        int h = 0, fr = 0;
        /* A missing height or rate leaves h or fr at 0. */
        sscanf(f, "%31[^@]@%d@%d", name, &h, &fr);
        if ((strcmp(name, content_names[c]) == 0 || strcmp(name, "all") == 0) &&
            (h == 0 || h == height) && (fr == 0 || fr == rate)) {
            return 1;
        }
    }
    return 0;
}

/* The machine's load average over the last minute: other work on it shows in every figure. */
static double load_average(void)
{
    double load = -1;
    FILE *f = fopen("/proc/loadavg", "r");
    if (f != NULL) {
        if (fscanf(f, "%lf", &load) != 1) {
            load = -1;
        }
        fclose(f);
    }
    return load;
}

static int has_tool(const char *name)
{
    char cmd[128];
    snprintf(cmd, sizeof cmd, "command -v %s >/dev/null 2>&1", name);
    /* Exit status 0 means the shell found the command. */
    return system(cmd) == 0;
}

int main(int argc, char **argv)
{
    const char *tvsim = NULL, *clip = NULL, *cases = NULL, *players = "ffmpeg,mpv,vlc";
    int rounds = 3, seconds = 8, warmup = 2;
    /* Options come in pairs; a trailing option with no value is never looked at. */
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--tvsim") == 0) {
            tvsim = argv[i + 1];
        } else if (strcmp(argv[i], "--clip") == 0) {
            clip = argv[i + 1];
        } else if (strcmp(argv[i], "--rounds") == 0) {
            rounds = atoi(argv[i + 1]);
        } else if (strcmp(argv[i], "--seconds") == 0) {
            seconds = atoi(argv[i + 1]);
        } else if (strcmp(argv[i], "--warmup") == 0) {
            warmup = atoi(argv[i + 1]);
        } else if (strcmp(argv[i], "--cases") == 0) {
            cases = argv[i + 1];
        } else if (strcmp(argv[i], "--players") == 0) {
            players = argv[i + 1];
        } else {
            fprintf(stderr, "mirror_bench: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    if (tvsim == NULL || clip == NULL || rounds < 1 || rounds > MAX_ROUNDS || seconds < 1) {
        fprintf(stderr, "usage: mirror_bench --tvsim PATH --clip FILE [--rounds N] [--seconds S] "
                        "[--warmup S] [--cases LIST] [--players LIST]\n");
        return 2;
    }
    /* Line buffering prints each row as soon as its case finishes. */
    setvbuf(stdout, NULL, _IOLBF, 0);
    /* Ignored so that a write to a sender or player that has exited returns an error instead of
       ending the benchmark. */
    signal(SIGPIPE, SIG_IGN);
    av_log_set_level(AV_LOG_QUIET);

    static const int sizes[2][2] = {{1280, 720}, {1920, 1080}};
    static const int rates[2] = {30, 60};
    struct target_state targets = {0};
    /* Figures the targets need: [content][sender] at 1080p30 (and 60) to tvsim, and with the
       ffmpeg player. */
    struct summary tv1080[2][CONTENTS][SENDERS];
    struct summary player1080[SINKS][CONTENTS][SENDERS];
    memset(tv1080, 0, sizeof tv1080);
    memset(player1080, 0, sizeof player1080);
    int failures = 0;

    printf("Mirroring over loopback: %d rounds of %d s after %d s, senders alternating; latency "
           "from painted to decoded (tvsim, ffmpeg) or shown (mpv, vlc), in ms; shown/pnt: "
           "pictures/s shown and painted; CPU in %% of one core (X: the PC's X server, painting "
           "included)\n",
           rounds, seconds, warmup);
    for (int si = 0; si < 2; si++) {
        struct xvfb pc, tv;
        int w = sizes[si][0], h = sizes[si][1];
        /* The TV's Xvfb runs with access control off, so a player running as nobody can draw on
           it. */
        static const char *const open[] = {"-ac", NULL};
        if (xvfb_start(&pc, w, h, NULL) != 0 || xvfb_start(&tv, w, h, open) != 0) {
            fprintf(stderr, "mirror_bench: Xvfb did not start\n");
            return 1;
        }
        struct setup u = {tvsim, clip, pc.display, tv.display, pc.pid, w, h, 30, seconds, warmup};
        for (int ri = 0; ri < 2; ri++) {
            u.rate = rates[ri];
            for (int c = 0; c < CONTENTS; c++) {
                if (!wanted(cases, (enum content)c, h, u.rate)) {
                    continue;
                }
                struct summary s[SENDERS];
                memset(s, 0, sizeof s);
                for (int round = 0; round < rounds; round++) {
                    for (int turn = 0; turn < 2; turn++) {
                        /* Alternates which sender goes first: round 0 runs lumavane then ffmpeg,
                           round 1 the reverse. The plain-PES sender is not run against tvsim. */
                        enum sender_kind kind = (round + turn) % 2 == 0 ? LUMAVANE : FFMPEG;
                        struct result r;
                        if (run_once(&u, (enum content)c, kind, TVSIM, &r) == 0) {
                            add(&s[kind], &r);
                        } else {
                            failures++;
                        }
                    }
                }
                printf("\n%s, %dx%d, %d pictures/s, to tvsim (load average %.1f)\n",
                       content_names[c], w, h, u.rate, load_average());
                print_header();
                print_row(sender_names[LUMAVANE], &s[LUMAVANE]);
                print_row(sender_names[FFMPEG], &s[FFMPEG]);
                if (s[LUMAVANE].rounds > 0 && s[FFMPEG].rounds > 0) {
                    printf("  ratio lumavane/ffmpeg: p95 %.2f, sender CPU %.2f, X CPU %.2f, "
                           "bytes %.2f\n",
                           MED(&s[LUMAVANE], p95) / MED(&s[FFMPEG], p95),
                           MED(&s[LUMAVANE], senderCpu) / MED(&s[FFMPEG], senderCpu),
                           MED(&s[LUMAVANE], serverCpu) / MED(&s[FFMPEG], serverCpu),
                           MED(&s[LUMAVANE], bps) / MED(&s[FFMPEG], bps));
                }
                if (h == 1080) {
                    /* Keeps the 1080 summaries for the targets, indexed by rate: 0 for 30/s, 1 for
                       60/s. */
                    memcpy(tv1080[ri][c], s, sizeof s);
                }
            }
        }

        /* Standard players as the sink, 1080p30, scrolling page and video: lumavane with and
           without the delimiter that ends each picture, and the ffmpeg pipeline. */
        u.rate = 30;
        /* Player sinks run only at 1920×1080. */
        for (int p = PLAYER_FFMPEG; p < SINKS && h == 1080; p++) {
            if (strstr(players, sink_names[p]) == NULL) {
                continue;
            }
            const char *tool = p == PLAYER_FFMPEG ? "ffmpeg" : p == PLAYER_MPV ? "mpv" : "cvlc";
            if (!has_tool(tool)) {
                printf("\n(%s is missing: no figures with it as the sink)\n", tool);
                continue;
            }
            for (int c = VIDEO; c <= SCROLL; c++) {
                /* A case is skipped only when a real filter list excludes it; with "none", which
                   skips the tvsim tables, the players still run video and scroll. */
                if (!wanted(cases, (enum content)c, h, 30) && cases != NULL &&
                    strcmp(cases, "none") != 0) {
                    continue;
                }
                struct summary s[SENDERS];
                memset(s, 0, sizeof s);
                for (int round = 0; round < rounds; round++) {
                    for (int turn = 0; turn < SENDERS; turn++) {
                        /* The three senders rotate: round 0 runs lumavane, plain, ffmpeg; round 1
                           runs plain, ffmpeg, lumavane; and so on. */
                        enum sender_kind kind = (enum sender_kind)((round + turn) % SENDERS);
                        struct result r;
                        if (run_once(&u, (enum content)c, kind, (enum sink_kind)p, &r) == 0) {
                            add(&s[kind], &r);
                        } else {
                            failures++;
                        }
                    }
                }
                printf("\n%s, %dx%d, 30 pictures/s, to %s as the player (load average %.1f)\n",
                       content_names[c], w, h, sink_names[p], load_average());
                print_header();
                for (int k = 0; k < SENDERS; k++) {
                    print_row(sender_names[k], &s[k]);
                }
                if (s[LUMAVANE].rounds > 0 && s[LUMAVANE_PLAIN].rounds > 0) {
                    /* A positive difference means the plain stream is slower, that is, the
                       delimiter lowers latency by that much. */
                    printf("  the delimiter gains %.1f ms at the median, %.1f ms at p95\n",
                           MED(&s[LUMAVANE_PLAIN], median) - MED(&s[LUMAVANE], median),
                           MED(&s[LUMAVANE_PLAIN], p95) - MED(&s[LUMAVANE], p95));
                }
                memcpy(player1080[p][c], s, sizeof s);
            }
        }
        xvfb_stop(&tv);
        xvfb_stop(&pc);
    }

    printf("\nTargets (1920x1080)\n");
    const struct summary *v30 = tv1080[0][VIDEO], *v60 = tv1080[1][VIDEO];
    if (v30[LUMAVANE].rounds > 0 && v30[FFMPEG].rounds > 0) {
        /* Targets whose figures are missing (no successful rounds) are skipped, and so are not
           counted as checked. */
        target(&targets, "video 30/s to tvsim: p95 ms", MED(&v30[LUMAVANE], p95), "<=", 40);
        target(&targets, "video 30/s to tvsim: pictures/s shown", MED(&v30[LUMAVANE], fps),
               ">=", 29);
        target(&targets, "video 30/s to tvsim: drop %", 100 * MED(&v30[LUMAVANE], drop), "<=", 2);
        target(&targets, "video 30/s to tvsim: sender CPU / ffmpeg's",
               MED(&v30[LUMAVANE], senderCpu) / MED(&v30[FFMPEG], senderCpu), "<=", 1.0);
        target(&targets, "video 30/s to tvsim: p95 / ffmpeg's",
               MED(&v30[LUMAVANE], p95) / MED(&v30[FFMPEG], p95), "<=", 0.8);
    }
    if (v60[LUMAVANE].rounds > 0) {
        target(&targets, "video 60/s to tvsim: pictures/s shown", MED(&v60[LUMAVANE], fps),
               ">=", 55);
    }
    const struct summary *still = tv1080[0][STILL];
    if (still[LUMAVANE].rounds > 0) {
        target(&targets, "still desktop 30/s to tvsim: median ms", MED(&still[LUMAVANE], median),
               "<=", 50);
        target(&targets, "still desktop 30/s to tvsim: p95 ms", MED(&still[LUMAVANE], p95),
               "<=", 80);
    }
    const struct summary *scrollPlayer = player1080[PLAYER_FFMPEG][SCROLL];
    const struct summary *videoPlayer = player1080[PLAYER_FFMPEG][VIDEO];
    if (scrollPlayer[LUMAVANE].rounds > 0) {
        target(&targets, "scroll 30/s to the ffmpeg player: p95 ms",
               MED(&scrollPlayer[LUMAVANE], p95), "<=", 50);
    }
    if (videoPlayer[LUMAVANE].rounds > 0) {
        target(&targets, "video 30/s to the ffmpeg player: p95 ms",
               MED(&videoPlayer[LUMAVANE], p95), "<=", 60);
    }
    printf("%d of %d targets met; %d runs failed\n", targets.checked - targets.missed,
           targets.checked, failures);
    /* Exits with 1 when any target is missed or any run failed. */
    return targets.missed > 0 || failures > 0 ? 1 : 0;
}
