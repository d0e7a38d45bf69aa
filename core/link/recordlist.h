#pragma once

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

// The TV's file list and app list: one string map per file or app.
using RecordList = QList<QMap<QString, QString>>;

class RecordListParser
{
public:
    // A 109 reply's "data": maps with "name", "type", "modifed" and "size";
    // size is the number in 6-significant-digit general form. Returns a new
    // list owned by the caller, or null when data is not an array.
    static RecordList *fileList(const QJsonValue &data);
    // A 113 reply's "data": maps with "name", "version", "size", "package",
    // "remove", "update". Null when data is not an array.
    static RecordList *appList(const QJsonValue &data);
    // A number in the shortest general form with 6 significant digits
    // (9126316 gives 9.12632e+06).
    static QString formatNumber(double value);
};
