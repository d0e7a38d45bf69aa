/*
 * Parses a SortCriteria string into ordered keys and sorts CDS objects by them. sort() uses the
 * keys the last parse() left, and with no keys it leaves the list untouched.
 */
#include "core/mediaserver/sortcriteria.h"

#include <QCollator>
#include <QStringList>
#include <algorithm>

bool SortCriteria::parse(const QString &text)
{
    // After a failed parse, the keys read before the bad part remain in m_keys.
    m_keys.clear();
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() > 8)
        return false;
    for (const QString &raw : parts) {
        QString p = raw.trimmed();
        Key key;
        // Only "-" sets descending, so a bare property sorts ascending just as "+" does.
        if (p.startsWith(QLatin1Char('+'))) {
            p.remove(0, 1);
        } else if (p.startsWith(QLatin1Char('-'))) {
            key.descending = true;
            p.remove(0, 1);
        }
        if (p == QLatin1String("dc:title"))
            key.byDate = false;
        else if (p == QLatin1String("dc:date"))
            key.byDate = true;
        else
            return false;
        m_keys.append(key);
    }
    return true;
}

void SortCriteria::sort(QList<CdsObject> *objects) const
{
    if (m_keys.isEmpty())
        return; // the tree's own order: folders first, then by name
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(objects->begin(), objects->end(), [&](const CdsObject &a, const CdsObject &b) {
        // Containers precede items whichever way the keys point. Later keys only break ties, so
        // "-dc:date,+dc:title" orders same-date objects by title, and stable_sort keeps input
        // order for full ties.
        if (a.container != b.container)
            return a.container;
        for (const Key &k : m_keys) {
            int c = 0;
            if (k.byDate)
                c = a.date < b.date ? -1 : (b.date < a.date ? 1 : 0);
            else
                c = collator.compare(a.title, b.title);
            if (c != 0)
                return k.descending ? c > 0 : c < 0;
        }
        return false;
    });
}
