/*
 * Request accessors that read the parsed header hash and URL, and a slot that appends incoming
 * body pieces to the stored body.
 */
#include "core/http/qhttprequest.h"

QHttpRequest::QHttpRequest(QHttpConnection *connection, QObject *parent)
    : QObject(parent), m_connection(connection), m_url(QStringLiteral("http://localhost/"))
{
}

QString QHttpRequest::header(const QString &name) const
{
    // Only the argument is lowered, so keys must already be stored lower-cased for any mixed-case
    // name to match.
    return m_headers.value(name.toLower());
}

QString QHttpRequest::path() const
{
    return m_url.path(QUrl::FullyDecoded);
}

void QHttpRequest::appendBody(const QByteArray &body)
{
    m_body.append(body);
}

#include "moc_qhttprequest.cpp"
