#pragma once

// Standard players reading the mirrored screen's live stream over HTTP, run beside the event
// loop that serves it.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

// ffprobe's csv line for the first video stream of url: the entries asked for, in order.
inline QByteArray probeVideo(const QString &url, const QString &entries)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=" + entries, "-of", "csv=p=0", url});
    if (!probe.waitForStarted())
        return QByteArray();
    while (!probe.waitForFinished(10))
        QCoreApplication::processEvents();
    // The stream is listed under its program and on its own: the first line is enough.
    return probe.readAllStandardOutput().trimmed().split('\n').first();
}

// The bytes of frames pictures that ffmpeg decoded from url as 8-bit grey; empty when ffmpeg
// failed.
inline QByteArray decodePictures(const QString &url, int frames)
{
    QProcess player;
    player.start("ffmpeg", {"-nostdin", "-v", "error", "-i", url, "-frames:v",
                            QString::number(frames), "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    if (!player.waitForStarted())
        return QByteArray();
    QByteArray out;
    while (!player.waitForFinished(10)) {
        QCoreApplication::processEvents();
        out += player.readAllStandardOutput();
    }
    out += player.readAllStandardOutput();
    return player.exitCode() == 0 ? out : QByteArray();
}
