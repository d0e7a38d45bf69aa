/*
 * loopq: a blocking ring of byte records between one writer thread and one reader thread.
 *
 * A queue holds up to 30 slots, each a buffer of slotSize bytes allocated (and zeroed) when the
 * queue is created; nothing is allocated afterwards. LoopqWrite copies a record into the next free
 * slot, waiting while every slot is full; LoopqRead copies the oldest record out, waiting while
 * the queue is empty. Records leave in the order they entered and are never split or merged.
 *
 * Threads: one thread may write and one other thread may read at the same time; LoopqSize may be
 * called from any thread. Several concurrent writers or several concurrent readers are not
 * supported.
 *
 * Results: 0 success, LOOPQ_EINVAL (-22) invalid argument (nothing changed), LOOPQ_EWAIT (-1)
 * a wait failed (nothing changed). Once LoopqDestroy has begun, every write and read returns 0
 * at once without doing anything.
 */
#ifndef LOOPQ_H
#define LOOPQ_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(LOOPQ_BUILD)
#define LOOPQ_API __attribute__((visibility("default")))
#else
#define LOOPQ_API
#endif

#define LOOPQ_MAX_SLOTS 30
#define LOOPQ_EINVAL (-22)
#define LOOPQ_EWAIT (-1)

/* Opaque queue handle. */
typedef struct LoopqQueue LoopqQueue;

/* Creates a queue of capacity slots (1 to 30) of slotSize bytes each (at least 1). Returns NULL
   for a capacity or slot size out of range or when memory runs out. Release with
   LoopqDestroy. */
LOOPQ_API LoopqQueue *LoopqCreate(int32_t capacity, int32_t slotSize);

/* Stops the queue and releases it. A writer or reader blocked in the queue wakes and returns 0;
   the release waits until every call that had entered the queue has left it. No call may start
   on the queue once LoopqDestroy has been called. NULL does nothing. */
LOOPQ_API void LoopqDestroy(LoopqQueue *queue);

/* Copies length bytes from data (which stays the caller's) into the next free slot, blocking
   while the queue is full. Returns 0 (also when the queue was stopped), LOOPQ_EINVAL for a NULL
   queue or data or a length outside 1..slotSize, LOOPQ_EWAIT when waiting failed. */
LOOPQ_API int32_t LoopqWrite(LoopqQueue *queue, const void *data, int32_t length);

/* Copies the oldest record into out, which must hold at least slotSize bytes, and stores its
   length in *outLength, blocking while the queue is empty. Returns 0, LOOPQ_EINVAL for a NULL
   argument, LOOPQ_EWAIT when waiting failed. When the queue is stopped it returns 0 without
   touching out or *outLength, so a caller that presets *outLength to 0 can tell a stop from a
   record. */
LOOPQ_API int32_t LoopqRead(LoopqQueue *queue, void *out, int32_t *outLength);

/* Returns the number of records waiting in the queue (not its capacity), read without waiting
   for the other threads; LOOPQ_EINVAL for NULL. */
LOOPQ_API int32_t LoopqSize(LoopqQueue *queue);

#ifdef __cplusplus
}
#endif

#endif
