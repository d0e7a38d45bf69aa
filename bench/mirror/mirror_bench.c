/* Glass-to-glass latency of screen mirroring at 1920x1080 on a private Xvfb.
 *
 * A painter draws a frame number as a block code at the top left, 30 times a second, and notes
 * when each one was drawn; the mirror library (in a child process, so that its CPU time can be
 * measured alone) sends the screen to the simulated TV's mirror sink over loopback; the sink
 * decodes each picture, reads the code and notes when. Both use CLOCK_MONOTONIC. Reported per
 * run and as the median of the runs: median and 95th-percentile latency, pictures per second
 * delivered, CPU use of the sender and bytes per second on the wire. A last run with the
 * libraries' debug log splits the latency into its stages.
 *
 * Usage: mirror_bench <tvsim> [runs] [seconds]
 */
#include "blockcode.h"
#include "mirror.h"
#include "xvfb.h"

#include <X11/Xlib.h>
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
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define WIDTH 1920
#define HEIGHT 1080
#define RATE 30
#define WARMUP_S 2
#define MAX_FRAMES 100000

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

static double percentile(double *v, int n, double p)
{
    if (n == 0) {
        return 0;
    }
    qsort(v, (size_t)n, sizeof *v, cmp_double);
    int i = (int)(p * (n - 1) + 0.5);
    return v[i];
}

static int free_port(void)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in sa = {.sin_family = AF_INET, .sin_addr.s_addr = htonl(INADDR_LOOPBACK)};
    socklen_t len = sizeof sa;
    bind(fd, (struct sockaddr *)&sa, sizeof sa);
    getsockname(fd, (struct sockaddr *)&sa, &len);
    close(fd);
    return ntohs(sa.sin_port);
}

/* ---- Painter: a thread with its own X connection ---- */

struct painter
{
    const char *display;
    volatile int run;
    int64_t *painted; /* painted[k]: when code k was drawn */
    int count;
};

static void *paint(void *arg)
{
    struct painter *p = arg;
    Display *dpy = XOpenDisplay(p->display);
    if (dpy == NULL) {
        return NULL;
    }
    Window root = DefaultRootWindow(dpy);
    GC gc = DefaultGC(dpy, DefaultScreen(dpy));
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int k = 1; p->run && k < MAX_FRAMES; k++) {
        /* The time is taken before drawing: the capture may see the code before this thread
           runs again after XSync. */
        p->painted[k] = now_us();
        uint32_t word = blockcode_word((uint32_t)k);
        for (int bit = 0; bit < BLOCKCODE_BITS; bit++) {
            XSetForeground(dpy, gc, (word >> (31 - bit)) & 1 ? 0xFFFFFF : 0x000000);
            XFillRectangle(dpy, root, gc, bit * BLOCKCODE_CELL, 0, BLOCKCODE_CELL, BLOCKCODE_CELL);
        }
        XSync(dpy, False);
        p->count = k;
        next.tv_nsec += 1000000000 / RATE;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            next.tv_sec++;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, NULL);
    }
    XCloseDisplay(dpy);
    return NULL;
}

/* ---- Sink: tvsim, its events read from a pipe ---- */

static pid_t start_sink(const char *tvsim, int port, int *out)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        int null = open("/dev/null", 1);
        dup2(null, 2);
        char portText[16];
        snprintf(portText, sizeof portText, "%d", port);
        execl(tvsim, tvsim, "--udp-port", "0", "--http-port", "0", "--no-connect", "--mirror-port",
              portText, (char *)NULL);
        _exit(127);
    }
    close(fds[1]);
    *out = fds[0];
    return pid;
}

static long json_number(const char *line, const char *key)
{
    char pattern[64];
    snprintf(pattern, sizeof pattern, "\"%s\":", key);
    const char *p = strstr(line, pattern);
    return p != NULL ? strtol(p + strlen(pattern), NULL, 10) : -1;
}

/* Reads event lines until one contains text; stores every picture's times by marker. */
struct seen
{
    int64_t *decoded; /* decoded[k]: when the sink had decoded the picture with code k */
    int64_t *read;    /* read[k]: when its last data had been read */
    long bytes;
};

static int read_events(int fd, char *buffer, size_t *have, size_t size, struct seen *seen,
                       const char *until, int timeoutMs)
{
    int64_t deadline = now_us() + (int64_t)timeoutMs * 1000;
    for (;;) {
        char *nl;
        while ((nl = memchr(buffer, '\n', *have)) != NULL) {
            *nl = '\0';
            int found = until != NULL && strstr(buffer, until) != NULL;
            if (strstr(buffer, "\"event\":\"picture\"") != NULL) {
                long k = json_number(buffer, "marker");
                if (k > 0 && k < MAX_FRAMES && seen->decoded[k] == 0) {
                    seen->decoded[k] = json_number(buffer, "mono_us");
                    seen->read[k] = json_number(buffer, "read_us");
                }
            } else if (strstr(buffer, "\"event\":\"mirror-closed\"") != NULL) {
                seen->bytes = json_number(buffer, "bytes");
            }
            size_t used = (size_t)(nl - buffer) + 1;
            memmove(buffer, buffer + used, *have - used);
            *have -= used;
            if (found) {
                return 0;
            }
        }
        int left = (int)((deadline - now_us()) / 1000);
        if (left <= 0) {
            return -1;
        }
        struct pollfd p = {.fd = fd, .events = POLLIN};
        if (poll(&p, 1, left) <= 0) {
            continue;
        }
        ssize_t n = read(fd, buffer + *have, size - *have - 1);
        if (n <= 0) {
            return -1;
        }
        *have += (size_t)n;
    }
}

/* ---- Sender: the mirror library in a child process ---- */

static pid_t start_sender(int port, const char *tmp, int debug, int *stopFd)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[1]);
        char portText[16];
        snprintf(portText, sizeof portText, "%d", port);
        setenv("LUMAVANE_MIRROR_PORT", portText, 1);
        setenv("TMP", tmp, 1);
        if (debug) {
            setenv("LOG_LEVEL", "7", 1);
        }
        if (chdir(tmp) != 0) {
            _exit(1);
        }
        int null = open("/dev/null", 1);
        dup2(null, 2);
        MirrorSession *s = StartMirror("127.0.0.1", 0, 0, 1, NULL);
        if (s == NULL) {
            _exit(1);
        }
        char c;
        while (read(fds[0], &c, 1) < 0 && errno == EINTR) {
        }
        StopMirror(s);
        _exit(0);
    }
    close(fds[0]);
    *stopFd = fds[1];
    return pid;
}

struct result
{
    double median, p95, fps, cpu, bytesPerSecond;
    int delivered;
};

/* Stage split from the debug logs: capture, conversion, encode, mux and socket, read, decode. */
struct stages
{
    double capture, convert, encode, send, read, decode;
    int n;
};

static void split_stages(const char *tmp, const struct painter *painter, const struct seen *seen,
                         int first, int last, struct stages *st)
{
    char path[512];
    snprintf(path, sizeof path, "%s/mirror.log", tmp);
    FILE *m = fopen(path, "r");
    snprintf(path, sizeof path, "%s/VEViderod.log", tmp);
    FILE *v = fopen(path, "r");
    if (m == NULL || v == NULL) {
        if (m)
            fclose(m);
        if (v)
            fclose(v);
        return;
    }
    /* vidmill's lines come one per picture, in the same order as the library's. */
    enum
    {
        MAX = 20000
    };
    static int64_t captured[MAX], encoded[MAX], sent[MAX];
    static long convertUs[MAX];
    int nm = 0, nv = 0;
    char line[1024];
    while (fgets(line, sizeof line, m) != NULL && nm < MAX) {
        long long c, e, s;
        const char *p = strstr(line, "Picture captured ");
        if (p != NULL &&
            sscanf(p, "Picture captured %lld encoded %lld sent %lld", &c, &e, &s) == 3) {
            captured[nm] = c;
            encoded[nm] = e;
            sent[nm] = s;
            nm++;
        }
    }
    while (fgets(line, sizeof line, v) != NULL && nv < MAX) {
        long a, b;
        const char *p = strstr(line, "Converted in ");
        if (p != NULL && sscanf(p, "Converted in %ld us, encoded in %ld us", &a, &b) == 2) {
            (void)b;
            convertUs[nv] = a;
            nv++;
        }
    }
    fclose(m);
    fclose(v);
    /* Encoded pictures all reach the sender here, so the two lists pair up in order. */
    int n = nm < nv ? nm : nv;
    int j = 0;
    for (int k = first; k <= last; k++) {
        if (seen->decoded[k] == 0) {
            continue;
        }
        /* The picture that carried code k: the first one captured after it was painted. */
        while (j < n && captured[j] < painter->painted[k]) {
            j++;
        }
        if (j >= n) {
            break;
        }
        if (k + 1 < MAX_FRAMES && painter->painted[k + 1] != 0 &&
            captured[j] >= painter->painted[k + 1]) {
            continue;
        }
        st->capture += (double)(captured[j] - painter->painted[k]);
        st->convert += convertUs[j];
        st->encode += (double)(encoded[j] - captured[j]) - convertUs[j];
        st->send += (double)(sent[j] - encoded[j]);
        st->read += (double)(seen->read[k] - sent[j]);
        st->decode += (double)(seen->decoded[k] - seen->read[k]);
        st->n++;
    }
}

static int run_once(const char *tvsim, const char *display, int seconds, int debug,
                    struct result *r, struct stages *st)
{
    char tmp[] = "/tmp/mirror-bench-XXXXXX";
    if (mkdtemp(tmp) == NULL) {
        return -1;
    }
    int port = free_port();
    int events = -1;
    pid_t sink = start_sink(tvsim, port, &events);
    static char buffer[1 << 20];
    size_t have = 0;
    struct seen seen = {calloc(MAX_FRAMES, sizeof(int64_t)), calloc(MAX_FRAMES, sizeof(int64_t)),
                        0};
    if (sink < 0 ||
        read_events(events, buffer, &have, sizeof buffer, &seen, "mirror-listening", 20000) != 0) {
        fprintf(stderr, "mirror_bench: the sink did not start\n");
        return -1;
    }

    /* The sender is forked before the painter thread starts: a child forked while another
       thread holds a lock (of malloc, say) would wait for it forever. */
    int stopFd = -1;
    pid_t sender = start_sender(port, tmp, debug, &stopFd);
    struct painter painter = {display, 1, calloc(MAX_FRAMES, sizeof(int64_t)), 0};
    pthread_t thread;
    pthread_create(&thread, NULL, paint, &painter);
    int64_t started = now_us();
    while (now_us() - started < (int64_t)(seconds + WARMUP_S) * 1000000) {
        read_events(events, buffer, &have, sizeof buffer, &seen, NULL, 100);
    }
    int last = painter.count;
    /* Let the last pictures arrive, then end the sender and read its CPU time. */
    read_events(events, buffer, &have, sizeof buffer, &seen, NULL, 500);
    painter.run = 0;
    pthread_join(thread, NULL);
    if (write(stopFd, "x", 1) != 1) {
        fprintf(stderr, "mirror_bench: the sender had ended early\n");
    }
    struct rusage usage;
    int status = 0;
    wait4(sender, &status, 0, &usage);
    int64_t wall = now_us() - started;
    read_events(events, buffer, &have, sizeof buffer, &seen, "mirror-closed", 10000);
    kill(sink, SIGTERM);
    waitpid(sink, NULL, 0);
    close(events);
    close(stopFd);

    /* Codes painted after the warm-up; those never decoded were dropped or overtaken. */
    int first = 1;
    while (first < last && painter.painted[first] - started < (int64_t)WARMUP_S * 1000000) {
        first++;
    }
    double *lat = malloc(sizeof(double) * (size_t)(last - first + 1));
    int n = 0;
    for (int k = first; k <= last; k++) {
        if (seen.decoded[k] != 0) {
            lat[n++] = (double)(seen.decoded[k] - painter.painted[k]) / 1000.0;
        }
    }
    double span = (double)(painter.painted[last] - painter.painted[first]) / 1e6;
    r->delivered = n;
    r->median = percentile(lat, n, 0.5);
    r->p95 = percentile(lat, n, 0.95);
    r->fps = span > 0 ? n / span : 0;
    double cpu = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r->cpu = 100.0 * cpu / ((double)wall / 1e6);
    r->bytesPerSecond = seen.bytes > 0 ? (double)seen.bytes / ((double)wall / 1e6) : 0;
    if (st != NULL) {
        split_stages(tmp, &painter, &seen, first, last, st);
    }
    free(lat);
    free(painter.painted);
    free(seen.decoded);
    free(seen.read);
    char cmd[600];
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        snprintf(cmd, sizeof cmd, "tail -n 5 '%s'/mirror.log '%s'/grabdesk.log >&2", tmp, tmp);
        if (system(cmd) != 0) {
            fprintf(stderr, "mirror_bench: no logs in %s\n", tmp);
        }
    }
    snprintf(cmd, sizeof cmd, "rm -rf '%s'", tmp);
    if (system(cmd) != 0) {
        fprintf(stderr, "mirror_bench: could not remove %s\n", tmp);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: mirror_bench <tvsim> [runs] [seconds]\n");
        return 2;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    signal(SIGPIPE, SIG_IGN); /* a sender that failed to start is reported, not fatal */
    int runs = argc > 2 ? atoi(argv[2]) : 3;
    int seconds = argc > 3 ? atoi(argv[3]) : 10;
    struct xvfb x;
    if (xvfb_start(&x, WIDTH, HEIGHT, NULL) != 0) {
        fprintf(stderr, "mirror_bench: Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", x.display, 1);
    printf("Mirroring %dx%d at %d pictures/s painted, over loopback to tvsim's sink; "
           "%d runs of %d s (after %d s warm-up)\n",
           WIDTH, HEIGHT, RATE, runs, seconds, WARMUP_S);
    printf("%-8s %12s %12s %12s %12s %12s\n", "run", "median ms", "p95 ms", "pictures/s",
           "sender CPU%", "bytes/s");
    double med[64], p95[64], fps[64], cpu[64], bps[64];
    int ok = 0;
    for (int i = 0; i < runs && i < 64; i++) {
        struct result r;
        if (run_once(argv[1], x.display, seconds, 0, &r, NULL) != 0) {
            fprintf(stderr, "mirror_bench: run %d failed\n", i + 1);
            continue;
        }
        printf("%-8d %12.1f %12.1f %12.1f %12.1f %12.0f\n", i + 1, r.median, r.p95, r.fps, r.cpu,
               r.bytesPerSecond);
        med[ok] = r.median;
        p95[ok] = r.p95;
        fps[ok] = r.fps;
        cpu[ok] = r.cpu;
        bps[ok] = r.bytesPerSecond;
        ok++;
    }
    if (ok > 0) {
        printf("%-8s %12.1f %12.1f %12.1f %12.1f %12.0f\n", "median", percentile(med, ok, 0.5),
               percentile(p95, ok, 0.5), percentile(fps, ok, 0.5), percentile(cpu, ok, 0.5),
               percentile(bps, ok, 0.5));
    }

    struct result r;
    struct stages st = {0};
    if (run_once(argv[1], x.display, seconds, 1, &r, &st) == 0 && st.n > 0) {
        printf("\nWhere the time goes (mean over %d pictures of a run with debug logs, ms):\n",
               st.n);
        printf("  capture (paint to picture read)      %6.1f\n", st.capture / st.n / 1000);
        printf("  conversion BGRA to NV12              %6.1f\n", st.convert / st.n / 1000);
        printf("  encode (with waiting for the encoder) %5.1f\n", st.encode / st.n / 1000);
        printf("  mux and socket write                 %6.1f\n", st.send / st.n / 1000);
        printf("  transfer and demux at the sink       %6.1f\n", st.read / st.n / 1000);
        printf("  decode                               %6.1f\n", st.decode / st.n / 1000);
        printf("  (that run: median %.1f ms, p95 %.1f ms)\n", r.median, r.p95);
    }
    xvfb_stop(&x);
    return ok == runs ? 0 : 1;
}
