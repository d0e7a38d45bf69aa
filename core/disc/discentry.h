#pragma once

#include <QString>
#include <QtGlobal>

// One file or folder inside a disc image, whichever file system it holds.
// An entry that was not found has found == false.
struct DiscEntry
{
    QString name;
    bool found = false;
    bool isDirectory = false;
    QString timeText; // "year/month/day hour:minute", as the listing pages show it
    qint64 size = 0;
};
