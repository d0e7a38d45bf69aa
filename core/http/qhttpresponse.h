#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class QHttpConnection;

// The answer to one request. Call setHeader any number of times, writeHead
// once, write any number of times and end once; the response then releases
// itself. Out-of-order calls only log a warning.
class QHttpResponse : public QObject
{
    Q_OBJECT
    friend class QHttpConnection;

public:
    enum StatusCode
    {
        STATUS_CONTINUE = 100,
        STATUS_SWITCH_PROTOCOLS = 101,
        STATUS_PROCESSING = 102,
        STATUS_OK = 200,
        STATUS_CREATED = 201,
        STATUS_ACCEPTED = 202,
        STATUS_NON_AUTHORITATIVE_INFORMATION = 203,
        STATUS_NO_CONTENT = 204,
        STATUS_RESET_CONTENT = 205,
        STATUS_PARTIAL_CONTENT = 206,
        STATUS_MULTI_STATUS = 207,
        STATUS_MULTIPLE_CHOICES = 300,
        STATUS_MOVED_PERMANENTLY = 301,
        STATUS_FOUND = 302,
        STATUS_SEE_OTHER = 303,
        STATUS_NOT_MODIFIED = 304,
        STATUS_USE_PROXY = 305,
        STATUS_TEMPORARY_REDIRECT = 307,
        STATUS_BAD_REQUEST = 400,
        STATUS_UNAUTHORIZED = 401,
        STATUS_PAYMENT_REQUIRED = 402,
        STATUS_FORBIDDEN = 403,
        STATUS_NOT_FOUND = 404,
        STATUS_METHOD_NOT_ALLOWED = 405,
        STATUS_NOT_ACCEPTABLE = 406,
        STATUS_PROXY_AUTHENTICATION_REQUIRED = 407,
        STATUS_REQUEST_TIMEOUT = 408,
        STATUS_CONFLICT = 409,
        STATUS_GONE = 410,
        STATUS_LENGTH_REQUIRED = 411,
        STATUS_PRECONDITION_FAILED = 412,
        STATUS_REQUEST_ENTITY_TOO_LARGE = 413,
        STATUS_REQUEST_URI_TOO_LONG = 414,
        STATUS_REQUEST_UNSUPPORTED_MEDIA_TYPE = 415,
        STATUS_REQUESTED_RANGE_NOT_SATISFIABLE = 416,
        STATUS_EXPECTATION_FAILED = 417,
        STATUS_I_AM_A_TEAPOT = 418,
        STATUS_UNPROCESSABLE_ENTITY = 422,
        STATUS_LOCKED = 423,
        STATUS_FAILED_DEPENDENCY = 424,
        STATUS_UNORDERED_COLLECTION = 425,
        STATUS_UPGRADE_REQUIRED = 426,
        STATUS_INTERNAL_SERVER_ERROR = 500,
        STATUS_NOT_IMPLEMENTED = 501,
        STATUS_BAD_GATEWAY = 502,
        STATUS_SERVICE_UNAVAILABLE = 503,
        STATUS_GATEWAY_TIMEOUT = 504,
        STATUS_HTTP_VERSION_NOT_SUPPORTED = 505,
        STATUS_VARIANT_ALSO_NEGOTIATES = 506,
        STATUS_INSUFFICIENT_STORAGE = 507,
        STATUS_BANDWIDTH_LIMIT_EXCEEDED = 509,
        STATUS_NOT_EXTENDED = 510
    };
    Q_ENUM(StatusCode)

    explicit QHttpResponse(QHttpConnection *connection);

    bool isFinished() const { return m_finished; }
    bool headerWritten() const { return m_headerWritten; }
    // Set once the connection is to close after this response.
    bool isLast() const { return m_last; }
    bool keepAlive() const { return m_keepAlive; }
    // The answer to a HEAD request: the header block goes out, body bytes do not.
    bool isHeadOnly() const { return m_headOnly; }
    // Drops the connection; for a body that can no longer be delivered whole.
    void abortConnection();
    // Body bytes straight from an open file, as far as the socket takes them
    // (see QHttpConnection::sendFile); allBytesWritten follows when the count
    // is short of length. -1 when the file cannot be sent this way.
    qint64 sendFile(int fd, qint64 offset, qint64 length, bool *ended);
    // Full segments only until this response is done (see QHttpConnection::cork).
    void cork();
    // allBytesWritten once the connection can take more.
    void notifyWhenWritable();
    // Body bytes written that the connection's socket has not taken yet (0 once it is gone).
    qint64 pendingBytes() const;

public slots:
    void setHeader(const QString &field, const QString &value);
    void writeHead(int statusCode);
    void writeHead(QHttpResponse::StatusCode statusCode);
    void write(const QByteArray &data);
    void flush();
    void waitForBytesWritten();
    void end(const QByteArray &data);
    void end();

signals:
    void allBytesWritten();
    void done();

private slots:
    void connectionClosed();

private:
    void writeHeaders();
    void writeHeader(const QString &name, const QString &value);
    void finish();

    QPointer<QHttpConnection> m_connection;
    QMap<QString, QString> m_headers;
    bool m_headerWritten = false;
    bool m_sentConnectionHeader = false;
    bool m_sentContentLengthHeader = false;
    bool m_sentTransferEncodingHeader = false;
    bool m_sentDate = false;
    bool m_keepAlive = true;
    bool m_last = false;
    bool m_useChunkedEncoding = false;
    bool m_finished = false;
    bool m_headOnly = false;
    bool m_closeRequested = false; // the client sent "Connection: close"
};
