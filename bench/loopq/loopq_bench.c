/* Records per second through loopq between two threads, for small and large records, next to
   the same records between the same two threads through libavutil's AVThreadMessageQueue (the
   field library's bounded queue: 30 elements of the record's size, copied in and out as loopq
   copies them) and through a pipe (length-prefixed). ROUNDS rounds (5), the three taking turns
   with the first one rotating; medians with the spread of the rounds. */
#include "loopq.h"

#include <libavutil/threadmessage.h>

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Shared between the reading thread and one writer thread. Only the transport being measured is
   set; the others stay NULL or -1. `records` is how many records the writer sends and the reader
   expects. */
struct run
{
    LoopqQueue *queue;
    AVThreadMessageQueue *messages;
    int fds[2];
    int32_t size;
    long records;
};

/* Seconds on the monotonic clock, so changes to the wall clock cannot distort a rate. */
static double now_s(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* Stamps each record with the low byte of its index, so the reader can check order. Record 300,
   for example, carries 44 (300 mod 256). The other bytes stay zero. */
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

/* Capacity is 30 records of `size` bytes, matching the AVThreadMessageQueue run. Timing starts
   before the writer thread is created and ends after it is joined, so thread start and exit are
   part of the figure. A record counts as bad if the read fails, the length differs or the stamp is
   out of order; any bad record ends the program with status 1. */
static double queue_rate(int32_t size, long records)
{
    struct run r = {LoopqCreate(30, size), NULL, {-1, -1}, size, records};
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

static void *message_writer(void *arg)
{
    struct run *r = arg;
    unsigned char *buf = calloc(1, (size_t)r->size);
    for (long i = 0; i < r->records; i++) {
        buf[0] = (unsigned char)i;
        /* The writer stops at the first failed send. Flags 0 makes send wait while the queue is
           full. */
        if (av_thread_message_queue_send(r->messages, buf, 0) < 0) {
            break;
        }
    }
    free(buf);
    return NULL;
}

static double message_rate(int32_t size, long records)
{
    struct run r = {NULL, NULL, {-1, -1}, size, records};
    /* 30 elements of `size` bytes each. If allocation fails this side reports 0 records per second
       instead of aborting. */
    if (av_thread_message_queue_alloc(&r.messages, 30, (unsigned)size) < 0) {
        return 0;
    }
    unsigned char *out = malloc((size_t)size);
    pthread_t writer;
    double start = now_s();
    pthread_create(&writer, NULL, message_writer, &r);
    long bad = 0;
    for (long i = 0; i < records; i++) {
        /* Flags 0 makes recv wait for a message. Only the stamped first byte is checked, because
           the message size is fixed at `size`. */
        if (av_thread_message_queue_recv(r.messages, out, 0) < 0 || out[0] != (unsigned char)i) {
            bad++;
        }
    }
    pthread_join(writer, NULL);
    double elapsed = now_s() - start;
    av_thread_message_queue_free(&r.messages);
    free(out);
    if (bad != 0) {
        fprintf(stderr, "%ld messages arrived wrong\n", bad);
        exit(1);
    }
    return (double)records / elapsed;
}

/* Repeats until all n bytes have moved, because read and write on a pipe may move fewer bytes than
   asked. Returns -1 on an error or at end of file, where read returns 0. */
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
    /* Room for the 4-byte length followed by the payload. The payload is not stamped, so the pipe
       side checks framing only, not order. */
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
    struct run r = {NULL, NULL, {-1, -1}, size, records};
    if (pipe(r.fds) != 0) {
        return 0;
    }
    unsigned char *out = malloc((size_t)size);
    pthread_t writer;
    double start = now_s();
    pthread_create(&writer, NULL, pipe_writer, &r);
    /* Reads the length, then exactly that many bytes. This side does not count bad records: a
       failure ends the loop, and the rate is still records divided by elapsed time. */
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

/* Returns -1, 0 or 1 from two comparisons, because subtracting doubles and converting the result
   to int would lose small differences. */
static int compare_doubles(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

enum
{
    ROUNDS = 5
};

/* The median of the rounds, and their spread into lo and hi. */
static double median_of(double *v, double *lo, double *hi)
{
    /* Sorts the caller's array in place. With ROUNDS = 5, lo is the slowest round, hi the fastest,
       and the median is index 2. */
    qsort(v, ROUNDS, sizeof *v, compare_doubles);
    *lo = v[0];
    *hi = v[ROUNDS - 1];
    return v[ROUNDS / 2];
}

int main(void)
{
    static const struct
    {
        int32_t size;
        long records;
        const char *name;
        double target;
    } cases[] = {{64, 2000000, "64 B", 1e6}, {65536, 50000, "64 KiB", 0}};
    static const char *const sides[] = {"loopq", "AVThreadMessageQueue", "pipe"};
    double (*const rate[])(int32_t, long) = {queue_rate, message_rate, pipe_rate};
    printf("records per second between two threads, median of %d rounds taking turns "
           "(spread):\n",
           ROUNDS);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        double v[3][ROUNDS], med[3];
        for (int round = 0; round < ROUNDS; round++) {
            for (int k = 0; k < 3; k++) {
                /* Rotates which transport goes first. Round 0 runs loopq, AVThreadMessageQueue,
                   pipe; round 1 starts with AVThreadMessageQueue; round 2 with the pipe. A warm or
                   cold machine therefore does not favour one side. */
                const int side = (round + k) % 3;
                v[side][round] = rate[side](cases[i].size, cases[i].records);
            }
        }
        printf("  %s records:\n", cases[i].name);
        for (int k = 0; k < 3; k++) {
            double lo, hi;
            med[k] = median_of(v[k], &lo, &hi);
            /* MiB/s is records per second times record size over 1048576. For example, 1.5 M
               records/s of 64 B is about 91.6 MiB/s. */
            printf("    %-22s %10.0f rec/s (%.0f-%.0f), %8.1f MiB/s\n", sides[k], med[k], lo, hi,
                   med[k] * cases[i].size / (1024.0 * 1024.0));
        }
        /* Ratios above 1 mean loopq moved more records per second than the other transport. */
        printf("    loopq/AVThreadMessageQueue %.2f, loopq/pipe %.2f\n", med[0] / med[1],
               med[0] / med[2]);
        if (cases[i].target > 0) {
            printf("target | loopq: %s records between two threads | %.2f M/s | >= %.0f M/s | "
                   "%s\n",
                   cases[i].name, med[0] / 1e6, cases[i].target / 1e6,
                   med[0] >= cases[i].target ? "met" : "missed");
        }
    }
    return 0;
}
