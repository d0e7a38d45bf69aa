/*
 * Test clients for the HTTP server tests. RawClient sends exact bytes to a loopback port and
 * gathers replies in its buffer, and takeResponse splits that buffer into RawResponse values one
 * at a time, so pipelined responses come out in order. runCurl and runProgram start external
 * programs and wait by spinning the event loop, so a server in the same process keeps answering.
 * openFdCount, patternBytes and writeFile support checks on descriptors and byte-exact transfers.
 */
#pragma once

// Small real clients for the HTTP server tests: a raw socket client that sends
// exact bytes and reads responses by their Content-Length, and curl.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

struct RawResponse
{
    // Second word of the status line; 0 when it is missing or not a number.
    int status = 0;
    QByteArray statusLine;
    // A repeated header name keeps only its last value, because QMap::insert replaces.
    QMap<QByteArray, QByteArray> headers; // lower-case names
    // The head as received, including the blank line that ends it.
    QByteArray rawHead;
    QByteArray body;
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
};

// Takes one complete response off the front of buffer. Without a
// Content-Length the body runs to the end of the connection (closed).
inline bool takeResponse(QByteArray &buffer, RawResponse *r, bool headRequest, bool closed)
{
    // Until the blank line arrives nothing is taken, and the buffer stays untouched.
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    RawResponse out;
    out.rawHead = buffer.left(end + 4);
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    out.statusLine = lines.value(0).trimmed();
    // "HTTP/1.1 206 Partial Content" gives 206.
    out.status = out.statusLine.split(' ').value(1).toInt();
    for (int i = 1; i < lines.size(); ++i) {
        // colon > 0 skips lines that have no name before a colon. Trimming removes the '\r' left
        // by splitting on '\n'.
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            out.headers.insert(lines[i].left(colon).trimmed().toLower(),
                               lines[i].mid(colon + 1).trimmed());
    }
    qint64 length = 0;
    if (headRequest) {
        // A response to HEAD carries no body, whatever Content-Length says.
        length = 0;
    } else if (out.headers.value("transfer-encoding") == "chunked") {
        // Chunked bodies are kept raw, up to and including the closing "0\r\n\r\n". With the head
        // ending at 100 and the terminator at 150, length is 150 + 5 - 100 - 4 = 51.
        const int last = buffer.indexOf("0\r\n\r\n", end + 4);
        if (last < 0)
            return false;
        length = last + 5 - end - 4;
    } else if (out.headers.contains("content-length")) {
        length = out.headers.value("content-length").toLongLong();
    } else {
        // With no length given, the body is known only once the peer has closed; until then keep
        // waiting.
        if (!closed)
            return false;
        length = buffer.size() - end - 4;
    }
    // Not all of the body has arrived yet, so the buffer is left for a later poll.
    if (buffer.size() - end - 4 < length)
        return false;
    out.body = buffer.mid(end + 4, int(length));
    // Exactly one response is removed, so the next call starts at the following one.
    buffer.remove(0, end + 4 + int(length));
    *r = out;
    return true;
}

class RawClient
{
public:
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        // Polls for up to 30 s while events are processed, so the connection can finish.
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; },
                               30000);
    }
    void send(const QByteArray &bytes) { socket.write(bytes); }
    // Waits for one response; false on timeout.
    bool receive(RawResponse *r, bool headRequest = false, int timeout = 60000)
    {
        // Each poll moves newly arrived bytes into buffer. A timeout leaves any partial response
        // there.
        return QTest::qWaitFor(
            [&] {
                buffer += socket.readAll();
                const bool closed = socket.state() == QAbstractSocket::UnconnectedState;
                return takeResponse(buffer, r, headRequest, closed);
            },
            timeout);
    }
    bool request(const QByteArray &bytes, RawResponse *r, bool headRequest = false)
    {
        send(bytes);
        return receive(r, headRequest);
    }
    bool waitClosed(int timeout = 60000)
    {
        // Bytes that arrive before the close are still added to buffer.
        return QTest::qWaitFor(
            [&] {
                buffer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeout);
    }
    QTcpSocket socket;
    QByteArray buffer;
};

struct CurlResult
{
    int exitCode = -1;
    QByteArray head; // all header blocks curl saw (-D)
    QByteArray body;
    QByteArray out; // stdout (-w output)
    QByteArray err;
};

// Runs curl while the event loop keeps serving. args come after "-s -S".
inline CurlResult runCurl(const QStringList &args, int timeout = 120000)
{
    // Registered so the spy can record the ExitStatus argument of finished.
    qRegisterMetaType<QProcess::ExitStatus>();
    CurlResult result;
    // The temporary directory holds curl's head and body files and is removed on return, so both
    // are read into result first.
    QTemporaryDir dir;
    QProcess p;
    p.start(QStringLiteral("curl"),
            QStringList{"-s", "-S", "-D", dir.filePath("head"), "-o", dir.filePath("body")} + args);
    QSignalSpy finished(&p, SIGNAL(finished(int, QProcess::ExitStatus)));
    // exitCode stays -1 when curl never starts or is killed after the timeout.
    if (!p.waitForStarted(30000))
        return result;
    // QSignalSpy::wait runs the event loop, so a server in this process keeps serving curl while
    // the test waits.
    if (!finished.wait(timeout)) {
        p.kill();
        p.waitForFinished(5000);
        return result;
    }
    result.exitCode = p.exitCode();
    result.out = p.readAllStandardOutput();
    result.err = p.readAllStandardError();
    QFile h(dir.filePath("head"));
    if (h.open(QIODevice::ReadOnly))
        result.head = h.readAll();
    QFile b(dir.filePath("body"));
    if (b.open(QIODevice::ReadOnly))
        result.body = b.readAll();
    return result;
}

// Runs a program (ffmpeg, ffprobe) while the event loop keeps serving.
inline int runProgram(const QString &program, const QStringList &args, QByteArray *out,
                      QByteArray *err = nullptr, int timeout = 180000)
{
    qRegisterMetaType<QProcess::ExitStatus>();
    QProcess p;
    p.start(program, args);
    QSignalSpy finished(&p, SIGNAL(finished(int, QProcess::ExitStatus)));
    if (!p.waitForStarted(30000))
        return -1;
    if (!finished.wait(timeout)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    // A crash or kill gives -1, the same as a failed start or a timeout.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

inline int openFdCount()
{
    // Uses Linux's /proc/self/fd. The System filter keeps links whose targets are not regular
    // files, such as sockets and pipes.
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
        .size();
}

// A deterministic byte pattern, so any misplaced block shows.
inline QByteArray patternBytes(qint64 size)
{
    QByteArray data(int(size), Qt::Uninitialized);
    // Xorshift with a fixed seed, keeping the low byte of each state. The same size always gives
    // the same bytes, and a shorter pattern is a prefix of a longer one.
    quint32 x = 2463534242u;
    for (int i = 0; i < data.size(); ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = char(x);
    }
    return data;
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // True only when the file opens and every byte is written.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}
