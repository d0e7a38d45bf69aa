#pragma once

#include "core/link/recordlist.h"

#include <QObject>
#include <QStringList>

class JsonCommandServer;

// The apps installed on the TV, over its command channel: the list (112, the
// answer 113) and uninstalling (115, one command per package).
class TvAppsService : public QObject
{
    Q_OBJECT

public:
    // link stays the caller's and must outlive the service.
    explicit TvAppsService(JsonCommandServer *link, QObject *parent = nullptr);

signals:
    // total counts the apps the TV sent, of which the list holds the first
    // RecordListParser::MaxEntries.
    void signalGotAppList(const RecordList &list, int total);

public slots:
    void sendTvAppListReq();
    void sendUninstallReq(const QStringList &list);

private:
    JsonCommandServer *m_link;
};
