#pragma once

#include "core/link/recordlist.h"

#include <QString>

#include <optional>

class CommandReply;

// Reads the TV's file and app lists out of its replies, straight into a
// packed RecordList: no entry is built as a JSON object first.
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

    // A 109 reply's "data": records with "name", "type", "modifed" and
    // "size"; size is the number in 6-significant-digit general form. Nothing
    // when data is not an array (the TV could not list the folder).
    static std::optional<Result> fileList(const CommandReply &reply, int max = MaxEntries);
    // A 113 reply's "data": records with "name", "version", "size", "package",
    // "remove", "update". Nothing when data is not an array.
    static std::optional<Result> appList(const CommandReply &reply, int max = MaxEntries);
    // A number in the shortest general form with 6 significant digits
    // (9126316 gives 9.12632e+06).
    static QString formatNumber(double value);
};
