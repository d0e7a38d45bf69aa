#pragma once

#include "core/link/appinfo.h"

#include <QObject>
#include <QString>

class JsonCommandServer;

// What a service TV fetches and plays or installs, over its command channel:
// a local video, song or picture (102) or app package (101), named by its
// URL on the PC's file server, and apps of the online store (105). The TV
// answers an install with its result (101), and may say that it cannot take a
// file now (201).
class PushService : public QObject
{
    Q_OBJECT

public:
    // link stays the caller's and must outlive the service.
    explicit PushService(JsonCommandServer *link, QObject *parent = nullptr);

signals:
    void packageInstalled(QString item, bool ok);
    // A local file was pushed: its folder is now on offer to the TV.
    void filePushed(const QString &folder);

public slots:
    // A local file, or for packages also an "http://" URL. Nothing goes for
    // an empty path, a folder, or before the TV has connected; false then.
    bool pushAppUriToClient(QString appname);
    bool pushMovieUriToClient(QString moviename);
    // Installs a store app by its id; nothing without one.
    bool pushKivoAppToClient(AppInfo kivoAppInfo);

private:
    bool pushUri(int cmd, const QString &path, bool allowHttp);

    JsonCommandServer *m_link;
};
