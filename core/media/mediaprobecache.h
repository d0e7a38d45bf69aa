#pragma once

#include "core/media/mediainfo.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// Probe results by path, each valid for the file's size and modification time
// at the probe: a file that changed is probed again. At most maxEntries are
// kept (the least recently used go first); the file on disk, when one is named,
// is read once at construction (at most maxFileBytes) and written whole,
// atomically, by save().
class MediaProbeCache
{
public:
    static constexpr int maxEntries = 4096;
    static constexpr qint64 maxFileBytes = 8 * 1024 * 1024;
    // Distinct format, codec, MIME and profile names kept shared.
    static constexpr int maxNames = 256;

    // file may be empty: the cache then lives in memory only.
    explicit MediaProbeCache(const QString &file = QString());

    // The stored result when size and mtime (ms since the epoch) still match.
    bool find(const QString &path, qint64 size, qint64 mtimeMs, MediaInfo *info);
    void insert(const QString &path, qint64 size, qint64 mtimeMs, const MediaInfo &info);
    int count() const { return m_entries.size(); }
    bool isDirty() const { return m_dirty; }
    bool save();

private:
    struct Entry
    {
        qint64 size = 0;
        qint64 mtimeMs = 0;
        MediaInfo info;
        quint64 used = 0; // m_clock at the last find or insert
    };
    void load();
    // The entry's names as one shared copy each, made here: a probe's
    // result comes from a worker, and its texts would otherwise keep pages
    // of the worker's heap for as long as the entry lives.
    void share(MediaInfo *info);
    QString shared(const QString &text);
    // Drops the least recently used entries beyond maxEntries.
    void trim();

    QString m_file;
    QHash<QString, Entry> m_entries;
    QSet<QString> m_names;
    // A use stamps the entry with the next tick, so a lookup costs no more
    // than the hash (a folder of 1,000 files is looked up on every browse).
    quint64 m_clock = 0;
    bool m_dirty = false;
};
