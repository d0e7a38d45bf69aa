#include "loopq.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* The writer owns writeIndex, the reader owns readIndex, and the atomic count hands slots from
   one to the other: a slot is filled by the writer before count says so, and emptied by the
   reader before count says it is free again. So records pass without any lock. The lock and the
   two condition variables serve only a side that must wait; the other side signals it only when
   it has said that it waits (dataWaiters, spaceWaiters), checked after its own count update, so
   no wake-up is lost. callers counts the calls inside the queue so that LoopqDestroy frees it
   only after the last has left; a call's final decrement is its last touch of the queue. */
struct LoopqQueue
{
    int32_t capacity;
    int32_t count;   /* atomic */
    int32_t stopped; /* atomic; set under the lock */
    int32_t readIndex;
    int32_t writeIndex;
    int32_t slotSize;
    int32_t lengths[LOOPQ_MAX_SLOTS];
    unsigned char *buffers[LOOPQ_MAX_SLOTS];
    pthread_mutex_t lock;
    pthread_cond_t dataCond;
    pthread_cond_t spaceCond;
    int32_t dataWaiters;  /* atomic: a reader waits for a record */
    int32_t spaceWaiters; /* atomic: a writer waits for a free slot */
    int32_t callers;      /* atomic: calls currently inside the queue */
};

#define LOAD(p) __atomic_load_n((p), __ATOMIC_SEQ_CST)
#define STORE(p, v) __atomic_store_n((p), (v), __ATOMIC_SEQ_CST)
#define ADD(p, v) __atomic_add_fetch((p), (v), __ATOMIC_SEQ_CST)

static void free_slots(LoopqQueue *q)
{
    for (int i = 0; i < LOOPQ_MAX_SLOTS; i++) {
        free(q->buffers[i]);
    }
}

LoopqQueue *LoopqCreate(int32_t capacity, int32_t slotSize)
{
    if (capacity <= 0 || capacity > LOOPQ_MAX_SLOTS || slotSize <= 0) {
        return NULL;
    }
    LoopqQueue *q = calloc(1, sizeof *q);
    if (q == NULL) {
        return NULL;
    }
    for (int i = 0; i < capacity; i++) {
        q->buffers[i] = calloc(1, (size_t)slotSize);
        if (q->buffers[i] == NULL) {
            free_slots(q);
            free(q);
            return NULL;
        }
    }
    q->capacity = capacity;
    q->slotSize = slotSize;

    if (pthread_mutex_init(&q->lock, NULL) != 0) {
        goto fail_lock;
    }
    if (pthread_cond_init(&q->dataCond, NULL) != 0) {
        goto fail_data;
    }
    if (pthread_cond_init(&q->spaceCond, NULL) != 0) {
        goto fail_space;
    }
    return q;

fail_space:
    pthread_cond_destroy(&q->dataCond);
fail_data:
    pthread_mutex_destroy(&q->lock);
fail_lock:
    free_slots(q);
    free(q);
    return NULL;
}

/* A side that finds nothing to do polls the count for a few microseconds before it sleeps:
   with the other thread busy on another core the ring seldom stays full or empty for long,
   and a sleep and wake-up cost far more than the record. */
#define LOOPQ_SPIN_ROUNDS 2048

static inline void cpu_relax(void)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

static int nothing_to_do(LoopqQueue *q, int writer)
{
    int32_t count = LOAD(&q->count);
    return writer ? count >= q->capacity : count == 0;
}

/* Waits, with the lock, while the count shows nothing for this side (full for the writer,
   empty for the reader) and the queue runs. Returns 0, or LOOPQ_EWAIT when the wait failed. */
static int32_t wait_for(LoopqQueue *q, pthread_cond_t *cond, int32_t *waiters, int writer)
{
    int32_t result = 0;
    for (int i = 0; i < LOOPQ_SPIN_ROUNDS && nothing_to_do(q, writer); i++) {
        cpu_relax();
    }
    pthread_mutex_lock(&q->lock);
    ADD(waiters, 1);
    while (!LOAD(&q->stopped) && nothing_to_do(q, writer)) {
        if (pthread_cond_wait(cond, &q->lock) != 0) {
            result = LOOPQ_EWAIT;
            break;
        }
    }
    ADD(waiters, -1);
    pthread_mutex_unlock(&q->lock);
    return result;
}

/* Wakes the other side when it has said that it waits. */
static void wake(LoopqQueue *q, pthread_cond_t *cond, int32_t *waiters)
{
    if (LOAD(waiters) > 0) {
        pthread_mutex_lock(&q->lock);
        pthread_cond_signal(cond);
        pthread_mutex_unlock(&q->lock);
    }
}

int32_t LoopqWrite(LoopqQueue *queue, const void *data, int32_t length)
{
    if (queue == NULL || data == NULL || length <= 0 || length > queue->slotSize) {
        return LOOPQ_EINVAL;
    }
    LoopqQueue *q = queue;
    int32_t result = 0;
    ADD(&q->callers, 1);
    if (nothing_to_do(q, 1)) {
        result = wait_for(q, &q->spaceCond, &q->spaceWaiters, 1);
    }
    if (result == 0 && !LOAD(&q->stopped)) {
        int32_t slot = q->writeIndex;
        memcpy(q->buffers[slot], data, (size_t)length);
        q->lengths[slot] = length;
        q->writeIndex = slot + 1 == q->capacity ? 0 : slot + 1;
        ADD(&q->count, 1);
        wake(q, &q->dataCond, &q->dataWaiters);
    }
    __atomic_sub_fetch(&q->callers, 1, __ATOMIC_RELEASE);
    return result;
}

int32_t LoopqRead(LoopqQueue *queue, void *out, int32_t *outLength)
{
    if (queue == NULL || out == NULL || outLength == NULL) {
        return LOOPQ_EINVAL;
    }
    LoopqQueue *q = queue;
    int32_t result = 0;
    ADD(&q->callers, 1);
    if (nothing_to_do(q, 0)) {
        result = wait_for(q, &q->dataCond, &q->dataWaiters, 0);
    }
    if (result == 0 && !LOAD(&q->stopped)) {
        int32_t slot = q->readIndex;
        int32_t length = q->lengths[slot];
        memcpy(out, q->buffers[slot], (size_t)length);
        *outLength = length;
        q->readIndex = slot + 1 == q->capacity ? 0 : slot + 1;
        ADD(&q->count, -1);
        wake(q, &q->spaceCond, &q->spaceWaiters);
    }
    __atomic_sub_fetch(&q->callers, 1, __ATOMIC_RELEASE);
    return result;
}

int32_t LoopqSize(LoopqQueue *queue)
{
    if (queue == NULL) {
        return LOOPQ_EINVAL;
    }
    return __atomic_load_n(&queue->count, __ATOMIC_RELAXED);
}

void LoopqDestroy(LoopqQueue *queue)
{
    if (queue == NULL) {
        return;
    }
    LoopqQueue *q = queue;
    pthread_mutex_lock(&q->lock);
    STORE(&q->stopped, 1);
    pthread_cond_broadcast(&q->dataCond);
    pthread_cond_broadcast(&q->spaceCond);
    pthread_mutex_unlock(&q->lock);
    /* Blocked callers wake and leave; a call's last touch of the queue is its decrement. */
    while (__atomic_load_n(&q->callers, __ATOMIC_ACQUIRE) > 0) {
        struct timespec pause = {0, 100000};
        nanosleep(&pause, NULL);
    }

    pthread_cond_destroy(&q->spaceCond);
    pthread_cond_destroy(&q->dataCond);
    pthread_mutex_destroy(&q->lock);
    free_slots(q);
    free(q);
}
