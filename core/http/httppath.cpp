/*
 * Converts between URL paths and local file paths. decode() undoes percent escapes and accepts
 * only bytes that come back unchanged as a file name, and encode() builds the reverse form.
 * normalize() folds dot segments and the drive-letter URL form, and resolve() follows symbolic
 * links along the part of a path that exists. isWithin() tests whether a path lies in a folder at
 * a "/" boundary. The functions share no state.
 */
#include "core/http/httppath.h"

#include "core/base/hexdigit.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

bool HttpPath::decode(const QString &escaped, QString *decoded)
{
    const QByteArray in = escaped.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (int i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        // The check i + 2 < size requires both hex digits to be present, so a trailing "%" or "%4"
        // is copied as it is.
        if (c == '%' && i + 2 < in.size()) {
            const int hi = hexDigitValue(in.at(i + 1));
            const int lo = hexDigitValue(in.at(i + 2));
            if (hi >= 0 && lo >= 0) {
                // For example "%2F" gives 2*16+15 = 47, a "/", which then acts as a separator
                // because decoding happens only once.
                out.append(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.append(c);
    }
    // Rejected because a NUL would end the file name early at the operating system boundary.
    if (out.contains('\0'))
        return false;
    // The bytes are a file name: they must come back as the same bytes.
    const QString text = QFile::decodeName(out);
    if (QFile::encodeName(text) != out)
        return false;
    *decoded = text;
    return true;
}

QString HttpPath::encode(const QString &path)
{
    return QString::fromLatin1(QFile::encodeName(path).toPercentEncoding(":/&[]"));
}

bool HttpPath::isDrivePath(const QString &path)
{
    // Only an ASCII letter counts as a drive letter, so "é:/x" is not a drive path.
    return path.size() >= 3 && path.at(1) == QLatin1Char(':') && path.at(2) == QLatin1Char('/') &&
           path.at(0).unicode() < 128 && path.at(0).isLetter();
}

QString HttpPath::normalize(const QString &path)
{
    QString rest = path;
    QString root;
    // Strips the leading "/" of the URL form "/C:/x". The size of at least 4 covers that slash
    // plus "C:/".
    if (rest.size() >= 4 && rest.at(0) == QLatin1Char('/') && isDrivePath(rest.mid(1)))
        rest.remove(0, 1);
    if (isDrivePath(rest)) {
        // The root "C:" is kept aside, and the loop below works on "/x".
        root = rest.left(2);
        rest.remove(0, 2);
    } else if (!rest.startsWith(QLatin1Char('/'))) {
        return QString();
    }

    QStringList kept;
    const QStringList segments = rest.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            // ".." at the root is dropped, so "/../etc" becomes "/etc".
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(segment);
    }
    // For example "/a//b/./../c/" keeps [a, c] and gives "/a/c", and "C:/" gives "C:/".
    return root + QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

QString HttpPath::resolve(const QString &normalized)
{
    if (normalized.isEmpty())
        return QString();
    QString head = normalized;
    QString tail;
    // Walks up from the full path to the longest prefix that exists, gathering the missing names
    // in tail, then puts them back behind the canonical prefix.
    for (;;) {
        const QFileInfo info(head);
        // A broken link still counts here through isSymLink(), so its empty canonical path makes
        // the whole result empty.
        if (info.exists() || info.isSymLink()) {
            const QString real = info.canonicalFilePath();
            if (real.isEmpty())
                return QString();
            if (tail.isEmpty())
                return real;
            return real.endsWith(QLatin1Char('/')) ? real + tail : real + QLatin1Char('/') + tail;
        }
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        const QString name = head.mid(slash + 1);
        if (slash < 0 || name.isEmpty())
            return normalized; // reached a root that does not exist
        tail = tail.isEmpty() ? name : name + QLatin1Char('/') + tail;
        // A root keeps its slash, so "/a" climbs to "/" rather than "", and "C:/a" climbs to
        // "C:/".
        if (slash == 0 || (slash == 2 && isDrivePath(head)))
            head = head.left(slash + 1);
        else
            head = head.left(slash);
    }
}

bool HttpPath::isWithin(const QString &path, const QString &folder, Qt::CaseSensitivity cs)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    // A folder ending in "/" (such as "/" or "C:/") already has its boundary, so a prefix match is
    // enough.
    if (folder.endsWith(QLatin1Char('/')))
        return path.startsWith(folder, cs);
    if (path.compare(folder, cs) == 0)
        return true;
    // The character after the folder must be "/", so with folder "/media/tv" the path
    // "/media/tvshows" fails at index 9.
    return path.size() > folder.size() && path.at(folder.size()) == QLatin1Char('/') &&
           path.startsWith(folder, cs);
}
