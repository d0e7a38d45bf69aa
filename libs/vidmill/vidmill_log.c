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
    const char *dir = vidmill_temp_dir();
    if (dir == NULL) {
        return;
    }
    char path[PATH_MAX];
    if (snprintf(path, sizeof path, "%s/VEViderod.log", dir) >= (int)sizeof path) {
        return;
    }
    va_list ap;
    va_start(ap, fmt);
    liblog_vwrite(path, level, LIBLOG_USER, 0, fmt, ap);
    va_end(ap);
}
