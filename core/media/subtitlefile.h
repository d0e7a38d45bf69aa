#pragma once

#include <QString>

// The subtitle file that goes with a video: a file beside it with the same
// base name and the suffix .srt, .ass, .ssa or .vtt (in that order, the suffix
// in lower or upper case). "film.mkv" finds "film.srt".
class SubtitleFile
{
public:
    // The subtitle's path, or empty when there is none.
    static QString beside(const QString &videoPath);
};
