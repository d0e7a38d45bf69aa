#include "core/link/recordlist.h"

#include "core/link/commandreply.h"

#include <QJsonObject>

#include <charconv>
#include <cmath>

QString RecordListParser::formatNumber(double value)
{
    // to_chars gives the same text as the 'g' format with 6 digits, without
    // the locale machinery, which matters for lists of ten thousand files.
    if (!std::isfinite(value))
        return QString::number(value, 'g', 6);
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

std::optional<RecordListParser::Result> RecordListParser::fileList(const CommandReply &reply,
                                                                   int max)
{
    const QString name = QStringLiteral("name");
    const QString type = QStringLiteral("type");
    const QString modifed = QStringLiteral("modifed");
    const QString sizeKey = QStringLiteral("size");
    Result r;
    r.total = reply.objects("data", max, [&](const QJsonObject &o) {
        QMap<QString, QString> m;
        m.insert(name, o.value(name).toString());
        m.insert(type, o.value(type).toString());
        m.insert(modifed, o.value(modifed).toString());
        const QJsonValue size = o.value(sizeKey);
        m.insert(sizeKey, size.isDouble() ? formatNumber(size.toDouble()) : size.toString());
        r.list.append(m);
    });
    if (r.total < 0)
        return std::nullopt;
    return r;
}

std::optional<RecordListParser::Result> RecordListParser::appList(const CommandReply &reply,
                                                                  int max)
{
    static const char *const keys[] = {"name", "version", "size", "package", "remove", "update"};
    Result r;
    r.total = reply.objects("data", max, [&](const QJsonObject &o) {
        QMap<QString, QString> m;
        for (const char *key : keys) {
            const QString k = QLatin1String(key);
            m.insert(k, o.value(k).toString());
        }
        r.list.append(m);
    });
    if (r.total < 0)
        return std::nullopt;
    return r;
}
