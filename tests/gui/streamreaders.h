#pragma once

// Standard players reading the mirrored screen's live stream over HTTP, run beside the event
// loop that serves it. Each has a deadline: a live stream never ends on its own, so a player
// that cannot start would otherwise wait for ever.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

// Runs the event loop until process ends (true) or timeoutMs pass (false: it is killed); out,
// when given, gets its standard output as it comes.
inline bool finishReader(QProcess &process, int timeoutMs, QByteArray *out = nullptr)
{
    QDeadlineTimer deadline(timeoutMs);
    bool finished = false;
    while (!(finished = process.waitForFinished(10)) && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        if (out)
            *out += process.readAllStandardOutput();
    }
    if (!finished) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (out)
        *out += process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit;
}

// ffprobe's csv line for the first video stream of url: the entries asked for, in order; empty
// when it did not answer within 30 s (it reads about 5 s of a live stream before it answers).
inline QByteArray probeVideo(const QString &url, const QString &entries)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=" + entries, "-of", "csv=p=0", url});
    if (!probe.waitForStarted())
        return QByteArray();
    if (!finishReader(probe, 30000)) {
        qWarning() << "ffprobe did not answer in 30 s:" << probe.readAllStandardError().left(2000);
        return QByteArray();
    }
    // The stream is listed under its program and on its own: the first line is enough.
    const QByteArray line = probe.readAllStandardOutput().trimmed().split('\n').first();
    if (line.isEmpty())
        qWarning() << "ffprobe:" << probe.exitCode() << probe.readAllStandardError().left(2000);
    return line;
}

// The bytes of frames pictures that ffmpeg decoded from url as 8-bit grey; empty when ffmpeg
// failed or did not end within 30 s.
inline QByteArray decodePictures(const QString &url, int frames)
{
    QProcess player;
    player.start("ffmpeg", {"-nostdin", "-v", "error", "-i", url, "-frames:v",
                            QString::number(frames), "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    QByteArray out;
    if (!player.waitForStarted())
        return QByteArray();
    const bool finished = finishReader(player, 30000, &out);
    if (!finished || player.exitCode() != 0) {
        qWarning() << "ffmpeg" << (finished ? "failed:" : "did not end in 30 s:")
                   << player.readAllStandardError().left(2000);
        return QByteArray();
    }
    return out;
}

// Plays url in ffplay, in a window on the desktop, the way a user who wants little delay would,
// until the picture shown has moved on by seconds of the stream's time (its status line's clock)
// or 30 s have passed. Returns what went wrong, or an empty text when it played without an error.
inline QString playSeconds(const QString &url, double seconds)
{
    QProcess ffplay;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SDL_AUDIODRIVER", "dummy");
    ffplay.setProcessEnvironment(env);
    ffplay.start("ffplay", {"-v", "error", "-stats", "-an", "-window_title", "mirror.ts",
                            "-fflags", "nobuffer", "-flags", "low_delay", url});
    if (!ffplay.waitForStarted())
        return QStringLiteral("ffplay did not start");
    // The status line is rewritten after a carriage return; errors are lines of their own.
    static const QRegularExpression status(QStringLiteral("^\\s*(nan|[0-9.]+) (M-V|   ):"));
    QByteArray err;
    QStringList errors;
    double first = -1, shown = -1;
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && ffplay.state() == QProcess::Running &&
           !(first >= 0 && shown - first >= seconds)) {
        ffplay.waitForReadyRead(10);
        QCoreApplication::processEvents();
        err += ffplay.readAllStandardError();
        int cut;
        while ((cut = err.indexOf('\r')) >= 0 || (cut = err.indexOf('\n')) >= 0) {
            const QString piece = QString::fromUtf8(err.left(cut));
            err.remove(0, cut + 1);
            const QRegularExpressionMatch m = status.match(piece);
            if (!m.hasMatch()) {
                if (!piece.trimmed().isEmpty())
                    errors << piece.trimmed();
            } else if (m.captured(1) != QLatin1String("nan")) {
                shown = m.captured(1).toDouble();
                if (first < 0)
                    first = shown;
            }
        }
    }
    const bool ended = ffplay.state() != QProcess::Running;
    ffplay.kill();
    ffplay.waitForFinished();
    if (!errors.isEmpty())
        return errors.join('\n');
    if (ended)
        return QStringLiteral("ffplay ended early");
    if (first < 0 || shown - first < seconds)
        return QStringLiteral("ffplay showed %1 s of the stream").arg(first < 0 ? 0 : shown - first);
    return QString();
}
