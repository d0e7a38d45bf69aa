/*
 * Maps a path's suffix to a kind, a MIME type and a transfer mode through one table of rows.
 * suffix() cuts out the suffix and lower-cases it, and find() scans the rows for it. kind(),
 * mimeType() and transferMode() each read the row that was found. When no row matches, they fall
 * back to Other, the octet-stream type or an empty mode.
 */
#include "core/media/mediatypes.h"

namespace {

// One table entry. Its suffix is lower case and has no dot, the way suffix() returns it, so find()
// can compare exactly.
struct TypeRow
{
    const char *suffix;
    MediaTypes::Kind kind;
    const char *mime;
};

// MPEG transport streams with 192-byte packets (.m2ts, .mts) carry time
// stamps, which DLNA names with its own type; renderers sniff the rest.
const TypeRow rows[] = {
    {"mp4", MediaTypes::Video, "video/mp4"},
    {"m4v", MediaTypes::Video, "video/mp4"},
    {"mkv", MediaTypes::Video, "video/x-matroska"},
    {"webm", MediaTypes::Video, "video/webm"},
    {"ts", MediaTypes::Video, "video/mp2t"},
    {"m2ts", MediaTypes::Video, "video/vnd.dlna.mpeg-tts"},
    {"mts", MediaTypes::Video, "video/vnd.dlna.mpeg-tts"},
    {"avi", MediaTypes::Video, "video/x-msvideo"},
    {"wmv", MediaTypes::Video, "video/x-ms-wmv"},
    {"mov", MediaTypes::Video, "video/quicktime"},
    {"mpg", MediaTypes::Video, "video/mpeg"},
    {"mpeg", MediaTypes::Video, "video/mpeg"},
    {"vob", MediaTypes::Video, "video/mpeg"},
    {"rmvb", MediaTypes::Video, "application/vnd.rn-realmedia-vbr"},
    {"mp3", MediaTypes::Audio, "audio/mpeg"},
    {"flac", MediaTypes::Audio, "audio/flac"},
    {"m4a", MediaTypes::Audio, "audio/mp4"},
    {"aac", MediaTypes::Audio, "audio/aac"},
    {"ogg", MediaTypes::Audio, "audio/ogg"},
    {"opus", MediaTypes::Audio, "audio/ogg"},
    {"wav", MediaTypes::Audio, "audio/wav"},
    {"wma", MediaTypes::Audio, "audio/x-ms-wma"},
    {"jpg", MediaTypes::Picture, "image/jpeg"},
    {"jpeg", MediaTypes::Picture, "image/jpeg"},
    {"png", MediaTypes::Picture, "image/png"},
    {"gif", MediaTypes::Picture, "image/gif"},
    {"bmp", MediaTypes::Picture, "image/bmp"},
    {"webp", MediaTypes::Picture, "image/webp"},
    {"srt", MediaTypes::Subtitle, "text/srt"},
    {"ass", MediaTypes::Subtitle, "text/x-ssa"},
    {"ssa", MediaTypes::Subtitle, "text/x-ssa"},
    {"vtt", MediaTypes::Subtitle, "text/vtt"},
    {"apk", MediaTypes::Other, "application/vnd.android.package-archive"},
};

// A linear scan in table order: the first row whose suffix equals the path's suffix wins, and an
// empty suffix matches nothing.
const TypeRow *find(const QString &path)
{
    const QString s = MediaTypes::suffix(path);
    if (s.isEmpty())
        return nullptr;
    for (const TypeRow &row : rows) {
        if (s == QLatin1String(row.suffix))
            return &row;
    }
    return nullptr;
}

} // namespace

QString MediaTypes::suffix(const QString &path)
{
    // The dot must come after the last slash and not right after it. "/a/film.MKV" gives "mkv",
    // "/a.b/film" gives empty because its dot is in a folder name, and "/a/.mp4" gives empty. With
    // no slash, slash is -1, so a dot at 0 is rejected as well.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1) // no dot in the name, or a name such as ".mp4"
        return QString();
    return path.mid(dot + 1).toLower();
}

MediaTypes::Kind MediaTypes::kind(const QString &path)
{
    const TypeRow *row = find(path);
    return row ? row->kind : Other;
}

QString MediaTypes::mimeType(const QString &path)
{
    const TypeRow *row = find(path);
    return QLatin1String(row ? row->mime : "application/octet-stream");
}

QString MediaTypes::transferMode(const QString &path)
{
    // Other covers both suffixes outside the table and the apk row, and both get an empty mode.
    switch (kind(path)) {
    case Video:
    case Audio:
        return QStringLiteral("Streaming");
    case Picture:
    case Subtitle:
        return QStringLiteral("Interactive");
    case Other:
        break;
    }
    return QString();
}
