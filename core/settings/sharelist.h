#pragma once

#include "core/base/settings.h"

#include <QList>
#include <QString>

class Config;

// The folders the user shares with the TV: up to ten rows, each a folder and
// whether it is offered. Row i lives in the configuration key
// "SHARE_FOLDER<i>" as "1" (enabled) or "0" (disabled) followed by the path;
// every change is written to the configuration file at once, and the file
// server reads the keys on every request.
class ShareList
{
public:
    static constexpr int Limit = Settings::ShareSlots;

    enum AddResult
    {
        Added,
        EmptyPath,
        Full,      // ten rows already
        Duplicate, // the same path (compared with its letter case) is listed
    };

    struct Share
    {
        QString path;
        bool enabled = false;
        bool operator==(const Share &o) const { return path == o.path && enabled == o.enabled; }
    };

    // Loads the rows from config, which the caller keeps alive. Keys that do
    // not mirror the rows (a gap, a repeated folder) are rewritten so that
    // what the page shows is exactly what the file server offers.
    explicit ShareList(Config &config);

    static QString key(int row);

    int count() const { return m_shares.size(); }
    const Share &at(int row) const { return m_shares.at(row); }
    const QList<Share> &shares() const { return m_shares; }
    int indexOf(const QString &path) const;

    // Appends a folder. Answers the new row, or -1 with the reason in *result.
    int add(const QString &path, bool enabled = false, AddResult *result = nullptr);
    void setEnabled(int row, bool enabled);
    void setAllEnabled(bool enabled);
    // Removes a row; the rows below move up one key.
    void remove(int row);

private:
    void store(int row);
    void writeAll();
    void save();

    Settings m_settings;
    QList<Share> m_shares;
};
