#pragma once

#include <QList>
#include <QString>

// One file to fetch from the TV: its TV path and where it goes below the
// chosen destination folder ("name", or "folder/sub/name" for the files of
// an exported folder).
struct ExportItem
{
    QString tvPath;
    QString target;

    bool operator==(const ExportItem &o) const { return tvPath == o.tvPath && target == o.target; }
};

using ExportItems = QList<ExportItem>;
