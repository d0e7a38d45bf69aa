/*
 * Builds each log line in one heap buffer and appends it with a single write, holding a
 * process-wide lock around open, write and close. The line is assembled from a time/level/facility
 * head, the vasprintf body and an optional errno suffix. errno is saved on entry and restored on
 * every return, so callers may log before inspecting it. liblog_temp_path only builds paths and is
 * independent of the writers.
 */
#include "liblog.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Indexed by level; the range check in liblog_vwrite keeps the index within 0..7, and the trailing
   blank separates the word from the facility word. */
static const char *const level_words[] = {"EMERG ",   "ALERT ",  "CRIT ", "ERROR ",
                                          "WARNING ", "NOTICE ", "INFO ", "DEBUG "};

/* Serialises the lines of one process; O_APPEND with a single write() keeps processes apart. */
static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;

static int max_level(void)
{
    const char *v = getenv("LOG_LEVEL");
    if (v == NULL || *v == '\0') {
        return LIBLOG_INFO;
    }
    /* No end pointer is checked, so "abc" yields 0 (only EMERG passes) and "3x" yields 3. */
    return (int)strtol(v, NULL, 10);
}

static int append_all(int fd, const char *buf, size_t len)
{
    while (len > 0) {
        /* Short writes advance buf and loop; EINTR retries; any other error returns -1, which the
           caller ignores. */
        ssize_t n = write(fd, buf, len);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        buf += n;
        len -= (size_t)n;
    }
    return 0;
}

void liblog_vwrite(const char *path, int level, int facility, int with_syserr, const char *fmt,
                   va_list ap)
{
    /* Saved first because clock_gettime, vasprintf, malloc and open may all change errno. */
    int saved_errno = errno;
    if (path == NULL || fmt == NULL || level < LIBLOG_EMERG || level > LIBLOG_DEBUG ||
        level > max_level()) {
        errno = saved_errno;
        return;
    }

    struct timespec now;
    struct tm tm;
    clock_gettime(CLOCK_REALTIME, &now);
    localtime_r(&now.tv_sec, &tm);

    const char *facility_word = facility == LIBLOG_SYSTEM ? "SYSTEM "
                                : facility == LIBLOG_USER ? "USER "
                                                          : "UNKOWN ";
    char head[96];
    /* Milliseconds are truncated: tv_nsec 481999999 prints as 481. */
    int head_len = snprintf(
        head, sizeof head, "%04u/%02u/%02u-%02u:%02u:%02u.%03u %s%s", (unsigned)tm.tm_year + 1900,
        (unsigned)tm.tm_mon + 1, (unsigned)tm.tm_mday, (unsigned)tm.tm_hour, (unsigned)tm.tm_min,
        (unsigned)tm.tm_sec, (unsigned)(now.tv_nsec / 1000000), level_words[level], facility_word);

    char *body = NULL;
    int body_len = vasprintf(&body, fmt, ap);
    if (body_len < 0) {
        errno = saved_errno;
        return;
    }

    char tail[320] = "";
    /* Only levels 0..3 (EMERG through ERROR) of the SYSTEM facility get the suffix, and it reports
       the errno saved at entry. */
    if (with_syserr && facility == LIBLOG_SYSTEM && level <= LIBLOG_ERROR) {
        char text[256];
        /* The GNU strerror_r may return a static string instead of filling text. */
        const char *msg = strerror_r(saved_errno, text, sizeof text);
        snprintf(tail, sizeof tail, " error=%ld, %s", (long)saved_errno, msg);
    }
    size_t tail_len = strlen(tail);

    /* The extra byte holds the newline; no NUL is stored because the line is written by length. */
    size_t total = (size_t)head_len + (size_t)body_len + tail_len + 1;
    char *line = malloc(total);
    if (line != NULL) {
        memcpy(line, head, (size_t)head_len);
        memcpy(line + head_len, body, (size_t)body_len);
        memcpy(line + head_len + body_len, tail, tail_len);
        line[total - 1] = '\n';

        pthread_mutex_lock(&log_lock);
        int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            append_all(fd, line, total);
            close(fd);
        }
        pthread_mutex_unlock(&log_lock);
        free(line);
    }
    free(body);
    errno = saved_errno;
}

void liblog_write(const char *path, int level, int facility, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    liblog_vwrite(path, level, facility, 1, fmt, ap);
    va_end(ap);
}

void liblog_write_nosys(const char *path, int level, int facility, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    liblog_vwrite(path, level, facility, 0, fmt, ap);
    va_end(ap);
}

int liblog_temp_path(const char *name, char *out, size_t size)
{
    static const char *const vars[] = {"TMP", "TEMP", "TMPDIR"};
    /* Only the first set, non-empty variable is used; if the path does not fit, later variables
       are not tried. */
    for (size_t i = 0; i < sizeof vars / sizeof vars[0]; i++) {
        const char *dir = getenv(vars[i]);
        if (dir != NULL && *dir != '\0') {
            int n = snprintf(out, size, "%s/%s", dir, name);
            return n >= 0 && (size_t)n < size ? 0 : -1;
        }
    }
    return -1;
}
