// The file server with real clients (curl, python and raw sockets): whole
// files, byte ranges, HEAD, keep-alive, HTTP/1.0, listings, hostile paths,
// parallel transfers, pacing, slow readers, the event loop during a transfer
// at loopback speed, and clients that vanish mid-transfer.

#include "core/base/config.h"
#include "core/http/folderoffer.h"
#include "core/http/httpdownserver.h"
#include "core/http/qhttpconnection.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/tventry.h"
#include "core/tvfiles/tvfilesservice.h"
#include "httptestutil.h"
#include "tvsimprocess.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

#include <algorithm>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace {
// Written into every file that must stay out of reach; hostilePaths() checks that no answer body
// carries it.
const QByteArray secretMarker = "TOPSECRET-MARKER";
// 9 * 1024 * 1024 = 9437184 bytes, so rangesOfBigFile()'s range 4194000-8388999 straddles both
// 4194304 and 8388608, and parallelTransfers()' range from 9000000 still lies inside the file.
const qint64 bigSize = 9 * 1024 * 1024;
// A sparse file: a transfer at loopback speed that lasts, at no cost on disk.
const qint64 hugeSize = qint64(1) << 30;

// A client with a small receive window (4 KiB asked for) that reads 4 KiB at
// a time with a pause after each: the server's socket is full most of the
// time. Prints the status code, the body's length and its SHA-256.
const char *const slowReader = R"(
import hashlib, socket, sys, time
port, path, ask = int(sys.argv[1]), sys.argv[2], sys.argv[3]
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
s.connect(("127.0.0.1", port))
s.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n{ask}\r\n".encode())
data = b""
while b"\r\n\r\n" not in data:
    more = s.recv(4096)
    if not more:
        sys.exit("closed before the head")
    data += more
head, body = data.split(b"\r\n\r\n", 1)
lines = head.decode("latin-1").split("\r\n")
length = int(next(l.split(":", 1)[1] for l in lines if l.lower().startswith("content-length:")))
digest = hashlib.sha256(body)
got = len(body)
while got < length:
    more = s.recv(min(4096, length - got))
    if not more:
        break
    digest.update(more)
    got += len(more)
    time.sleep(0.0005)
print(lines[0].split()[1], got, digest.hexdigest())
)";

// Lowercase hex, matching the hexdigest() that the slowReader script prints as its last field, so
// the two compare as plain byte arrays.
QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Sets both the access and the modification time to the same whole second, so listings() can
// compare dates written out by hand; false when utimes() fails.
bool setModified(const QString &path, const QDateTime &time)
{
    // utimes() takes the access time first and the modification time second; the microseconds stay
    // zero.
    const struct timeval tv[2] = {{time_t(time.toSecsSinceEpoch()), 0},
                                  {time_t(time.toSecsSinceEpoch()), 0}};
    return ::utimes(QFile::encodeName(path).constData(), tv) == 0;
}
} // namespace

// Files, config and offer are built once for the whole run, while each test gets a fresh server on
// a free loopback port from init(); a test that deletes the server must leave the pointer null or
// valid for cleanup().
class TstFileServer : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    // Request targets are absolute filesystem paths built from this, so it is the canonical form
    // with symlinks in the temporary path resolved.
    QString root;
    // 1000 pattern bytes that ranges() slices with mid() to get each expected body.
    QByteArray small;
    QByteArray big;
    // init() clears it and sets the one share before every test; errors() clears it again so that
    // nothing is offered.
    Config config{QString()};
    FolderOffer offer{&config};
    // Owned here: created in init(), deleted in cleanup(); deletedWhileStreaming() deletes and
    // recreates it in the middle of a test.
    HttpDownServer *server = nullptr;

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server->serverPort()).arg(path);
    }
    // The only folder offered through the config; share2, Share, outside and push2 are lookalikes
    // next to it that must stay unreachable.
    QString share() const { return root + "/share"; }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // Canonical form, so the paths built from root match what the server resolves.
        root = QFileInfo(tmp.path()).canonicalFilePath();
        // "Share" differs from "share" only in case, and "share2" shares its prefix;
        // hostilePaths() expects each of them refused.
        for (const char *dir : {"share/sub", "share2", "Share", "outside", "push", "push2"})
            QVERIFY(QDir().mkpath(root + "/" + dir));
        small = patternBytes(1000);
        big = patternBytes(bigSize);
        QVERIFY(writeFile(share() + "/small.bin", small));
        QVERIFY(writeFile(share() + "/big.bin", big));
        // A blank and a percent sign in the name; wholeFile() asks for it as a%20b%25.bin and
        // listings() as a%20b%.bin.
        QVERIFY(writeFile(share() + "/a b%.bin", "blank and percent"));
        // A name made of HTML markup; listings() checks that it comes back escaped and never as a
        // live tag.
        QVERIFY(writeFile(share() + "/<img src=x onerror=alert(1)>.mkv", "x"));
        // An empty file, for a 200 with Content-Length: 0 and no body.
        QVERIFY(writeFile(share() + "/empty.bin", QByteArray()));
        QVERIFY(writeFile(share() + "/huge.bin", QByteArray()));
        // QFile::resize() extends the empty file to 1073741824 bytes without writing them, so
        // othersAnsweredDuringAFastTransfer() and clientGoneMidTransferFreesEverything() have a
        // long transfer.
        QVERIFY(QFile::resize(share() + "/huge.bin", hugeSize));
        // Lies outside any share; it is served only because init() names push as the last push
        // folder.
        QVERIFY(writeFile(root + "/push/pushed.bin", "pushed"));
        for (const char *secret :
             {"outside/secret.txt", "share2/x.bin", "Share/secret.txt", "push2/secret.txt"})
            QVERIFY(writeFile(root + "/" + secret, secretMarker));
        // Symlinks inside the share that point outside it, one to a folder and one to a file; both
        // must be refused and kept out of listings.
        QVERIFY(QFile::link(root + "/outside", share() + "/outlink"));
        QVERIFY(QFile::link(root + "/outside/secret.txt", share() + "/secretlink"));
        // A FIFO, which errors() expects answered with 403 rather than opened and streamed.
        QVERIFY(::mkfifo(QFile::encodeName(share() + "/fifo").constData(), 0600) == 0);
        // A folder whose page is written out by hand in listings(); the test
        // runs in UTC with the en_US locale.
        QVERIFY(QDir().mkpath(share() + "/sub/extras"));
        QVERIFY(writeFile(share() + "/sub/clip.mkv", "mkv"));
        QVERIFY(writeFile(share() + "/sub/notes.txt", "0123456789"));
        // These times reappear in listings() as 1/2/18 3:04 AM, 4/5/19 6:07 AM and 12/31/20 11:59
        // PM.
        QVERIFY(setModified(share() + "/sub/extras",
                            QDateTime(QDate(2018, 1, 2), QTime(3, 4), Qt::UTC)));
        QVERIFY(setModified(share() + "/sub/clip.mkv",
                            QDateTime(QDate(2019, 4, 5), QTime(6, 7, 8), Qt::UTC)));
        QVERIFY(setModified(share() + "/sub/notes.txt",
                            QDateTime(QDate(2020, 12, 31), QTime(23, 59), Qt::UTC)));
    }

    void init()
    {
        // A test such as errors() may have cleared or changed the config, so each test starts from
        // the same single share.
        config.clear();
        config.set("SHARE_FOLDER0", "1" + share());
        // Makes root/push reachable as well; errors() shows that the match is case-sensitive.
        offer.setLastPushDir(root + "/push");
        server = new HttpDownServer(&offer);
        // Port 0 lets the system pick a free port; url() reads it back through serverPort().
        QVERIFY(server->listen(QHostAddress::LocalHost, 0));
    }

    void cleanup()
    {
        // Deleting a null pointer does nothing, so a test that left the server null still ends
        // cleanly.
        delete server;
        server = nullptr;
    }

    void wholeFile()
    {
        const CurlResult r = runCurl({url(share() + "/small.bin")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.head.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(r.head.contains("Content-Length: 1000\r\n"));
        QVERIFY(r.head.contains("Content-Type: application/octet-stream\r\n"));
        QVERIFY(r.head.contains("Accept-Ranges: bytes\r\n"));
        // The filename carries the whole path as asked, followed by a semicolon, and must match
        // byte for byte.
        QVERIFY(r.head.contains("Content-Disposition: attachment; filename=\"" + share().toUtf8() +
                                "/small.bin\";\r\n"));
        // Without a Range header the answer is whole, so no Content-Range is sent.
        QVERIFY(!r.head.contains("Content-Range"));
        QCOMPARE(r.body, small);

        const CurlResult b = runCurl({url(share() + "/big.bin")});
        QCOMPARE(b.exitCode, 0);
        QVERIFY(b.body == big);

        const CurlResult e = runCurl({url(share() + "/empty.bin")});
        QVERIFY(e.head.startsWith("HTTP/1.1 200 OK\r\n"));
        QVERIFY(e.head.contains("Content-Length: 0\r\n"));
        QCOMPARE(e.body.size(), 0);

        // %20 decodes to a blank and %25 to a percent sign, naming "a b%.bin".
        const CurlResult blank = runCurl({url(share() + "/a%20b%25.bin")});
        QCOMPARE(blank.body, QByteArray("blank and percent"));
        // Served from the push folder even though it is not a share.
        const CurlResult pushed = runCurl({url(root + "/push/pushed.bin")});
        QCOMPARE(pushed.body, QByteArray("pushed"));
    }

    void ranges_data()
    {
        // Columns: the Range value, the expected status, the expected Content-Range (empty for
        // none), and the offset and length of the slice of small expected as the body.
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentRange");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("length");
        QTest::newRow("100-199") << "bytes=100-199" << 206 << QByteArray("bytes 100-199/1000")
                                 << 100 << 100;
        QTest::newRow("100-") << "bytes=100-" << 206 << QByteArray("bytes 100-999/1000") << 100
                              << 900;
        // A range that covers the whole file is answered as a plain 200 with no Content-Range.
        QTest::newRow("0-") << "bytes=0-" << 200 << QByteArray() << 0 << 1000;
        // A suffix range: the last 500 of 1000 bytes gives 500-999.
        QTest::newRow("-500") << "bytes=-500" << 206 << QByteArray("bytes 500-999/1000") << 500
                              << 500;
        // Multiple ranges are not answered as multipart; the whole file comes back with 200.
        QTest::newRow("multi") << "bytes=0-99,200-299" << 200 << QByteArray() << 0 << 1000;
        // An unknown unit is ignored, and the request is answered as if it had no Range.
        QTest::newRow("other unit") << "items=0-9" << 200 << QByteArray() << 0 << 1000;
        // The end is clamped to the last byte: 900-1999 on 1000 bytes becomes 900-999, 100 bytes.
        QTest::newRow("end past the file")
            << "bytes=900-1999" << 206 << QByteArray("bytes 900-999/1000") << 900 << 100;
        QTest::newRow("last byte")
            << "bytes=999-" << 206 << QByteArray("bytes 999-999/1000") << 999 << 1;
        QTest::newRow("start at the end")
            << "bytes=1000-" << 416 << QByteArray("bytes */1000") << 0 << 0;
        QTest::newRow("start past the end")
            << "bytes=4000-5000" << 416 << QByteArray("bytes */1000") << 0 << 0;
    }

    void ranges()
    {
        QFETCH(QString, range);
        QFETCH(int, status);
        QFETCH(QByteArray, contentRange);
        QFETCH(int, first);
        QFETCH(int, length);
        const CurlResult r = runCurl({"-H", "Range: " + range, url(share() + "/small.bin")});
        QCOMPARE(r.exitCode, 0);
        // QVERIFY2 prints the whole head when the status line differs.
        QVERIFY2(r.head.startsWith("HTTP/1.1 " + QByteArray::number(status) + " "), r.head);
        if (contentRange.isEmpty())
            QVERIFY(!r.head.contains("Content-Range"));
        else
            QVERIFY2(r.head.contains("Content-Range: " + contentRange + "\r\n"), r.head);
        // Content-Length always equals the expected body's length, which is 0 for the 416 rows.
        QVERIFY(r.head.contains("Content-Length: " + QByteArray::number(length) + "\r\n"));
        QCOMPARE(r.body, small.mid(first, length));
    }

    void rangesOfBigFile()
    {
        // Ranges that cross block boundaries come back in place.
        const CurlResult r = runCurl({"-r", "4194000-8388999", url(share() + "/big.bin")});
        QVERIFY(r.head.startsWith("HTTP/1.1 206 "));
        // 8388999 - 4194000 + 1 = 4195000 bytes, starting in the first 4 MiB and ending past the
        // second.
        QVERIFY(r.body == big.mid(4194000, 8388999 - 4194000 + 1));
    }

    void headRequest()
    {
        const CurlResult r = runCurl({"-I", url(share() + "/big.bin")});
        QCOMPARE(r.exitCode, 0);
        // HEAD announces the full length of the file even though no body follows.
        QVERIFY(r.head.contains("Content-Length: " + QByteArray::number(bigSize) + "\r\n"));

        // HEAD then GET on one connection: the GET's answer is not mixed with a body.
        RawClient c;
        QVERIFY(c.connectTo(server->serverPort()));
        RawResponse resp;
        QVERIFY(c.request("HEAD " + share().toUtf8() + "/big.bin HTTP/1.1\r\n\r\n", &resp, true));
        QCOMPARE(resp.status, 200);
        // HEAD on a folder answers 200, after which the server closes the connection.
        QVERIFY(c.request("HEAD " + share().toUtf8() + "/sub HTTP/1.1\r\n\r\n", &resp, true));
        QCOMPARE(resp.status, 200);
        QVERIFY(c.waitClosed()); // the listing closes the connection, with no body
        // Nothing arrived after the head, so no listing body was sent for the HEAD.
        QVERIFY(c.buffer.isEmpty());
        // Neither HEAD left a transfer counted.
        QCOMPARE(server->activeTransfers(), 0);

        RawClient d;
        QVERIFY(d.connectTo(server->serverPort()));
        // A HEAD with a Range gets 206, and the GET on the same connection must get all of small,
        // with none of the range's bytes slipped in ahead of it.
        QVERIFY(d.request("HEAD " + share().toUtf8() +
                              "/small.bin HTTP/1.1\r\nRange: bytes=10-19\r\n\r\n",
                          &resp, true));
        QCOMPARE(resp.status, 206);
        QVERIFY(d.request("GET " + share().toUtf8() + "/small.bin HTTP/1.1\r\n\r\n", &resp));
        QCOMPARE(resp.status, 200);
        QCOMPARE(resp.body, small);
    }

    void keepAliveReuse()
    {
        // -w prints num_connects after each of the three transfers: 1 for a new connection, 0 for
        // one reused.
        const CurlResult r =
            runCurl({"-w", "%{num_connects} ", url(share() + "/small.bin"), "-o", "/dev/null",
                     url(share() + "/big.bin"), "-o", "/dev/null", url(share() + "/small.bin")});
        QCOMPARE(r.exitCode, 0);
        // "1 0 0 " shows that all three went over one connection, including the one after the 9
        // MiB body.
        QCOMPARE(r.out, QByteArray("1 0 0 "));
    }

    void http10()
    {
        // -0 makes curl speak HTTP/1.0.
        const CurlResult r = runCurl({"-0", "-r", "10-19", url(share() + "/small.bin")});
        QCOMPARE(r.exitCode, 0);
        // The status line stays HTTP/1.1 for a 1.0 request, and the head announces that the
        // connection will close.
        QVERIFY(r.head.startsWith("HTTP/1.1 206 "));
        QVERIFY(r.head.contains("Connection: close\r\n"));
        QCOMPARE(r.body, small.mid(10, 10));
    }

    void errors()
    {
        QCOMPARE(runCurl({url(share() + "/missing.bin")}).head.left(13),
                 QByteArray("HTTP/1.1 404 "));
        // The FIFO is refused with 403, not found missing.
        QCOMPARE(runCurl({url(share() + "/fifo")}).head.left(13), QByteArray("HTTP/1.1 403 "));
        // The push folder matches only in its exact case, so PUSH gives 404.
        QCOMPARE(runCurl({url(root + "/PUSH/pushed.bin")}).head.left(13),
                 QByteArray("HTTP/1.1 404 "));
        // With the config cleared and no push folder, nothing is offered, so a file that was
        // served before now gives 404.
        config.clear();
        offer.setLastPushDir(QString());
        QCOMPARE(runCurl({url(share() + "/small.bin")}).head.left(13), QByteArray("HTTP/1.1 404 "));
        // The root page still answers 200, with only the header row; the blanks inside the
        // expected string are part of the page.
        const CurlResult page = runCurl({url("/")});
        QVERIFY(page.head.startsWith("HTTP/1.1 200 "));
        QCOMPARE(page.body, QByteArray("<html><body><table>\n"
                                       "           <tr><th>&nbsp</th><th>Name</th>"
                                       "<th>Last modified</th><th>Size</th></tr>\n"
                                       "</table></body></html>"));
    }

    void otherMethodsNotAllowed_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("POST") << "POST";
        QTest::newRow("PUT") << "PUT";
        QTest::newRow("DELETE") << "DELETE";
        QTest::newRow("OPTIONS") << "OPTIONS";
    }

    void otherMethodsNotAllowed()
    {
        QFETCH(QString, method);
        // Each method is sent with a three-byte body to a file that exists.
        const CurlResult r =
            runCurl({"-X", method, "--data-binary", "abc", url(share() + "/small.bin")});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.head.startsWith("HTTP/1.1 405 Method Not Allowed\r\n"), r.head);
        // The 405 names the methods that are allowed.
        QVERIFY2(r.head.contains("\r\nAllow: GET, HEAD\r\n"), r.head);
        QVERIFY(r.body.isEmpty());
        // The file keeps its size, so the PUT or POST wrote nothing.
        QVERIFY(QFileInfo(share() + "/small.bin").size() == small.size());
    }

    // A request with a body is answered at its head, with the connection
    // closed after the answer: a body that breaks later, or a request behind
    // it, never gets a second answer that a pipelining client would take as
    // the answer to its next request.
    void requestWithABodyGetsOneAnswer_data()
    {
        // Each row is what follows the POST's request line and Host header; the test appends a GET
        // for the same file after it.
        QTest::addColumn<QByteArray>("body");
        // "zz" is not a valid chunk size.
        QTest::newRow("broken chunk") << QByteArray("Transfer-Encoding: chunked\r\n\r\n"
                                                    "zz\r\nnot a chunk\r\n");
        QTest::newRow("chunked, then a GET")
            << QByteArray("Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n");
        QTest::newRow("length, then a GET") << QByteArray("Content-Length: 3\r\n\r\nabc");
        // 300 bytes are promised but only 3 follow, so the GET's bytes arrive where the body
        // should be.
        QTest::newRow("length, body cut") << QByteArray("Content-Length: 300\r\n\r\nabc");
    }

    void requestWithABodyGetsOneAnswer()
    {
        QFETCH(QByteArray, body);
        RawClient c;
        QVERIFY(c.connectTo(server->serverPort()));
        const QByteArray path = (share() + "/small.bin").toUtf8();
        // The POST and the GET go out in one write, as a pipelining client would send them.
        c.send("POST " + path + " HTTP/1.1\r\nHost: x\r\n" + body + "GET " + path +
               " HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(c.waitClosed(10000));
        // Exactly one status line in everything received: the GET behind the POST got no answer.
        QCOMPARE(c.buffer.count("HTTP/1.1 "), 1);
        QVERIFY2(c.buffer.startsWith("HTTP/1.1 405 Method Not Allowed\r\n"), c.buffer);
        QVERIFY2(c.buffer.contains("\r\nConnection: close\r\n"), c.buffer);
    }

    void listings()
    {
        const CurlResult shares = runCurl({url("/")});
        QVERIFY(shares.head.contains("Content-Type: text/html\r\n"));
        // The root page has no charset in its Content-Type and closes the connection, while a
        // folder page below carries a charset and a Content-Length.
        QVERIFY(shares.head.contains("Connection: close\r\n"));
        QVERIFY(shares.body.contains("<a href=\"" + share().toUtf8() + "\">" + share().toUtf8() +
                                     "</a>"));

        const CurlResult sorted = runCurl({url(share() + "?sort=sr")});
        QVERIFY(sorted.head.contains("Content-Type: text/html;charset=utf-8\r\n"));
        // Content-Length matches the page exactly.
        QVERIFY(sorted.head.contains("Content-Length: " + QByteArray::number(sorted.body.size())));
        // With key "sr" the Size header links to "S", while in the /sub page below Name and Last
        // modified link to "NR" and "MR".
        QVERIFY(sorted.body.contains("<a href=\"?sort=S\">Size</a>"));
        // The server keeps the key it was last given.
        QCOMPARE(server->sortKey(), QString("sr"));
        // big.bin, the largest file, comes right after the folder.
        const int sub = sorted.body.indexOf(">sub</a>");
        const int bigRow = sorted.body.indexOf(">big.bin</a>");
        const int smallRow = sorted.body.indexOf(">small.bin</a>");
        // sub > 0 also proves that the folder's row was found at all.
        QVERIFY(sub > 0 && sub < bigRow && bigRow < smallRow);
        QVERIFY(sorted.body.contains("&lt;img src=x onerror=alert(1)&gt;.mkv"));
        QVERIFY(!sorted.body.contains("<img"));
        // Not even the names of secretlink or of the secret files appear, so the symlinks are left
        // out of the listing.
        QVERIFY(!sorted.body.contains("secret"));

        // Without a query the last sort key stays.
        const CurlResult again = runCurl({url(share() + "/")});
        QVERIFY(again.body.contains("<a href=\"?sort=S\">Size</a>"));
        // The key applies to the next folder too: folders first, then by size, largest first.
        const CurlResult folder = runCurl({url(share() + "/sub")});
        // The whole page is expected byte for byte: dates in en_US short form in UTC, 0 for the
        // folder's size, and rows in the order extras, notes.txt (10 bytes), clip.mkv (3 bytes).
        QByteArray page = "<html><body><table>\n"
                          "           <tr><th>&nbsp</th><th><a href=\"?sort=NR\">Name</a></th>"
                          "<th><a href=\"?sort=MR\">Last modified</a></th>"
                          "<th><a href=\"?sort=S\">Size</a></th></tr>\n"
                          "<tr><td>DIR</td><td><a href=\"/@extras\">extras</a></td>"
                          "<td>1/2/18 3:04 AM</td><td>0</td></tr>\n"
                          "<tr><td>FILE</td><td><a href=\"/@notes.txt\">notes.txt</a></td>"
                          "<td>12/31/20 11:59 PM</td><td>10</td></tr>\n"
                          "<tr><td>FILE</td><td><a href=\"/@clip.mkv\">clip.mkv</a></td>"
                          "<td>4/5/19 6:07 AM</td><td>3</td></tr>\n"
                          "</table></body></html>";
        // Each "@" becomes the share path without its leading slash plus "/sub/", so "/@extras"
        // turns into share() + "/sub/extras"; replace() changes page in place.
        QCOMPARE(folder.body, page.replace("@", share().mid(1).toUtf8() + "/sub/"));
        // Each link of the page leads to what it names.
        const CurlResult link = runCurl({url(share() + "/a%20b%.bin")});
        QCOMPARE(link.body, QByteArray("blank and percent"));
    }

    void hostilePaths_data()
    {
        QTest::addColumn<QByteArray>("target");
        const QByteArray r = root.toUtf8();
        const QByteArray s = r + "/share";
        // Traversals with plain, encoded, double-encoded, multibyte and backslash spellings, NUL
        // bytes, parameters, an absolute-form target, a query with a fragment, siblings sharing a
        // prefix or differing in case, symlinks, system files, and targets of 65536 to 90000
        // bytes.
        const QList<QByteArray> rows = {
            s + "/../outside/secret.txt",
            s + "/../../../../../../etc/passwd",
            s + "/%2e%2e/outside/secret.txt",
            s + "/%2E%2E/%2E%2E/%2E%2E/%2E%2E/%2E%2E/%2E%2E/etc/passwd",
            s + "/..%2foutside%2fsecret.txt",
            s + "%2f..%2foutside%2fsecret.txt",
            s + "/%252e%252e/outside/secret.txt",
            s + "/%25%32%65%25%32%65/outside/secret.txt",
            s + "/.%2e/outside/secret.txt",
            r + "/share2/x.bin",
            r + "/share2",
            r + "/Share/secret.txt",
            s + "/outlink/secret.txt",
            s + "/outlink",
            s + "/secretlink",
            s + "/small.bin%00/../../outside/secret.txt",
            s + "/%00",
            s + "/%c0%ae%c0%ae/outside/secret.txt",
            s + "/%c0%af..%c0%af..%c0%afoutside%c0%afsecret.txt",
            s + "/%e0%80%ae%e0%80%ae/outside/secret.txt",
            s + "/%ef%bc%8e%ef%bc%8e/outside/secret.txt",
            r + "/outside/secret.txt",
            r + "/outside",
            r,
            s + "/%2e%2e",
            "/etc/passwd",
            "//etc/passwd",
            "/proc/self/environ",
            s + "/./../outside/secret.txt",
            s + "/sub/../../outside/secret.txt",
            s + "\\..\\outside\\secret.txt",
            s + "/%2e%2e%5coutside%5csecret.txt",
            s + "/..;/outside/secret.txt",
            "http://127.0.0.1" + s + "/../outside/secret.txt",
            s + "/../outside/secret.txt?sort=n#x",
            "/C:/../" + r.mid(1) + "/outside/secret.txt",
            r + "/push/../outside/secret.txt",
            r + "/push2/secret.txt",
            s + "/" + QByteArray(65536, 'a'),
            s + "/" + QByteArray(30000, '.').replace("...", "../") + "etc/passwd",
            s + QByteArray(90000, '/') + "../outside/secret.txt",
        };
        // A row is named by its index and its first 60 bytes: targets reach 90000 bytes, many
        // share a prefix, and the index keeps the names unique.
        for (int i = 0; i < rows.size(); ++i)
            QTest::newRow(qPrintable(QString::number(i) + " " + rows[i].left(60))) << rows[i];
    }

    void hostilePaths()
    {
        QFETCH(QByteArray, target);
        RawClient c;
        QVERIFY(c.connectTo(server->serverPort()));
        // Each target is sent raw on a fresh connection, so no client rewrites or normalises it
        // first.
        c.send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n");
        RawResponse r;
        QVERIFY(c.receive(&r));
        // Not found, bad request and URI too long are the only acceptable answers.
        QVERIFY2(r.status == 404 || r.status == 400 || r.status == 414, r.statusLine);
        QVERIFY(!r.body.contains(secretMarker));
        QVERIFY(!r.body.contains("root:"));
        QVERIFY(!r.body.contains("secret"));
        // The server still answers.
        const CurlResult ok = runCurl({url(share() + "/small.bin")});
        QCOMPARE(ok.body, small);
    }

    void parallelTransfers()
    {
        // A player reads a file's head on one connection and its end on
        // another; neither transfer may stall the other.
        RawClient head, tail;
        QVERIFY(head.connectTo(server->serverPort()));
        QVERIFY(tail.connectTo(server->serverPort()));
        // With its read buffer capped at 64 KiB, this client stops taking data once the buffer
        // fills, so its transfer stays open while the second one runs.
        head.socket.setReadBufferSize(64 * 1024);
        head.send("GET " + share().toUtf8() + "/big.bin HTTP/1.1\r\n\r\n");
        // QTRY turns the event loop while it waits, which lets the server on this thread accept
        // the request.
        QTRY_COMPARE(server->activeTransfers(), 1);
        RawResponse tr;
        QVERIFY(tail.request(
            "GET " + share().toUtf8() + "/big.bin HTTP/1.1\r\nRange: bytes=9000000-\r\n\r\n", &tr));
        QCOMPARE(tr.status, 206);
        QVERIFY(tr.body == big.mid(9000000));
        // 0 lifts the cap; the held-up client must then receive every byte of its 9 MiB.
        head.socket.setReadBufferSize(0);
        RawResponse hr;
        QVERIFY(head.receive(&hr));
        QCOMPARE(hr.status, 200);
        QVERIFY(hr.body == big);
        QTRY_COMPARE(server->activeTransfers(), 0);
    }

    void bodyGoesStraightFromTheFile()
    {
        // Only the head passes through the process: the body goes from the
        // file to the socket, so a transfer holds no block of it in memory.
        RawClient c;
        QVERIFY(c.connectTo(server->serverPort()));
        // The connection object appears as a child of the server once the connection is accepted.
        QTRY_VERIFY(server->findChild<QHttpConnection *>());
        int maxQueued = 0;
        // The second argument of the connection's progress signal is the number of bytes queued;
        // its largest value is recorded.
        connect(server->findChild<QHttpConnection *>(), &QHttpConnection::updateProgressBar, this,
                [&](int, int queued) { maxQueued = qMax(maxQueued, queued); });
        QSignalSpy progress(server, &HttpDownServer::updateProgressBar);
        RawResponse r;
        QVERIFY(c.request("GET " + share().toUtf8() + "/big.bin HTTP/1.1\r\n\r\n", &r));
        QVERIFY(r.body == big);
        // The most ever queued equals the size of the head, so no body byte went through the
        // queue.
        QCOMPARE(maxQueued, r.rawHead.size());
        // Progress still counts the body.
        QTRY_VERIFY(!progress.isEmpty());
        // The total reported counts the head bytes plus the 9437184 body bytes.
        QCOMPARE(progress.last().at(0).toInt(), bigSize + r.rawHead.size());
    }

    void pipelinedBehindATransfer()
    {
        // The second answer waits until the first body is complete.
        RawClient c;
        QVERIFY(c.connectTo(server->serverPort()));
        const QByteArray s = share().toUtf8();
        // Both requests in one write; the second asks for 5 bytes of small.bin.
        c.send("GET " + s + "/big.bin HTTP/1.1\r\n\r\nGET " + s +
               "/small.bin HTTP/1.1\r\nRange: bytes=5-9\r\n\r\n");
        RawResponse first, second;
        QVERIFY(c.receive(&first));
        QVERIFY(first.body == big);
        // The second answer is parsed only after the whole 9 MiB body, so any of its bytes inside
        // that body would fail the comparison above.
        QVERIFY(c.receive(&second));
        QCOMPARE(second.status, 206);
        QCOMPARE(second.body, small.mid(5, 5));
    }

    void deletedWhileStreaming()
    {
        RawClient c;
        QVERIFY(c.connectTo(server->serverPort()));
        // A capped read buffer keeps the transfer running when the server is deleted.
        c.socket.setReadBufferSize(64 * 1024);
        c.send("GET " + share().toUtf8() + "/big.bin HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(server->activeTransfers(), 1);
        delete server;
        server = nullptr;
        c.socket.setReadBufferSize(0);
        // Deleting the server mid-transfer closes the client's connection.
        QVERIFY(c.waitClosed());
        // A new server is started so that the test ends as init() left it.
        server = new HttpDownServer(&offer);
        QVERIFY(server->listen(QHostAddress::LocalHost, 0));
    }

    void fileShrinksMidTransfer()
    {
        // A body cut short must not look complete: the connection is dropped.
        QVERIFY(writeFile(share() + "/shrinking.bin", big));
        RawClient c;
        QVERIFY(c.connectTo(server->serverPort()));
        c.socket.setReadBufferSize(64 * 1024);
        // QtTest fails the test if this warning is never logged, so the server must report the
        // short read.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("read of .*shrinking.bin failed at \\d+"));
        c.send("GET " + share().toUtf8() + "/shrinking.bin HTTP/1.1\r\n\r\n");
        QTRY_COMPARE(server->activeTransfers(), 1);
        // Cut to 1000 bytes while the client is held back, so the server is still far from the
        // end.
        QVERIFY(QFile::resize(share() + "/shrinking.bin", 1000));
        c.socket.setReadBufferSize(0);
        QVERIFY(c.waitClosed());
        QVERIFY(c.buffer.startsWith("HTTP/1.1 200 OK\r\n"));
        // The head had already promised all 9437184 bytes.
        QVERIFY(c.buffer.contains("Content-Length: " + QByteArray::number(bigSize) + "\r\n"));
        // Bytes that were on their way when the file shrank may have changed
        // with it; what matters is that the body does not arrive whole.
        const int bodyStart = c.buffer.indexOf("\r\n\r\n") + 4;
        // Fewer body bytes than promised arrived, so the client can tell that the body is cut.
        QVERIFY(c.buffer.size() - bodyStart < bigSize);
        QCOMPARE(server->activeTransfers(), 0);
        QFile::remove(share() + "/shrinking.bin");
    }

    void manyClientsAndResets()
    {
        QVERIFY(writeFile(share() + "/mid.bin", big.left(256 * 1024)));
        // Descriptors open before any client; the count must return to this value at the end.
        const int baseline = openFdCount();

        const int clients = 100;
        QVector<RawClient *> all;
        for (int i = 0; i < clients; ++i) {
            all << new RawClient;
            // All 100 connect without waiting for each other, so the server accepts them in a
            // burst.
            all.last()->socket.connectToHost("127.0.0.1", server->serverPort());
        }
        // Up to 60 seconds for all of them to connect.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(all.begin(), all.end(),
                                             [](RawClient *c) {
                                                 return c->socket.state() ==
                                                        QAbstractSocket::ConnectedState;
                                             }),
                                 60000);
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < clients; ++i) {
                // first stays below 900, so first + 99 stays at most 998 inside the 1000-byte
                // file; i = 3 in round 2 gives 111 + 22 = 133, bytes 133-232.
                const int first = (i * 37 + round * 11) % 900;
                // Round 1 asks for mid.bin, which holds big's first 256 KiB, so its expected bytes
                // come from big.
                all[i]->send("GET " + share().toUtf8() + (round == 1 ? "/mid.bin" : "/small.bin") +
                             " HTTP/1.1\r\nRange: bytes=" + QByteArray::number(first) + "-" +
                             QByteArray::number(first + 99) + "\r\n\r\n");
            }
            QVector<RawResponse> got(clients);
            QVector<bool> done(clients, false);
            QTRY_VERIFY_WITH_TIMEOUT(
                [&] {
                    bool allDone = true;
                    for (int i = 0; i < clients; ++i) {
                        if (!done[i]) {
                            all[i]->buffer += all[i]->socket.readAll();
                            done[i] = takeResponse(all[i]->buffer, &got[i], false, false);
                        }
                        allDone = allDone && done[i];
                    }
                    return allDone;
                }(),
                120000);
            for (int i = 0; i < clients; ++i) {
                const int first = (i * 37 + round * 11) % 900;
                // The same formula as the request, so each client's expected slice is recomputed
                // here.
                const QByteArray &src = round == 1 ? big : small;
                QCOMPARE(got[i].status, 206);
                QCOMPARE(got[i].body, src.mid(first, 100));
            }
        }
        qDeleteAll(all);
        all.clear();

        // Clients that reset the connection in the middle of a transfer.
        QVector<QTcpSocket *> resetting;
        for (int i = 0; i < 20; ++i) {
            auto *s = new QTcpSocket;
            s->connectToHost("127.0.0.1", server->serverPort());
            QVERIFY(s->waitForConnected(30000));
            s->write("GET " + share().toUtf8() + "/big.bin HTTP/1.1\r\n\r\n");
            resetting << s;
        }
        // Every socket has received bytes, so each of the 20 transfers has started.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(resetting.begin(), resetting.end(),
                                             [](QTcpSocket *s) { return s->bytesAvailable() > 0; }),
                                 60000);
        QVERIFY(server->activeTransfers() > 0);
        for (QTcpSocket *s : resetting) {
            // A linger of zero seconds makes the close send a reset instead of an orderly
            // shutdown.
            const struct linger hard = {1, 0};
            ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            s->abort();
        }
        qDeleteAll(resetting);

        // Every transfer ends once its reset arrives.
        QTRY_COMPARE_WITH_TIMEOUT(server->activeTransfers(), 0, 60000);
        // The descriptors of all 120 connections are released.
        QTRY_COMPARE_WITH_TIMEOUT(openFdCount(), baseline, 60000);
        const CurlResult ok = runCurl({url(share() + "/big.bin")});
        QVERIFY(ok.body == big);
        // A full download afterwards still leaves the count level.
        QTRY_COMPARE_WITH_TIMEOUT(openFdCount(), baseline, 60000);
        QFile::remove(share() + "/mid.bin");
    }

    void slowReaderGetsEveryByte_data()
    {
        // ask is inserted verbatim before the blank line that ends the request, so it carries its
        // own CRLF, and it is empty for the whole file.
        QTest::addColumn<QByteArray>("ask");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("first");
        QTest::newRow("whole file") << QByteArray() << 200 << qint64(0);
        // An odd start: the body is 9437184 - 3000001 = 6437183 bytes.
        QTest::newRow("open range")
            << QByteArray("Range: bytes=3000001-\r\n") << 206 << qint64(3000001);
    }

    void slowReaderGetsEveryByte()
    {
        QFETCH(QByteArray, ask);
        QFETCH(int, status);
        QFETCH(qint64, first);
        QByteArray out, err;
        // The script exits with an error if the connection closes before the head arrives.
        QCOMPARE(runProgram("python3",
                            {"-c", slowReader, QString::number(server->serverPort()),
                             share() + "/big.bin", QString::fromLatin1(ask)},
                            &out, &err),
                 0);
        // The script prints the status, the number of body bytes and their SHA-256, separated by
        // blanks.
        const QList<QByteArray> got = out.trimmed().split(' ');
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.at(0).toInt(), status);
        // Every byte of the asked part must arrive despite the tiny receive window.
        QCOMPARE(got.at(1).toLongLong(), bigSize - first);
        QCOMPARE(got.at(2), sha256(big.mid(int(first))));
        QTRY_COMPARE(server->activeTransfers(), 0);
    }

    void othersAnsweredDuringAFastTransfer()
    {
        // While one client takes a file as fast as loopback goes, another's
        // small GET and the TV's command link are answered, each while the
        // transfer still runs: a turn of the event loop sends a bounded part.
        // The server runs on this thread, so every wait here turns the event
        // loop (QTRY's pauses would hold the server too).
        TvEntry tv;
        tv.ip = "127.0.0.1";
        // A command server on a free port, which the simulator below connects to.
        JsonCommandServer commands(&tv);
        QVERIFY(commands.listen(QHostAddress::LocalHost, 0));
        TvFilesService tvFiles(&commands);
        QVERIFY(QDir().mkpath(root + "/tvroot"));
        QVERIFY(writeFile(root + "/tvroot/on the tv.mkv", "tv"));
        QSignalSpy linked(&commands, &JsonCommandServer::signalClientConnected);
        TvSimProcess sim;
        // On failure the simulator's error output becomes the message.
        QVERIFY2(sim.start({"--connect", "127.0.0.1", "--pc-port",
                            QString::number(commands.serverPort()), "--udp-port", "0",
                            "--http-port", "0", "--root", root + "/tvroot"}),
                 sim.errorOutput().constData());
        // The client may have connected before the spy could wait, so the count is checked first.
        QVERIFY(linked.count() > 0 || linked.wait(20000));
        RecordList lastList;
        QEventLoop listWait;
        // Stores the list and ends the local loop that each command below runs in.
        connect(&tvFiles, &TvFilesService::signalGotFileList, this, [&](const RecordList &list) {
            lastList = list;
            listWait.quit();
        });

        QSignalSpy progress(server, &HttpDownServer::updateProgressBar);
        // Lets QSignalSpy record the exit status argument.
        qRegisterMetaType<QProcess::ExitStatus>();
        QProcess fast;
        QSignalSpy fastDone(&fast, SIGNAL(finished(int, QProcess::ExitStatus)));
        fast.start("curl", {"-s", "-S", "-o", "/dev/null", "-w", "%{size_download}",
                            url(share() + "/huge.bin")});
        QVERIFY(fast.waitForStarted(30000));
        // The first progress signal shows that the huge body is flowing.
        QVERIFY(progress.wait(30000));
        QCOMPARE(server->activeTransfers(), 1);

        // True only while curl still runs and the server counts exactly one transfer.
        const auto transferRuns = [&] {
            return fast.state() == QProcess::Running && server->activeTransfers() == 1;
        };
        QVector<double> getMs, commandMs;
        int getsMeanwhile = 0, commandsMeanwhile = 0;
        // At most 10 rounds, ending early once the huge transfer is done.
        for (int i = 0; i < 10 && transferRuns(); ++i) {
            // curl's own time, from connecting to the last byte.
            const CurlResult r =
                runCurl({"-r", "10-19", "-w", "%{time_total}", url(share() + "/small.bin")});
            QCOMPARE(r.exitCode, 0);
            QVERIFY(r.head.startsWith("HTTP/1.1 206 "));
            QCOMPARE(r.body, small.mid(10, 10));
            // curl reports time_total in seconds; it is kept in milliseconds.
            getMs << r.out.toDouble() * 1000;
            // An answer counts only if the transfer still ran after it.
            getsMeanwhile += transferRuns() ? 1 : 0;

            QElapsedTimer clock;
            clock.start();
            lastList = RecordList();
            // A 30-second guard ends the loop if no list comes; the size check below then fails.
            QTimer::singleShot(30000, &listWait, &QEventLoop::quit);
            tvFiles.sendTvFileListReq("/");
            listWait.exec();
            commandMs << clock.nsecsElapsed() / 1e6;
            QCOMPARE(lastList.size(), 1);
            QCOMPARE(lastList.value(0, "name"), QString("on the tv.mkv"));
            commandsMeanwhile += transferRuns() ? 1 : 0;
        }
        std::sort(getMs.begin(), getMs.end());
        std::sort(commandMs.begin(), commandMs.end());
        // With the samples sorted, the median is the one at size / 2, index 5 of 10, and the
        // longest is the last; value() gives 0 for an empty list.
        qInfo("during the transfer: %d small GETs, median %.1f ms, longest %.1f ms; %d file lists "
              "from the TV, median %.1f ms, longest %.1f ms",
              getsMeanwhile, getMs.value(getMs.size() / 2), getMs.value(getMs.size() - 1),
              commandsMeanwhile, commandMs.value(commandMs.size() / 2),
              commandMs.value(commandMs.size() - 1));
        // At least three of each answer came while the transfer still ran.
        QVERIFY(getsMeanwhile >= 3);
        QVERIFY(commandsMeanwhile >= 3);

        // Up to 300 seconds for the whole 1 GiB download.
        QVERIFY(fastDone.count() > 0 || fastDone.wait(300000));
        QCOMPARE(fast.exitCode(), 0);
        // -w printed size_download, which must be all 1073741824 bytes.
        QCOMPARE(fast.readAllStandardOutput().toLongLong(), hugeSize);
        QTRY_COMPARE(server->activeTransfers(), 0);
        sim.stop();
    }

    void clientGoneMidTransferFreesEverything_data()
    {
        QTest::addColumn<bool>("readsFast");
        // curl killed while the server keeps its socket full at loopback
        // speed, and a client that stopped reading (the server waits for
        // room) and then closes.
        QTest::newRow("killed while reading") << true;
        QTest::newRow("closes while not reading") << false;
    }

    void clientGoneMidTransferFreesEverything()
    {
        QFETCH(bool, readsFast);
        // Descriptors open before the client; they must be back to this count at the end.
        const int fds = openFdCount();
        QSignalSpy ended(server, &HttpDownServer::transferEnded);
        QSignalSpy progress(server, &HttpDownServer::updateProgressBar);
        QProcess curl;
        RawClient raw;
        if (readsFast) {
            curl.start("curl", {"-s", "-o", "/dev/null", url(share() + "/huge.bin")});
            QVERIFY(curl.waitForStarted(30000));
        } else {
            QVERIFY(raw.connectTo(server->serverPort()));
            // With a capped read buffer this client soon stops reading, so the server waits for
            // room.
            raw.socket.setReadBufferSize(64 * 1024);
            raw.send("GET " + share().toUtf8() + "/huge.bin HTTP/1.1\r\n\r\n");
        }
        // The transfer is counted and has reported progress, so the body has started.
        QTRY_VERIFY_WITH_TIMEOUT(server->activeTransfers() == 1 && !progress.isEmpty(), 30000);
        QVERIFY(server->findChild<QHttpConnection *>());
        if (readsFast) {
            // kill() ends curl at once, without an orderly close from its side.
            curl.kill();
            QVERIFY(curl.waitForFinished(30000));
        } else {
            raw.socket.close();
        }

        // Exactly one transferEnded signal for the cut transfer.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
        QCOMPARE(ended.at(0).at(0).toString(), share() + "/huge.bin");
        // Its third argument, the bytes sent, stays below the file's size, and its fourth argument
        // is false.
        QVERIFY(ended.at(0).at(2).toLongLong() < hugeSize);
        QCOMPARE(ended.at(0).at(3).toBool(), false);
        QCOMPARE(server->activeTransfers(), 0);
        // The connection object is deleted once the client is gone.
        QTRY_VERIFY_WITH_TIMEOUT(!server->findChild<QHttpConnection *>(), 30000);
        // Every descriptor the transfer opened is released.
        QTRY_COMPARE_WITH_TIMEOUT(openFdCount(), fds, 30000);
        // The server serves on.
        const CurlResult ok = runCurl({url(share() + "/small.bin")});
        QCOMPARE(ok.body, small);
    }
};

QTEST_GUILESS_MAIN(TstFileServer)
#include "tst_fileserver.moc"
