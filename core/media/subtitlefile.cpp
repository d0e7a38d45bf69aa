/*
 * Finds a subtitle next to a video by swapping the suffix. For "/v/film.mkv" it tries
 * "/v/film.srt", "/v/film.SRT", "/v/film.ass" and so on, and returns the first that is a regular
 * file.
 */
#include "core/media/subtitlefile.h"

#include "core/media/mediatypes.h"

#include <QFileInfo>

QString SubtitleFile::beside(const QString &videoPath)
{
    // Only paths whose suffix marks a video are searched.
    if (MediaTypes::kind(videoPath) != MediaTypes::Video)
        return QString();
    const int slash = videoPath.lastIndexOf(QLatin1Char('/'));
    const int dot = videoPath.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        return QString();
    const QString base = videoPath.left(dot + 1);
    for (const char *suffix : {"srt", "ass", "ssa", "vtt"}) {
        for (const QString &s :
             {QString::fromLatin1(suffix), QString::fromLatin1(suffix).toUpper()}) {
            const QFileInfo candidate(base + s);
            if (candidate.isFile())
                return candidate.filePath();
        }
    }
    return QString();
}
