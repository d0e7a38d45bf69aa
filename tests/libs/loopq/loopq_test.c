/* Tests of loopq: argument checks, ring order and wrap-around, blocking of a full and an empty
   queue, destroy while a caller is blocked, and a two-thread stress run of random records. */
#include "checks.h"
#include "loopq.h"

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static void pause_ms(int ms)
{
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

/* A helper thread that makes one call on the queue; the main thread watches it. */
struct caller
{
    /* The helper thread and the main thread share this struct: the fields marked atomic are read
       while the thread runs, and the others only after pthread_join. */
    pthread_t thread;
    LoopqQueue *queue;
    /* Write i sends a record of i+1 bytes whose first byte is i+1, so a record that is read back
       shows which write it came from. */
    int writes;      /* records the thread writes, one after the other */
    int read;        /* nonzero: the thread reads one record instead */
    int writes_done; /* atomic */
    int finished;    /* atomic */
    int tid;         /* atomic */
    int32_t result;
    unsigned char out[64];
    int32_t out_length;
};

static void *caller_main(void *arg)
{
    struct caller *c = arg;
    /* /proc/self/task lists threads by kernel thread id rather than by pthread_t, so that id is
       published for thread_state; it stays 0 until the thread has run. */
    __atomic_store_n(&c->tid, (int)syscall(SYS_gettid), __ATOMIC_RELEASE);
    if (c->read) {
        c->result = LoopqRead(c->queue, c->out, &c->out_length);
    } else {
        for (int i = 0; i < c->writes; i++) {
            unsigned char record[8] = {(unsigned char)(i + 1)};
            c->result = LoopqWrite(c->queue, record, i + 1);
            /* Incremented only after each write returns, so a thread blocked in its third write
               shows 2. */
            __atomic_add_fetch(&c->writes_done, 1, __ATOMIC_RELEASE);
        }
    }
    __atomic_store_n(&c->finished, 1, __ATOMIC_RELEASE);
    return NULL;
}

static void start_caller(struct caller *c)
{
    /* -7 and the 0x5a fill are markers: a read that returns without delivering a record leaves
       both unchanged, as test_destroy_wakes_reader checks. */
    c->out_length = -7;
    memset(c->out, 0x5a, sizeof c->out);
    pthread_create(&c->thread, NULL, caller_main, c);
}

/* State letter of a thread of this process ('S' while it sleeps in a wait). */
static char thread_state(int tid)
{
    char path[64], buf[256];
    snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
    FILE *f = fopen(path, "r");
    if (f == NULL) {
        /* '?' is never 'S', so a thread that has gone or cannot be read only keeps wait_blocked
           polling. */
        return '?';
    }
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = '\0';
    /* The command name in stat is enclosed in parentheses and may itself contain ')' or spaces, so
       the last ')' is used; the state letter follows it after one space. */
    const char *paren = strrchr(buf, ')');
    return paren != NULL && paren[1] == ' ' ? paren[2] : '?';
}

/* Waits until the caller has made writes_done writes and sleeps inside the queue, which proves
   that it blocks there. Gives up after a minute. */
static int wait_blocked(struct caller *c, int writes_done)
{
    /* 60000 polls of at least 1 ms each make up the minute. */
    for (int i = 0; i < 60000; i++) {
        int tid = __atomic_load_n(&c->tid, __ATOMIC_ACQUIRE);
        /* The thread must have started, completed exactly writes_done writes and not finished;
           only then is a sleeping state taken as blocking inside the next queue call. */
        if (tid != 0 && __atomic_load_n(&c->writes_done, __ATOMIC_ACQUIRE) == writes_done &&
            !__atomic_load_n(&c->finished, __ATOMIC_ACQUIRE) && thread_state(tid) == 'S') {
            /* Sleeping twice in a row, well apart, rules out a passing page-in or lock. */
            pause_ms(20);
            if (thread_state(tid) == 'S' && !__atomic_load_n(&c->finished, __ATOMIC_ACQUIRE)) {
                return 1;
            }
        }
        pause_ms(1);
    }
    fprintf(stderr, "caller never blocked\n");
    failures++;
    return 0;
}

static void test_create(void)
{
    static const struct
    {
        int32_t capacity, slot_size;
        int ok;
    } cases[] = {
        {31, 16, 0}, {30, 16, 1}, {1, 1, 1},         {0, 16, 0},        {-1, 16, 0},
        {2, 0, 0},   {2, -5, 0},  {INT32_MIN, 1, 0}, {INT32_MAX, 1, 0},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        LoopqQueue *q = LoopqCreate(cases[i].capacity, cases[i].slot_size);
        if ((q != NULL) != cases[i].ok) {
            fprintf(stderr, "LoopqCreate(%d, %d) = %p\n", cases[i].capacity, cases[i].slot_size,
                    (void *)q);
            failures++;
        }
        if (q != NULL) {
            CHECK(LoopqSize(q) == 0);
        }
        /* Called for refused creations as well, and once more with NULL, so destroying NULL is
           part of what is tested. */
        LoopqDestroy(q);
    }
    LoopqDestroy(NULL);
}

static void test_arguments(void)
{
    LoopqQueue *q = LoopqCreate(4, 8);
    unsigned char data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    unsigned char out[8];
    int32_t length = 0;

    /* Only lengths from 1 to slotSize (8 here) are accepted; 9 is the first one past the end. */
    static const int32_t bad_lengths[] = {0, -1, 9, INT32_MIN, INT32_MAX};
    for (size_t i = 0; i < sizeof bad_lengths / sizeof bad_lengths[0]; i++) {
        CHECK(LoopqWrite(q, data, bad_lengths[i]) == LOOPQ_EINVAL);
    }
    CHECK(LoopqWrite(NULL, data, 1) == LOOPQ_EINVAL);
    CHECK(LoopqWrite(q, NULL, 1) == LOOPQ_EINVAL);
    CHECK(LoopqRead(NULL, out, &length) == LOOPQ_EINVAL);
    CHECK(LoopqRead(q, NULL, &length) == LOOPQ_EINVAL);
    CHECK(LoopqRead(q, out, NULL) == LOOPQ_EINVAL);
    CHECK(LoopqSize(NULL) == LOOPQ_EINVAL);
    /* Refused calls change nothing. */
    CHECK(LoopqSize(q) == 0);

    /* Exactly slotSize bytes fit. */
    CHECK(LoopqWrite(q, data, 8) == 0);
    CHECK(LoopqRead(q, out, &length) == 0);
    CHECK(length == 8 && memcmp(out, data, 8) == 0);
    LoopqDestroy(q);
}

static void test_order_and_size(void)
{
    /* Capacity 3 wraps after three records; every record keeps its length and bytes. */
    LoopqQueue *q = LoopqCreate(3, 16);
    char out[16];
    int32_t length;
    int written = 0, read = 0;
    char record[16];
    /* Round r writes 1 + r % 3 records and reads 1 or 2, in turn; round 2 wants three writes but
       stops at two when the size reaches 3, so the ring positions wrap many times. */
    for (int round = 0; round < 10; round++) {
        int writes = 1 + round % 3;
        /* The size is checked before each write, so this single thread never blocks on a full
           queue or an empty one. */
        for (int i = 0; i < writes && LoopqSize(q) < 3; i++, written++) {
            int n = snprintf(record, sizeof record, "rec%d", written);
            CHECK(LoopqWrite(q, record, n) == 0);
        }
        int reads = 1 + (round + 1) % 2;
        for (int i = 0; i < reads && LoopqSize(q) > 0; i++, read++) {
            length = -1;
            CHECK(LoopqRead(q, out, &length) == 0);
            /* Writes and reads keep separate counters, so reading back "rec<read>" checks first-in
               first-out order across every wrap. */
            int n = snprintf(record, sizeof record, "rec%d", read);
            CHECK(length == n && memcmp(out, record, (size_t)n) == 0);
        }
        CHECK(LoopqSize(q) == written - read);
    }
    LoopqDestroy(q);

    /* Records of exactly 4 bytes fill their slots; three writes and one read leave 2 in a queue of
       capacity 5. */
    q = LoopqCreate(5, 4);
    for (int i = 0; i < 3; i++) {
        CHECK(LoopqWrite(q, "abcd", 4) == 0);
    }
    CHECK(LoopqRead(q, out, &length) == 0);
    CHECK(LoopqSize(q) == 2);
    LoopqDestroy(q);
}

static void test_full_blocks_writer(void)
{
    /* Capacity 2 with three writes: the third has to block, so wait_blocked waits for writes_done
       to reach 2. */
    LoopqQueue *q = LoopqCreate(2, 8);
    struct caller c = {.queue = q, .writes = 3};
    start_caller(&c);
    if (wait_blocked(&c, 2)) {
        CHECK(LoopqSize(q) == 2);
        unsigned char out[8];
        int32_t length = 0;
        /* The first read returns the 1-byte record of the first write; freeing its slot lets the
           blocked third write finish, after which the queue holds the records of 2 and 3 bytes, in
           that order. */
        CHECK(LoopqRead(q, out, &length) == 0);
        CHECK(length == 1 && out[0] == 1);
        pthread_join(c.thread, NULL);
        CHECK(c.writes_done == 3 && c.result == 0);
        CHECK(LoopqSize(q) == 2);
        CHECK(LoopqRead(q, out, &length) == 0 && length == 2);
        CHECK(LoopqRead(q, out, &length) == 0 && length == 3);
    } else {
        /* When the caller never blocked, the queue is destroyed before the join so that a caller
           still waiting is released; q is set to NULL so the destroy at the end is given NULL. */
        LoopqDestroy(q);
        q = NULL;
        pthread_join(c.thread, NULL);
    }
    LoopqDestroy(q);
}

static void test_empty_blocks_reader(void)
{
    LoopqQueue *q = LoopqCreate(2, 8);
    struct caller c = {.queue = q, .read = 1};
    start_caller(&c);
    if (wait_blocked(&c, 0)) {
        /* This write of 3 bytes is what wakes the reader that is blocked on the empty queue. */
        CHECK(LoopqWrite(q, "xyz", 3) == 0);
        pthread_join(c.thread, NULL);
        CHECK(c.result == 0 && c.out_length == 3 && memcmp(c.out, "xyz", 3) == 0);
        CHECK(LoopqSize(q) == 0);
    } else {
        LoopqDestroy(q);
        q = NULL;
        pthread_join(c.thread, NULL);
    }
    LoopqDestroy(q);
}

static void test_destroy_wakes_reader(void)
{
    LoopqQueue *q = LoopqCreate(3, 64);
    struct caller c = {.queue = q, .read = 1};
    start_caller(&c);
    wait_blocked(&c, 0);
    /* Destroyed while the reader is blocked inside LoopqRead; the read returns 0 without a record. */
    LoopqDestroy(q);
    pthread_join(c.thread, NULL);
    /* The stop is told apart from a record by the untouched length and buffer. */
    CHECK(c.result == 0);
    CHECK(c.out_length == -7);
    int untouched = 1;
    for (size_t i = 0; i < sizeof c.out; i++) {
        untouched &= c.out[i] == 0x5a;
    }
    CHECK(untouched);
}

static void test_destroy_wakes_writer(void)
{
    LoopqQueue *q = LoopqCreate(2, 8);
    struct caller c = {.queue = q, .writes = 3};
    start_caller(&c);
    /* After two writes the third blocks; the destroy releases it, and the woken write also returns
       0 and is counted in writes_done. */
    wait_blocked(&c, 2);
    LoopqDestroy(q);
    pthread_join(c.thread, NULL);
    CHECK(c.result == 0 && c.writes_done == 3);
}

/* Stress: one writer, one reader, records of random length whose bytes derive from their
   sequence number, so that a lost, repeated, split, merged or reordered record shows. */
struct stress
{
    LoopqQueue *queue;
    int32_t slot_size;
    long records;
    uint64_t seed;
    long bad;
};

/* An xorshift step on 64 bits with shifts 13, 7 and 17; the state must not be zero, and the fixed
   seed is not. */
static uint64_t next_random(uint64_t *s)
{
    *s ^= *s << 13;
    *s ^= *s >> 7;
    *s ^= *s << 17;
    return *s;
}

static int32_t make_record(unsigned char *buf, long index, uint64_t *rng, int32_t slot_size)
{
    /* The length lies in 1..slot_size; for example, slot_size 64 and a draw of 130 give 130 % 64 +
       1 = 3. Writer and reader step their own copies of the same seed in the same order, so both
       derive the same sequence. */
    int32_t length = 1 + (int32_t)(next_random(rng) % (uint64_t)slot_size);
    /* The bytes step by 7 from a base derived from the index; from 8 bytes up, the first bytes are
       replaced by the index itself (at most 8, fewer when long is smaller), so different records
       stay distinct. */
    unsigned char base = (unsigned char)(index * 131 + (index >> 8));
    for (int32_t j = 0; j < length; j++) {
        buf[j] = (unsigned char)(base + j * 7);
    }
    if (length >= 8) {
        memcpy(buf, &index, sizeof index < 8 ? sizeof index : 8);
    }
    return length;
}

static void *stress_writer(void *arg)
{
    struct stress *s = arg;
    /* One buffer is reused for every record; a failed write is counted in bad instead of ending
       the loop. */
    unsigned char *buf = malloc((size_t)s->slot_size);
    uint64_t rng = s->seed;
    for (long i = 0; i < s->records; i++) {
        int32_t length = make_record(buf, i, &rng, s->slot_size);
        if (LoopqWrite(s->queue, buf, length) != 0) {
            s->bad++;
        }
    }
    free(buf);
    return NULL;
}

static void test_stress(int32_t capacity, int32_t slot_size, long records)
{
    /* Initialised in field order: queue, slot size, record count, seed, and a bad count of 0. */
    struct stress s = {LoopqCreate(capacity, slot_size), slot_size, records, 0x9e3779b97f4a7c15ULL,
                       0};
    unsigned char *expected = malloc((size_t)slot_size);
    unsigned char *out = malloc((size_t)slot_size);
    pthread_t writer;
    pthread_create(&writer, NULL, stress_writer, &s);

    uint64_t rng = s.seed;
    long mismatches = 0;
    /* The reader rebuilds each expected record from its index; only the first five mismatches are
       printed, and the rest are only counted. */
    for (long i = 0; i < records; i++) {
        int32_t length = make_record(expected, i, &rng, slot_size);
        int32_t got = 0;
        if (LoopqRead(s.queue, out, &got) != 0 || got != length ||
            memcmp(out, expected, (size_t)length) != 0) {
            if (mismatches++ < 5) {
                fprintf(stderr, "record %ld: length %d, expected %d\n", i, got, length);
            }
        }
    }
    pthread_join(writer, NULL);
    CHECK(mismatches == 0);
    CHECK(s.bad == 0);
    CHECK(LoopqSize(s.queue) == 0);
    LoopqDestroy(s.queue);
    free(expected);
    free(out);
}

int main(int argc, char **argv)
{
    static const char *const groups[] = {"basic", "blocking", "stress", NULL};
    const char *what = test_group(argc, argv, groups);
    int all = strcmp(what, "all") == 0;
    if (all || strcmp(what, "basic") == 0) {
        test_create();
        test_arguments();
        test_order_and_size();
    }
    if (all || strcmp(what, "blocking") == 0) {
        test_full_blocks_writer();
        test_empty_blocks_reader();
        test_destroy_wakes_reader();
        test_destroy_wakes_writer();
    }
    if (all || strcmp(what, "stress") == 0) {
        const char *env = getenv("LOOPQ_STRESS_RECORDS");
        /* LOOPQ_STRESS_RECORDS replaces the default of 2000000; the runs use all of it, a tenth
           and a twentieth, and cover a capacity-1 queue, where writer and reader must alternate on
           every record, as well as 4096-byte slots. */
        long records = env != NULL ? atol(env) : 2000000;
        test_stress(30, 256, records);
        test_stress(1, 64, records / 10);
        test_stress(2, 4096, records / 20);
    }
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    return 0;
}
