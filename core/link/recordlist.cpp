#include "core/link/recordlist.h"

#include <QJsonArray>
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

std::optional<RecordList> RecordListParser::fileList(const QJsonValue &data)
{
    if (!data.isArray())
        return std::nullopt;
    const QJsonArray array = data.toArray();
    RecordList list;
    list.reserve(array.size());
    const QString name = QStringLiteral("name");
    const QString type = QStringLiteral("type");
    const QString modifed = QStringLiteral("modifed");
    const QString sizeKey = QStringLiteral("size");
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        QMap<QString, QString> m;
        m.insert(name, o.value(QLatin1String("name")).toString());
        m.insert(type, o.value(QLatin1String("type")).toString());
        m.insert(modifed, o.value(QLatin1String("modifed")).toString());
        const QJsonValue size = o.value(QLatin1String("size"));
        m.insert(QStringLiteral("size"),
                 size.isDouble() ? formatNumber(size.toDouble()) : size.toString());
        list.append(m);
    }
    return list;
}

std::optional<RecordList> RecordListParser::appList(const QJsonValue &data)
{
    static const char *const keys[] = {"name", "version", "size", "package", "remove", "update"};
    if (!data.isArray())
        return std::nullopt;
    const QJsonArray array = data.toArray();
    RecordList list;
    list.reserve(array.size());
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        QMap<QString, QString> m;
        for (const char *key : keys) {
            const QString k = QLatin1String(key);
            m.insert(k, o.value(k).toString());
        }
        list.append(m);
    }
    return list;
}
