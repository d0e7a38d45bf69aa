#pragma once

#include "core/mediaserver/cdsobject.h"

#include <QList>
#include <QString>

// A Browse or Search SortCriteria: a comma-separated list of "+" or "-"
// followed by dc:title or dc:date ("" keeps the default order: by title).
// Containers always come before items, as folders do in a file manager.
class SortCriteria
{
public:
    static QString capabilities() { return QStringLiteral("dc:title,dc:date"); }

    // False for a property that cannot be sorted by (error 709).
    bool parse(const QString &text);
    void sort(QList<CdsObject> *objects) const;

private:
    struct Key
    {
        bool byDate = false;
        bool descending = false;
    };
    QList<Key> m_keys;
};
