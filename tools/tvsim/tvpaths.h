#pragma once

#include <QString>

// Maps the TV's paths ("/" is the TV's root) into the directory tvsim serves.
class TvPaths
{
public:
    // The local path, or an empty string when the TV path leaves the root.
    static QString localPath(const QString &root, const QString &tvPath);
};
