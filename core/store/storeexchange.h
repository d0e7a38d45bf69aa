#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTcpSocket;
class QTimer;

// One HTTP/1.1 exchange with the store (a request, its answer, then the
// connection closes), read by us as the bytes come. Qt's network access
// reads a chunked body into memory as fast as the peer sends it, whatever
// buffer size its reader sets, so a store could fill memory faster than
// anybody counts; here the socket holds at most ReadBufferBytes, nothing
// more is read until that is taken, and every byte of the body is counted
// (and the exchange ended) as it comes. Bodies come with a length, in chunks
// or until the connection closes; nothing is unpacked: identity encoding is
// asked for and an answer packed otherwise is refused, as is one that
// announces more than maxBody. An exchange that brings nothing for the
// silence timeout, or has not ended by its deadline, is given up. http and
// https (certificates checked as Qt checks them).
class StoreExchange : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static constexpr qint64 ReadBufferBytes = 64 * 1024;
    // The status line and headers of an answer.
    static constexpr int MaxHeadBytes = 64 * 1024;

    // Why an exchange ended without its whole answer.
    enum class Failure
    {
        None,
        Unreachable, // connection, TLS or HTTP framing; see errorString()
        Packed,      // a content encoding other than identity, in errorString()
        TooLarge,    // a body (announced or counted) over maxBody
        Silent,      // nothing came for the silence timeout
        Late         // not done by the deadline
    };

    // method and url of the request; headers go after Host (and before
    // Content-Length, set from body when there is one). An answer's body
    // may hold at most maxBody bytes.
    StoreExchange(const QByteArray &method, const QUrl &url, const Headers &headers,
                  const QByteArray &body, qint64 maxBody, QObject *parent = nullptr);
    ~StoreExchange() override;

    QUrl url() const { return m_url; }
    // Both count from start(); the silence timeout starts again with every
    // byte that comes.
    void setTimeouts(int silenceMs, int deadlineMs);
    void start();
    // Ends the exchange; no signal follows.
    void abort();

    // Once headReceived: the answer's status and a header (first of its
    // name, letter case ignored).
    int status() const { return m_status; }
    QByteArray reason() const { return m_reason; }
    QByteArray header(const QByteArray &name) const;
    qint64 bodyBytes() const { return m_bodyBytes; }
    // Once finished.
    Failure failure() const { return m_failure; }
    QString errorString() const { return m_error; }

signals:
    // The status line and headers are in. The receiver may abort().
    void headReceived();
    // A piece of the body; the pieces add up to at most maxBody bytes.
    void bodyData(const QByteArray &piece);
    // The exchange ended: failure() is None when the whole answer came
    // (whatever its status).
    void finished();

private:
    enum class State
    {
        Head,
        Length,    // a body of m_left bytes
        ChunkSize, // a chunk's size line
        Chunk,     // m_left bytes of a chunk, then its line end
        ChunkEnd,
        Trailer,
        UntilClose,
        Done
    };

    void send();
    void readSome();
    bool readHead();
    bool take(const QByteArray &piece);
    // Takes what the buffer holds of the m_left bytes still due.
    bool takeDue();
    bool line(QByteArray *out);
    bool checkHead();
    void end(Failure failure, const QString &error = QString());
    void closed();

    QByteArray m_method;
    QUrl m_url;
    Headers m_headers;
    QByteArray m_body;
    qint64 m_maxBody;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_buffer; // read from the socket, not yet taken
    State m_state = State::Head;
    qint64 m_left = 0;
    qint64 m_bodyBytes = 0;
    int m_status = 0;
    QByteArray m_reason;
    Headers m_answer;
    QTimer *m_silence;
    QTimer *m_deadline;
    Failure m_failure = Failure::None;
    QString m_error;
};
