#include "core/media/mediaprobecache.h"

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
    if (f.size() > maxFileBytes) {
        qCWarning(lcMedia, "probe cache %s is too large, started afresh", qPrintable(m_file));
        return;
    }
    const QJsonArray rows = QJsonDocument::fromJson(f.readAll()).array();
    for (const QJsonValue &v : rows) {
        const QJsonObject o = v.toObject();
        const QString path = o.value(QStringLiteral("path")).toString();
        if (path.isEmpty() || m_entries.contains(path))
            continue;
        Entry e;
        e.size = qint64(o.value(QStringLiteral("size")).toDouble());
        e.mtimeMs = qint64(o.value(QStringLiteral("mtime")).toDouble());
        e.info = MediaInfo::fromJson(o.value(QStringLiteral("info")).toObject());
        m_entries.insert(path, e);
        m_order.append(path);
        if (m_entries.size() >= maxEntries)
            break;
    }
}

void MediaProbeCache::touch(const QString &path)
{
    m_order.removeOne(path);
    m_order.append(path);
}

bool MediaProbeCache::find(const QString &path, qint64 size, qint64 mtimeMs, MediaInfo *info)
{
    const auto it = m_entries.constFind(path);
    if (it == m_entries.constEnd() || it->size != size || it->mtimeMs != mtimeMs)
        return false;
    *info = it->info;
    touch(path);
    return true;
}

void MediaProbeCache::insert(const QString &path, qint64 size, qint64 mtimeMs,
                             const MediaInfo &info)
{
    m_entries.insert(path, Entry{size, mtimeMs, info});
    touch(path);
    while (m_entries.size() > maxEntries)
        m_entries.remove(m_order.takeFirst());
    m_dirty = true;
}

bool MediaProbeCache::save()
{
    if (m_file.isEmpty() || !m_dirty)
        return true;
    QJsonArray rows;
    for (const QString &path : qAsConst(m_order)) {
        const Entry &e = m_entries[path];
        rows.append(QJsonObject{{QStringLiteral("path"), path},
                                {QStringLiteral("size"), double(e.size)},
                                {QStringLiteral("mtime"), double(e.mtimeMs)},
                                {QStringLiteral("info"), e.info.toJson()}});
    }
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
