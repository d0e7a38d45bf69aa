#pragma once

#include "core/link/recordlist.h"

#include <QObject>
#include <QStringList>

class JsonCommandServer;

// The TV's own files over its command channel: folder listings (108, the
// answer 109) and deletions (111, one command per path).
class TvFilesService : public QObject
{
    Q_OBJECT

public:
    // link stays the caller's and must outlive the service.
    explicit TvFilesService(JsonCommandServer *link, QObject *parent = nullptr);

signals:
    // listed is false when the TV could not list the folder (list is empty
    // then). total counts the entries the TV sent, of which the list holds the
    // first RecordListParser::MaxEntries.
    void signalGotFileList(const RecordList &list, bool listed, int total);

public slots:
    void sendTvFileListReq(QString dirpath);
    void sendDelReq(const QStringList &list);

private:
    JsonCommandServer *m_link;
};
