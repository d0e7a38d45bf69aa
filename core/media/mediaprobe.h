#pragma once

#include "core/media/mediainfo.h"
#include "core/media/mediaprobecache.h"

#include <QObject>
#include <QSet>
#include <QString>

class MediaWorker;
class QTimer;

// What a media file holds (duration, picture size, bit rate, codecs, DLNA
// profile, MIME type), read by the media worker process (MediaFileProbe
// there, MediaWorker here), so the event loop never waits for a disk or a
// large file and a file that breaks a demuxer breaks only the worker.
// Results are cached by path, size and modification time (MediaProbeCache),
// on disk when a cache file is named, so a file is opened once however often
// it is pushed or listed.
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
    // The worker gives a file up after MediaFileProbe::timeoutMs (10 s); one
    // that has not answered a little after that is stopped.
    static constexpr int probeTimeoutMs = 15000;

    explicit MediaProbe(const QString &cacheFile = QString(), QObject *parent = nullptr);
    ~MediaProbe() override;

    // The cached result for the file as it is now.
    bool lookup(const QString &path, MediaInfo *info);
    // The same for a file whose size and time (ms since the epoch) the caller
    // has just read (a folder listing): no second look at the disk.
    bool lookup(const QString &path, qint64 size, qint64 mtimeMs, MediaInfo *info);
    // Probes path unless its result is cached; probed() follows in any case,
    // never before this call returns. path may name a file inside a disc
    // image, as MediaFileProbe says.
    void request(const QString &path);
    int pending() const { return m_pending.size(); }

Q_SIGNALS:
    void probed(const QString &path, const MediaInfo &info);
    // The last waiting file is done: the worker is idle.
    void drained();

private:
    void finish(const QString &path, qint64 size, qint64 mtimeMs, const MediaInfo &info);

    MediaProbeCache m_cache;
    MediaWorker *m_worker;
    QTimer *m_saveTimer;
    QSet<QString> m_pending;
};
