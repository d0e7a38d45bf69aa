/*
 * Turns JSON arrays of file or app entries into newly allocated lists of string maps, one map per
 * element, with a fixed set of keys.
 */
#include "link/recordlist.h"

#include <QJsonArray>
#include <QJsonObject>

// Six significant digits in the shorter of fixed or exponent form, so 1234567 gives "1.23457e+06".
QString RecordListParser::formatNumber(double value)
{
    return QString::number(value, 'g', 6);
}

RecordList *RecordListParser::fileList(const QJsonValue &data)
{
    // Anything but an array gives nullptr, so callers must check before use.
    if (!data.isArray())
        return nullptr;
    const QJsonArray array = data.toArray();
    auto *list = new RecordList;
    list->reserve(array.size());
    for (const QJsonValue &v : array) {
        // An element that is not an object reads as an empty one, so all its fields become empty
        // strings.
        const QJsonObject o = v.toObject();
        QMap<QString, QString> m;
        m.insert(QStringLiteral("name"), o.value(QStringLiteral("name")).toString());
        m.insert(QStringLiteral("type"), o.value(QStringLiteral("type")).toString());
        m.insert(QStringLiteral("modifed"), o.value(QStringLiteral("modifed")).toString());
        const QJsonValue size = o.value(QStringLiteral("size"));
        m.insert(QStringLiteral("size"),
                 size.isDouble() ? formatNumber(size.toDouble()) : size.toString());
        list->append(m);
    }
    return list;
}

RecordList *RecordListParser::appList(const QJsonValue &data)
{
    static const char *const keys[] = {"name", "version", "size", "package", "remove", "update"};
    if (!data.isArray())
        return nullptr;
    const QJsonArray array = data.toArray();
    auto *list = new RecordList;
    list->reserve(array.size());
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        QMap<QString, QString> m;
        for (const char *key : keys) {
            const QString k = QLatin1String(key);
            // Each map gets all six keys; a value that is missing or not a string, such as a
            // numeric size, becomes an empty string.
            m.insert(k, o.value(k).toString());
        }
        list->append(m);
    }
    return list;
}
