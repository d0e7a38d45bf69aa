/*
 * Builds and parses the JSON lines sent to and from the media worker, and splits a byte stream
 * into lines. lineOf() makes every message a compact JSON object followed by a newline. Every
 * parse goes through objectOf(), which rejects lines over maxLineBytes before parsing, and
 * anything that is not a JSON object.
 */
#include "core/media/mediaworkerwire.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray lineOf(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

bool objectOf(const QByteArray &line, QJsonObject *o)
{
    // Checked before parsing, so an oversized line costs no JSON work.
    if (line.size() > MediaWorkerWire::maxLineBytes)
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *o = doc.object();
    return true;
}

} // namespace

QByteArray MediaWorkerWire::probeRequest(const QString &path)
{
    return lineOf({{QStringLiteral("op"), QStringLiteral("probe")}, {QStringLiteral("path"), path}});
}

QByteArray MediaWorkerWire::thumbnailRequest(const QString &path, const QString &outFile)
{
    return lineOf({{QStringLiteral("op"), QStringLiteral("thumbnail")},
                   {QStringLiteral("path"), path},
                   {QStringLiteral("out"), outFile}});
}

MediaWorkerWire::Request MediaWorkerWire::parseRequest(const QByteArray &line)
{
    Request r;
    QJsonObject o;
    if (!objectOf(line, &o))
        return r;
    const QString op = o.value(QStringLiteral("op")).toString();
    r.path = o.value(QStringLiteral("path")).toString();
    r.out = o.value(QStringLiteral("out")).toString();
    // A request without a path stays Invalid, as does an unknown op or a thumbnail request without
    // out. path and out are filled in either way.
    if (r.path.isEmpty())
        return r;
    if (op == QLatin1String("probe"))
        r.kind = Request::Probe;
    else if (op == QLatin1String("thumbnail") && !r.out.isEmpty())
        r.kind = Request::Thumbnail;
    return r;
}

QByteArray MediaWorkerWire::probeAnswer(qint64 size, qint64 mtimeMs, const MediaInfo &info)
{
    return lineOf({{QStringLiteral("size"), size},
                   {QStringLiteral("mtime"), mtimeMs},
                   {QStringLiteral("info"), info.toJson()}});
}

bool MediaWorkerWire::parseProbeAnswer(const QByteArray &line, qint64 *size, qint64 *mtimeMs,
                                       MediaInfo *info)
{
    QJsonObject o;
    // All three fields must be present with the right JSON types, or the outputs are left
    // untouched. size and mtime travel as JSON numbers and come back as doubles, which hold
    // integers exactly up to 2^53.
    if (!objectOf(line, &o) || !o.value(QStringLiteral("info")).isObject() ||
        !o.value(QStringLiteral("size")).isDouble() || !o.value(QStringLiteral("mtime")).isDouble())
        return false;
    *size = qint64(o.value(QStringLiteral("size")).toDouble());
    *mtimeMs = qint64(o.value(QStringLiteral("mtime")).toDouble());
    *info = MediaInfo::fromJson(o.value(QStringLiteral("info")).toObject());
    return true;
}

QByteArray MediaWorkerWire::thumbnailAnswer(bool ok)
{
    return lineOf({{QStringLiteral("ok"), ok}});
}

bool MediaWorkerWire::parseThumbnailAnswer(const QByteArray &line, bool *ok)
{
    QJsonObject o;
    // A missing or non-bool ok rejects the line rather than counting as false.
    if (!objectOf(line, &o) || !o.value(QStringLiteral("ok")).isBool())
        return false;
    *ok = o.value(QStringLiteral("ok")).toBool();
    return true;
}

MediaWorkerWire::Take MediaWorkerWire::takeLine(QByteArray *buffer, QByteArray *line)
{
    // For example, buffer "ab\ncd" yields line "ab" and leaves "cd". A line of exactly
    // maxLineBytes passes; one byte more is TooLong, whether or not its newline has arrived.
    const int end = buffer->indexOf('\n');
    if (end < 0)
        return buffer->size() > maxLineBytes ? Take::TooLong : Take::Nothing;
    if (end > maxLineBytes)
        return Take::TooLong;
    *line = buffer->left(end);
    buffer->remove(0, end + 1);
    return Take::Line;
}
