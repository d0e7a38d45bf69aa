/*
 * Turns ContentDirectory object IDs into text and back. The static constructors build an ObjectId,
 * and toString() gives it a one-letter kind prefix, a one-digit share, and for anything below the
 * share a base64url path. decode() accepts only text that toString() could have produced, so each
 * object has exactly one spelling. It returns an Invalid ObjectId when any check fails.
 */
#include "core/mediaserver/objectid.h"

#include <QByteArray>
#include <QStringList>

namespace {

const QByteArray::Base64Options b64 =
    QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

bool base64UrlChar(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
           c == QLatin1Char('_');
}

// Strict base64url: the alphabet only, and the text must be what encoding its
// bytes gives back (no second spelling of one path).
bool decodePath(const QString &text, QString *path)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!base64UrlChar(c))
            return false;
    }
    const QByteArray bytes = QByteArray::fromBase64(text.toLatin1(), b64);
    // The decoder tolerates leftover bits, so re-encoding and comparing refuses any text that does
    // not come from encodePath byte for byte.
    if (QString::fromLatin1(bytes.toBase64(b64)) != text)
        return false;
    const QString decoded = QString::fromUtf8(bytes);
    // Invalid UTF-8 decodes to replacement characters, which do not encode back to the same bytes,
    // so the comparison catches it.
    if (decoded.toUtf8() != bytes) // not valid UTF-8
        return false;
    *path = decoded;
    return true;
}

QString encodePath(const QString &path)
{
    return QString::fromLatin1(path.toUtf8().toBase64(b64));
}

} // namespace

ObjectId ObjectId::root()
{
    ObjectId id;
    id.kind = Root;
    return id;
}

ObjectId ObjectId::forPath(int share, const QString &path)
{
    ObjectId id;
    id.kind = Path;
    id.share = share;
    id.path = path;
    return id;
}

ObjectId ObjectId::titles(int share, const QString &imagePath)
{
    ObjectId id = forPath(share, imagePath);
    id.kind = Titles;
    return id;
}

ObjectId ObjectId::bdTitle(int share, const QString &innerPath)
{
    ObjectId id = forPath(share, innerPath);
    id.kind = BdTitle;
    return id;
}

ObjectId ObjectId::dvdTitle(int share, const QString &imagePath, int set)
{
    ObjectId id = forPath(share, imagePath);
    id.kind = DvdTitle;
    id.title = set;
    return id;
}

bool ObjectId::isSafeRelativePath(const QString &path)
{
    // An empty path names the share's own folder.
    if (path.isEmpty())
        return true;
    if (path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)) ||
        path.contains(QLatin1Char('\\')))
        return false;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const QString &part : parts) {
        // Empty segments catch "a//b", a trailing "/" and a doubled separator, along with "." and
        // "..".
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

QString ObjectId::toString() const
{
    const QString share = QString::number(this->share);
    switch (kind) {
    case Root:
        return QStringLiteral("0");
    case Path:
        // The share's folder carries no suffix, e.g. "p2", and decode accepts the two-character
        // form only for Path.
        return path.isEmpty() ? QLatin1Char('p') + share
                              : QLatin1Char('p') + share + QLatin1Char('_') + encodePath(path);
    case Titles:
        return QLatin1Char('t') + share + QLatin1Char('_') + encodePath(path);
    case BdTitle:
        return QLatin1Char('b') + share + QLatin1Char('_') + encodePath(path);
    case DvdTitle:
        return QLatin1Char('v') + share + QLatin1Char('_') + encodePath(path) + QLatin1Char('_') +
               QString::number(title);
    case Invalid:
        break;
    }
    return QString();
}

ObjectId ObjectId::decode(const QString &text)
{
    if (text == QLatin1String("0"))
        return root();
    // The length cap bounds the work before any base64 decoding.
    if (text.size() < 2 || text.size() > maxLength)
        return ObjectId();
    Kind kind = Invalid;
    switch (text.at(0).unicode()) {
    case 'p':
        kind = Path;
        break;
    case 't':
        kind = Titles;
        break;
    case 'b':
        kind = BdTitle;
        break;
    case 'v':
        kind = DvdTitle;
        break;
    default:
        return ObjectId();
    }
    const QChar digit = text.at(1);
    if (digit < QLatin1Char('0') || digit > QLatin1Char('9'))
        return ObjectId();
    ObjectId id;
    id.kind = kind;
    // Only one digit is read, so shares run from 0 to 9. For "p12_…" the share is 1, and the '2'
    // where '_' belongs makes the ID invalid.
    id.share = digit.unicode() - '0';
    if (text.size() == 2)
        return kind == Path ? id : ObjectId();
    if (text.at(2) != QLatin1Char('_'))
        return ObjectId();
    QString rest = text.mid(3);
    if (kind == DvdTitle) {
        // The base64url alphabet contains '_', so only the last underscore can separate the set
        // number from the path.
        const int cut = rest.lastIndexOf(QLatin1Char('_'));
        if (cut < 0)
            return ObjectId();
        const QString number = rest.mid(cut + 1);
        bool ok = false;
        id.title = number.toInt(&ok);
        // Sets 1 to 99 are taken only in canonical form, so "v0_…_07" and "v0_…_+7" are refused
        // while "v0_…_7" is accepted.
        if (!ok || id.title < 1 || id.title > 99 || QString::number(id.title) != number)
            return ObjectId();
        rest = rest.left(cut);
    }
    // An empty decoded path is refused here, which stops "p0_" from becoming a second spelling of
    // "p0".
    if (!decodePath(rest, &id.path) || id.path.isEmpty() || !isSafeRelativePath(id.path))
        return ObjectId();
    return id;
}
