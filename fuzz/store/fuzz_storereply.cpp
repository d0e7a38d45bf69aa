// Feeds arbitrary bytes to the store reply parser. Nothing may crash; a
// failure carries an error text and no apps, a success no error text; every
// app reads the same again from the object it was read from.
#include "core/store/storereply.h"

#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

// Qt 5.15's JSON parser loses the value that a repeated key replaces: a leak of
// Qt's, matched by its function name, which needs full allocation stacks.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QJsonDocument::fromJson\n";
}

extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("lumavane.*=false"));
        return true;
    }();
    (void)quiet;
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const StoreReply::Result r = StoreReply::parse(body);
    if (r.ok != r.error.isEmpty())
        __builtin_trap();
    if (!r.ok && !r.apps.isEmpty())
        __builtin_trap();
    for (const AppInfo &app : r.apps) {
        const AppInfo again = StoreReply::readApp(app.json);
        if (again.title != app.title || again.appid != app.appid || again.icon != app.icon ||
            again.size != app.size || again.apkvercode != app.apkvercode)
            __builtin_trap();
        if (app.size > (qint64(1) << 53) || app.size < -(qint64(1) << 53))
            __builtin_trap();
    }
    return 0;
}
