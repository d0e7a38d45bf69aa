#pragma once

#include "core/media/mediainfo.h"
#include "core/media/mediaprobecache.h"

#include <QObject>
#include <QSet>
#include <QString>

struct AVFormatContext;
struct AVInputFormat;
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

    // The probe itself: blocking, callable from any thread. path may also
    // name a file inside a disc image ("<image>/BDMV/STREAM/00001.m2ts", or
    // a whole DVD title "<image>/VIDEO_TS/VTS_01.VOB"), read through the
    // image's reader; such a file is cached under its size and the image's
    // modification time.
    static MediaInfo probeFile(const QString &path);
    // libavformat's demuxer for the suffix (MediaTypes' table), or null. A
    // file opened with it skips every other demuxer's probe (which pages in
    // their code and their libraries'); one that is not what its name says
    // is then opened the usual way.
    static const AVInputFormat *demuxerFor(const QString &path);

Q_SIGNALS:
    void probed(const QString &path, const MediaInfo &info);
    // The last waiting file is done: the worker is idle.
    void drained();

private:
    void finish(const QString &path, qint64 size, qint64 mtimeMs, const MediaInfo &info);
    // probeFile(), also giving the stamp the result is cached under.
    static MediaInfo probe(const QString &path, qint64 *size, qint64 *mtimeMs);
    static void describe(const AVFormatContext *ctx, const QString &path, MediaInfo *out);

    MediaProbeCache m_cache;
    QThreadPool *m_pool;
    QTimer *m_saveTimer;
    QSet<QString> m_pending;
};
