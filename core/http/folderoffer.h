#pragma once

#include <QString>
#include <QStringList>

class Config;

// The folders the file server may reveal: the folder of the last pushed file
// and every enabled shared folder ("SHARE_FOLDER0" to "SHARE_FOLDER9" of the
// configuration, each "1" or "0" followed by the folder). Read on every
// request, so a change counts from the next request on.
class FolderOffer
{
public:
    // config may be null: then only the last pushed file's folder is offered.
    explicit FolderOffer(Config *config = nullptr) : m_config(config) {}

    QString lastPushDir() const { return m_lastPushDir; }
    void setLastPushDir(const QString &folder) { m_lastPushDir = folder; }

    // The enabled shared folders as configured, in key order.
    QStringList sharedFolders() const;
    // Every offered folder, normalized: the last pushed file's folder first,
    // then the enabled shared folders. A share without a folder offers nothing.
    QStringList offeredFolders() const;

private:
    Config *m_config;
    QString m_lastPushDir;
};
