#pragma once

#include <QMetaType>
#include <QString>

class RecordList;

// One app installed on the TV, as the TV app grid holds it (inside a
// QVariant of its cell).
struct AppItemInfo
{
    bool checked = false;
    QString name;
    qint64 size = 0; // bytes
    QString icon;    // an image path; empty draws the default icon
    QString version;
    QString package; // what an uninstall request names
    bool removable = false;
    bool updatable = false;

    // Record i of the TV's app list ("name", "size", "version", "package",
    // "remove", "update"); missing keys read as empty text.
    static AppItemInfo fromRecord(const RecordList &records, int i);
};

Q_DECLARE_METATYPE(AppItemInfo)
