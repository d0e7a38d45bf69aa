#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// What the probe found in one file. Values it could not read stay at their
// defaults: -1 for the duration, 0 for sizes and rates, empty texts.
struct MediaInfo
{
    bool valid = false;     // libavformat opened and read the file
    qint64 durationMs = -1; // -1 for pictures and unknown lengths
    int width = 0;          // of the first video or picture stream
    int height = 0;
    qint64 bitrate = 0; // bits per second, of the whole file
    QString container;  // libavformat's short format name ("mov,mp4,m4a,3gp,3g2,mj2")
    QString videoCodec; // libavcodec's codec names ("h264", "mjpeg", "png")
    QString audioCodec;
    int audioChannels = 0;
    int sampleRate = 0;
    QString mimeType;    // by suffix (MediaTypes)
    QString dlnaProfile; // DLNA.ORG_PN value, empty where no profile fits

    // "H:MM:SS.mmm" as DIDL-Lite's res@duration wants it; empty when unknown.
    QString durationText() const;

    QJsonObject toJson() const;
    static MediaInfo fromJson(const QJsonObject &o);
};
Q_DECLARE_METATYPE(MediaInfo)
