#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class CommandReply;

// The TV's file list and app list: one string map per file or app.
using RecordList = QList<QMap<QString, QString>>;

class RecordListParser
{
public:
    // One reply adds at most this many files or apps; the rest are counted.
    static constexpr int MaxEntries = 10000;

    // A list and how many entries the TV sent in all (more than the list
    // holds when it was cut at MaxEntries).
    struct Result
    {
        RecordList list;
        int total = 0;
    };

    // A 109 reply's "data": maps with "name", "type", "modifed" and "size";
    // size is the number in 6-significant-digit general form. Nothing when
    // data is not an array (the TV could not list the folder).
    static std::optional<Result> fileList(const CommandReply &reply, int max = MaxEntries);
    // A 113 reply's "data": maps with "name", "version", "size", "package",
    // "remove", "update". Nothing when data is not an array.
    static std::optional<Result> appList(const CommandReply &reply, int max = MaxEntries);
    // A number in the shortest general form with 6 significant digits
    // (9126316 gives 9.12632e+06).
    static QString formatNumber(double value);
};
