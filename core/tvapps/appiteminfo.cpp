#include "core/tvapps/appiteminfo.h"

AppItemInfo AppItemInfo::fromRecord(const QMap<QString, QString> &record)
{
    AppItemInfo info;
    info.name = record.value(QStringLiteral("name"));
    // A decimal number, a fraction allowed, truncated to whole bytes.
    const double size = record.value(QStringLiteral("size")).toDouble();
    info.size = size > 0 && size < 9.2e18 ? qint64(size) : 0;
    info.version = record.value(QStringLiteral("version"));
    info.package = record.value(QStringLiteral("package"));
    info.removable = record.value(QStringLiteral("remove"))
                         .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    info.updatable = record.value(QStringLiteral("update"))
                         .compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return info;
}
