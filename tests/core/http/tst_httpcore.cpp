// The HTTP core against raw sockets: status lines, keep-alive decisions,
// header rules, misuse warnings, transmit accounting, pipelining and the
// handling of malformed and stalled clients.

#include "core/http/qhttpconnection.h"
#include "core/http/qhttprequest.h"
#include "core/http/qhttpresponse.h"
#include "core/http/qhttpserver.h"
#include "httptestutil.h"

#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <dirent.h>
#include <functional>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Counts this process's open descriptors by listing /proc/self/fd. If the directory cannot be
// opened, n stays 0 and the result is -3.
int openDescriptors()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n - 3; // ".", ".." and the listing's own descriptor
}

// Opens a blocking TCP socket to the loopback address at port and returns its descriptor, or -1
// when socket() or connect() fails. The kernel completes the handshake against the listen backlog,
// so the connect succeeds even while the server's event loop is not running.
int connectedSocket(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Warnings gathered by the message handler in outOfDescriptorsWaitsAndServesAgain. That handler is
// a lambda without captures, so it converts to the plain function pointer qInstallMessageHandler
// takes, and a function-local static is how it reaches this list.
QStringList &loggedWarnings()
{
    static QStringList lines;
    return lines;
}
} // namespace

class TstHttpCore : public QObject
{
    Q_OBJECT

    QHttpServer *server = nullptr;
    // Per-test request handler. A test may replace it before sending, and the connection made in
    // init calls whatever it holds when a request arrives.
    std::function<void(QHttpRequest *, QHttpResponse *)> handler;
    // Headers of every request the server delivered, in arrival order; used to count requests and
    // to inspect the most recent one.
    QList<HeaderHash> seenHeaders;
    // When true the wrapper leaves each request alive, and the test must delete it itself, as
    // disconnectMidRequest does.
    bool keepRequests = false;

    quint16 port() const { return server->serverPort(); }

private slots:
    // Runs before every test function and data row: a fresh server on a free loopback port (port 0
    // lets the system choose) and a default handler answering "ok" with a matching Content-Length
    // of 2.
    void init()
    {
        server = new QHttpServer;
        QVERIFY(server->listen(QHostAddress::LocalHost, 0));
        seenHeaders.clear();
        keepRequests = false;
        handler = [](QHttpRequest *, QHttpResponse *rsp) {
            rsp->setHeader("Content-Length", "2");
            rsp->writeHead(200);
            rsp->end("ok");
        };
        connect(server, &QHttpServer::newRequest, this,
                [this](QHttpRequest *req, QHttpResponse *rsp) {
                    seenHeaders.append(req->headers());
                    handler(req, rsp);
                    // deleteLater defers the deletion to the event loop, so the request outlives
                    // the call that emitted newRequest.
                    if (!keepRequests)
                        req->deleteLater();
                });
    }

    // The connections are children of the server (the findChild calls rely on this), so deleting
    // the server removes them with it.
    void cleanup()
    {
        delete server;
        server = nullptr;
    }

    // Expects 52 known codes. A code missing from the table, such as 299, yields an empty string
    // rather than a generic text.
    void statusTable()
    {
        QCOMPARE(QHttpServer::statusCodes().size(), 52);
        QCOMPARE(QHttpServer::statusText(206), QString("Partial Content"));
        QCOMPARE(QHttpServer::statusText(416), QString("Requested Range Not Satisfiable"));
        QCOMPARE(QHttpServer::statusText(418), QString("I\"m a teapot"));
        QCOMPARE(QHttpServer::statusText(302), QString("Moved Temporarily"));
        QCOMPARE(QHttpServer::statusText(299), QString());
    }

    // A code without a text still gets a well-formed status line: the code, one blank and an empty
    // reason before CRLF.
    void statusLineOfUnknownCode()
    {
        handler = [](QHttpRequest *, QHttpResponse *rsp) {
            rsp->setHeader("Content-Length", "0");
            rsp->writeHead(299);
            rsp->end();
        };
        RawClient c;
        QVERIFY(c.connectTo(port()));
        RawResponse r;
        QVERIFY(c.request("GET / HTTP/1.1\r\nHost: x\r\n\r\n", &r));
        QVERIFY(r.rawHead.startsWith("HTTP/1.1 299 \r\n"));
    }

    // Each row sends one request and checks both the Connection header that came back and whether
    // the socket stays open. responseHeaders holds name/value pairs flattened into one list, e.g.
    // {"Content-Length", "2"}.
    void keepAlive_data()
    {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("requestHeaders");
        QTest::addColumn<QStringList>("responseHeaders");
        QTest::addColumn<QByteArray>("connection");
        QTest::addColumn<bool>("staysOpen");
        const QStringList cl{"Content-Length", "2"};
        // With a known length on HTTP/1.1 the connection is kept. The 1.0 row closes despite the
        // same length, and the no-length row closes because without Content-Length or chunking the
        // body can only end when the socket does.
        QTest::newRow("1.1 with length")
            << QByteArray("1.1") << QByteArray() << cl << QByteArray("keep-alive") << true;
        QTest::newRow("1.0 with length")
            << QByteArray("1.0") << QByteArray() << cl << QByteArray("close") << false;
        QTest::newRow("no length")
            << QByteArray("1.1") << QByteArray() << QStringList() << QByteArray("close") << false;
        // With chunked transfer the body ends itself, so the connection is kept; the handler
        // writes the chunk framing on its own.
        QTest::newRow("chunked") << QByteArray("1.1") << QByteArray()
                                 << QStringList{"Transfer-Encoding", "chunked"}
                                 << QByteArray("keep-alive") << true;
        QTest::newRow("client asks close")
            << QByteArray("1.1") << QByteArray("Connection: close\r\n") << cl << QByteArray("close")
            << false;
        // The client's close is found case-insensitively among comma-separated tokens ("TE,
        // Close").
        QTest::newRow("client close among tokens")
            << QByteArray("1.1") << QByteArray("Connection: TE, Close\r\n") << cl
            << QByteArray("close") << false;
        // A Connection header set by the handler overrides the server's choice. On 1.0 it keeps
        // the socket open, and its spelling "Keep-Alive" is sent as given.
        QTest::newRow("caller close")
            << QByteArray("1.1") << QByteArray() << (cl + QStringList{"Connection", "close"})
            << QByteArray("close") << false;
        QTest::newRow("caller keep-alive on 1.0")
            << QByteArray("1.0") << QByteArray() << (cl + QStringList{"connection", "Keep-Alive"})
            << QByteArray("Keep-Alive") << true;
    }

    void keepAlive()
    {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, requestHeaders);
        QFETCH(QStringList, responseHeaders);
        QFETCH(QByteArray, connection);
        QFETCH(bool, staysOpen);
        const bool chunked = responseHeaders.contains("chunked");
        // Capturing locals by reference works because every request of this row is served while
        // this function waits in receive or waitClosed. The loop steps two at a time over
        // name/value pairs, and i + 1 < size skips a trailing unpaired name.
        handler = [&](QHttpRequest *, QHttpResponse *rsp) {
            for (int i = 0; i + 1 < responseHeaders.size(); i += 2)
                rsp->setHeader(responseHeaders[i], responseHeaders[i + 1]);
            rsp->writeHead(200);
            // The chunked body is one 2-byte chunk holding "ok", followed by the terminating
            // zero-size chunk.
            rsp->end(chunked ? QByteArray("2\r\nok\r\n0\r\n\r\n") : QByteArray("ok"));
        };
        RawClient c;
        QVERIFY(c.connectTo(port()));
        const QByteArray request =
            "GET /a HTTP/" + version + "\r\nHost: x\r\n" + requestHeaders + "\r\n";
        c.send(request);
        if (staysOpen) {
            RawResponse r;
            QVERIFY(c.receive(&r));
            QCOMPARE(r.header("connection"), connection);
            // The same connection answers a second request.
            c.send(request);
            QVERIFY(c.receive(&r));
            QCOMPARE(r.status, 200);
            QCOMPARE(seenHeaders.size(), 2);
        } else {
            // For closing rows, the whole response is parsed from the bytes collected before the
            // server closed the socket.
            QVERIFY(c.waitClosed());
            RawResponse r;
            QVERIFY(takeResponse(c.buffer, &r, false, true));
            QCOMPARE(r.header("connection"), connection);
        }
    }

    // Request headers must not leak from one message to the next on a kept connection.
    void requestHeadersArePerMessage()
    {
        QString range;
        handler = [&](QHttpRequest *req, QHttpResponse *rsp) {
            range = req->header("Range");
            rsp->setHeader("Content-Length", "0");
            rsp->writeHead(200);
            rsp->end();
        };
        RawClient c;
        QVERIFY(c.connectTo(port()));
        RawResponse r;
        QVERIFY(
            c.request("GET /a HTTP/1.1\r\nHost: x\r\nRange: bytes=1-2\r\nX-One: 1\r\n\r\n", &r));
        QCOMPARE(range, QString("bytes=1-2"));
        QCOMPARE(seenHeaders.last().value("range"), QString("bytes=1-2"));
        QVERIFY(c.request("GET /b HTTP/1.1\r\nHost: y\r\n\r\n", &r));
        // The second request carries only Host, so a size of 1 shows that Range and X-One did not
        // carry over. Header names are stored lower-cased.
        QCOMPARE(seenHeaders.last().size(), 1);
        QCOMPARE(seenHeaders.last().value("host"), QString("y"));
        // header() returns an empty string for an absent name, so the second call resets range.
        QCOMPARE(range, QString());
    }

    // An empty header value must end at its own CRLF instead of taking the next line as its value.
    // All three names appear lower-cased, and the empty ones have "" as their value.
    void emptyHeaderValueEndsItsHeader()
    {
        handler = [&](QHttpRequest *, QHttpResponse *rsp) {
            rsp->setHeader("Content-Length", "0");
            rsp->writeHead(200);
            rsp->end();
        };
        RawClient c;
        QVERIFY(c.connectTo(port()));
        RawResponse r;
        QVERIFY(
            c.request("GET /a HTTP/1.1\r\nX-Empty:\r\nRange: bytes=0-3\r\nX-Last:\r\n\r\n", &r));
        const HeaderHash expected{{"x-empty", ""}, {"range", "bytes=0-3"}, {"x-last", ""}};
        QCOMPARE(seenHeaders.last(), expected);
    }

    void requestFields()
    {
        QString path, version, query;
        // method starts as DELETE, so a HEAD result shows the handler really ran and stored it.
        QHttpRequest::HttpMethod method = QHttpRequest::HTTP_DELETE;
        handler = [&](QHttpRequest *req, QHttpResponse *rsp) {
            path = req->path();
            version = req->httpVersion();
            method = req->method();
            query = req->url().query();
            // On failure, QVERIFY inside the lambda returns only from the lambda, but QtTest still
            // records the failure.
            QVERIFY(req->remoteAddress() == "127.0.0.1");
            rsp->setHeader("Content-Length", "0");
            rsp->writeHead(200);
            rsp->end();
        };
        RawClient c;
        QVERIFY(c.connectTo(port()));
        RawResponse r;
        // An HTTP/1.0 request without a Host header is accepted, and path and query are split at
        // the '?'.
        QVERIFY(c.request("HEAD /a%20b/%2e%2e/c?sort=mr HTTP/1.0\r\n\r\n", &r, true));
        QCOMPARE(path, QString("/a%20b/%2e%2e/c")); // escapes kept for the file server
        QCOMPARE(version, QString("1.0"));
        QCOMPARE(method, QHttpRequest::HTTP_HEAD);
        QCOMPARE(query, QString("sort=mr"));
    }

    // The head advertises 5 bytes, but a HEAD response carries no body.
    void headGetsNoBody()
    {
        handler = [](QHttpRequest *, QHttpResponse *rsp) {
            rsp->setHeader("Content-Length", "5");
            rsp->writeHead(200);
            rsp->end("hello");
        };
        RawClient c;
        QVERIFY(c.connectTo(port()));
        RawResponse r;
        QVERIFY(c.request("HEAD / HTTP/1.1\r\nHost: x\r\n\r\n", &r, true));
        QCOMPARE(r.header("content-length"), QByteArray("5"));
        // The next response follows at once: no stray body in between.
        QVERIFY(c.request("GET / HTTP/1.1\r\nHost: x\r\n\r\n", &r));
        QVERIFY(r.statusLine.startsWith("HTTP/1.1 200"));
        QCOMPARE(r.body, QByteArray("hello"));
    }

    // Each ignoreMessage is registered just before the call that should warn; QtTest fails the
    // test if an expected message is never emitted.
    void misuseWarnings()
    {
        QPointer<QHttpResponse> kept;
        handler = [&](QHttpRequest *, QHttpResponse *rsp) {
            QTest::ignoreMessage(
                QtWarningMsg,
                "QHttpResponse::write() You must call writeHead() before writing body data.");
            // Body data written before writeHead is refused, not buffered. The later checks on the
            // wire show "early" never appears.
            rsp->write("early");
            rsp->setHeader("Content-Length", "2");
            rsp->writeHead(200);
            QTest::ignoreMessage(
                QtWarningMsg, "QHttpResponse::writeHead() Already called once for this response.");
            // The second writeHead is ignored, so the status on the wire stays 200, as checked
            // below.
            rsp->writeHead(500);
            rsp->end("ok");
            QTest::ignoreMessage(
                QtWarningMsg, "QHttpResponse::end() Cannot write end after response has finished.");
            // After end(), each further end, setHeader, writeHead and write call is refused with
            // its own warning.
            rsp->end("more");
            QTest::ignoreMessage(
                QtWarningMsg,
                "QHttpResponse::setHeader() Cannot set headers after response has finished.");
            rsp->setHeader("X", "y");
            QTest::ignoreMessage(
                QtWarningMsg,
                "QHttpResponse::writeHead() Cannot write headers after response has finished.");
            rsp->writeHead(200);
            QTest::ignoreMessage(
                QtWarningMsg,
                "QHttpResponse::write() Cannot write body after response has finished.");
            rsp->write("late");
            // A QPointer lets the check below see the response object go away on its own after
            // end().
            kept = rsp;
        };
        RawClient c;
        QVERIFY(c.connectTo(port()));
        RawResponse r;
        QVERIFY(c.request("GET / HTTP/1.1\r\n\r\n", &r));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("ok"));
        QTRY_VERIFY(kept.isNull()); // released itself
        // None of the refused writes reached the wire: the next answer on the
        // connection follows the first at once.
        handler = [](QHttpRequest *, QHttpResponse *rsp) {
            rsp->setHeader("Content-Length", "4");
            rsp->writeHead(200);
            rsp->end("next");
        };
        QVERIFY(c.request("GET / HTTP/1.1\r\n\r\n", &r));
        QCOMPARE(r.statusLine, QByteArray("HTTP/1.1 200 OK"));
        QCOMPARE(r.body, QByteArray("next"));
    }

    // CR and LF in a header value are each replaced by a blank. "a\r\nSet-Cookie: evil" is
    // therefore sent as one X-Name line, "a  Set-Cookie: evil" with two blanks, and no separate
    // Set-Cookie header appears.
    void headerValuesStayOneLine()
    {
        handler = [](QHttpRequest *, QHttpResponse *rsp) {
            rsp->setHeader("Content-Length", "0");
            rsp->setHeader("X-Name", "a\r\nSet-Cookie: evil");
            rsp->writeHead(200);
            rsp->end();
        };
        RawClient c;
        QVERIFY(c.connectTo(port()));
        RawResponse r;
        QVERIFY(c.request("GET / HTTP/1.1\r\n\r\n", &r));
        QVERIFY(!r.headers.contains("set-cookie"));
        QCOMPARE(r.header("x-name"), QByteArray("a  Set-Cookie: evil"));
    }

    void transmitAccounting()
    {
        const QByteArray body(3 * 1024 * 1024, 'b');
        handler = [&](QHttpRequest *, QHttpResponse *rsp) {
            rsp->setHeader("Content-Length", QString::number(body.size()));
            rsp->writeHead(200);
            rsp->end(body);
        };
        QStringList order;
        qint64 confirmed = 0;
        // The last (done, queued) pair from updateProgressBar; both stay -1 until the first
        // signal.
        int lastProgress[2] = {-1, -1};
        connect(server, &QHttpServer::bytesWritten, this, [&](qint64 n) {
            confirmed += n;
            order << "bytes";
        });
        connect(server, &QHttpServer::allBytesWritten, this, [&] { order << "all"; });
        RawClient c;
        QVERIFY(c.connectTo(port()));
        // The connection object only exists after the server accepts in the event loop, so the
        // test waits for it before connecting to its signal.
        QTRY_VERIFY(server->findChild<QHttpConnection *>());
        auto *conn = server->findChild<QHttpConnection *>();
        connect(conn, &QHttpConnection::updateProgressBar, this, [&](int done, int queued) {
            lastProgress[0] = done;
            lastProgress[1] = queued;
            order << "progress";
        });
        RawResponse r;
        QVERIFY(c.request("GET / HTTP/1.1\r\n\r\n", &r));
        QCOMPARE(r.body, body);
        QTRY_VERIFY(order.contains("all"));
        // confirmed counts every byte written, the head included, so it exceeds the 3,145,728 body
        // bytes.
        QVERIFY(confirmed > body.size());
        // At full drain, done equals queued, and both equal the total confirmed by bytesWritten,
        // which so far covers only this one response.
        QCOMPARE(lastProgress[0], lastProgress[1]);
        QCOMPARE(lastProgress[0], int(confirmed));
        // The final write must be reported as bytesWritten, then the progress update, then
        // allBytesWritten.
        const int all = order.indexOf("all");
        QVERIFY(all >= 2);
        QCOMPARE(order[all - 1], QString("progress"));
        QCOMPARE(order[all - 2], QString("bytes"));
        // The counters start again from zero after a full drain.
        QVERIFY(c.request("GET / HTTP/1.1\r\n\r\n", &r));
        QTRY_COMPARE(order.count("all"), 2);
        QCOMPARE(lastProgress[0], lastProgress[1]);
        // confirmed keeps summing over both responses while the progress counters were reset, so
        // queued now covers only the second response and is smaller.
        QVERIFY(lastProgress[1] < int(confirmed));
    }

    // Responses must leave in request order even when a later one is ready first.
    void pipelinedRequestsAnswerInOrder()
    {
        int n = 0;
        handler = [&](QHttpRequest *req, QHttpResponse *rsp) {
            const QByteArray name = req->path().toUtf8();
            ++n;
            auto answer = [rsp, name] {
                rsp->setHeader("Content-Length", QString::number(name.size()));
                rsp->writeHead(200);
                rsp->end(name);
            };
            // rsp is the timer's context object, so the delayed answer is dropped if the response
            // is destroyed first. /second and /third are answered at once, yet must arrive behind
            // /first.
            if (n == 1)
                QTimer::singleShot(300, rsp, answer); // the first answer is slow
            else
                answer();
        };
        RawClient c;
        QVERIFY(c.connectTo(port()));
        // All three requests go out in a single write on one connection.
        c.send(
            "GET /first HTTP/1.1\r\n\r\nGET /second HTTP/1.1\r\n\r\nGET /third HTTP/1.1\r\n\r\n");
        RawResponse r;
        QVERIFY(c.receive(&r));
        QCOMPARE(r.body, QByteArray("/first"));
        QVERIFY(c.receive(&r));
        QCOMPARE(r.body, QByteArray("/second"));
        QVERIFY(c.receive(&r));
        QCOMPARE(r.body, QByteArray("/third"));
    }

    void outOfDescriptorsWaitsAndServesAgain()
    {
        // Clients connect while the loop does not run; then the process gets
        // only a few descriptors to spare, fewer than the queued connections.
        QList<int> clients;
        // These connects complete in the kernel backlog while the event loop is not running, so
        // the server has accepted none of them yet.
        for (int i = 0; i < 40; ++i) {
            const int fd = connectedSocket(port());
            QVERIFY(fd >= 0);
            clients << fd;
        }
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_NOFILE, &saved) == 0);
        rlimit tight = saved;
        // The new soft limit leaves 8 spare descriptors, fewer than the 40 queued connections, so
        // accepting them runs into the limit. For example, with 50 descriptors open the limit
        // becomes 58.
        tight.rlim_cur = rlim_t(openDescriptors() + 8);
        QVERIFY(setrlimit(RLIMIT_NOFILE, &tight) == 0);
        loggedWarnings().clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &, const QString &text) {
                // Only warnings are collected. The previous handler is put back before the count
                // below.
                if (type == QtWarningMsg)
                    loggedWarnings() << text;
            });
        // Accepting stops when descriptors run out, and says so once.
        QTRY_VERIFY(loggedWarnings().contains(
            "out of file descriptors: not accepting connections for a moment"));
        // Descriptors free up: the queued connections and a new one are served.
        for (int fd : qAsConst(clients))
            ::close(fd);
        RawClient c;
        QVERIFY(c.connectTo(port()));
        RawResponse r;
        QVERIFY(c.request("GET /a HTTP/1.1\r\nHost: x\r\n\r\n", &r));
        QCOMPARE(r.status, 200);
        qInstallMessageHandler(previous);
        // However often it tried in between, the shortage was told once.
        QCOMPARE(loggedWarnings().count(
                     "out of file descriptors: not accepting connections for a moment"),
                 1);
        // The saved limit is restored so later tests get the full descriptor budget.
        QVERIFY(setrlimit(RLIMIT_NOFILE, &saved) == 0);
    }

    // Every row must end in "400 Bad Request" with Connection: close and a closed socket.
    void malformedRequest_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not http") << QByteArray("HELLO THERE\r\n\r\n");
        QTest::newRow("bad version") << QByteArray("GET / HTTP/x.y\r\n\r\n");
        QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nNoColon\r\n\r\n");
        // The size 8 is passed because the bytes contain a NUL, where the char-pointer constructor
        // would otherwise stop.
        QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff\r\n\r\n", 8);
        QTest::newRow("bad content length")
            << QByteArray("POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n");
        // A valid request followed by garbage: the first gets a 200, then the garbage gets the 400
        // on the same connection.
        QTest::newRow("after a good one")
            << QByteArray("GET / HTTP/1.1\r\n\r\nGARBAGE GARBAGE\r\n\r\n");
        // HTTP/0.9 answers have no status line; this server gives none of them.
        QTest::newRow("no version") << QByteArray("GET /a\r\n");
        QTest::newRow("no version, blank line") << QByteArray("GET /a\r\n\r\n");
    }

    void malformedRequest()
    {
        QFETCH(QByteArray, bytes);
        RawClient c;
        QVERIFY(c.connectTo(port()));
        c.send(bytes);
        QVERIFY(c.waitClosed());
        RawResponse r;
        // Only the "after a good one" row starts this way. Its 200 is taken from the buffer first,
        // so the next response read is the 400.
        if (bytes.startsWith("GET / HTTP/1.1\r\n\r\n")) {
            QVERIFY(takeResponse(c.buffer, &r, false, true));
            QCOMPARE(r.status, 200);
        }
        QVERIFY(takeResponse(c.buffer, &r, false, true));
        QCOMPARE(r.statusLine, QByteArray("HTTP/1.1 400 Bad Request"));
        QCOMPARE(r.header("connection"), QByteArray("close"));
    }

    void stalledHeadIsClosed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("answered");
        // answered tells whether a complete response precedes the close.
        QTest::newRow("silent") << QByteArray() << false;
        QTest::newRow("half a head") << QByteArray("GET / HTTP/1.1\r\nHost: x") << false;
        QTest::newRow("idle after an answer") << QByteArray("GET / HTTP/1.1\r\n\r\n") << true;
    }

    void stalledHeadIsClosed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, answered);
        // The server from the framework's init is replaced, and init reconnects the handler,
        // before the head timeout is set.
        delete server;
        server = nullptr;
        init();
        server->setHeadTimeout(300);
        // setHeadTimeout applies to connections accepted from now on.
        RawClient c;
        QVERIFY(c.connectTo(port()));
        c.send(bytes);
        // The wait is far longer than the timeout set above, so it only bounds a hang.
        QVERIFY(c.waitClosed(30000));
        RawResponse r;
        // The idle row was answered, then closed while waiting for the next head; the other two
        // rows get no response at all.
        QCOMPARE(takeResponse(c.buffer, &r, false, true), answered);
    }

    // The client promises 100 body bytes, sends the 9 of "only part", then resets the connection.
    void disconnectMidRequest()
    {
        QPointer<QHttpRequest> request;
        QPointer<QHttpResponse> response;
        bool ended = false, successful = true, responseDone = false;
        keepRequests = true;
        // keepRequests is set so the request survives the abort and its signals and successful()
        // can still be read.
        handler = [&](QHttpRequest *req, QHttpResponse *rsp) {
            request = req;
            response = rsp;
            connect(req, &QHttpRequest::end, this, [&, req] {
                ended = true;
                successful = req->successful();
            });
            connect(rsp, &QHttpResponse::done, this, [&] { responseDone = true; });
        };
        RawClient c;
        QVERIFY(c.connectTo(port()));
        c.send("POST /up HTTP/1.1\r\nContent-Length: 100\r\n\r\nonly part");
        // Waiting until the response exists ensures the head was parsed before the abort.
        QTRY_VERIFY(response);
        // abort() drops the socket at once, without sending the rest of the body.
        c.socket.abort();
        QTRY_VERIFY(responseDone);
        QVERIFY(ended);
        QVERIFY(!successful);
        // The response deletes itself after done. The request belongs to the test because
        // keepRequests is set.
        QTRY_VERIFY(response.isNull());
        // delete on a QPointer deletes the object it still tracks; if the object is already gone
        // the pointer is null and nothing happens.
        delete request;
    }
};

QTEST_GUILESS_MAIN(TstHttpCore)
#include "tst_httpcore.moc"
