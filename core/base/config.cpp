/*
 * Keeps the settings in a QMap and moves them to and from one file in a fixed QDataStream form.
 * encode and decode are pure and alone define the bytes. loadConfig and saveConfig wrap them with
 * file access, so set, remove and clear change only memory until saveConfig runs.
 */
#include "core/base/config.h"

#include "core/base/applog.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

Config::Config(const QString &filePath) : m_filePath(filePath) {}

QString Config::value(const QString &key, const QString &def) const
{
    return m_map.value(key, def);
}

void Config::set(const QString &key, const QString &value)
{
    m_map.insert(key, value);
}

void Config::remove(const QString &key)
{
    m_map.remove(key);
}

bool Config::contains(const QString &key) const
{
    return m_map.contains(key);
}

void Config::clear()
{
    m_map.clear();
}

QByteArray Config::encode(const Map &map)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Pinned to the Qt 5.0 stream format so the bytes do not change with the Qt version in use.
    out.setVersion(QDataStream::Qt_5_0);
    out << quint32(map.size());
    // Starts past the last entry and steps back before each write.
    for (auto it = map.constEnd(); it != map.constBegin();) {
        --it;
        out << it.key() << it.value();
    }
    return bytes;
}

bool Config::decode(const QByteArray &bytes, Map *map)
{
    map->clear();
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_0);
    // On empty input this read fails with ReadPastEnd, so an empty file decodes as corrupt.
    quint32 count = 0;
    in >> count;
    // Stops at the first failed read, so a count larger than the data cannot keep the loop going.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString key;
        QString value;
        in >> key >> value;
        if (in.status() == QDataStream::Ok)
            map->insert(key, value);
    }
    // Drops any pairs already read, so a truncated file gives an empty map rather than some of its
    // keys.
    if (in.status() != QDataStream::Ok) {
        map->clear();
        return false;
    }
    return true;
}

bool Config::loadConfig()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Map loaded;
    if (!decode(file.readAll(), &loaded))
        qCDebug(lcApp) << "config file is corrupt, starting with an empty configuration:"
                       << filePath();
    // Also runs after a failed decode, when loaded is empty; the file still counts as read and
    // true is returned.
    m_map = loaded;
    return true;
}

bool Config::saveConfig()
{
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        qCDebug(lcApp, "ERROR: save config FAILED.");
        return false;
    }
    const QByteArray bytes = encode(m_map);
    // A short write also counts as failure; without commit nothing replaces the file.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCDebug(lcApp, "ERROR: save config FAILED.");
        return false;
    }
    return true;
}
