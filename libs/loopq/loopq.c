#include "loopq.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

/* One lock guards the indices, the count and the stop flag. The record bytes themselves are
   copied outside it: while count says a slot is free only the writer touches it, while it says
   the slot is filled only the reader does, so the two copies of a 64 KiB record overlap instead
   of taking turns. */
struct LoopqQueue
{
    int32_t capacity;
    int32_t count; /* read without the lock by LoopqSize, hence atomic accesses */
    int32_t stopped;
    int32_t readIndex;
    int32_t writeIndex;
    int32_t slotSize;
    int32_t lengths[LOOPQ_MAX_SLOTS];
    unsigned char *buffers[LOOPQ_MAX_SLOTS];
    pthread_mutex_t lock;
    pthread_cond_t dataCond;  /* signalled after every write */
    pthread_cond_t spaceCond; /* signalled after every read */
    pthread_cond_t idleCond;  /* signalled when the last call leaves a stopped queue */
    int32_t callers;          /* calls currently inside the queue */
};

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
    if (pthread_cond_init(&q->idleCond, NULL) != 0) {
        goto fail_idle;
    }
    return q;

fail_idle:
    pthread_cond_destroy(&q->spaceCond);
fail_space:
    pthread_cond_destroy(&q->dataCond);
fail_data:
    pthread_mutex_destroy(&q->lock);
fail_lock:
    free_slots(q);
    free(q);
    return NULL;
}

/* Enter and leave bracket every call that may wait, so that LoopqDestroy can wait for them. */
static int enter(LoopqQueue *q)
{
    pthread_mutex_lock(&q->lock);
    if (q->stopped) {
        pthread_mutex_unlock(&q->lock);
        return 0;
    }
    q->callers++;
    return 1;
}

static void leave(LoopqQueue *q)
{
    q->callers--;
    if (q->stopped && q->callers == 0) {
        pthread_cond_broadcast(&q->idleCond);
    }
    pthread_mutex_unlock(&q->lock);
}

int32_t LoopqWrite(LoopqQueue *queue, const void *data, int32_t length)
{
    if (queue == NULL || data == NULL || length <= 0 || length > queue->slotSize) {
        return LOOPQ_EINVAL;
    }
    LoopqQueue *q = queue;
    if (!enter(q)) {
        return 0;
    }
    while (__atomic_load_n(&q->count, __ATOMIC_RELAXED) >= q->capacity && !q->stopped) {
        if (pthread_cond_wait(&q->spaceCond, &q->lock) != 0) {
            leave(q);
            return LOOPQ_EWAIT;
        }
    }
    if (!q->stopped) {
        int32_t slot = q->writeIndex;
        pthread_mutex_unlock(&q->lock);
        memcpy(q->buffers[slot], data, (size_t)length);
        pthread_mutex_lock(&q->lock);
        /* A stop during the copy drops the record; the slot is released with the queue. */
        if (!q->stopped) {
            q->lengths[slot] = length;
            q->writeIndex = slot + 1 == q->capacity ? 0 : slot + 1;
            __atomic_store_n(&q->count, q->count + 1, __ATOMIC_RELAXED);
            pthread_cond_signal(&q->dataCond);
        }
    }
    leave(q);
    return 0;
}

int32_t LoopqRead(LoopqQueue *queue, void *out, int32_t *outLength)
{
    if (queue == NULL || out == NULL || outLength == NULL) {
        return LOOPQ_EINVAL;
    }
    LoopqQueue *q = queue;
    if (!enter(q)) {
        return 0;
    }
    while (__atomic_load_n(&q->count, __ATOMIC_RELAXED) == 0 && !q->stopped) {
        if (pthread_cond_wait(&q->dataCond, &q->lock) != 0) {
            leave(q);
            return LOOPQ_EWAIT;
        }
    }
    if (!q->stopped) {
        int32_t slot = q->readIndex;
        int32_t length = q->lengths[slot];
        pthread_mutex_unlock(&q->lock);
        memcpy(out, q->buffers[slot], (size_t)length);
        pthread_mutex_lock(&q->lock);
        /* The record is out; it is delivered even when a stop came during the copy. */
        *outLength = length;
        if (!q->stopped) {
            q->readIndex = slot + 1 == q->capacity ? 0 : slot + 1;
            __atomic_store_n(&q->count, q->count - 1, __ATOMIC_RELAXED);
            pthread_cond_signal(&q->spaceCond);
        }
    }
    leave(q);
    return 0;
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
    q->stopped = 1;
    pthread_cond_broadcast(&q->dataCond);
    pthread_cond_broadcast(&q->spaceCond);
    while (q->callers > 0) {
        pthread_cond_wait(&q->idleCond, &q->lock);
    }
    pthread_mutex_unlock(&q->lock);

    pthread_cond_destroy(&q->idleCond);
    pthread_cond_destroy(&q->spaceCond);
    pthread_cond_destroy(&q->dataCond);
    pthread_mutex_destroy(&q->lock);
    free_slots(q);
    free(q);
}
