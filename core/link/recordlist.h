#pragma once

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

// The TV's file list and app list: one string map per file or app.
using RecordList = QList<QMap<QString, QString>>;

class RecordListParser
{
public:
    // A 109 reply's "data": maps with "name", "type", "modifed" and "size";
    // size is the number in 6-significant-digit general form. Nothing when
    // data is not an array (the TV could not list the folder).
    static std::optional<RecordList> fileList(const QJsonValue &data);
    // A 113 reply's "data": maps with "name", "version", "size", "package",
    // "remove", "update". Nothing when data is not an array.
    static std::optional<RecordList> appList(const QJsonValue &data);
    // A number in the shortest general form with 6 significant digits
    // (9126316 gives 9.12632e+06).
    static QString formatNumber(double value);
};
