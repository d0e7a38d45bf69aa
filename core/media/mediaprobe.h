#pragma once

#include "core/media/mediainfo.h"
#include "core/media/mediaprobecache.h"

#include <QObject>
#include <QSet>
#include <QString>

class QThreadPool;
class QTimer;

// Reads what a media file holds (duration, picture size, bit rate, codecs,
// DLNA profile, MIME type) with libavformat on a worker thread, so the event
// loop never waits for a disk or a large file. Results are cached by path,
// size and modification time (MediaProbeCache), on disk when a cache file is
// named, so a file is opened once however often it is pushed or listed.
//
//   MediaProbe probe(DataDir() + "/mediaprobe.json");
//   connect(&probe, &MediaProbe::probed, ...);
//   probe.request(path);            // probed(path, info) follows
//   MediaInfo now;
//   if (probe.lookup(path, &now))   // a result already known, no waiting
//
// At most maxPending files wait for the worker; a request beyond that is
// answered at once with an invalid result.
class MediaProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxPending = 256;
    // A file that libavformat has not read within this time is given up.
    static constexpr int probeTimeoutMs = 10000;

    explicit MediaProbe(const QString &cacheFile = QString(), QObject *parent = nullptr);
    ~MediaProbe() override;

    // The cached result for the file as it is now.
    bool lookup(const QString &path, MediaInfo *info);
    // The same for a file whose size and time (ms since the epoch) the caller
    // has just read (a folder listing): no second look at the disk.
    bool lookup(const QString &path, qint64 size, qint64 mtimeMs, MediaInfo *info);
    // Probes path unless its result is cached; probed() follows in any case,
    // never before this call returns.
    void request(const QString &path);
    int pending() const { return m_pending.size(); }

    // The probe itself: blocking, callable from any thread.
    static MediaInfo probeFile(const QString &path);

Q_SIGNALS:
    void probed(const QString &path, const MediaInfo &info);

private:
    void finish(const QString &path, qint64 size, qint64 mtimeMs, const MediaInfo &info);

    MediaProbeCache m_cache;
    QThreadPool *m_pool;
    QTimer *m_saveTimer;
    QSet<QString> m_pending;
};
