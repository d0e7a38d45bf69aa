#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The settings map, kept in memory and written whole to its file (DataDir() +
// "/lumavane.cfg" in the program) in Qt's data-stream form of a
// QMap<QString, QString>. Flags are "true" (on) or empty (off). One object per
// program, made by the entry point and handed to whoever reads or writes
// settings; used from the GUI thread only.
class Config
{
public:
    using Map = QMap<QString, QString>;

    explicit Config(const QString &filePath);

    // The stored value, or def when the key is absent.
    QString value(const QString &key, const QString &def = QString()) const;
    void set(const QString &key, const QString &value);
    void remove(const QString &key);
    bool contains(const QString &key) const;
    void clear();
    const Map &map() const { return m_map; }

    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &filePath) { m_filePath = filePath; }
    // Reads the file into the map. A missing file leaves the map unchanged; a
    // truncated or corrupt one leaves it empty. Returns true when the file was read.
    bool loadConfig();
    // Writes the map atomically (temporary file, then rename), so a failed save
    // leaves the previous file intact. Logs "ERROR: save config FAILED." on failure.
    bool saveConfig();

    // The file format as pure functions: count, then key/value pairs, greatest key first.
    static QByteArray encode(const Map &map);
    static bool decode(const QByteArray &bytes, Map *map);

private:
    QString m_filePath;
    Map m_map;
};
