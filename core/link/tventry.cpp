/*
 * Splits a colon-separated entry into its fields and rebuilds the shown and bind texts, choosing
 * the form by how many fields the text had.
 */
#include "core/link/tventry.h"

#include <QStringList>

TvEntry TvEntry::parse(const QString &text)
{
    const QStringList f = text.split(QLatin1Char(':'));
    TvEntry entry;
    entry.text = text;
    entry.fieldCount = f.size();
    // value() gives an empty string for a field the text lacks.
    entry.ip = f.value(0);
    entry.port = f.value(1);
    entry.mac = f.value(2);
    entry.name = f.value(3);
    entry.capability = f.value(4);
    return entry;
}

bool TvEntry::isNewerCapability(const QString &capability)
{
    bool ok = false;
    const qlonglong value = capability.toLongLong(&ok);
    // For example, 20015 gives 15 and counts as newer, 20009 gives 9 and counts as older, and text
    // that is not a number counts as older.
    return ok && value % 10000 > 9;
}

QString TvEntry::shownText() const
{
    return fieldCount >= 4 ? name : source();
}

QString TvEntry::bindText() const
{
    if (fieldCount >= 5)
        return QStringList{ip, port, mac, name, capability}.join(QLatin1Char(':'));
    if (fieldCount == 4)
        return QStringList{ip, port, mac, name}.join(QLatin1Char(':'));
    return source();
}
