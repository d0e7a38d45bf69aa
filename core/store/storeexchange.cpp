/*
 * Runs one HTTP/1.1 request over its own TCP or TLS socket and parses the answer as it arrives.
 * start() checks the URL and connects; once the socket is connected (or encrypted), send() writes
 * the whole request. Each readyRead drives readSome(), which appends to m_buffer and steps the
 * State machine from Head through Length, the chunk states or UntilClose until Done. Every ending,
 * success or not, goes through end(), which calls abort() and emits finished() at most once;
 * abort() alone ends without a signal, and the two single-shot timers end through the same path as
 * Silent and Late.
 */
#include "core/store/storeexchange.h"

#include "core/base/networkerrortext.h"
#include "core/base/peertext.h"

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace {

// The socket's failures in the words the program uses for every network
// request (and in its language); Qt's socket texts are English.
QNetworkReply::NetworkError asReplyError(QAbstractSocket::SocketError error)
{
    // Every proxy error becomes one code, and any error not listed becomes UnknownNetworkError.
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::NetworkError:
        return QNetworkReply::TemporaryNetworkFailureError;
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyProtocolError:
        return QNetworkReply::UnknownProxyError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

namespace {
// A chunk size line: hex digits, maybe extensions; longer is no size line.
constexpr int MaxLineBytes = 1024;

// An encoding named by a Content-Encoding that is no encoding (absent, empty
// or "identity"): the body is the answer as it is.
bool isIdentity(const QByteArray &contentEncoding)
{
    // Case and surrounding spaces are ignored: " IDENTITY " counts as no encoding, "gzip" does
    // not.
    const QByteArray e = contentEncoding.trimmed().toLower();
    return e.isEmpty() || e == "identity";
}
} // namespace

StoreExchange::StoreExchange(const QByteArray &method, const QUrl &url, const Headers &headers,
                             const QByteArray &body, qint64 maxBody, QObject *parent)
    : QObject(parent), m_method(method), m_url(url), m_headers(headers), m_body(body),
      m_maxBody(maxBody), m_silence(new QTimer(this)), m_deadline(new QTimer(this))
{
    m_silence->setSingleShot(true);
    m_deadline->setSingleShot(true);
    // Both timers lead into end(), which does nothing once the exchange is Done, so a timer firing
    // after another ending has no effect.
    connect(m_silence, &QTimer::timeout, this, [this] { end(Failure::Silent); });
    connect(m_deadline, &QTimer::timeout, this, [this] { end(Failure::Late); });
}

StoreExchange::~StoreExchange()
{
    // A running exchange that is destroyed ends through abort(), so no finished() comes from the
    // destructor.
    abort();
}

void StoreExchange::setTimeouts(int silenceMs, int deadlineMs)
{
    m_silence->setInterval(silenceMs);
    m_deadline->setInterval(deadlineMs);
}

QByteArray StoreExchange::header(const QByteArray &name) const
{
    for (const auto &h : m_answer) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

void StoreExchange::start()
{
    const bool https = m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    // Rejects an invalid URL, an empty host and any scheme besides http and https, letter case
    // ignored.
    if (!m_url.isValid() || m_url.host().isEmpty() ||
        (!https && m_url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)) {
        // Told once the caller's event loop runs, as every other ending.
        QMetaObject::invokeMethod(
            this,
            [this] { end(Failure::Unreachable, QObject::tr("Not an http or https address.")); },
            Qt::QueuedConnection);
        return;
    }
    // An interval of 0, QTimer's default, leaves that timeout off; without setTimeouts() neither
    // timer runs.
    if (m_silence->interval() > 0)
        m_silence->start();
    if (m_deadline->interval() > 0)
        m_deadline->start();
    QTcpSocket *socket;
    if (https) {
        auto *ssl = new QSslSocket(this);
        connect(ssl, &QSslSocket::encrypted, this, &StoreExchange::send);
        connect(ssl, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
                [this](const QList<QSslError> &errors) {
                    Q_UNUSED(errors)
                    end(Failure::Unreachable,
                        NetworkErrorText::text(QNetworkReply::SslHandshakeFailedError,
                                               m_url.host()));
                });
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::connected, this, &StoreExchange::send);
    }
    m_socket = socket;
    socket->setReadBufferSize(ReadBufferBytes);
    connect(socket, &QTcpSocket::readyRead, this, &StoreExchange::readSome);
    connect(socket, &QTcpSocket::disconnected, this, &StoreExchange::closed);
    // m_socket is null once abort() has run, so an error reported after the exchange ended does
    // not cause a second ending.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        // A close by the peer is the end of a body that runs until it; the
        // bytes still buffered are read first.
        if (e == QAbstractSocket::RemoteHostClosedError)
            closed();
        else if (m_socket)
            end(Failure::Unreachable, NetworkErrorText::text(asReplyError(e), m_url.host()));
    });
    // Without a port in the URL, 443 is used for https and 80 for http.
    const quint16 port = quint16(m_url.port(https ? 443 : 80));
    if (https)
        static_cast<QSslSocket *>(socket)->connectToHostEncrypted(m_url.host(), port);
    else
        socket->connectToHost(m_url.host(), port);
}

void StoreExchange::send()
{
    QByteArray host = m_url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (m_url.port() >= 0)
        host += ':' + QByteArray::number(m_url.port());
    QByteArray path = m_url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (m_url.hasQuery())
        path += '?' + m_url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray request = m_method + ' ' + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &h : m_headers)
        request += h.first + ": " + h.second + "\r\n";
    // A POST always states its length ("Content-Length: 0" for an empty body); other methods state
    // it only when they carry a body.
    if (!m_body.isEmpty() || m_method == "POST")
        request += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
    // Nothing packed, one exchange per connection.
    request += "Accept-Encoding: identity\r\nConnection: close\r\n\r\n";
    m_socket->write(request + m_body);
}

void StoreExchange::abort()
{
    // Done is set first so that end(), closed() and readSome() ignore whatever follows; the socket
    // is disconnected from this before its abort() so its own signals do not re-enter, and it is
    // deleted later because this may be running inside one of its signals.
    m_state = State::Done;
    m_silence->stop();
    m_deadline->stop();
    if (m_socket) {
        QTcpSocket *socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void StoreExchange::end(Failure failure, const QString &error)
{
    // A timer, a socket error or the parser may each try to end an exchange that has already
    // ended; only the first ending counts.
    if (m_state == State::Done)
        return;
    abort();
    m_failure = failure;
    m_error = error;
    emit finished();
}

void StoreExchange::closed()
{
    if (m_state == State::Done || !m_socket)
        return;
    // Bytes the socket still holds are parsed first; they may complete a Length or chunked body,
    // which ends the exchange as a success before the close is judged.
    readSome();
    if (m_state == State::Done)
        return;
    // Only a body that runs until the close is complete at the close; one still in Head, Length or
    // a chunk state was cut short.
    if (m_state == State::UntilClose)
        end(Failure::None);
    else
        end(Failure::Unreachable,
            QObject::tr("The connection closed before the answer was complete."));
}

bool StoreExchange::line(QByteArray *out)
{
    const int at = m_buffer.indexOf("\r\n");
    if (at < 0) {
        // Without a line end yet, more than MaxLineBytes buffered means no size line will come;
        // below that, the caller waits for more bytes.
        if (m_buffer.size() > MaxLineBytes) {
            end(Failure::Unreachable, QObject::tr("The answer is malformed."));
            return false;
        }
        return false;
    }
    *out = m_buffer.left(at);
    m_buffer.remove(0, at + 2);
    return true;
}

bool StoreExchange::readHead()
{
    // The head is parsed only once the blank line that ends it is in the buffer; until then the
    // buffer may grow to MaxHeadBytes.
    const int at = m_buffer.indexOf("\r\n\r\n");
    if (at < 0) {
        if (m_buffer.size() > MaxHeadBytes)
            end(Failure::Unreachable,
                QObject::tr("The answer's head is larger than %1 KiB.").arg(MaxHeadBytes / 1024));
        return false;
    }
    const QList<QByteArray> lines = m_buffer.left(at).split('\n');
    m_buffer.remove(0, at + 4);
    // Lines are split at \n and trimmed, which also drops each \r. "HTTP/1.1 200 OK" gives status
    // 200; a first word not starting with HTTP/1., or a status that is no number or lies outside
    // 100..999, is malformed.
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    bool ok = false;
    m_status = status.value(1).toInt(&ok);
    if (!status.first().startsWith("HTTP/1.") || !ok || m_status < 100 || m_status > 999) {
        end(Failure::Unreachable, QObject::tr("The answer is malformed."));
        return false;
    }
    const QByteArray first = lines.first().trimmed();
    // The reason starts after the second space: in "HTTP/1.1 404 Not Found" it is "Not Found", and
    // "HTTP/1.1 204" has none.
    const int space = first.indexOf(' ', first.indexOf(' ') + 1);
    m_reason = space < 0 ? QByteArray() : first.mid(space + 1);
    m_answer.clear();
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray l = lines.at(i).trimmed();
        const int colon = l.indexOf(':');
        // A line without a colon, or with nothing before it, is passed over; repeated names are
        // all kept, and header() returns the first.
        if (colon > 0)
            m_answer.append({l.left(colon).trimmed(), l.mid(colon + 1).trimmed()});
    }
    // An interim answer (100 Continue) is followed by the real one.
    if (m_status < 200)
        return true;
    const QByteArray coding = header("Transfer-Encoding").toLower();
    const QByteArray length = header("Content-Length");
    qint64 size = -1;
    // A Content-Length that is not a non-negative number fails the answer even when the body is
    // chunked.
    if (!length.isEmpty()) {
        size = length.toLongLong(&ok);
        if (!ok || size < 0) {
            end(Failure::Unreachable, QObject::tr("The answer is malformed."));
            return false;
        }
    }
    // chunked wins over Content-Length; with neither, the body runs until the connection closes.
    if (coding.endsWith("chunked")) {
        m_state = State::ChunkSize;
    } else if (size >= 0) {
        m_state = State::Length;
        m_left = size;
    } else {
        m_state = State::UntilClose;
    }
    emit headReceived();
    // The receiver may have ended it (a redirect is not read on).
    if (m_state == State::Done || !checkHead())
        return false;
    // A body announced as 0 bytes is complete at once, without waiting for another read.
    if (m_state == State::Length && m_left == 0)
        end(Failure::None);
    return m_state != State::Done;
}

bool StoreExchange::checkHead()
{
    const QByteArray encoding = header("Content-Encoding");
    if (!isIdentity(encoding)) {
        end(Failure::Packed, PeerText::forLog(encoding, 32));
        return false;
    }
    if (m_state == State::Length && m_left > m_maxBody) {
        end(Failure::TooLarge);
        return false;
    }
    return true;
}

bool StoreExchange::takeDue()
{
    // No more than is due is taken: with 10 bytes due and 25 buffered, 10 go to the body and 15
    // stay for what follows, such as a chunk's line end.
    const QByteArray piece = m_buffer.left(int(qMin<qint64>(m_left, m_buffer.size())));
    m_buffer.remove(0, piece.size());
    m_left -= piece.size();
    return take(piece);
}

bool StoreExchange::take(const QByteArray &piece)
{
    if (piece.isEmpty())
        return true;
    m_bodyBytes += piece.size();
    // The count covers every framing, so a chunked or until-close body is stopped as soon as it
    // passes maxBody; checkHead() can only check an announced length.
    if (m_bodyBytes > m_maxBody) {
        end(Failure::TooLarge);
        return false;
    }
    emit bodyData(piece);
    return m_state != State::Done;
}

void StoreExchange::readSome()
{
    if (!m_socket || m_state == State::Done)
        return;
    // The socket buffers at most ReadBufferBytes; what it holds is taken now.
    const QByteArray bytes = m_socket->readAll();
    // Only arriving bytes restart the silence timer; the deadline keeps running from start().
    if (!bytes.isEmpty() && m_silence->interval() > 0)
        m_silence->start();
    m_buffer += bytes;
    // Each state consumes what it can, then either moves on (break, and the loop runs again) or
    // returns to wait for more bytes.
    for (;;) {
        switch (m_state) {
        case State::Done:
            return;
        case State::Head:
            if (!readHead())
                return;
            break;
        case State::Length: {
            if (!takeDue())
                return;
            // Nothing follows a Length body, so the loop returns whether or not the body is
            // complete.
            if (m_left == 0)
                end(Failure::None);
            return;
        }
        case State::ChunkSize: {
            QByteArray l;
            if (!line(&l))
                return;
            bool ok = false;
            // Extensions after ";" are ignored, and at most 15 hex digits keeps the size within
            // qint64: "1a;x=y" gives 26, and a 16-digit size is malformed.
            const QByteArray hex = l.split(';').first().trimmed();
            m_left = hex.toLongLong(&ok, 16);
            if (!ok || m_left < 0 || hex.size() > 15) {
                end(Failure::Unreachable, QObject::tr("The answer is malformed."));
                return;
            }
            // A size of zero marks the last chunk; trailer lines follow it.
            m_state = m_left == 0 ? State::Trailer : State::Chunk;
            break;
        }
        case State::Chunk: {
            // With an empty buffer, takeDue() would take nothing and the loop would repeat without
            // end, so the loop waits for bytes instead.
            if (m_buffer.isEmpty() || !takeDue())
                return;
            if (m_left == 0)
                m_state = State::ChunkEnd;
            break;
        }
        case State::ChunkEnd: {
            QByteArray l;
            if (!line(&l))
                return;
            // A chunk's data must be followed directly by an empty line end.
            if (!l.isEmpty()) {
                end(Failure::Unreachable, QObject::tr("The answer is malformed."));
                return;
            }
            m_state = State::ChunkSize;
            break;
        }
        case State::Trailer: {
            QByteArray l;
            if (!line(&l))
                return;
            // Trailer headers are read and dropped; the empty line after them ends the answer.
            if (l.isEmpty()) {
                end(Failure::None);
                return;
            }
            break;
        }
        case State::UntilClose: {
            // Everything buffered is body; the end comes only from closed().
            const QByteArray piece = m_buffer;
            m_buffer.clear();
            take(piece);
            return;
        }
        }
    }
}

#include "moc_storeexchange.cpp"
