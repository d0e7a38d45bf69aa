#include "core/http/qhttpconnection.h"

#include "core/http/httplog.h"
#include "core/http/qhttprequest.h"
#include "core/http/qhttpresponse.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <http_parser.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/sendfile.h>
#include <sys/socket.h>

// The request's method codes are the parser's own.
static_assert(int(QHttpRequest::HTTP_UNLOCK) == int(::HTTP_UNLOCK), "method numbering");
static_assert(int(QHttpRequest::HTTP_MSEARCH) == int(::HTTP_MSEARCH), "method numbering");
static_assert(int(QHttpRequest::HTTP_SUBSCRIBE) == int(::HTTP_SUBSCRIBE), "method numbering");
static_assert(int(QHttpRequest::HTTP_UNSUBSCRIBE) == int(::HTTP_UNSUBSCRIBE), "method numbering");
static_assert(int(QHttpRequest::HTTP_SOURCE) == int(::HTTP_SOURCE), "method numbering");

namespace {
QHttpConnection *connectionOf(http_parser *parser)
{
    return static_cast<QHttpConnection *>(parser->data);
}

// sendfile has no MSG_NOSIGNAL: a peer that went away would end the process
// with SIGPIPE. The signal is blocked on this thread for the call, and one it
// raised is taken back before the mask is restored.
ssize_t sendfileNoSignal(int socket, int fd, off_t *offset, size_t count)
{
    sigset_t pipe;
    sigset_t old;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const ssize_t n = ::sendfile(socket, fd, offset, count);
    const int error = errno;
    if (n < 0 && error == EPIPE && !sigismember(&old, SIGPIPE)) {
        const timespec zero{0, 0};
        sigtimedwait(&pipe, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = error;
    return n;
}
} // namespace

QHttpConnection::QHttpConnection(QTcpSocket *socket, int headTimeoutMsecs, QObject *parent)
    : QObject(parent), m_socket(socket), m_parser(new http_parser),
      m_settings(new http_parser_settings), m_headTimer(new QTimer(this))
{
    m_socket->setParent(this);
    // Bytes that wait behind an unfinished answer stay in the kernel rather
    // than piling up here.
    m_socket->setReadBufferSize(256 * 1024);
    http_parser_init(m_parser, HTTP_REQUEST);
    m_parser->data = this;
    http_parser_settings_init(m_settings);
    m_settings->on_message_begin = &QHttpConnection::onMessageBegin;
    m_settings->on_url = &QHttpConnection::onUrl;
    m_settings->on_header_field = &QHttpConnection::onHeaderField;
    m_settings->on_header_value = &QHttpConnection::onHeaderValue;
    m_settings->on_headers_complete = &QHttpConnection::onHeadersComplete;
    m_settings->on_body = &QHttpConnection::onBody;
    m_settings->on_message_complete = &QHttpConnection::onMessageComplete;

    connect(m_socket, &QTcpSocket::readyRead, this, &QHttpConnection::parseRequest);
    connect(m_socket, &QTcpSocket::disconnected, this, &QHttpConnection::socketDisconnected);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &QHttpConnection::updateWriteCount);

    m_headTimer->setSingleShot(true);
    m_headTimer->setInterval(headTimeoutMsecs);
    connect(m_headTimer, &QTimer::timeout, this, &QHttpConnection::headTimedOut);
    m_headTimer->start();

    if (m_socket->state() != QAbstractSocket::ConnectedState)
        QTimer::singleShot(0, this, &QHttpConnection::socketDisconnected);
    else if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &QHttpConnection::parseRequest);
}

QHttpConnection::~QHttpConnection()
{
    if (m_response) {
        disconnect(m_response, nullptr, this, nullptr);
        m_response->connectionClosed();
    }
    dropUnansweredRequest();
    delete m_parser;
    delete m_settings;
}

void QHttpConnection::dropUnansweredRequest()
{
    // A request whose head never completed was never handed to anyone.
    if (m_request && !m_requestHandedOver) {
        delete m_request;
        m_request = nullptr;
    }
}

qint64 QHttpConnection::pendingBytes() const
{
    return m_socket->bytesToWrite();
}

void QHttpConnection::write(const QByteArray &data)
{
    qint64 direct = 0;
    // A large body piece goes to the kernel straight from the caller's buffer
    // while nothing waits in the socket's own buffer, which saves copying it
    // there first; whatever the kernel does not take goes the usual way.
    if (data.size() >= 65536 && m_socket->bytesToWrite() == 0 &&
        m_socket->state() == QAbstractSocket::ConnectedState) {
        const ssize_t n = ::send(int(m_socket->socketDescriptor()), data.constData(),
                                 size_t(data.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            direct = n;
    }
    if (direct < data.size())
        m_socket->write(data.constData() + direct, data.size() - direct);
    m_queuedBytes += data.size();
    if (direct > 0) {
        // Confirmed like the socket's own writes: later, from the event loop.
        QMetaObject::invokeMethod(
            this, [this, direct] { updateWriteCount(direct); }, Qt::QueuedConnection);
    }
}

qint64 QHttpConnection::sendFile(int fd, qint64 offset, qint64 length, bool *ended)
{
    *ended = false;
    if (m_gone || m_socket->state() != QAbstractSocket::ConnectedState)
        return 0;
    // What the socket already holds (the header block) goes first; the socket
    // says when it has written it (a flush here would say so at once, from
    // inside this call).
    if (m_socket->bytesToWrite() > 0)
        return 0;
    const int socket = int(m_socket->socketDescriptor());
    off_t at = off_t(offset);
    qint64 sent = 0;
    bool full = false;
    while (sent < length) {
        const ssize_t n = sendfileNoSignal(socket, fd, &at, size_t(length - sent));
        if (n > 0) {
            sent += n;
            // A short count means the socket is full (or the file ended,
            // which the next call tells): asking again now would only fail.
            if (sent < length) {
                full = true;
                break;
            }
        } else if (n == 0) {
            *ended = true;
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            full = true;
            break;
        } else if ((errno == EINVAL || errno == ENOSYS) && sent == 0) {
            return -1;
        } else {
            // The peer went away; the socket reports it on its own.
            break;
        }
    }
    if (sent > 0)
        emit bytesWritten(sent);
    if (full)
        notifyWhenWritable();
    return sent;
}

void QHttpConnection::cork()
{
    // Without TCP_NODELAY the short last segment, left when the response is
    // done, would wait for the peer's delayed acknowledgement of the full
    // ones before it (Nagle): some 40 ms at the end of every file answer.
    if (!m_lowDelay && !m_gone && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_lowDelay = true;
    }
    setCorked(true);
}

void QHttpConnection::setCorked(bool on)
{
    if (on == m_corked || m_gone || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    const int value = on ? 1 : 0;
    // Corking only saves packets: where it fails, the bytes go out as before.
    if (::setsockopt(int(m_socket->socketDescriptor()), IPPROTO_TCP, TCP_CORK, &value,
                     sizeof value) == 0)
        m_corked = on;
}

void QHttpConnection::notifyWhenWritable()
{
    if (m_gone)
        return;
    m_writableWanted = true;
    if (!m_writeNotifier) {
        m_writeNotifier =
            new QSocketNotifier(m_socket->socketDescriptor(), QSocketNotifier::Write, this);
        connect(m_writeNotifier, &QSocketNotifier::activated, this,
                &QHttpConnection::socketWritable);
    }
    m_writeNotifier->setEnabled(true);
}

void QHttpConnection::socketWritable()
{
    // The notifier stays on while the handlers ask for the next turn at once:
    // every switch of it wakes the event loop once more for nothing.
    m_writableWanted = false;
    // Bytes still in the socket's own buffer announce themselves when written.
    if (m_socket->bytesToWrite() == 0 && m_queuedBytes == m_confirmedBytes)
        emit allBytesWritten();
    if (!m_writableWanted && m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void QHttpConnection::flush()
{
    m_socket->flush();
}

void QHttpConnection::waitForBytesWritten()
{
    m_socket->waitForBytesWritten(30000);
}

void QHttpConnection::abort()
{
    m_closing = true;
    m_socket->abort();
}

void QHttpConnection::parseRequest()
{
    while (!m_gone) {
        if (m_closing) {
            // Nothing more is read from a connection that is closing.
            m_socket->readAll();
            return;
        }
        if (m_paused)
            return;
        QByteArray data;
        if (!m_unparsed.isEmpty())
            data.swap(m_unparsed);
        else if (m_socket->bytesAvailable() > 0)
            data = m_socket->readAll();
        else
            return;

        const size_t parsed =
            http_parser_execute(m_parser, m_settings, data.constData(), size_t(data.size()));
        const auto error = http_errno(m_parser->http_errno);
        if (error == HPE_PAUSED) {
            m_paused = true;
            m_unparsed = data.mid(int(parsed));
            // An answer that was finished at once lets the next request in
            // on a later turn of the event loop, not within this one: a
            // client that pipelines thousands of requests gets one per turn.
            if (!m_response && !m_resumeWhenWritten)
                resumeParsing();
            return;
        }
        if (error == HPE_CLOSED_CONNECTION && !m_response) {
            // The parser gives up after a request that did not ask for
            // keep-alive; this server decides by its own answer, so it goes on.
            http_parser_init(m_parser, HTTP_REQUEST);
            m_parser->data = this;
            m_unparsed = data.mid(int(parsed));
            continue;
        }
        if (error != HPE_OK && m_closing) {
            // The request was answered and the connection closes after the
            // answer: a body broken after that gets no second answer.
            m_socket->readAll();
            return;
        }
        if (error != HPE_OK) {
            rejectRequest(http_errno_name(error));
            return;
        }
        if (m_request && !m_requestHandedOver && m_parser->http_major == 0 &&
            m_parser->http_minor == 9) {
            // The request line ended without a version: HTTP/0.9.
            rejectRequest("HTTP/0.9 request");
            return;
        }
        if (m_parser->upgrade) {
            // The rest is another protocol, which this server does not speak.
            m_closing = true;
            if (!m_response)
                m_socket->disconnectFromHost();
            return;
        }
    }
}

void QHttpConnection::rejectRequest(const char *why)
{
    qCDebug(lcHttp, "bad request from %s: %s", qPrintable(m_socket->peerAddress().toString()), why);
    m_closing = true;
    m_headTimer->stop();
    dropUnansweredRequest();
    if (m_response) {
        // Garbage while an answer is under way: the answer cannot be finished.
        m_socket->abort();
        return;
    }
    auto *response = new QHttpResponse(this);
    connect(response, &QHttpResponse::done, this, &QHttpConnection::responseDone);
    response->setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
    response->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
    response->writeHead(m_rejectStatus);
    response->end();
    m_socket->disconnectFromHost();
}

void QHttpConnection::responseDone()
{
    auto *response = qobject_cast<QHttpResponse *>(sender());
    if (response && response == m_response)
        m_response = nullptr;
    m_writableWanted = false;
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    // The last short segment of the answer leaves now, not with the next one.
    setCorked(false);
    if (m_gone)
        return;
    if ((response && response->isLast()) || m_closing) {
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    m_headTimer->start();
    // The next pipelined request waits until this answer has left the
    // process: a client that sends requests but reads no answers holds at
    // most one answer here.
    if (m_socket->bytesToWrite() > 0 || m_queuedBytes != m_confirmedBytes)
        m_resumeWhenWritten = true;
    else
        resumeParsing();
}

void QHttpConnection::resumeParsing()
{
    m_resumeWhenWritten = false;
    if (m_paused) {
        m_paused = false;
        http_parser_pause(m_parser, 0);
        QTimer::singleShot(0, this, &QHttpConnection::parseRequest);
    }
}

void QHttpConnection::socketDisconnected()
{
    if (m_gone)
        return;
    m_gone = true;
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    m_headTimer->stop();
    if (m_response)
        m_response->connectionClosed();
    dropUnansweredRequest();
    if (m_request && !m_request->successful())
        emit m_request->end();
    deleteLater();
}

void QHttpConnection::updateWriteCount(qint64 bytes)
{
    m_confirmedBytes += bytes;
    emit bytesWritten(bytes);
    emit updateProgressBar(int(m_confirmedBytes), int(m_queuedBytes));
    if (m_confirmedBytes == m_queuedBytes) {
        m_confirmedBytes = 0;
        m_queuedBytes = 0;
        emit allBytesWritten();
        if (m_resumeWhenWritten && !m_gone && m_socket->bytesToWrite() == 0)
            resumeParsing();
    }
}

void QHttpConnection::headTimedOut()
{
    if (m_response || m_gone)
        return;
    qCDebug(lcHttp, "no request head from %s in time, closing",
            qPrintable(m_socket->peerAddress().toString()));
    m_closing = true;
    m_socket->abort();
}

int QHttpConnection::onMessageBegin(http_parser *parser)
{
    QHttpConnection *self = connectionOf(parser);
    // Nothing after the last answer is a request of this connection.
    if (self->m_closing)
        return -1;
    self->m_headers.clear();
    self->m_headerName.clear();
    self->m_headerValue.clear();
    self->m_inHeaderValue = false;
    self->m_url.clear();
    self->m_url.reserve(128);
    self->dropUnansweredRequest();
    self->m_request = new QHttpRequest(self);
    self->m_requestHandedOver = false;
    return 0;
}

int QHttpConnection::onUrl(http_parser *parser, const char *at, size_t length)
{
    connectionOf(parser)->m_url.append(at, int(length));
    return 0;
}

int QHttpConnection::onHeaderField(http_parser *parser, const char *at, size_t length)
{
    QHttpConnection *self = connectionOf(parser);
    // A name after a value starts the next header; the value before may be
    // empty ("X-Empty:"), and the header still ends there.
    if (self->m_inHeaderValue) {
        self->m_headers[self->m_headerName.toLower()] = self->m_headerValue;
        self->m_headerName.clear();
        self->m_headerValue.clear();
        self->m_inHeaderValue = false;
    }
    self->m_headerName.append(QString::fromLatin1(at, int(length)));
    return 0;
}

int QHttpConnection::onHeaderValue(http_parser *parser, const char *at, size_t length)
{
    QHttpConnection *self = connectionOf(parser);
    self->m_inHeaderValue = true;
    self->m_headerValue.append(QString::fromLatin1(at, int(length)));
    return 0;
}

bool QHttpConnection::buildUrl(QHttpRequest *request, bool connectMode)
{
    // The URL splitter keeps offsets in 16 bits: a longer URL would come back
    // cut short, naming another path.
    if (m_url.size() > 0xffff) {
        m_rejectStatus = 414;
        return false;
    }
    http_parser_url parts;
    http_parser_url_init(&parts);
    if (http_parser_parse_url(m_url.constData(), size_t(m_url.size()), connectMode, &parts) != 0)
        return false;
    auto field = [&](int which) {
        return QString::fromUtf8(m_url.constData() + parts.field_data[which].off,
                                 parts.field_data[which].len);
    };
    auto has = [&](int which) { return (parts.field_set & (1 << which)) != 0; };
    QUrl url;
    if (has(UF_SCHEMA))
        url.setScheme(field(UF_SCHEMA));
    if (has(UF_HOST))
        url.setHost(field(UF_HOST), QUrl::DecodedMode);
    if (has(UF_PATH))
        url.setPath(field(UF_PATH), QUrl::DecodedMode);
    if (has(UF_QUERY))
        url.setQuery(field(UF_QUERY), QUrl::TolerantMode);
    if (has(UF_FRAGMENT))
        url.setFragment(field(UF_FRAGMENT), QUrl::TolerantMode);
    if (has(UF_USERINFO))
        url.setUserInfo(field(UF_USERINFO), QUrl::TolerantMode);
    if (has(UF_PORT))
        url.setPort(parts.port);
    request->m_url = url;
    return true;
}

int QHttpConnection::onHeadersComplete(http_parser *parser)
{
    QHttpConnection *self = connectionOf(parser);
    QHttpRequest *request = self->m_request;
    if (!request)
        return -1;
    self->m_headTimer->stop();
    // A request line without a version (HTTP/0.9) asks for an answer without
    // a status line or headers, which this server does not give.
    if (parser->http_major < 1)
        return -1;

    request->m_method = static_cast<QHttpRequest::HttpMethod>(parser->method);
    request->m_httpVersion =
        QStringLiteral("%1.%2").arg(parser->http_major).arg(parser->http_minor);
    if (!self->buildUrl(request, parser->method == HTTP_CONNECT))
        return -1;

    if (!self->m_headerName.isEmpty())
        self->m_headers[self->m_headerName.toLower()] = self->m_headerValue;
    self->m_headerName.clear();
    self->m_headerValue.clear();
    self->m_inHeaderValue = false;
    request->m_headers = self->m_headers;

    request->m_remoteAddress = self->m_socket->peerAddress().toString();
    request->m_remotePort = self->m_socket->peerPort();
    request->m_localAddress = self->m_socket->localAddress().toString();

    auto *response = new QHttpResponse(self);
    if (parser->http_major < 1 || parser->http_minor < 1)
        response->m_keepAlive = false;
    // A client that says it will close gets the connection closed after the answer.
    const QStringList tokens =
        request->header(QStringLiteral("connection")).split(QLatin1Char(','));
    for (const QString &token : tokens) {
        if (token.trimmed().compare(QLatin1String("close"), Qt::CaseInsensitive) == 0) {
            response->m_keepAlive = false;
            response->m_closeRequested = true;
        }
    }
    // Requests are answered at their head; a body still to come would have to
    // be read to its end (and may be broken) before the next request could
    // be: one answer, with the connection closed after it.
    const bool body = (parser->flags & F_CHUNKED) ||
                      (parser->content_length > 0 && parser->content_length != ULLONG_MAX);
    if (body && !self->m_keepAliveAfterBodies)
        response->m_keepAlive = false;
    response->m_headOnly = parser->method == HTTP_HEAD;
    connect(response, &QHttpResponse::done, self, &QHttpConnection::responseDone);
    self->m_response = response;

    self->m_requestHandedOver = true;
    emit self->newRequest(request, response);
    return 0;
}

int QHttpConnection::onBody(http_parser *parser, const char *at, size_t length)
{
    QHttpConnection *self = connectionOf(parser);
    if (self->m_request)
        emit self->m_request->data(QByteArray(at, int(length)));
    return 0;
}

int QHttpConnection::onMessageComplete(http_parser *parser)
{
    QHttpConnection *self = connectionOf(parser);
    if (self->m_request) {
        self->m_request->m_successful = true;
        emit self->m_request->end();
    }
    // Hold back a pipelined next request until this answer is complete
    // (and, when it already is, until the next turn of the event loop).
    http_parser_pause(parser, 1);
    return 0;
}

#include "moc_qhttpconnection.cpp"
