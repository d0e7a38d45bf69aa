#pragma once

#include "core/http/qhttprequest.h"
#include "core/http/qhttpresponse.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

struct http_parser;
struct http_parser_settings;
class QHttpResponse;
class QSocketNotifier;
class QTcpSocket;
class QTimer;

// One accepted TCP connection: feeds its bytes to http-parser, turns each
// request message into a request/response pair and counts the bytes queued on
// the socket against the bytes the socket confirmed.
//
// Responses go out in request order: while a response is still open, the
// parser is paused after the end of its request, and later (pipelined) bytes
// wait until the response is done.
class QHttpConnection : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of socket.
    QHttpConnection(QTcpSocket *socket, int headTimeoutMsecs, QObject *parent);
    ~QHttpConnection() override;
    // See QHttpServer::setKeepAliveAfterBodies().
    void setKeepAliveAfterBodies(bool on) { m_keepAliveAfterBodies = on; }

    void write(const QByteArray &data);
    // Sends up to length bytes of the open file fd from offset straight to the
    // socket (sendfile: no copy in this process) as long as the socket takes
    // them. Answers the count sent; when it is short of length, allBytesWritten
    // follows once the socket can take more. -1 (with nothing sent) when the
    // file cannot be sent this way; *ended is set when the file ended early.
    qint64 sendFile(int fd, qint64 offset, qint64 length, bool *ended);
    // Until the open response is done the kernel sends full segments only
    // (TCP_CORK): a body handed over in pieces (sendfile calls, copied blocks)
    // would otherwise end many pieces in a short segment, each costing the
    // peer a packet. The rest leaves at once when the response is done.
    void cork();
    // allBytesWritten once the socket can take more bytes, on the next turn of
    // the event loop at the earliest.
    void notifyWhenWritable();
    void flush();
    void waitForBytesWritten();
    // Bytes written and not yet taken by the socket.
    qint64 pendingBytes() const;
    // Drops the connection at once; for a response that cannot keep its promise.
    void abort();

signals:
    void newRequest(QHttpRequest *request, QHttpResponse *response);
    void allBytesWritten();
    void bytesWritten(qint64 bytes);
    void updateProgressBar(int confirmed, int queued);

private slots:
    void parseRequest();
    void responseDone();
    void socketDisconnected();
    void updateWriteCount(qint64 bytes);
    void headTimedOut();
    void socketWritable();

private:
    static int onMessageBegin(http_parser *parser);
    static int onUrl(http_parser *parser, const char *at, size_t length);
    static int onHeaderField(http_parser *parser, const char *at, size_t length);
    static int onHeaderValue(http_parser *parser, const char *at, size_t length);
    static int onHeadersComplete(http_parser *parser);
    static int onBody(http_parser *parser, const char *at, size_t length);
    static int onMessageComplete(http_parser *parser);

    bool buildUrl(QHttpRequest *request, bool connectMode);
    void rejectRequest(const char *why);
    void resumeParsing();
    void dropUnansweredRequest();
    void setCorked(bool on);

    QTcpSocket *m_socket;
    http_parser *m_parser;
    http_parser_settings *m_settings;
    QPointer<QHttpRequest> m_request;
    QPointer<QHttpResponse> m_response; // the one response not yet done
    QByteArray m_url;
    HeaderHash m_headers;
    QString m_headerName;
    QString m_headerValue;
    qint64 m_queuedBytes = 0;
    qint64 m_confirmedBytes = 0;
    QByteArray m_unparsed;    // read while the parser was paused
    int m_rejectStatus = 400; // the answer to a request that cannot be parsed
    bool m_requestHandedOver = false;
    bool m_inHeaderValue = false; // the last header callback was a value
    bool m_paused = false;
    bool m_resumeWhenWritten = false; // resume parsing once the last answer left
    bool m_closing = false;           // no more requests are read on this connection
    bool m_keepAliveAfterBodies = false;
    bool m_gone = false;
    bool m_corked = false;
    bool m_lowDelay = false;       // TCP_NODELAY is set
    bool m_writableWanted = false; // notifyWhenWritable was asked since the last report
    QTimer *m_headTimer;
    QSocketNotifier *m_writeNotifier = nullptr;
};
