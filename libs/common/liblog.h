/*
 * liblog: the one-line-per-message log file shared by grabdesk, vidmill and audmill.
 *
 * Each message becomes one line appended to a text file:
 *
 *     2024/05/17-14:03:22.481 ERROR SYSTEM open(): error=2, No such file or directory
 *
 * that is the local time ("%04u/%02u/%02u-%02u:%02u:%02u.%03u"), a blank, the level word, the
 * facility word, the message and a line feed. The file is opened for appending and closed again
 * for every line, so several processes may share it and nothing stays open between messages.
 *
 * Filtering: a message is written only when its level is at most the value of the environment
 * variable LOG_LEVEL, read as a decimal integer on every call (6, LIBLOG_INFO, when the variable
 * is absent or empty; text that is not a number counts as 0, like atoi()). Levels outside 0..7
 * are dropped.
 *
 * System errors: a LIBLOG_SYSTEM message at LIBLOG_ERROR or a more severe level gets the suffix
 * " error=%ld, %s" with the value errno had when the writer was called and its strerror() text.
 * errno is left unchanged by the writer, so it can be logged first and inspected afterwards.
 *
 * Threads: all functions may be called from any thread; each line is written with one write() so
 * lines of concurrent callers never mix. Messages are not truncated.
 *
 * This library is linked statically into each shared library; none of its symbols are exported.
 */
#ifndef LUMAVANE_LIBLOG_H
#define LUMAVANE_LIBLOG_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    LIBLOG_EMERG = 0,
    LIBLOG_ALERT,
    LIBLOG_CRIT,
    LIBLOG_ERROR,
    LIBLOG_WARNING,
    LIBLOG_NOTICE,
    LIBLOG_INFO,
    LIBLOG_DEBUG
};

/* Facility words: "SYSTEM ", "USER "; any other value prints "UNKOWN " (spelled so). */
enum
{
    LIBLOG_SYSTEM = 0,
    LIBLOG_USER = 1
};

/* Formats the message with printf rules and appends it as one line to the file at path.
   A NULL path or a NULL fmt writes nothing. Failures to open or write the file are ignored. */
void liblog_write(const char *path, int level, int facility, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));

/* As liblog_write, but never adds the system-error suffix (for a system-facility error whose
   errno has nothing to do with the failure, for example an API that reports its own code). */
void liblog_write_nosys(const char *path, int level, int facility, const char *fmt, ...)
    __attribute__((format(printf, 4, 5)));

/* The va_list form of both: with_syserr nonzero behaves as liblog_write, zero as
   liblog_write_nosys. ap is consumed. */
void liblog_vwrite(const char *path, int level, int facility, int with_syserr, const char *fmt,
                   va_list ap) __attribute__((format(printf, 5, 0)));

/* Writes into out (size bytes) the path of the file name in the temporary directory named by
   TMP, else TEMP, else TMPDIR (the first that is set and not empty), where the encoder
   libraries keep their log and settings files. Returns 0, or -1 when none is set or the path
   does not fit. */
int liblog_temp_path(const char *name, char *out, size_t size);

#ifdef __cplusplus
}
#endif

#endif
