/*
 * Runs probes in the worker process with a cached result in front. request answers from the cache
 * while the file's size and time still match; otherwise it submits one job per path to
 * MediaWorker, and the job's answer goes through finish. m_pending holds the paths in flight.
 * finish removes the path, caches the result, restarts the save timer, and emits probed, then
 * drained once nothing is left.
 */
#include "core/media/mediaprobe.h"

#include "core/media/medialog.h"
#include "core/media/mediaworker.h"
#include "core/media/mediaworkerwire.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimer>

namespace {

void fileStamp(const QString &path, qint64 *size, qint64 *mtimeMs)
{
    const QFileInfo info(path);
    *size = info.size();
    *mtimeMs = info.lastModified().toMSecsSinceEpoch();
}

} // namespace

MediaProbe::MediaProbe(const QString &cacheFile, QObject *parent)
    : QObject(parent), m_cache(cacheFile), m_worker(new MediaWorker(this)),
      m_saveTimer(new QTimer(this))
{
    m_saveTimer->setSingleShot(true);
    // Single-shot and restarted by each finish, so a run of results is written once, 2 s after the
    // last.
    m_saveTimer->setInterval(2000);
    connect(m_saveTimer, &QTimer::timeout, this, [this]() { m_cache.save(); });
}

MediaProbe::~MediaProbe()
{
    // Writes any results the timer has not yet saved.
    m_cache.save();
}

bool MediaProbe::lookup(const QString &path, MediaInfo *info)
{
    qint64 size = 0;
    qint64 mtime = 0;
    fileStamp(path, &size, &mtime);
    return m_cache.find(path, size, mtime, info);
}

bool MediaProbe::lookup(const QString &path, qint64 size, qint64 mtimeMs, MediaInfo *info)
{
    return m_cache.find(path, size, mtimeMs, info);
}

void MediaProbe::request(const QString &path)
{
    MediaInfo known;
    if (lookup(path, &known)) {
        // Queued, so even on a cache hit probed arrives only after request returns.
        QMetaObject::invokeMethod(
            this, [this, path, known]() { emit probed(path, known); }, Qt::QueuedConnection);
        return;
    }
    // A repeated request for a path in flight adds no job; the one probed signal answers both.
    if (m_pending.contains(path))
        return;
    if (m_pending.size() >= maxPending) {
        qCWarning(lcMedia, "probe queue full, %s not probed", qPrintable(path));
        // This invalid result is not cached, so a later request tries the file again.
        QMetaObject::invokeMethod(
            this, [this, path]() { emit probed(path, MediaInfo()); }, Qt::QueuedConnection);
        return;
    }
    m_pending.insert(path);
    m_worker->submit(
        MediaWorkerWire::probeRequest(path), probeTimeoutMs,
        [this, path](MediaWorker::Outcome outcome, const QByteArray &line) {
            qint64 size = -1;
            qint64 mtime = 0;
            MediaInfo info;
            // When neither branch below runs, size stays -1, which never matches the stamp of an
            // existing file, so the result is not served from the cache.
            if (outcome == MediaWorker::Outcome::Answered)
                MediaWorkerWire::parseProbeAnswer(line, &size, &mtime, &info);
            // A file that stopped the worker is not tried again until it
            // changes; without a worker nothing is kept.
            if (outcome == MediaWorker::Outcome::Failed)
                fileStamp(path, &size, &mtime);
            finish(path, size, mtime, info);
        });
}

void MediaProbe::finish(const QString &path, qint64 size, qint64 mtimeMs, const MediaInfo &info)
{
    m_pending.remove(path);
    m_cache.insert(path, size, mtimeMs, info);
    m_saveTimer->start();
    emit probed(path, info);
    if (m_pending.isEmpty())
        emit drained();
}

#include "moc_mediaprobe.cpp"
