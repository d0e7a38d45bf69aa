#pragma once

#include "catalogue.h"
#include "httprequestreader.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

// The stand-in store: answers the ranked-list and search requests from its
// catalogue and serves the icons, with faults on demand. Every request is
// reported on stdout as one JSON line.
class StoreSim : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QHostAddress address = QHostAddress::LocalHost;
        quint16 port = 0; // 0: any free port (reported in the "started" line)
        int apps = 240;
        // http500, not-json, state1, no-appclass, slow, drop, oversize, broken-icon,
        // redirect-file (store replies), icon-file, icon-loop and icon-moved (icon
        // redirects: to a local file, to itself, once to where the icon is);
        // hostile ones: gzip-bomb and icon-gzip (packed, 2 GiB unpacked),
        // icon-bomb (a PNG of 16384x16384), many-apps (every app from start
        // on), empty-objects (a million {}), endless (a chunked reply without
        // end), drip and icon-drip (a byte every dripMs); and the right replies
        // framed otherwise: chunked (odd chunks, an extension, a trailer) and
        // no-length (ended by closing the connection)
        QString fault;
        int faultFrom = 1; // the first store request (1-based) that gets the fault
        int slowMs = 30000;
        int dripMs = 900;
    };

    explicit StoreSim(const Options &options, QObject *parent = nullptr);

    bool start();
    static QStringList faults();

private:
    void accept();
    void serve(QTcpSocket *socket, HttpRequestReader *reader);
    void answerStore(QTcpSocket *socket, const HttpRequestReader::Request &request);
    void answerIcon(QTcpSocket *socket, const HttpRequestReader::Request &request);
    void stream(QTcpSocket *socket, const QByteArray &type, bool drip);
    void send(QTcpSocket *socket, int status, const QByteArray &type, const QByteArray &body,
              bool keepAlive);

    Options m_options;
    QTcpServer *m_server;
    Catalogue m_catalogue;
    int m_storeRequests = 0;
};
