#include "core/base/config.h"

#include "core/base/applog.h"
#include "core/base/datadir.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

namespace {
Config::Map &store()
{
    static Config::Map map;
    return map;
}
} // namespace

QString Config::value(const QString &key, const QString &def)
{
    return store().value(key, def);
}

void Config::set(const QString &key, const QString &value)
{
    store().insert(key, value);
}

void Config::remove(const QString &key)
{
    store().remove(key);
}

bool Config::contains(const QString &key)
{
    return store().contains(key);
}

void Config::clear()
{
    store().clear();
}

const Config::Map &Config::map()
{
    return store();
}

QString Config::filePath()
{
    return DataDir + QStringLiteral("/lumavane.cfg");
}

QByteArray Config::encode(const Map &map)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_0);
    out << quint32(map.size());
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
    quint32 count = 0;
    in >> count;
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        QString key;
        QString value;
        in >> key >> value;
        if (in.status() == QDataStream::Ok)
            map->insert(key, value);
    }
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
    store() = loaded;
    return true;
}

bool Config::saveConfig()
{
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        qCDebug(lcApp, "ERROR: save config FAILED.");
        return false;
    }
    const QByteArray bytes = encode(store());
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        qCDebug(lcApp, "ERROR: save config FAILED.");
        return false;
    }
    return true;
}
