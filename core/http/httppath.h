#pragma once

#include <QString>

// Request paths as the file server reads them. The URL path is the absolute
// local path (/home/u/Videos/a.mkv); a path with a drive letter
// (/C:/Movies/a.mkv) names C:/Movies/a.mkv.
class HttpPath
{
public:
    // Percent-decodes the path once and reads the bytes as a file name
    // (QFile::decodeName). Fails for a NUL byte and for bytes that do not come
    // back the same from the name (with the program's FileNameCodec every
    // name does; with plain UTF-8, bytes that are not valid UTF-8, overlong
    // forms included, do not). A "%" that starts no escape stays.
    static bool decode(const QString &escaped, QString *decoded);

    // The path as it goes into a URL or a link: the file name's bytes
    // (QFile::encodeName), every byte but the unreserved ones and ":/&[]"
    // percent-encoded ("%" included), so that decode() gives the path back
    // exactly.
    static QString encode(const QString &path);

    // True for "C:/..." (after the leading "/" of the URL was removed).
    static bool isDrivePath(const QString &path);

    // An absolute path with "." and ".." segments, empty segments and a
    // trailing "/" removed; ".." never climbs above the root. The URL form
    // "/C:/x" becomes "C:/x". Empty for a path that is not absolute.
    static QString normalize(const QString &path);

    // path with every symbolic link along its existing part resolved; the
    // part that does not exist is kept as it is. Empty when a link is broken
    // or loops.
    static QString resolve(const QString &normalized);

    // True when path is folder or lies under it at a "/" boundary.
    static bool isWithin(const QString &path, const QString &folder, Qt::CaseSensitivity cs);
};
