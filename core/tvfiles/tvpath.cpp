/*
 * Holds small string helpers for '/'-separated TV paths; parent and join both normalise through
 * asFolder.
 */
#include "core/tvfiles/tvpath.h"

namespace TvPath {

QString asFolder(const QString &dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString parent(const QString &dir)
{
    // Trailing slashes are stripped before the search: "/movies/2018//" becomes "/movies/2018",
    // the last '/' is at 7, and the result is "/movies/".
    if (dir.size() <= 1)
        return QStringLiteral("/");
    QString path = dir;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    // A cut at 0, or none at all (a name without '/'), leaves only the root.
    return cut >= 1 ? asFolder(path.left(cut)) : QStringLiteral("/");
}

QString join(const QString &dir, const QString &name)
{
    return asFolder(dir) + name;
}

bool isSafeName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

} // namespace TvPath
