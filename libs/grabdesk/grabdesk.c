#include "grabdesk.h"

#include "liblog.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrender.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <xcb/xfixes.h>

#define LOG_FILE "grabdesk.log"
#define SNAPSHOT_FILE "CaptureScreen.bmp"
#define BMP_HEADER_SIZE 58
#define CREATE_TIMEOUT_MS 500
/* Without RENDER, more changed rectangles than this are read as their bounding box: each read is
   a round trip to the server, which costs more than the extra pixels. (With RENDER the changes are
   read in one request whatever their number; the log then names the bounding box.) */
#define MAX_READS 32

/* Codes of "Grabdesk ret=%d". */
enum
{
    ERR_WAIT = -1,
    ERR_REGION = -2,
    ERR_READ = -3
};

struct GrabdeskCapture
{
    Display *dpy;
    xcb_connection_t *xcb; /* the same connection, for requests whose answers come later */
    Window root;
    int desktop_width, desktop_height;
    int width, height;           /* capture size */
    int read_width, read_height; /* the part of the capture that lies on the screen */
    Damage damage;
    XserverRegion region;
    XShmSegmentInfo shm;
    int shm_attached;
    /* Describes one read into the shared segment; its size and target change for every read. */
    XImage *shm_image;
    /* With RENDER and shared pixmaps the server copies changed parts straight into the picture,
       opaque, as a pixmap over it: one pass over the pixels, none in this process. Without them
       (None) reads go through shm_image and the alpha bytes are set here. */
    Pixmap shm_pixmap;
    Picture screen_picture; /* the root window with its children */
    Picture target;         /* the picture, as the server sees it */
    int render_opcode;
    /* Both inside the shared segment: the picture handed to the caller (capture size), kept
       between calls, and room for reads that are narrower than it. */
    uint32_t *picture;
    uint32_t *scratch;
    /* The pixels that the cursor covers in the picture, put back before the next update. */
    uint32_t *under;
    size_t under_capacity;
    int under_x, under_y, under_w, under_h;
    int full_refresh;    /* the next call reads the whole screen instead of the changed parts */
    int x_error;         /* error code of the last failed request on this connection */
    int x_error_request; /* and the major opcode of that request */
    int io_error;        /* the connection is lost */
    GrabdeskCapture *next_registered;
};

/* Xlib's error handler is process-wide and its default ends the process. Errors on our own
   connections are recorded in their capture object instead; others go to the previous handler. */
static pthread_mutex_t registry_lock = PTHREAD_MUTEX_INITIALIZER;
static GrabdeskCapture *registry;
static XErrorHandler previous_handler;
static XIOErrorHandler previous_io_handler;

static int is_ours(Display *dpy)
{
    for (GrabdeskCapture *g = registry; g != NULL; g = g->next_registered) {
        if (g->dpy == dpy) {
            return 1;
        }
    }
    return 0;
}

static int on_x_error(Display *dpy, XErrorEvent *event)
{
    pthread_mutex_lock(&registry_lock);
    for (GrabdeskCapture *g = registry; g != NULL; g = g->next_registered) {
        if (g->dpy == dpy) {
            g->x_error = event->error_code;
            g->x_error_request = event->request_code;
            pthread_mutex_unlock(&registry_lock);
            return 0;
        }
    }
    XErrorHandler previous = previous_handler;
    pthread_mutex_unlock(&registry_lock);
    return previous != NULL ? previous(dpy, event) : 0;
}

/* A lost connection first reaches the process-wide handler, whose default reports it and ends
   the process; for our connections it returns, and the per-display exit handler below takes
   over. */
static int on_io_error(Display *dpy)
{
    pthread_mutex_lock(&registry_lock);
    int ours = is_ours(dpy);
    XIOErrorHandler previous = previous_io_handler;
    pthread_mutex_unlock(&registry_lock);
    if (!ours && previous != NULL) {
        return previous(dpy);
    }
    return 0;
}

/* Called instead of exit() when the server goes away; the connection is unusable afterwards. */
static void on_io_error_exit(Display *dpy, void *data)
{
    (void)dpy;
    GrabdeskCapture *g = data;
    __atomic_store_n(&g->io_error, 1, __ATOMIC_RELAXED);
}

static void register_capture(GrabdeskCapture *g)
{
    pthread_mutex_lock(&registry_lock);
    if (registry == NULL) {
        previous_handler = XSetErrorHandler(on_x_error);
        previous_io_handler = XSetIOErrorHandler(on_io_error);
    }
    g->next_registered = registry;
    registry = g;
    pthread_mutex_unlock(&registry_lock);
    XSetIOErrorExitHandler(g->dpy, on_io_error_exit, g);
}

static void unregister_capture(GrabdeskCapture *g)
{
    pthread_mutex_lock(&registry_lock);
    for (GrabdeskCapture **p = &registry; *p != NULL; p = &(*p)->next_registered) {
        if (*p == g) {
            *p = g->next_registered;
            break;
        }
    }
    if (registry == NULL) {
        /* Leave a handler that someone installed after ours in place. */
        XErrorHandler current = XSetErrorHandler(previous_handler);
        if (current != on_x_error) {
            XSetErrorHandler(current);
        }
        previous_handler = NULL;
        XIOErrorHandler current_io = XSetIOErrorHandler(previous_io_handler);
        if (current_io != on_io_error) {
            XSetIOErrorHandler(current_io);
        }
        previous_io_handler = NULL;
    }
    pthread_mutex_unlock(&registry_lock);
}

static int64_t now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static int connection_lost(GrabdeskCapture *g)
{
    return __atomic_load_n(&g->io_error, __ATOMIC_RELAXED);
}

/* What one look at the server brings back. */
struct look
{
    XRectangle *rects; /* the changed rectangles (XFree), NULL when none */
    int count;
    xcb_xfixes_get_cursor_image_reply_t *cursor; /* free(); NULL when there is none */
};

static void forget_look(struct look *l)
{
    if (l->rects != NULL) {
        XFree(l->rects);
    }
    free(l->cursor);
    l->rects = NULL;
    l->count = 0;
    l->cursor = NULL;
}

/* One look at the server in one round trip: takes the changed region, clearing the server's
   record of it, and the cursor. On the RENDER path the changed parts (everything on a full read)
   are read into the picture on the way, under a clip of that region. Returns 0 or a negative
   "Grabdesk ret" code. */
static int look(GrabdeskCapture *g, struct look *l)
{
    g->x_error = 0;
    XDamageSubtract(g->dpy, g->damage, None, g->region);
    if (g->target != None) {
        XFixesSetPictureClipRegion(g->dpy, g->target, 0, 0, g->full_refresh ? None : g->region);
        XRenderComposite(g->dpy, PictOpSrc, g->screen_picture, None, g->target, 0, 0, 0, 0, 0, 0,
                         (unsigned)g->read_width, (unsigned)g->read_height);
    }
    /* Asked before the region and so answered before it: waiting for the region waits for both,
       and for the reads above. */
    xcb_xfixes_get_cursor_image_cookie_t cookie = xcb_xfixes_get_cursor_image(g->xcb);
    l->rects = XFixesFetchRegion(g->dpy, g->region, &l->count);
    xcb_generic_error_t *error = NULL;
    l->cursor = xcb_xfixes_get_cursor_image_reply(g->xcb, cookie, &error);
    free(error);
    if (l->rects == NULL || g->x_error != 0 || connection_lost(g)) {
        int read_failed = g->x_error != 0 && g->x_error_request == g->render_opcode;
        liblog_write_nosys(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM, "%s(): X error %d",
                           read_failed ? "XRenderComposite" : "XFixesFetchRegion", g->x_error);
        if (!read_failed) {
            liblog_write_nosys(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM, "GrabdeskGetUpdateRect fail");
        }
        forget_look(l);
        return read_failed ? ERR_READ : ERR_REGION;
    }
    return 0;
}

/* Waits up to timeout_ms (negative: without limit) for the screen to change. Returns 1 with the
   changes in *l, 0 when nothing changed in time (*l then holds only the cursor), or a negative
   "Grabdesk ret" code (*l empty). A full read counts as a change. */
static int wait_for_change(GrabdeskCapture *g, int timeout_ms, struct look *l)
{
    int64_t deadline = now_ms() + (timeout_ms > 0 ? timeout_ms : 0);
    for (;;) {
        /* Damage events only wake us; the region says what changed. */
        while (!connection_lost(g) && XPending(g->dpy) > 0) {
            XEvent event;
            XNextEvent(g->dpy, &event);
        }
        if (connection_lost(g)) {
            liblog_write_nosys(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM,
                               "XPending(): connection to the X server lost");
            return ERR_WAIT;
        }
        int rc = look(g, l);
        if (rc < 0) {
            return rc;
        }
        if (l->count > 0 || g->full_refresh) {
            return 1;
        }
        /* Events that came in with the answers are not on the socket any more. */
        if (XPending(g->dpy) > 0) {
            forget_look(l);
            continue;
        }
        int wait_ms = -1;
        if (timeout_ms >= 0) {
            int64_t left = deadline - now_ms();
            if (left <= 0) {
                return 0;
            }
            wait_ms = (int)left;
        }
        /* Once woken (or at the deadline) the next look brings a fresh cursor. */
        forget_look(l);
        struct pollfd p = {.fd = ConnectionNumber(g->dpy), .events = POLLIN};
        if (poll(&p, 1, wait_ms) < 0 && errno != EINTR) {
            liblog_write(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM, "poll()");
            return ERR_WAIT;
        }
    }
}

/* Copies n pixels and makes them opaque (the alpha byte of an X pixel is undefined). Four at a
   time: this pass runs over every changed pixel. dst may equal src. */
static void copy_opaque(uint32_t *dst, const uint32_t *src, size_t n)
{
    typedef uint32_t quad __attribute__((vector_size(16)));
    const quad alpha = {0xff000000u, 0xff000000u, 0xff000000u, 0xff000000u};
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        quad v;
        memcpy(&v, src + i, sizeof v);
        v |= alpha;
        memcpy(dst + i, &v, sizeof v);
    }
    for (; i < n; i++) {
        dst[i] = src[i] | 0xff000000u;
    }
}

static void log_read(int x, int y, int w, int h)
{
    liblog_write(LOG_FILE, LIBLOG_DEBUG, LIBLOG_USER, "Grabdesk update x=%d y=%d w=%d h=%d", x, y,
                 w, h);
}

/* Reads one rectangle of the screen into the kept picture (XShmGetImage path). */
static int read_rect(GrabdeskCapture *g, int x, int y, int w, int h)
{
    log_read(x, y, w, h);
    uint32_t *dst = g->picture + (size_t)y * (size_t)g->width + (size_t)x;
    /* Whole rows land in place; narrower reads go through the scratch area. */
    int direct = w == g->width;
    g->shm_image->width = w;
    g->shm_image->height = h;
    g->shm_image->bytes_per_line = w * 4;
    g->shm_image->data = (char *)(direct ? dst : g->scratch);
    g->x_error = 0;
    if (!XShmGetImage(g->dpy, g->root, g->shm_image, x, y, AllPlanes) || g->x_error != 0 ||
        connection_lost(g)) {
        liblog_write_nosys(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM,
                           "XShmGetImage(): x=%d y=%d w=%d h=%d, X error %d", x, y, w, h,
                           g->x_error);
        return ERR_READ;
    }
    if (direct) {
        copy_opaque(dst, dst, (size_t)w * (size_t)h);
    } else {
        for (int row = 0; row < h; row++) {
            copy_opaque(dst + (size_t)row * (size_t)g->width, g->scratch + (size_t)row * (size_t)w,
                        (size_t)w);
        }
    }
    return 0;
}

/* The changed rectangles, clipped to the captured part, as reads: at most MAX_READS, else their
   bounding box as one. Returns the number of reads in out. */
static int plan_reads(const GrabdeskCapture *g, const XRectangle *rects, int count,
                      int out[MAX_READS][4])
{
    int x0 = g->read_width, y0 = g->read_height, x1 = 0, y1 = 0;
    int reads = 0;
    for (int i = 0; i < count; i++) {
        int l = rects[i].x > 0 ? rects[i].x : 0;
        int t = rects[i].y > 0 ? rects[i].y : 0;
        int r = rects[i].x + rects[i].width;
        int b = rects[i].y + rects[i].height;
        r = r < g->read_width ? r : g->read_width;
        b = b < g->read_height ? b : g->read_height;
        if (l >= r || t >= b) {
            continue; /* outside the captured part */
        }
        x0 = l < x0 ? l : x0;
        y0 = t < y0 ? t : y0;
        x1 = r > x1 ? r : x1;
        y1 = b > y1 ? b : y1;
        if (reads < MAX_READS) {
            out[reads][0] = l;
            out[reads][1] = t;
            out[reads][2] = r - l;
            out[reads][3] = b - t;
        }
        reads++;
    }
    if (reads > MAX_READS) {
        out[0][0] = x0;
        out[0][1] = y0;
        out[0][2] = x1 - x0;
        out[0][3] = y1 - y0;
        return 1;
    }
    return reads;
}

/* Reads the changes, or the whole screen on a full read. The RENDER path has read them already
   (see look) and only logs them. */
static int read_changes(GrabdeskCapture *g, const struct look *l)
{
    int reads[MAX_READS][4];
    int n = 1;
    if (g->full_refresh) {
        reads[0][0] = 0;
        reads[0][1] = 0;
        reads[0][2] = g->read_width;
        reads[0][3] = g->read_height;
    } else {
        n = plan_reads(g, l->rects, l->count, reads);
    }
    for (int i = 0; i < n; i++) {
        if (g->target != None) {
            log_read(reads[i][0], reads[i][1], reads[i][2], reads[i][3]);
            continue;
        }
        int rc = read_rect(g, reads[i][0], reads[i][1], reads[i][2], reads[i][3]);
        if (rc != 0) {
            return rc;
        }
    }
    return 0;
}

static void restore_under_cursor(GrabdeskCapture *g)
{
    for (int row = 0; row < g->under_h; row++) {
        memcpy(g->picture + (size_t)(g->under_y + row) * (size_t)g->width + (size_t)g->under_x,
               g->under + (size_t)row * (size_t)g->under_w, (size_t)g->under_w * 4);
    }
    g->under_h = 0;
}

/* Keeps the part of the picture that the cursor at (x, y) will cover; 0 when it is off the
   picture or no memory is left for it (the cursor is then not drawn). */
static int save_under_cursor(GrabdeskCapture *g, int x, int y, int w, int h)
{
    int x0 = x > 0 ? x : 0, y0 = y > 0 ? y : 0;
    int x1 = x + w < g->width ? x + w : g->width;
    int y1 = y + h < g->height ? y + h : g->height;
    if (x0 >= x1 || y0 >= y1) {
        return 0;
    }
    size_t need = (size_t)(x1 - x0) * (size_t)(y1 - y0);
    if (need > g->under_capacity) {
        uint32_t *grown = realloc(g->under, need * 4);
        if (grown == NULL) {
            liblog_write(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM, "pointer malloc() error");
            return 0;
        }
        g->under = grown;
        g->under_capacity = need;
    }
    g->under_x = x0;
    g->under_y = y0;
    g->under_w = x1 - x0;
    g->under_h = y1 - y0;
    for (int row = 0; row < g->under_h; row++) {
        memcpy(g->under + (size_t)row * (size_t)g->under_w,
               g->picture + (size_t)(y0 + row) * (size_t)g->width + (size_t)x0,
               (size_t)g->under_w * 4);
    }
    return 1;
}

/* Blends the premultiplied ARGB cursor image over the picture at (x, y), clipped. */
static void draw_cursor(GrabdeskCapture *g, const xcb_xfixes_get_cursor_image_reply_t *cursor,
                        int x, int y)
{
    const uint32_t *pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor);
    if (!save_under_cursor(g, x, y, cursor->width, cursor->height)) {
        return;
    }
    for (int cy = 0; cy < cursor->height; cy++) {
        int py = y + cy;
        if (py < 0 || py >= g->height) {
            continue;
        }
        for (int cx = 0; cx < cursor->width; cx++) {
            int px = x + cx;
            if (px < 0 || px >= g->width) {
                continue;
            }
            uint32_t s = pixels[(size_t)cy * cursor->width + (size_t)cx];
            uint32_t a = s >> 24;
            if (a == 0) {
                continue;
            }
            uint32_t *d = &g->picture[(size_t)py * (size_t)g->width + (size_t)px];
            if (a == 255) {
                *d = s;
                continue;
            }
            uint32_t out = 0xff000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t sc = (s >> shift) & 0xff;
                uint32_t dc = (*d >> shift) & 0xff;
                uint32_t c = sc + (dc * (255 - a) + 127) / 255;
                out |= (c > 255 ? 255 : c) << shift;
            }
            *d = out;
        }
    }
}

const unsigned char *Grabdesk(GrabdeskCapture *g, int32_t timeoutMs)
{
    if (g == NULL) {
        return NULL;
    }
    /* The picture is updated in place: first take the cursor out of it. */
    restore_under_cursor(g);
    struct look l = {NULL, 0, NULL};
    /* A full read does not wait: the whole screen is new to us. */
    int rc = wait_for_change(g, g->full_refresh ? 0 : timeoutMs, &l);
    if (rc > 0) {
        rc = read_changes(g, &l);
    }
    if (rc < 0) {
        forget_look(&l);
        liblog_write_nosys(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM, "Grabdesk ret=%d", rc);
        /* The server forgot the changes we took; read everything next time. */
        g->full_refresh = 1;
        return NULL;
    }
    g->full_refresh = 0;
    if (l.cursor != NULL) {
        int64_t x = l.cursor->x - l.cursor->xhot;
        int64_t y = l.cursor->y - l.cursor->yhot;
        draw_cursor(g, l.cursor, (int)(x * g->width / g->desktop_width),
                    (int)(y * g->height / g->desktop_height));
    }
    forget_look(&l);
    return (const unsigned char *)g->picture;
}

static void release_render(GrabdeskCapture *g)
{
    if (g->target != None) {
        XRenderFreePicture(g->dpy, g->target);
        g->target = None;
    }
    if (g->screen_picture != None) {
        XRenderFreePicture(g->dpy, g->screen_picture);
        g->screen_picture = None;
    }
    if (g->shm_pixmap != None) {
        XFreePixmap(g->dpy, g->shm_pixmap);
        g->shm_pixmap = None;
    }
}

static void put_le32(unsigned char *p, uint32_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

static void write_snapshot(const GrabdeskCapture *g, const unsigned char *image)
{
    uint32_t length = (uint32_t)g->width * (uint32_t)g->height * 4;
    unsigned char h[BMP_HEADER_SIZE] = {'B', 'M'};
    put_le32(h + 2, length + BMP_HEADER_SIZE);
    put_le32(h + 10, BMP_HEADER_SIZE);
    put_le32(h + 14, 40);
    put_le32(h + 18, (uint32_t)g->width);
    put_le32(h + 22, (uint32_t)-g->height); /* negative: rows top to bottom */
    h[26] = 1;
    h[28] = 32;
    put_le32(h + 34, (uint32_t)(g->width * -g->height * 4));
    put_le32(h + 46, 8);

    FILE *f = fopen(SNAPSHOT_FILE, "wb");
    if (f == NULL) {
        return;
    }
    fwrite(h, 1, sizeof h, f);
    fwrite(image, 1, length, f);
    fclose(f);
}

void GrabdeskRelease(GrabdeskCapture *g)
{
    if (g == NULL) {
        return;
    }
    if (g->dpy != NULL) {
        if (g->damage != None) {
            XDamageDestroy(g->dpy, g->damage);
        }
        if (g->region != None) {
            XFixesDestroyRegion(g->dpy, g->region);
        }
        release_render(g);
        if (g->shm_attached) {
            XShmDetach(g->dpy, &g->shm);
        }
        XCloseDisplay(g->dpy);
        unregister_capture(g);
    }
    if (g->shm_image != NULL) {
        XFree(g->shm_image); /* the structure only: its pixels are the shared segment */
    }
    if (g->shm.shmaddr != NULL && g->shm.shmaddr != (char *)-1) {
        shmdt(g->shm.shmaddr);
    }
    free(g->under);
    free(g);
}

/* Sets up the RENDER path when the server offers what it needs: RENDER, shared pixmaps and a
   24-bit screen (a 32-bit one has alpha values of its own, which the picture must not take).
   Otherwise reads take the XShmGetImage path. */
static void setup_render(GrabdeskCapture *g, int screen)
{
    int event_base, error_base, major = 0, minor = 0;
    Bool shared_pixmaps = False;
    if (DefaultDepth(g->dpy, screen) != 24 ||
        !XQueryExtension(g->dpy, RENDER_NAME, &g->render_opcode, &event_base, &error_base) ||
        !XRenderQueryExtension(g->dpy, &event_base, &error_base) ||
        !XShmQueryVersion(g->dpy, &major, &minor, &shared_pixmaps) || !shared_pixmaps ||
        XShmPixmapFormat(g->dpy) != ZPixmap) {
        liblog_write(LOG_FILE, LIBLOG_DEBUG, LIBLOG_USER, "reads through XShmGetImage");
        return;
    }
    XRenderPictFormat *screen_format =
        XRenderFindVisualFormat(g->dpy, DefaultVisual(g->dpy, screen));
    XRenderPictFormat *picture_format = XRenderFindStandardFormat(g->dpy, PictStandardARGB32);
    if (screen_format == NULL || picture_format == NULL) {
        liblog_write(LOG_FILE, LIBLOG_DEBUG, LIBLOG_USER, "reads through XShmGetImage");
        return;
    }
    g->x_error = 0;
    g->shm_pixmap = XShmCreatePixmap(g->dpy, g->root, g->shm.shmaddr, &g->shm, (unsigned)g->width,
                                     (unsigned)g->height, 32);
    /* What GetImage of the root shows: the windows on it included. */
    XRenderPictureAttributes attributes = {.subwindow_mode = IncludeInferiors};
    g->screen_picture =
        XRenderCreatePicture(g->dpy, g->root, screen_format, CPSubwindowMode, &attributes);
    g->target = XRenderCreatePicture(g->dpy, g->shm_pixmap, picture_format, 0, NULL);
    XSync(g->dpy, False);
    if (g->x_error != 0) {
        liblog_write_nosys(LOG_FILE, LIBLOG_INFO, LIBLOG_SYSTEM,
                           "shared pixmap: X error %d, reads through XShmGetImage", g->x_error);
        release_render(g);
        XSync(g->dpy, False);
        g->x_error = 0;
        return;
    }
    liblog_write(LOG_FILE, LIBLOG_DEBUG, LIBLOG_USER, "reads through RENDER");
}

static GrabdeskCapture *fail(GrabdeskCapture *g)
{
    GrabdeskRelease(g);
    return NULL;
}

static int screen_format_ok(Display *dpy, int screen)
{
    Visual *v = DefaultVisual(dpy, screen);
    int depth = DefaultDepth(dpy, screen);
    return (depth == 24 || depth == 32) && v->class == TrueColor && v->red_mask == 0xff0000 &&
           v->green_mask == 0xff00 && v->blue_mask == 0xff && ImageByteOrder(dpy) == LSBFirst;
}

GrabdeskCapture *GrabdeskCreate(const char *driver, const char *device, int32_t width,
                                int32_t height)
{
    (void)driver;
    if (width < 0 || height < 0) {
        liblog_write(LOG_FILE, LIBLOG_ERROR, LIBLOG_USER, "invalid capture size %dx%d", width,
                     height);
        return NULL;
    }
    GrabdeskCapture *g = calloc(1, sizeof *g);
    if (g == NULL) {
        liblog_write(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM, "malloc()");
        return NULL;
    }
    g->shm.shmid = -1;

    const char *name = device != NULL && *device != '\0' ? device : NULL;
    g->dpy = XOpenDisplay(name);
    if (g->dpy == NULL) {
        liblog_write(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM, "CreateDC()");
        liblog_write(LOG_FILE, LIBLOG_INFO, LIBLOG_USER, "X display \"%s\" cannot be opened",
                     XDisplayName(name));
        return fail(g);
    }
    register_capture(g);
    g->xcb = XGetXCBConnection(g->dpy);

    int screen = DefaultScreen(g->dpy);
    g->root = RootWindow(g->dpy, screen);
    g->desktop_width = DisplayWidth(g->dpy, screen);
    g->desktop_height = DisplayHeight(g->dpy, screen);
    g->width = width != 0 ? width : g->desktop_width;
    g->height = height != 0 ? height : g->desktop_height;
    /* The snapshot header holds the image length as a 32-bit number. */
    if ((int64_t)g->width * g->height * 4 + BMP_HEADER_SIZE > INT32_MAX) {
        liblog_write(LOG_FILE, LIBLOG_ERROR, LIBLOG_USER, "invalid capture size %dx%d", width,
                     height);
        return fail(g);
    }
    g->read_width = g->width < g->desktop_width ? g->width : g->desktop_width;
    g->read_height = g->height < g->desktop_height ? g->height : g->desktop_height;
    liblog_write(LOG_FILE, LIBLOG_INFO, LIBLOG_USER, "DXGI width:%d, height: %d", g->width,
                 g->height);
    liblog_write(LOG_FILE, LIBLOG_INFO, LIBLOG_SYSTEM, "X display: %d %s %dx%d", screen,
                 DisplayString(g->dpy), g->desktop_width, g->desktop_height);

    int event_base, error_base;
    if (!XShmQueryExtension(g->dpy)) {
        liblog_write_nosys(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM,
                           "XShmQueryExtension(): MIT-SHM not available");
        return fail(g);
    }
    if (!XDamageQueryExtension(g->dpy, &event_base, &error_base)) {
        liblog_write_nosys(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM,
                           "XDamageQueryExtension(): DAMAGE not available");
        return fail(g);
    }
    int major = 0, minor = 0;
    if (!XFixesQueryExtension(g->dpy, &event_base, &error_base) ||
        !XFixesQueryVersion(g->dpy, &major, &minor) || major < 2) {
        liblog_write_nosys(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM,
                           "XFixesQueryExtension(): XFIXES 2 not available");
        return fail(g);
    }
    if (!screen_format_ok(g->dpy, screen)) {
        liblog_write_nosys(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM,
                           "unsupported screen format: depth %d", DefaultDepth(g->dpy, screen));
        return fail(g);
    }

    size_t picture_size = (size_t)g->width * (size_t)g->height * 4;
    size_t scratch_size = (size_t)g->read_width * (size_t)g->read_height * 4;
    g->shm.shmid = shmget(IPC_PRIVATE, picture_size + scratch_size, IPC_CREAT | 0600);
    if (g->shm.shmid < 0) {
        liblog_write(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM, "shmget()");
        return fail(g);
    }
    g->shm.shmaddr = shmat(g->shm.shmid, NULL, 0);
    if (g->shm.shmaddr == (char *)-1) {
        liblog_write(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM, "shmat()");
        shmctl(g->shm.shmid, IPC_RMID, NULL);
        return fail(g);
    }
    g->shm.readOnly = False;
    g->x_error = 0;
    g->shm_attached = XShmAttach(g->dpy, &g->shm);
    XSync(g->dpy, False);
    /* Marked for removal now: the segment goes away with the last detach, even after a crash. */
    shmctl(g->shm.shmid, IPC_RMID, NULL);
    if (!g->shm_attached || g->x_error != 0) {
        /* Typically a server on another machine, which cannot see our memory. */
        liblog_write_nosys(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM, "XShmAttach(): X error %d",
                           g->x_error);
        g->shm_attached = 0;
        return fail(g);
    }
    g->picture = (uint32_t *)g->shm.shmaddr;
    g->scratch = (uint32_t *)(g->shm.shmaddr + picture_size);
    /* Opaque black, which stays where a capture larger than the screen reaches beyond it. */
    for (size_t i = 0; i < picture_size / 4; i++) {
        g->picture[i] = 0xff000000u;
    }

    g->shm_image = XShmCreateImage(g->dpy, DefaultVisual(g->dpy, screen),
                                   (unsigned)DefaultDepth(g->dpy, screen), ZPixmap, g->shm.shmaddr,
                                   &g->shm, (unsigned)g->read_width, (unsigned)g->read_height);
    if (g->shm_image == NULL || g->shm_image->bits_per_pixel != 32) {
        liblog_write_nosys(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM,
                           "XShmCreateImage(): no 32-bit image");
        return fail(g);
    }

    setup_render(g, screen);

    g->damage = XDamageCreate(g->dpy, g->root, XDamageReportNonEmpty);
    g->region = XFixesCreateRegion(g->dpy, NULL, 0);
    XSync(g->dpy, False);
    if (g->x_error != 0) {
        liblog_write_nosys(LOG_FILE, LIBLOG_ERROR, LIBLOG_SYSTEM, "XDamageCreate(): X error %d",
                           g->x_error);
        return fail(g);
    }

    g->full_refresh = 1;
    const unsigned char *first = Grabdesk(g, CREATE_TIMEOUT_MS);
    if (first == NULL) {
        liblog_write(LOG_FILE, LIBLOG_ERROR, LIBLOG_USER, "Grabdesk() error.");
        return fail(g);
    }
    write_snapshot(g, first);
    return g;
}
