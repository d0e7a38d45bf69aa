/* Records per second through loopq between two threads, for small and large records, next to
   the same records through a pipe between the same two threads as the reference. */
#include "loopq.h"

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

struct run
{
    LoopqQueue *queue;
    int fds[2];
    int32_t size;
    long records;
};

static double now_s(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static void *queue_writer(void *arg)
{
    struct run *r = arg;
    unsigned char *buf = calloc(1, (size_t)r->size);
    for (long i = 0; i < r->records; i++) {
        buf[0] = (unsigned char)i;
        LoopqWrite(r->queue, buf, r->size);
    }
    free(buf);
    return NULL;
}

static double queue_rate(int32_t size, long records)
{
    struct run r = {LoopqCreate(30, size), {-1, -1}, size, records};
    unsigned char *out = malloc((size_t)size);
    pthread_t writer;
    double start = now_s();
    pthread_create(&writer, NULL, queue_writer, &r);
    long bad = 0;
    for (long i = 0; i < records; i++) {
        int32_t length = 0;
        if (LoopqRead(r.queue, out, &length) != 0 || length != size || out[0] != (unsigned char)i) {
            bad++;
        }
    }
    pthread_join(writer, NULL);
    double elapsed = now_s() - start;
    LoopqDestroy(r.queue);
    free(out);
    if (bad != 0) {
        fprintf(stderr, "%ld records arrived wrong\n", bad);
        exit(1);
    }
    return (double)records / elapsed;
}

static int full_io(int fd, unsigned char *buf, size_t n, int writing)
{
    while (n > 0) {
        ssize_t done = writing ? write(fd, buf, n) : read(fd, buf, n);
        if (done <= 0) {
            return -1;
        }
        buf += done;
        n -= (size_t)done;
    }
    return 0;
}

static void *pipe_writer(void *arg)
{
    struct run *r = arg;
    unsigned char *buf = calloc(1, (size_t)r->size + 4);
    for (long i = 0; i < r->records; i++) {
        memcpy(buf, &r->size, 4); /* a length prefix, as framing over a byte stream needs */
        if (full_io(r->fds[1], buf, (size_t)r->size + 4, 1) != 0) {
            break;
        }
    }
    free(buf);
    return NULL;
}

static double pipe_rate(int32_t size, long records)
{
    struct run r = {NULL, {-1, -1}, size, records};
    if (pipe(r.fds) != 0) {
        return 0;
    }
    unsigned char *out = malloc((size_t)size);
    pthread_t writer;
    double start = now_s();
    pthread_create(&writer, NULL, pipe_writer, &r);
    for (long i = 0; i < records; i++) {
        int32_t length;
        if (full_io(r.fds[0], (unsigned char *)&length, 4, 0) != 0 ||
            full_io(r.fds[0], out, (size_t)length, 0) != 0) {
            break;
        }
    }
    pthread_join(writer, NULL);
    double elapsed = now_s() - start;
    close(r.fds[0]);
    close(r.fds[1]);
    free(out);
    return (double)records / elapsed;
}

int main(void)
{
    static const struct
    {
        int32_t size;
        long records;
        const char *name;
        double target;
    } cases[] = {{64, 4000000, "64 B", 1e6}, {65536, 100000, "64 KiB", 0}};
    int ok = 1;
    printf("%-8s %16s %16s %8s %12s\n", "record", "loopq rec/s", "pipe rec/s", "ratio", "MiB/s");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        /* Best of three: the machine is shared. */
        double q = 0, p = 0;
        for (int round = 0; round < 3; round++) {
            double qr = queue_rate(cases[i].size, cases[i].records);
            double pr = pipe_rate(cases[i].size, cases[i].records);
            q = qr > q ? qr : q;
            p = pr > p ? pr : p;
        }
        printf("%-8s %16.0f %16.0f %8.2f %12.1f", cases[i].name, q, p, q / p,
               q * cases[i].size / (1024.0 * 1024.0));
        if (cases[i].target > 0) {
            printf("   target >= %.0f rec/s: %s", cases[i].target,
                   q >= cases[i].target ? "met" : "MISSED");
            ok &= q >= cases[i].target;
        }
        printf("\n");
    }
    return ok ? 0 : 1;
}
