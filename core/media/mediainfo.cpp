/*
 * Formats and serializes a probe result: durationText renders durationMs as hours, minutes,
 * seconds and milliseconds, and toJson and fromJson carry every field as a flat JSON object.
 */
#include "core/media/mediainfo.h"

QString MediaInfo::durationText() const
{
    if (durationMs < 0)
        return QString();
    // e.g. 3723456 ms gives s = 3723 and "1:02:03.456"; hours are neither padded nor capped.
    const qint64 s = durationMs / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'))
        .arg(durationMs % 1000, 3, 10, QLatin1Char('0'));
}

QJsonObject MediaInfo::toJson() const
{
    // 64-bit values go out as doubles, JSON's only number type, and stay exact up to 2^53.
    return QJsonObject{
        {QStringLiteral("valid"), valid},
        {QStringLiteral("duration"), double(durationMs)},
        {QStringLiteral("width"), width},
        {QStringLiteral("height"), height},
        {QStringLiteral("bitrate"), double(bitrate)},
        {QStringLiteral("container"), container},
        {QStringLiteral("video"), videoCodec},
        {QStringLiteral("audio"), audioCodec},
        {QStringLiteral("channels"), audioChannels},
        {QStringLiteral("rate"), sampleRate},
        {QStringLiteral("mime"), mimeType},
        {QStringLiteral("profile"), dlnaProfile},
    };
}

MediaInfo MediaInfo::fromJson(const QJsonObject &o)
{
    MediaInfo m;
    m.valid = o.value(QStringLiteral("valid")).toBool();
    // A missing duration reads back as -1, the unknown default, not 0.
    m.durationMs = qint64(o.value(QStringLiteral("duration")).toDouble(-1));
    m.width = o.value(QStringLiteral("width")).toInt();
    m.height = o.value(QStringLiteral("height")).toInt();
    m.bitrate = qint64(o.value(QStringLiteral("bitrate")).toDouble());
    // Texts are cut to the same lengths describe uses, so a stored object cannot bring in longer
    // ones.
    m.container = o.value(QStringLiteral("container")).toString().left(64);
    m.videoCodec = o.value(QStringLiteral("video")).toString().left(32);
    m.audioCodec = o.value(QStringLiteral("audio")).toString().left(32);
    m.audioChannels = o.value(QStringLiteral("channels")).toInt();
    m.sampleRate = o.value(QStringLiteral("rate")).toInt();
    m.mimeType = o.value(QStringLiteral("mime")).toString().left(64);
    m.dlnaProfile = o.value(QStringLiteral("profile")).toString().left(64);
    return m;
}
