/*
 * Keeps thumbnails as <key>.jpg files in one folder, and tracks keys in three sets: ready (on
 * disk), pending (at the worker) and failed. lookup() turns a path, size and mtime into a key and,
 * unless that key is already known, asks the media worker to write the file. finished() moves the
 * key to ready or failed and emits ready() and drained(). trim() deletes the oldest files once
 * ready holds more than maxFiles.
 */
#include "core/media/thumbnailcache.h"

#include "core/media/medialog.h"
#include "core/media/mediaworker.h"
#include "core/media/mediaworkerwire.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

ThumbnailCache::ThumbnailCache(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(folder), m_worker(new MediaWorker(this))
{
    QDir().mkpath(m_folder);
    const QStringList names =
        QDir(m_folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::NoSort);
    for (const QString &name : names)
        m_ready.insert(name.left(name.size() - 4));
    trim();
}

ThumbnailCache::~ThumbnailCache() = default;

QString ThumbnailCache::keyOf(const QString &path) const
{
    const QFileInfo info(path);
    if (!info.isFile())
        return QString();
    return keyOf(path, info.size(), info.lastModified().toMSecsSinceEpoch());
}

QString ThumbnailCache::keyOf(const QString &path, qint64 size, qint64 mtimeMs)
{
    // The key is the first 40 hex digits (160 bits) of the SHA-256 of path, size and mtime. A
    // changed size or time therefore names a different file, and the old file ages out through
    // trim().
    const QByteArray stamp = path.toUtf8() + '\n' + QByteArray::number(size) + '\n' +
                             QByteArray::number(mtimeMs);
    return QString::fromLatin1(
        QCryptographicHash::hash(stamp, QCryptographicHash::Sha256).toHex().left(40));
}

bool ThumbnailCache::lookup(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && lookup(path, info.size(), info.lastModified().toMSecsSinceEpoch());
}

bool ThumbnailCache::lookup(const QString &path, qint64 size, qint64 mtimeMs)
{
    const QString key = keyOf(path, size, mtimeMs);
    if (key.isEmpty())
        return false;
    if (m_ready.contains(key))
        return true;
    // Failed keys are not retried and pending ones are not asked for twice. With 256 waiting,
    // lookup() just answers false, and the caller must ask again later.
    if (m_failed.contains(key) || m_pending.contains(key) || m_pending.size() >= maxPending)
        return false;
    m_pending.insert(key);
    const QString file = m_folder + QLatin1Char('/') + key + QStringLiteral(".jpg");
    m_worker->submit(MediaWorkerWire::thumbnailRequest(path, file), timeoutMs,
                     [this, path, key](MediaWorker::Outcome outcome, const QByteArray &line) {
                         bool ok = false;
                         if (outcome == MediaWorker::Outcome::Answered)
                             MediaWorkerWire::parseThumbnailAnswer(line, &ok);
                         finished(path, key, ok);
                     });
    return false;
}

void ThumbnailCache::finished(const QString &path, const QString &key, bool ok)
{
    m_pending.remove(key);
    if (!ok) {
        // When failures reach maxFiles, the whole set is emptied, so those files get one more try.
        if (m_failed.size() >= maxFiles)
            m_failed.clear();
        m_failed.insert(key);
    } else {
        m_ready.insert(key);
        // Trimming only on every 64th thumbnail keeps the folder scan off most completions.
        if (++m_made % 64 == 0)
            trim();
        emit ready(path);
    }
    if (m_pending.isEmpty())
        emit drained();
}

QByteArray ThumbnailCache::read(const QString &path) const
{
    const QString key = keyOf(path);
    if (key.isEmpty() || !m_ready.contains(key))
        return QByteArray();
    QFile f(m_folder + QLatin1Char('/') + key + QStringLiteral(".jpg"));
    if (!f.open(QIODevice::ReadOnly) || f.size() > 1024 * 1024)
        return QByteArray();
    return f.readAll();
}

void ThumbnailCache::trim()
{
    if (m_ready.size() <= maxFiles)
        return;
    QFileInfoList files = QDir(m_folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files,
                                                       QDir::Time | QDir::Reversed);
    // Oldest first. With 4,100 files on disk, the 1,028 oldest go, leaving 3,072 (three quarters
    // of maxFiles), so the next trim is some way off.
    while (files.size() > maxFiles * 3 / 4) {
        const QFileInfo oldest = files.takeFirst();
        QFile::remove(oldest.filePath());
        m_ready.remove(oldest.completeBaseName());
    }
    qCDebug(lcMedia, "thumbnail cache trimmed to %d files", int(files.size()));
}

#include "moc_thumbnailcache.cpp"
