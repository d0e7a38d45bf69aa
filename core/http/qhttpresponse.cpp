/*
 * Writes one HTTP/1.1 answer onto its connection: headers are collected, then writeHead emits the
 * status line, header block and blank line, body bytes follow, and end or a closed connection
 * finishes it. While writing headers it derives whether the connection may stay open, from the
 * Connection and length headers and the client's close request. Every write passes through the
 * connection and is dropped silently once that connection is gone.
 */
#include "core/http/qhttpresponse.h"

#include "core/http/httplog.h"
#include "core/http/qhttpconnection.h"
#include "core/http/qhttpserver.h"

#include <QDateTime>
#include <QLocale>

QHttpResponse::QHttpResponse(QHttpConnection *connection) : m_connection(connection)
{
    // The connection's writable reports are relayed so a body sender can continue from this object
    // alone; a null connection gets no relay.
    if (connection)
        connect(connection, &QHttpConnection::allBytesWritten, this,
                &QHttpResponse::allBytesWritten);
}

void QHttpResponse::abortConnection()
{
    if (m_connection)
        m_connection->abort();
}

qint64 QHttpResponse::sendFile(int fd, qint64 offset, qint64 length, bool *ended)
{
    *ended = false;
    // A finished, head-only or disconnected response, or one without a header block yet, reports 0
    // sent rather than -1, so the caller sees no progress instead of a fallback request.
    if (m_finished || !m_headerWritten || m_headOnly || !m_connection)
        return 0;
    return m_connection->sendFile(fd, offset, length, ended);
}

void QHttpResponse::cork()
{
    if (m_connection && !m_finished)
        m_connection->cork();
}

void QHttpResponse::notifyWhenWritable()
{
    if (m_connection && !m_finished)
        m_connection->notifyWhenWritable();
}

qint64 QHttpResponse::pendingBytes() const
{
    return m_connection ? m_connection->pendingBytes() : 0;
}

void QHttpResponse::setHeader(const QString &field, const QString &value)
{
    if (m_finished) {
        qCWarning(lcHttp,
                  "QHttpResponse::setHeader() Cannot set headers after response has finished.");
        return;
    }
    m_headers[field] = value;
}

void QHttpResponse::writeHead(int statusCode)
{
    if (m_finished) {
        qCWarning(lcHttp,
                  "QHttpResponse::writeHead() Cannot write headers after response has finished.");
        return;
    }
    // The header block can only go out once; a second status line would land in the body.
    if (m_headerWritten) {
        qCWarning(lcHttp, "QHttpResponse::writeHead() Already called once for this response.");
        return;
    }
    const QString statusLine = QStringLiteral("HTTP/1.1 %1 %2\r\n")
                                   .arg(statusCode)
                                   .arg(QHttpServer::statusText(statusCode));
    if (m_connection)
        m_connection->write(statusLine.toLatin1());
    // The trailing blank line is written after writeHeaders so its added Connection and Date
    // headers still belong to the head.
    writeHeaders();
    if (m_connection)
        m_connection->write(QByteArrayLiteral("\r\n"));
    m_headerWritten = true;
}

void QHttpResponse::writeHead(QHttpResponse::StatusCode statusCode)
{
    writeHead(static_cast<int>(statusCode));
}

void QHttpResponse::writeHeaders()
{
    // QMap iterates in key order, so user headers go out sorted by name, case-sensitively.
    for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it) {
        const QString &name = it.key();
        const QString &value = it.value();
        if (name.compare(QLatin1String("connection"), Qt::CaseInsensitive) == 0) {
            m_sentConnectionHeader = true;
            // Any Connection value other than close counts as keep-alive.
            if (value.compare(QLatin1String("close"), Qt::CaseInsensitive) == 0)
                m_last = true;
            else
                m_keepAlive = true;
        } else if (name.compare(QLatin1String("transfer-encoding"), Qt::CaseInsensitive) == 0) {
            m_sentTransferEncodingHeader = true;
            if (value.compare(QLatin1String("chunked"), Qt::CaseInsensitive) == 0)
                m_useChunkedEncoding = true;
        } else if (name.compare(QLatin1String("content-length"), Qt::CaseInsensitive) == 0) {
            m_sentContentLengthHeader = true;
        } else if (name.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0) {
            m_sentDate = true;
        }
        writeHeader(name, value);
    }

    if (!m_sentConnectionHeader) {
        // Example: only Content-Length set and m_keepAlive still true gives "Connection:
        // keep-alive"; with neither Content-Length nor chunked encoding the body can only end by
        // closing, so "Connection: close" is written and m_last set.
        if (m_keepAlive && (m_sentContentLengthHeader || m_useChunkedEncoding)) {
            writeHeader(QStringLiteral("Connection"), QStringLiteral("keep-alive"));
        } else {
            m_last = true;
            writeHeader(QStringLiteral("Connection"), QStringLiteral("close"));
        }
    }
    // Even with a user Connection header, a body with no length and no transfer encoding marks the
    // response as the last one.
    if (!m_sentContentLengthHeader && !m_sentTransferEncodingHeader)
        m_last = true;
    if (m_closeRequested)
        m_last = true;
    if (!m_sentDate) {
        // The C locale keeps day and month names in English whatever the system locale is.
        const QString date = QLocale::c().toString(QDateTime::currentDateTimeUtc(),
                                                   QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
        writeHeader(QStringLiteral("Date"), date + QStringLiteral(" GMT"));
    }
}

void QHttpResponse::writeHeader(const QString &name, const QString &value)
{
    if (m_finished) {
        qCWarning(lcHttp,
                  "QHttpResponse::writeHeader() Cannot write headers after response has finished.");
        return;
    }
    // Without a connection nothing is written, but writeHeaders still updates its flags from the
    // header names.
    if (!m_connection)
        return;
    // A line break inside a value would start a header (or a body) of the
    // peer's choosing, for example from a file name.
    QByteArray bytes = QString::fromUtf8(value.toLatin1()).toUtf8();
    bytes.replace('\r', ' ').replace('\n', ' ');
    QByteArray line = name.toLatin1();
    line.append(": ").append(bytes).append("\r\n");
    m_connection->write(line);
}

void QHttpResponse::write(const QByteArray &data)
{
    if (m_finished) {
        qCWarning(lcHttp, "QHttpResponse::write() Cannot write body after response has finished.");
        return;
    }
    if (!m_headerWritten) {
        qCWarning(lcHttp,
                  "QHttpResponse::write() You must call writeHead() before writing body data.");
        return;
    }
    // A HEAD answer accepts body writes and drops them, so one handler can serve both HEAD and
    // GET.
    if (m_headOnly || !m_connection)
        return;
    m_connection->write(data);
}

void QHttpResponse::flush()
{
    if (m_connection)
        m_connection->flush();
}

void QHttpResponse::waitForBytesWritten()
{
    if (m_connection)
        m_connection->waitForBytesWritten();
}

void QHttpResponse::end(const QByteArray &data)
{
    if (m_finished) {
        qCWarning(lcHttp, "QHttpResponse::end() Cannot write end after response has finished.");
        return;
    }
    // An empty data argument skips write, so end() is allowed for a head-only response or one with
    // no body.
    if (!data.isEmpty())
        write(data);
    finish();
}

void QHttpResponse::end()
{
    end(QByteArray());
}

void QHttpResponse::connectionClosed()
{
    if (m_finished)
        return;
    // A response cut off by a closed connection is forced to be last and still reports done,
    // exactly once thanks to the m_finished check.
    m_last = true;
    finish();
}

void QHttpResponse::finish()
{
    m_finished = true;
    // done is emitted before deletion is scheduled, so receivers can still query the object; it is
    // destroyed once control returns to the event loop.
    emit done();
    deleteLater();
}

#include "moc_qhttpresponse.cpp"
