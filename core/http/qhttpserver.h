#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTcpServer;
class QTimer;
class QHttpRequest;
class QHttpResponse;

// A small event-driven HTTP/1.1 server. Every parsed request arrives as a
// request/response pair through newRequest; transmit confirmations of all
// connections are relayed so that a user can pace large bodies.
class QHttpServer : public QObject
{
    Q_OBJECT

public:
    explicit QHttpServer(QObject *parent = nullptr);
    ~QHttpServer() override;

    // Listens on address and port (0 picks a free port, see serverPort()).
    bool listen(const QHostAddress &address, quint16 port);
    void close();
    bool isListening() const { return m_tcpServer != nullptr; }
    quint16 serverPort() const;

    // How long a connection may take to send a complete request head, both
    // after it opened and while it idles between requests (default 30 s).
    void setHeadTimeout(int msecs) { m_headTimeout = msecs; }
    int headTimeout() const { return m_headTimeout; }

    // A server that reads request bodies to their end before it answers
    // (SOAP) keeps such a connection open for the next request; by default
    // a request with a body gets one answer and the connection closes.
    void setKeepAliveAfterBodies(bool on) { m_keepAliveAfterBodies = on; }

    // The reason text of a status code; empty for codes not in the table.
    static QString statusText(int code);
    static const QHash<int, QString> &statusCodes();

signals:
    void newRequest(QHttpRequest *request, QHttpResponse *response);
    void bytesWritten(qint64 bytes);
    void allBytesWritten();

private slots:
    void newConnection();

private:
    void resumeAccepting();

    QTcpServer *m_tcpServer = nullptr;
    QSocketNotifier *m_acceptNotifier = nullptr;
    QTimer *m_acceptPause = nullptr;
    bool m_outOfDescriptors = false;
    int m_headTimeout = 30000;
    bool m_keepAliveAfterBodies = false;
};
