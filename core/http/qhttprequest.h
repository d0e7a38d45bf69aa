#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class QHttpConnection;

// Lower-cased request header name to value.
typedef QHash<QString, QString> HeaderHash;

// One parsed request message. It has no parent: whoever receives it with
// QHttpServer::newRequest releases it once the request is answered.
class QHttpRequest : public QObject
{
    Q_OBJECT
    friend class QHttpConnection;

public:
    // The parser's method codes, in its own numbering (http-parser 2.9;
    // qhttpconnection.cpp checks them against its header).
    enum HttpMethod
    {
        HTTP_DELETE = 0,
        HTTP_GET,
        HTTP_HEAD,
        HTTP_POST,
        HTTP_PUT,
        HTTP_CONNECT,
        HTTP_OPTIONS,
        HTTP_TRACE,
        HTTP_COPY,
        HTTP_LOCK,
        HTTP_MKCOL,
        HTTP_MOVE,
        HTTP_PROPFIND,
        HTTP_PROPPATCH,
        HTTP_SEARCH,
        HTTP_UNLOCK,
        HTTP_BIND,
        HTTP_REBIND,
        HTTP_UNBIND,
        HTTP_ACL,
        HTTP_REPORT,
        HTTP_MKACTIVITY,
        HTTP_CHECKOUT,
        HTTP_MERGE,
        HTTP_MSEARCH,
        HTTP_NOTIFY,
        HTTP_SUBSCRIBE,
        HTTP_UNSUBSCRIBE,
        HTTP_PATCH,
        HTTP_PURGE,
        HTTP_MKCALENDAR,
        HTTP_LINK,
        HTTP_UNLINK,
        HTTP_SOURCE
    };
    Q_ENUM(HttpMethod)

    explicit QHttpRequest(QHttpConnection *connection, QObject *parent = nullptr);

    const HeaderHash &headers() const { return m_headers; }
    // The value of a header, whatever the letter case of name; empty when absent.
    QString header(const QString &name) const;
    HttpMethod method() const { return m_method; }
    const QUrl &url() const { return m_url; }
    // The url's path. The path was stored literally, so it still carries the
    // client's percent-escapes.
    QString path() const;
    const QString &httpVersion() const { return m_httpVersion; }
    const QString &remoteAddress() const { return m_remoteAddress; }
    quint16 remotePort() const { return m_remotePort; }
    // The address of this machine that the request came in on.
    const QString &localAddress() const { return m_localAddress; }
    const QByteArray &body() const { return m_body; }
    bool successful() const { return m_successful; }

signals:
    void data(const QByteArray &data);
    void end();

private slots:
    void appendBody(const QByteArray &body);

private:
    QHttpConnection *m_connection;
    HeaderHash m_headers;
    HttpMethod m_method = HTTP_GET;
    QUrl m_url;
    QString m_httpVersion;
    QString m_remoteAddress;
    quint16 m_remotePort = 0;
    QString m_localAddress;
    QByteArray m_body;
    bool m_successful = false;
};
