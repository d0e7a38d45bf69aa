/* Splitting a picture's conversion over two threads the way vidmill's encoder does: the upper
   half of the rows on the calling thread, the lower half on a thread started for that picture.
   Header only, for the C benchmarks. */
#ifndef LUMAVANE_BENCH_HALVES_H
#define LUMAVANE_BENCH_HALVES_H

#include <pthread.h>

struct bench_half
{
    void (*rows)(void *arg, int first, int count);
    void *arg;
    int first, count;
};

static void *bench_half_thread(void *p)
{
    const struct bench_half *h = p;
    h->rows(h->arg, h->first, h->count);
    return NULL;
}

/* Calls rows(arg, first, count) for rows 0 .. height - 1: in one call when threads < 2, else
   in two halves that start on an even row, the lower one on a new thread. */
static inline void bench_in_halves(int height, int threads,
                                   void (*rows)(void *arg, int first, int count), void *arg)
{
    if (threads < 2) {
        rows(arg, 0, height);
        return;
    }
    const int split = (height / 2) & ~1;
    struct bench_half lower = {rows, arg, split, height - split};
    pthread_t t;
    const int threaded = pthread_create(&t, NULL, bench_half_thread, &lower) == 0;
    rows(arg, 0, split);
    if (threaded) {
        pthread_join(t, NULL);
    } else {
        bench_half_thread(&lower);
    }
}

#endif
