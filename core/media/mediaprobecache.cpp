/*
 * Keeps probe results keyed by path, each tagged with the file's size and time and a use stamp
 * from m_clock. find accepts an entry only when both file stamps match, and refreshes its use
 * stamp. insert replaces any entry for the path, then trims the least recently used ones down to
 * maxEntries. Text fields are interned through m_names, so entries with the same codec or MIME
 * name share one string. load and save move entries to and from a JSON array ordered by use, and
 * m_dirty skips saves when nothing changed.
 */
#include "core/media/mediaprobecache.h"

#include <algorithm>

#include "core/media/medialog.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

MediaProbeCache::MediaProbeCache(const QString &file) : m_file(file)
{
    if (!m_file.isEmpty())
        load();
}

void MediaProbeCache::load()
{
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // The oversize file is not read; the first save after an insert replaces it.
    if (f.size() > maxFileBytes) {
        qCWarning(lcMedia, "probe cache %s is too large, started afresh", qPrintable(m_file));
        return;
    }
    const QJsonArray rows = QJsonDocument::fromJson(f.readAll()).array();
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        const QString path = o.value(QStringLiteral("path")).toString();
        // Only the first row for a path counts; rows without a path are skipped.
        if (path.isEmpty() || m_entries.contains(path))
            continue;
        Entry e;
        e.size = qint64(o.value(QStringLiteral("size")).toDouble());
        e.mtimeMs = qint64(o.value(QStringLiteral("mtime")).toDouble());
        e.info = MediaInfo::fromJson(o.value(QStringLiteral("info")).toObject());
        share(&e.info);
        // Rows are saved oldest first, so rising stamps in file order restore the same
        // least-recently-used order.
        e.used = ++m_clock;
        m_entries.insert(path, e);
        if (m_entries.size() >= maxEntries)
            break;
    }
}

void MediaProbeCache::trim()
{
    if (m_entries.size() <= maxEntries)
        return;
    // One scan per insert beyond the bound: inserts come at the probe's
    // pace, lookups (which stay cheap) at the browser's.
    QVector<quint64> stamps;
    stamps.reserve(m_entries.size());
    for (const Entry &e : qAsConst(m_entries))
        stamps.append(e.used);
    const int drop = m_entries.size() - maxEntries;
    // nth_element places the drop-th smallest stamp at index drop - 1; e.g. 3 entries over the
    // bound erase every entry stamped at or below the third-smallest stamp. Stamps are unique, so
    // exactly drop entries go.
    std::nth_element(stamps.begin(), stamps.begin() + drop - 1, stamps.end());
    const quint64 cut = stamps.at(drop - 1);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->used <= cut)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

bool MediaProbeCache::find(const QString &path, qint64 size, qint64 mtimeMs, MediaInfo *info)
{
    const auto it = m_entries.find(path);
    // A stale size or time counts as a miss; the old entry stays until insert overwrites it or
    // trim drops it.
    if (it == m_entries.end() || it->size != size || it->mtimeMs != mtimeMs)
        return false;
    *info = it->info;
    it->used = ++m_clock;
    return true;
}

void MediaProbeCache::insert(const QString &path, qint64 size, qint64 mtimeMs,
                             const MediaInfo &info)
{
    // Inserting a path that is already present replaces its entry.
    Entry e{size, mtimeMs, info, ++m_clock};
    share(&e.info);
    m_entries.insert(path, e);
    trim();
    m_dirty = true;
}

void MediaProbeCache::share(MediaInfo *info)
{
    for (QString *text : {&info->container, &info->videoCodec, &info->audioCodec, &info->mimeType,
                          &info->dlnaProfile})
        *text = shared(*text);
}

QString MediaProbeCache::shared(const QString &text)
{
    if (text.isEmpty())
        return QString();
    const auto it = m_names.constFind(text);
    if (it != m_names.constEnd())
        return *it;
    // A deep copy, so the stored name does not share the buffer of the string it came from.
    const QString own(text.constData(), text.size());
    // Past maxNames the copy is returned without being remembered, which keeps the set bounded.
    if (m_names.size() < maxNames)
        m_names.insert(own);
    return own;
}

bool MediaProbeCache::save()
{
    // Without a cache file, or with nothing changed since the last save, there is nothing to write
    // and this counts as success.
    if (m_file.isEmpty() || !m_dirty)
        return true;
    // Least recently used first, so a load keeps the order.
    QVector<QPair<quint64, QString>> order;
    order.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        order.append({it->used, it.key()});
    std::sort(order.begin(), order.end());
    QJsonArray rows;
    for (const auto &used : qAsConst(order)) {
        const QString &path = used.second;
        const Entry &e = m_entries[path];
        rows.append(QJsonObject{{QStringLiteral("path"), path},
                                {QStringLiteral("size"), double(e.size)},
                                {QStringLiteral("mtime"), double(e.mtimeMs)},
                                {QStringLiteral("info"), e.info.toJson()}});
    }
    // QSaveFile writes to a temporary file and replaces m_file only on commit, so a failed write
    // leaves the previous cache in place.
    QSaveFile f(m_file);
    if (!f.open(QIODevice::WriteOnly) ||
        f.write(QJsonDocument(rows).toJson(QJsonDocument::Compact)) < 0 || !f.commit()) {
        qCWarning(lcMedia, "cannot write the probe cache %s: %s", qPrintable(m_file),
                  qPrintable(f.errorString()));
        return false;
    }
    m_dirty = false;
    return true;
}
