#include "loopq.h"

#include <errno.h>
#include <limits.h>
#include <linux/futex.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#define LINE 64

/* One cache line per side, so that neither side's stores evict the other's working data. */
struct LoopqSide
{
    uint32_t position; /* atomic: records this side has handed over (the writer's tail, the
                          reader's head); only this side stores it */
    uint32_t peerSeen; /* this side's last look at the other side's position */
    int32_t slot;      /* this side's next slot (positions wrap at 2^32, not at capacity) */
    int32_t calls;     /* atomic: calls of this side currently inside the queue */
    int32_t polls;     /* how many rounds this side polls before it sleeps */
} __attribute__((aligned(LINE)));

/* A flag that its side sets before it sleeps on it and that the other side clears (and wakes)
   when it has handed over something. Alone on its line: the other side reads it after every
   record, and it changes only when a side goes to sleep. */
struct LoopqSleeper
{
    int32_t asleep; /* atomic futex word */
} __attribute__((aligned(LINE)));

/* The writer fills its next slot and then publishes its position; the reader empties its next
   slot and then publishes its own. Each position is stored by one side only, so records
   pass without a lock, and a side looks at the other's position only when what it saw last
   gives it nothing to do. A side that finds nothing to do polls (see below) and then sleeps on its
   sleeper flag; the other side wakes it only when the flag says it sleeps, checked after its own
   position is published, so no wake-up is lost. Slot i's length lives in the first line of its
   buffer, next to the record's first bytes. calls counts the calls inside the queue so that
   LoopqDestroy frees it only after the last has left; a call's final decrement is its last touch of
   the queue. */
struct LoopqQueue
{
    int32_t capacity;
    int32_t slotSize;
    int32_t stopped; /* atomic */
    unsigned char *slots[LOOPQ_MAX_SLOTS];
    struct LoopqSide writer;
    struct LoopqSide reader;
    struct LoopqSleeper dataSleeper;  /* the reader sleeps here for a record */
    struct LoopqSleeper spaceSleeper; /* the writer sleeps here for a free slot */
};

#define LOAD(p) __atomic_load_n((p), __ATOMIC_SEQ_CST)
#define STORE(p, v) __atomic_store_n((p), (v), __ATOMIC_SEQ_CST)

/* A side polls before it sleeps, as long as polling has lately paid. With the peer busy on
   the other core a record comes within a microsecond, far sooner than a sleeping thread wakes
   (on an idle virtual core, tens of microseconds); with the cores shared the peer often has no
   core, and polling burns the time slice it waits for. So the poll doubles when a record or slot
   came during it and halves when none did, between these bounds. Yielding the core instead
   handed it, where other processes were busy, to one of them for milliseconds. */
#define LOOPQ_MIN_POLLS 16
#define LOOPQ_MAX_POLLS 2048

static void free_slots(LoopqQueue *q)
{
    for (int i = 0; i < LOOPQ_MAX_SLOTS; i++) {
        free(q->slots[i]);
    }
}

LoopqQueue *LoopqCreate(int32_t capacity, int32_t slotSize)
{
    if (capacity <= 0 || capacity > LOOPQ_MAX_SLOTS || slotSize <= 0) {
        return NULL;
    }
    LoopqQueue *q = aligned_alloc(LINE, sizeof *q);
    if (q == NULL) {
        return NULL;
    }
    memset(q, 0, sizeof *q);
    /* A line for the length, then the record, rounded up to whole lines. */
    const size_t bytes = ((size_t)LINE + (size_t)slotSize + LINE - 1) / LINE * LINE;
    for (int i = 0; i < capacity; i++) {
        q->slots[i] = aligned_alloc(LINE, bytes);
        if (q->slots[i] == NULL) {
            free_slots(q);
            free(q);
            return NULL;
        }
        memset(q->slots[i], 0, bytes);
    }
    q->capacity = capacity;
    q->slotSize = slotSize;
    q->writer.polls = LOOPQ_MIN_POLLS;
    q->reader.polls = LOOPQ_MIN_POLLS;
    return q;
}

static long futex(int32_t *word, int op, int32_t value)
{
    return syscall(SYS_futex, word, op | FUTEX_PRIVATE_FLAG, value, NULL, NULL, 0);
}

static inline void cpu_relax(void)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

/* Whether this side has something to do: a free slot for the writer, a record for the reader.
   Refreshes self->peerSeen from the other side's position. */
static int can_go(LoopqQueue *q, struct LoopqSide *self, struct LoopqSide *peer, int writer)
{
    const uint32_t own = __atomic_load_n(&self->position, __ATOMIC_RELAXED);
    self->peerSeen = LOAD(&peer->position);
    const uint32_t filled = writer ? own - self->peerSeen : self->peerSeen - own;
    return writer ? filled < (uint32_t)q->capacity : filled > 0;
}

/* Waits while this side has nothing to do and the queue runs. Returns 0, or LOOPQ_EWAIT when
   sleeping failed. */
static int32_t wait_for(LoopqQueue *q, struct LoopqSide *self, struct LoopqSide *peer,
                        struct LoopqSleeper *sleeper, int writer)
{
    for (int i = 0; i < self->polls; i++) {
        cpu_relax();
        if (can_go(q, self, peer, writer)) {
            if (self->polls < LOOPQ_MAX_POLLS) {
                self->polls *= 2;
            }
            return 0;
        }
    }
    if (self->polls > LOOPQ_MIN_POLLS) {
        self->polls /= 2;
    }
    for (;;) {
        /* Say so first, then look again: the other side publishes, then reads the flag. */
        STORE(&sleeper->asleep, 1);
        if (LOAD(&q->stopped) || can_go(q, self, peer, writer)) {
            __atomic_store_n(&sleeper->asleep, 0, __ATOMIC_RELAXED);
            return 0;
        }
        if (futex(&sleeper->asleep, FUTEX_WAIT, 1) != 0 && errno != EAGAIN && errno != EINTR) {
            __atomic_store_n(&sleeper->asleep, 0, __ATOMIC_RELAXED);
            return LOOPQ_EWAIT;
        }
    }
}

/* Wakes the other side when its flag says it sleeps. Follows a sequentially consistent
   store, which orders the flag's load after it. */
static void wake(struct LoopqSleeper *sleeper)
{
    if (LOAD(&sleeper->asleep) && __atomic_exchange_n(&sleeper->asleep, 0, __ATOMIC_SEQ_CST)) {
        futex(&sleeper->asleep, FUTEX_WAKE, 1);
    }
}

int32_t LoopqWrite(LoopqQueue *queue, const void *data, int32_t length)
{
    if (queue == NULL || data == NULL || length <= 0 || length > queue->slotSize) {
        return LOOPQ_EINVAL;
    }
    LoopqQueue *q = queue;
    struct LoopqSide *self = &q->writer;
    int32_t result = 0;
    __atomic_add_fetch(&self->calls, 1, __ATOMIC_SEQ_CST);
    const uint32_t tail = __atomic_load_n(&self->position, __ATOMIC_RELAXED);
    if (tail - self->peerSeen >= (uint32_t)q->capacity && !can_go(q, self, &q->reader, 1)) {
        result = wait_for(q, self, &q->reader, &q->spaceSleeper, 1);
    }
    if (result == 0 && !LOAD(&q->stopped)) {
        unsigned char *slot = q->slots[self->slot];
        memcpy(slot, &length, sizeof length);
        memcpy(slot + LINE, data, (size_t)length);
        self->slot = self->slot + 1 == q->capacity ? 0 : self->slot + 1;
        STORE(&self->position, tail + 1);
        wake(&q->dataSleeper);
    }
    __atomic_sub_fetch(&self->calls, 1, __ATOMIC_RELEASE);
    return result;
}

int32_t LoopqRead(LoopqQueue *queue, void *out, int32_t *outLength)
{
    if (queue == NULL || out == NULL || outLength == NULL) {
        return LOOPQ_EINVAL;
    }
    LoopqQueue *q = queue;
    struct LoopqSide *self = &q->reader;
    int32_t result = 0;
    __atomic_add_fetch(&self->calls, 1, __ATOMIC_SEQ_CST);
    const uint32_t head = __atomic_load_n(&self->position, __ATOMIC_RELAXED);
    if (self->peerSeen == head && !can_go(q, self, &q->writer, 0)) {
        result = wait_for(q, self, &q->writer, &q->dataSleeper, 0);
    }
    if (result == 0 && !LOAD(&q->stopped)) {
        const unsigned char *slot = q->slots[self->slot];
        int32_t length;
        memcpy(&length, slot, sizeof length);
        memcpy(out, slot + LINE, (size_t)length);
        *outLength = length;
        self->slot = self->slot + 1 == q->capacity ? 0 : self->slot + 1;
        STORE(&self->position, head + 1);
        wake(&q->spaceSleeper);
    }
    __atomic_sub_fetch(&self->calls, 1, __ATOMIC_RELEASE);
    return result;
}

int32_t LoopqSize(LoopqQueue *queue)
{
    if (queue == NULL) {
        return LOOPQ_EINVAL;
    }
    /* The reader's position first: read the other way round, it could pass the writer's. */
    uint32_t head = __atomic_load_n(&queue->reader.position, __ATOMIC_ACQUIRE);
    uint32_t tail = __atomic_load_n(&queue->writer.position, __ATOMIC_ACQUIRE);
    uint32_t size = tail - head;
    return size > (uint32_t)queue->capacity ? queue->capacity : (int32_t)size;
}

void LoopqDestroy(LoopqQueue *queue)
{
    if (queue == NULL) {
        return;
    }
    LoopqQueue *q = queue;
    STORE(&q->stopped, 1);
    /* A side that set its flag before the stop was visible sleeps, or is about to: clearing the
       flag makes its wait return; a side that sets it later sees the stop. */
    STORE(&q->dataSleeper.asleep, 0);
    STORE(&q->spaceSleeper.asleep, 0);
    futex(&q->dataSleeper.asleep, FUTEX_WAKE, INT_MAX);
    futex(&q->spaceSleeper.asleep, FUTEX_WAKE, INT_MAX);
    /* Blocked callers wake and leave; a call's last touch of the queue is its decrement. */
    while (__atomic_load_n(&q->writer.calls, __ATOMIC_ACQUIRE) > 0 ||
           __atomic_load_n(&q->reader.calls, __ATOMIC_ACQUIRE) > 0) {
        struct timespec pause = {0, 100000};
        nanosleep(&pause, NULL);
    }
    free_slots(q);
    free(q);
}
