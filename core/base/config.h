#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The process-wide settings map, kept in memory and written whole to
// DataDir + "/lumavane.cfg" in Qt's data-stream form of a QMap<QString, QString>.
// Flags are "true" (on) or empty (off). Used from the GUI thread only.
class Config
{
public:
    using Map = QMap<QString, QString>;

    // The stored value, or def when the key is absent.
    static QString value(const QString &key, const QString &def = QString());
    static void set(const QString &key, const QString &value);
    static void remove(const QString &key);
    static bool contains(const QString &key);
    static void clear();
    static const Map &map();

    static QString filePath();
    // Reads the file into the map. A missing file leaves the map unchanged; a
    // truncated or corrupt one leaves it empty. Returns true when the file was read.
    static bool loadConfig();
    // Writes the map atomically (temporary file, then rename), so a failed save
    // leaves the previous file intact. Logs "ERROR: save config FAILED." on failure.
    static bool saveConfig();

    // The file format as pure functions: count, then key/value pairs, greatest key first.
    static QByteArray encode(const Map &map);
    static bool decode(const QByteArray &bytes, Map *map);
};
