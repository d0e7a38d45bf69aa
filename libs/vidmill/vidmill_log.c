/*
 * Writes vidmill's log lines through liblog to a file in the temporary directory, each tagged with
 * the calling thread's kernel id.
 */
#include "vidmill_internal.h"

#include <liblog.h>

#include <limits.h>
#include <stdarg.h>
#include <unistd.h>

unsigned vidmill_thread_tag(void)
{
    return (unsigned)gettid();
}

void vidmill_log(int level, const char *fmt, ...)
{
    char path[PATH_MAX];
    /* When no temporary path can be made, the line is dropped. */
    if (liblog_temp_path("VEViderod.log", path, sizeof path) != 0) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    liblog_vwrite(path, level, LIBLOG_USER, 0, fmt, ap);
    va_end(ap);
}
