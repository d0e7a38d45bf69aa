/*
 * Picks a DLNA profile name from a probed MediaInfo. guess dispatches on the kind of file the path
 * names to picture, audio or video rules, and each returns an empty string when no listed profile
 * matches. The rules compare libavformat container and codec names, and check the picture size
 * with fits.
 */
#include "core/media/dlnaprofile.h"

#include "core/media/mediainfo.h"
#include "core/media/mediatypes.h"

namespace {

bool fits(const MediaInfo &m, int w, int h)
{
    // Unknown dimensions (0) never fit, so a file whose size was not read gets no size-bound
    // profile.
    return m.width > 0 && m.height > 0 && m.width <= w && m.height <= h;
}

QString pictureProfile(const MediaInfo &m)
{
    // The first size bound that fits wins: e.g. an 800x600 JPEG misses 640x480 but fits 1024x768,
    // giving JPEG_MED; over 4096 on either side, it falls through to empty.
    if (m.videoCodec == QLatin1String("mjpeg")) {
        if (fits(m, 640, 480))
            return QStringLiteral("JPEG_SM");
        if (fits(m, 1024, 768))
            return QStringLiteral("JPEG_MED");
        if (fits(m, 4096, 4096))
            return QStringLiteral("JPEG_LRG");
    } else if (m.videoCodec == QLatin1String("png")) {
        if (fits(m, 4096, 4096))
            return QStringLiteral("PNG_LRG");
    } else if (m.videoCodec == QLatin1String("gif")) {
        if (fits(m, 1600, 1200))
            return QStringLiteral("GIF_LRG");
    }
    return QString();
}

QString audioProfile(const MediaInfo &m)
{
    if (m.audioCodec == QLatin1String("mp3") && m.container == QLatin1String("mp3"))
        return QStringLiteral("MP3");
    // The MP4-family demuxer name begins with "mov,mp4", hence the prefix test.
    if (m.audioCodec == QLatin1String("aac") && m.container.startsWith(QLatin1String("mov,mp4"))) {
        // e.g. stereo at 44100 Hz and 256000 bit/s gives AAC_ISO_320; six channels gives AAC_ISO.
        const bool small = m.audioChannels <= 2 && m.sampleRate <= 48000 && m.bitrate <= 320000;
        return small ? QStringLiteral("AAC_ISO_320") : QStringLiteral("AAC_ISO");
    }
    return QString();
}

QString videoProfile(const MediaInfo &m, const QString &suffix)
{
    const bool sd = fits(m, 720, 576);
    const bool hd = fits(m, 1920, 1080);
    // Anything larger than 1920x1080, or of unknown size, gets no video profile.
    if (!hd)
        return QString();
    // A video with no audio stream counts as AAC here.
    const bool aac = m.audioCodec == QLatin1String("aac") || m.audioCodec.isEmpty();
    if (m.container.startsWith(QLatin1String("mov,mp4")) && m.videoCodec == QLatin1String("h264") &&
        aac) {
        if (sd)
            return QStringLiteral("AVC_MP4_MP_SD_AAC_MULT5");
        // e.g. a 1280x720 H.264 MP4 is not SD (720x576) but fits 1280x720, giving
        // AVC_MP4_MP_HD_720p_AAC; 1920x1080 gives AVC_MP4_HP_HD_AAC.
        if (fits(m, 1280, 720))
            return QStringLiteral("AVC_MP4_MP_HD_720p_AAC");
        return QStringLiteral("AVC_MP4_HP_HD_AAC");
    }
    if (m.container == QLatin1String("mpegts")) {
        // 192-byte packets (time stamps) are the _T variants.
        const QString tail =
            suffix == QLatin1String("ts") ? QStringLiteral("_ISO") : QStringLiteral("_T");
        if (m.videoCodec == QLatin1String("h264") && aac)
            return (sd ? QStringLiteral("AVC_TS_MP_SD_AAC_MULT5")
                       : QStringLiteral("AVC_TS_MP_HD_AAC_MULT5")) +
                   tail;
        if (m.videoCodec == QLatin1String("h264") && m.audioCodec == QLatin1String("ac3"))
            return (sd ? QStringLiteral("AVC_TS_MP_SD_AC3") : QStringLiteral("AVC_TS_MP_HD_AC3")) +
                   tail;
        if (m.videoCodec == QLatin1String("mpeg2video"))
            return (sd ? QStringLiteral("MPEG_TS_SD_NA") : QStringLiteral("MPEG_TS_HD_NA")) + tail;
    }
    return QString();
}

} // namespace

QString DlnaProfile::guess(const MediaInfo &info, const QString &path)
{
    // A file libavformat could not read gets no profile.
    if (!info.valid)
        return QString();
    switch (MediaTypes::kind(path)) {
    case MediaTypes::Picture:
        return pictureProfile(info);
    case MediaTypes::Audio:
        return audioProfile(info);
    case MediaTypes::Video:
        return videoProfile(info, MediaTypes::suffix(path));
    default:
        break;
    }
    return QString();
}
