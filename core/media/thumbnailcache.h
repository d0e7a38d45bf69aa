#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class MediaWorker;

// Thumbnails of local files (Thumbnailer), made by the media worker process
// (MediaWorker) and kept as JPEG files in a cache folder under the SHA-256 of
// the path, size and modification time, so a changed file gets a new one. The folder holds at
// most maxFiles thumbnails (the oldest go first); at most maxPending files
// wait for the worker. lookup() never blocks: it answers whether a thumbnail
// is ready and asks for one when it is not.
class ThumbnailCache : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxFiles = 4096;
    static constexpr int maxPending = 256;
    // The worker gives a file up after Thumbnailer::timeoutMs (10 s); one
    // that has not answered a little after that is stopped.
    static constexpr int timeoutMs = 15000;

    explicit ThumbnailCache(const QString &folder, QObject *parent = nullptr);
    ~ThumbnailCache() override;

    // True when the thumbnail of the file as it is now is ready; otherwise
    // it is made (unless it could not be made before) and ready() follows.
    bool lookup(const QString &path);
    // The same for a file whose size and time the caller has just read.
    bool lookup(const QString &path, qint64 size, qint64 mtimeMs);
    // The thumbnail's bytes when ready, else empty.
    QByteArray read(const QString &path) const;
    int pending() const { return m_pending.size(); }

Q_SIGNALS:
    void ready(const QString &path);
    // The last waiting file is done: the worker is idle.
    void drained();

private:
    QString keyOf(const QString &path) const;
    static QString keyOf(const QString &path, qint64 size, qint64 mtimeMs);
    void finished(const QString &path, const QString &key, bool ok);
    void trim();

    QString m_folder;
    MediaWorker *m_worker;
    QSet<QString> m_ready;   // keys on disk
    QSet<QString> m_failed;  // keys that gave no thumbnail
    QSet<QString> m_pending; // keys being made
    int m_made = 0;
};
