/* Tests of the shared library log writer: line layout, level and facility words, the LOG_LEVEL
   filter, the system-error suffix, and whole lines under concurrent writers. */
#include "checks.h"
#include "liblog.h"

#include <errno.h>
#include <pthread.h>
#include <regex.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Path of the log file inside the temporary directory that main makes; every test writes to this
   one file and reads it back. */
static char log_path[256];

/* Writes append, so each case deletes the file to start from an empty log, and read_log then
   returns an empty string until the next write. */
static void reset_log(void)
{
    unlink(log_path);
}

/* Reads the whole log file; returns a malloc'd string (empty when the file is missing). */
static char *read_log(void)
{
    /* The size comes from seeking to the end, and the whole file is then read in one fread; the
       terminator goes at what was actually read, so a short read still gives a proper string. */
    FILE *f = fopen(log_path, "rb");
    if (f == NULL) {
        return calloc(1, 1);
    }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    char *buf = malloc((size_t)n + 1);
    size_t got = fread(buf, 1, (size_t)n, f);
    buf[got] = '\0';
    fclose(f);
    return buf;
}

/* Counts newline characters only, so a final line without its newline is not counted; when every
   write ends in '\n', the count equals the number of writes that reached the file. */
static int count_lines(const char *s)
{
    int n = 0;
    for (; *s; s++) {
        n += *s == '\n';
    }
    return n;
}

/* The text after the time stamp of a single-line log. */
static const char *after_time(const char *line)
{
    /* The stamp "YYYY/MM/DD-hh:mm:ss.mmm " is 4+1+2+1+2+1+2+1+2+1+2+1+3+1 = 24 characters; a log
       of 24 characters or fewer yields "", so a comparison fails instead of reading past the end. */
    return strlen(line) > 24 ? line + 24 : "";
}

static void test_layout(void)
{
    unsetenv("LOG_LEVEL");
    reset_log();
    /* before and after bracket the write, and the check below allows one second on each side
       because the parsed stamp drops its milliseconds and a second boundary may fall between the
       calls. */
    time_t before = time(NULL);
    liblog_write(log_path, LIBLOG_INFO, LIBLOG_USER, "DXGI width:%d, height: %d", 1920, 1080);
    time_t after = time(NULL);
    char *log = read_log();

    regex_t re;
    /* The pattern pins the whole file: one stamp with its millisecond part, the level and facility
       words, the formatted message and one newline, with nothing after it. */
    regcomp(&re,
            "^([0-9]{4})/([0-9]{2})/([0-9]{2})-([0-9]{2}):([0-9]{2}):([0-9]{2})\\.[0-9]{3} "
            "INFO USER DXGI width:1920, height: 1080\n$",
            REG_EXTENDED);
    regmatch_t m[7];
    CHECK(regexec(&re, log, 7, m, 0) == 0);
    regfree(&re);

    /* The stamp is local time of the moment of writing. */
    struct tm tm = {0};
    CHECK(sscanf(log, "%d/%d/%d-%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                 &tm.tm_min, &tm.tm_sec) == 6);
    /* struct tm counts years from 1900 and months from 0; tm_isdst of -1 lets mktime work out
       daylight saving, since the stamp is local time. */
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    time_t stamp = mktime(&tm);
    CHECK(stamp >= before - 1 && stamp <= after + 1);
    free(log);

    /* Lines are appended, never overwritten. */
    liblog_write(log_path, LIBLOG_INFO, LIBLOG_USER, "second");
    log = read_log();
    CHECK(count_lines(log) == 2);
    CHECK(strstr(log, "INFO USER second\n") != NULL);
    free(log);
}

static void test_words(void)
{
    /* Indexed by level number 0..7; each word keeps its trailing space so that expected lines are
       built by plain concatenation. */
    static const char *const levels[] = {"EMERG ",   "ALERT ",  "CRIT ", "ERROR ",
                                         "WARNING ", "NOTICE ", "INFO ", "DEBUG "};
    static const struct
    {
        int facility;
        const char *word;
    } facilities[] = {{LIBLOG_SYSTEM, "SYSTEM "},
                      {LIBLOG_USER, "USER "},
                      {2, "UNKOWN "},
                      {-1, "UNKOWN "},
                      {99, "UNKOWN "}};
    /* LOG_LEVEL 7 lets every level through, so all eight words are checked without the filter
       dropping any of them. */
    setenv("LOG_LEVEL", "7", 1);
    for (int level = 0; level < 8; level++) {
        reset_log();
        liblog_write(log_path, level, LIBLOG_USER, "m");
        char *log = read_log();
        char expected[64];
        snprintf(expected, sizeof expected, "%sUSER m\n", levels[level]);
        CHECK(strcmp(after_time(log), expected) == 0);
        free(log);
    }
    /* Every facility other than SYSTEM and USER, including negative and large values, is expected
       to print the same fallback word. */
    for (size_t i = 0; i < sizeof facilities / sizeof facilities[0]; i++) {
        reset_log();
        liblog_write(log_path, LIBLOG_NOTICE, facilities[i].facility, "m");
        char *log = read_log();
        char expected[64];
        snprintf(expected, sizeof expected, "NOTICE %sm\n", facilities[i].word);
        CHECK(strcmp(after_time(log), expected) == 0);
        free(log);
    }
    /* Levels outside 0..7 have no word and are dropped. */
    reset_log();
    liblog_write(log_path, -1, LIBLOG_USER, "m");
    liblog_write(log_path, 8, LIBLOG_USER, "m");
    char *log = read_log();
    CHECK(log[0] == '\0');
    free(log);
}

static void test_filter(void)
{
    /* highest_written is the highest level expected in the log, where -1 means none; unset and
       empty both mean 6, "10" behaves as 7, and a trailing space after the number is accepted. */
    static const struct
    {
        const char *value; /* NULL: unset */
        int highest_written;
    } cases[] = {
        {NULL, 6}, {"", 6}, {"3", 3}, {"0", 0}, {"7", 7}, {"10", 7}, {"-1", -1}, {"5 ", 5},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        if (cases[i].value == NULL) {
            unsetenv("LOG_LEVEL");
        } else {
            setenv("LOG_LEVEL", cases[i].value, 1);
        }
        reset_log();
        for (int level = 0; level < 8; level++) {
            liblog_write(log_path, level, LIBLOG_USER, "level %d", level);
        }
        char *log = read_log();
        for (int level = 0; level < 8; level++) {
            char needle[32];
            snprintf(needle, sizeof needle, "level %d\n", level);
            int present = strstr(log, needle) != NULL;
            /* A level must appear exactly when it is at or below highest_written, so both a
               dropped line and an extra line are reported, one report for each level. */
            if (present != (level <= cases[i].highest_written)) {
                fprintf(stderr, "LOG_LEVEL=%s level %d: present=%d\n",
                        cases[i].value ? cases[i].value : "(unset)", level, present);
                failures++;
            }
        }
        free(log);
    }
    /* Restored so that the tests that follow start with the default filter. */
    unsetenv("LOG_LEVEL");
}

static void test_system_error(void)
{
    static const struct
    {
        /* with_syserr chooses liblog_write over liblog_write_nosys; in these cases only ERROR and
           EMERG with the SYSTEM facility through liblog_write get the " error=N, text" suffix. */
        int level, facility, with_syserr;
        const char *expected;
    } cases[] = {
        {LIBLOG_ERROR, LIBLOG_SYSTEM, 1,
         "ERROR SYSTEM open() error=2, No such file or directory\n"},
        {LIBLOG_EMERG, LIBLOG_SYSTEM, 1,
         "EMERG SYSTEM open() error=2, No such file or directory\n"},
        {LIBLOG_WARNING, LIBLOG_SYSTEM, 1, "WARNING SYSTEM open()\n"},
        {LIBLOG_INFO, LIBLOG_SYSTEM, 1, "INFO SYSTEM open()\n"},
        {LIBLOG_ERROR, LIBLOG_USER, 1, "ERROR USER open()\n"},
        {LIBLOG_ERROR, 7, 1, "ERROR UNKOWN open()\n"},
        {LIBLOG_ERROR, LIBLOG_SYSTEM, 0, "ERROR SYSTEM open()\n"},
    };
    unsetenv("LOG_LEVEL");
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        reset_log();
        /* The writer reports the errno it finds at entry, so errno is set just before each call;
           ENOENT is what produces "error=2" in the expected text. */
        errno = ENOENT;
        if (cases[i].with_syserr) {
            liblog_write(log_path, cases[i].level, cases[i].facility, "open()");
        } else {
            liblog_write_nosys(log_path, cases[i].level, cases[i].facility, "open()");
        }
        /* Logging a failure must not disturb the errno the caller still looks at. */
        CHECK(errno == ENOENT);
        char *log = read_log();
        if (strcmp(after_time(log), cases[i].expected) != 0) {
            fprintf(stderr, "case %zu: got \"%s\"\n", i, log);
            failures++;
        }
        free(log);
    }

    /* errno is taken at entry, before the writer's own calls can change it. */
    reset_log();
    errno = EACCES;
    liblog_write(log_path, LIBLOG_CRIT, LIBLOG_SYSTEM, "x%s", "y");
    char *log = read_log();
    char expected[128];
    /* The expected text is built with strerror, so the check does not depend on the platform's
       wording of the message. */
    snprintf(expected, sizeof expected, "CRIT SYSTEM xy error=%d, %s\n", EACCES, strerror(EACCES));
    CHECK(strcmp(after_time(log), expected) == 0);
    free(log);
}

static void test_bad_targets(void)
{
    unsetenv("LOG_LEVEL");
    /* A NULL path and a path in a missing directory both write nothing, and the EINTR set here
       must still be there after each call. */
    errno = EINTR;
    liblog_write(NULL, LIBLOG_ERROR, LIBLOG_SYSTEM, "nothing");
    CHECK(errno == EINTR);
    liblog_write("/nonexistent-dir/for/sure/x.log", LIBLOG_ERROR, LIBLOG_SYSTEM, "nothing");
    CHECK(errno == EINTR);

    /* A message far beyond any fixed buffer arrives whole. */
    reset_log();
    /* 200000 bytes cycling through a..z; the expected length is the 24-character stamp, "INFO USER
       <", the message, then ">\n". */
    size_t n = 200000;
    char *big = malloc(n + 1);
    for (size_t i = 0; i < n; i++) {
        big[i] = (char)('a' + i % 26);
    }
    big[n] = '\0';
    liblog_write(log_path, LIBLOG_INFO, LIBLOG_USER, "<%s>", big);
    char *log = read_log();
    CHECK(strlen(log) == 24 + strlen("INFO USER <") + n + strlen(">\n"));
    CHECK(strncmp(after_time(log) + strlen("INFO USER <"), big, n) == 0);
    free(log);
    free(big);
}

/* Four threads of 2000 lines each give 8000 lines in the one file. */
enum
{
    THREADS = 4,
    LINES_PER_THREAD = 2000
};

static void *writer(void *arg)
{
    /* The thread index travels in the pointer argument itself, cast through long, so no per-thread
       storage is needed. */
    int id = (int)(long)arg;
    for (int i = 0; i < LINES_PER_THREAD; i++) {
        /* A varying length makes torn or interleaved lines visible. */
        liblog_write(log_path, LIBLOG_INFO, LIBLOG_USER, "t%d n%d %.*s|", id, i, i % 300,
                     "................................................................"
                     "................................................................"
                     "................................................................"
                     "................................................................"
                     "................................................................");
    }
    return NULL;
}

static void test_threads(void)
{
    unsetenv("LOG_LEVEL");
    reset_log();
    pthread_t threads[THREADS];
    for (long t = 0; t < THREADS; t++) {
        pthread_create(&threads[t], NULL, writer, (void *)t);
    }
    for (int t = 0; t < THREADS; t++) {
        pthread_join(threads[t], NULL);
    }
    char *log = read_log();
    CHECK(count_lines(log) == THREADS * LINES_PER_THREAD);
    static unsigned char seen[THREADS][LINES_PER_THREAD];
    int next_expected[THREADS] = {0};
    /* strtok splits the buffer in place and skips empty pieces, so log is modified and is freed
       only after the loop. */
    for (char *line = strtok(log, "\n"); line != NULL; line = strtok(NULL, "\n")) {
        int id, i, dots_start, dots_end;
        /* %*[.] cannot match an empty run, so when i % 300 is 0 the scan stops before dots_end;
           the dots are therefore counted with strspn from dots_start, and a return below 2 means
           the prefix itself did not match. */
        if (sscanf(after_time(line), "INFO USER t%d n%d %n%*[.]%n|", &id, &i, &dots_start,
                   &dots_end) < 2 ||
            id < 0 || id >= THREADS || i < 0 || i >= LINES_PER_THREAD) {
            fprintf(stderr, "malformed line: %s\n", line);
            failures++;
            /* After one malformed line the rest are not parsed, which gives one report instead of
               thousands. */
            break;
        }
        const char *rest = after_time(line) + dots_start;
        size_t dots = strspn(rest, ".");
        /* The rest must be exactly the dots and then "|", so a line that was cut short or that
           carries another thread's text fails here. */
        CHECK(dots == (size_t)(i % 300) && strcmp(rest + dots, "|") == 0);
        /* Each thread's lines keep their order. */
        CHECK(i == next_expected[id]);
        next_expected[id] = i + 1;
        seen[id][i]++;
    }
    for (int t = 0; t < THREADS; t++) {
        for (int i = 0; i < LINES_PER_THREAD; i++) {
            CHECK(seen[t][i] == 1);
        }
    }
    free(log);
}

int main(int argc, char **argv)
{
    static const char *const groups[] = {"format", "threads", NULL};
    const char *which = test_group(argc, argv, groups);
    int all = strcmp(which, "all") == 0;
    /* mkdtemp fills in the XXXXXX in place and creates a directory private to this run; the file
       and the directory are removed before exit. */
    char dir[] = "/tmp/liblog-test-XXXXXX";
    if (mkdtemp(dir) == NULL) {
        perror("mkdtemp");
        return 1;
    }
    snprintf(log_path, sizeof log_path, "%s/test.log", dir);

    if (all || strcmp(which, "format") == 0) {
        test_layout();
        test_words();
        test_filter();
        test_system_error();
        test_bad_targets();
    }
    if (all || strcmp(which, "threads") == 0) {
        test_threads();
    }
    /* Clean-up runs whatever the result; rmdir only removes an empty directory, which the unlink
       of test.log leaves. */
    unlink(log_path);
    rmdir(dir);
    if (failures != 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    return 0;
}
