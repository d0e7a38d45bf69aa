// The HTTP code the stand-in peers share (tools/common): requests cut out of
// a byte stream, the heads of answers, byte ranges; and tvsim's export server
// answering curl's ranges, "-r -500" (the last 500 bytes) among them.
#include "httprequestreader.h"
#include "httpresponsehead.h"
#include "peerbyterange.h"
#include "tests/common/isolation.h"
#include "tests/common/skip.h"
#include "tvsimprocess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Test slots run in declaration order. The tvsimAnswersCurl rows share one tvsim, started by
// whichever row first finds it stopped, with m_root and m_bytes holding the file it serves;
// cleanupTestCase stops it.
class PeerHttpTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a Range header, a body size, the expected kind and, for Part, the inclusive
    // first and last byte. A suffix such as -500 of 1000 bytes gives 1000 - 500 = 500 to 999; of
    // 300 bytes it is clamped to 0 to 299.
    void ranges_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        // Plain ints make the rows match the int column, and ranges() compares kind as an int.
        const int Whole = PeerByteRange::Whole, Part = PeerByteRange::Part,
                  None = PeerByteRange::Unsatisfiable;
        QTest::newRow("first to last")
            << QByteArray("bytes=0-499") << qint64(1000) << Part << qint64(0) << qint64(499);
        QTest::newRow("open end") << QByteArray("bytes=900-") << qint64(1000) << Part << qint64(900)
                                  << qint64(999);
        QTest::newRow("last 500") << QByteArray("bytes=-500") << qint64(1000) << Part << qint64(500)
                                  << qint64(999);
        QTest::newRow("last 500 of 300")
            << QByteArray("bytes=-500") << qint64(300) << Part << qint64(0) << qint64(299);
        QTest::newRow("end past the size")
            << QByteArray("bytes=10-5000") << qint64(1000) << Part << qint64(10) << qint64(999);
        // Unsatisfiable cases are a start at or past the size, a zero-length suffix, and any
        // suffix of an empty body; their 0 and -1 are placeholders that are never compared.
        QTest::newRow("start past the size")
            << QByteArray("bytes=1000-") << qint64(1000) << None << qint64(0) << qint64(-1);
        QTest::newRow("last 0") << QByteArray("bytes=-0") << qint64(1000) << None << qint64(0)
                                << qint64(-1);
        QTest::newRow("empty body, last 5")
            << QByteArray("bytes=-5") << qint64(0) << None << qint64(0) << qint64(-1);
        // Headers the parser does not take fall back to the whole body: reversed ends, several
        // ranges, another unit, signed numbers, or no header at all.
        QTest::newRow("reversed") << QByteArray("bytes=9-3") << qint64(1000) << Whole << qint64(0)
                                  << qint64(-1);
        QTest::newRow("two ranges")
            << QByteArray("bytes=0-1,5-6") << qint64(1000) << Whole << qint64(0) << qint64(-1);
        QTest::newRow("other unit")
            << QByteArray("items=0-1") << qint64(1000) << Whole << qint64(0) << qint64(-1);
        QTest::newRow("signs") << QByteArray("bytes=+1-2") << qint64(1000) << Whole << qint64(0)
                               << qint64(-1);
        QTest::newRow("none") << QByteArray() << qint64(1000) << Whole << qint64(0) << qint64(-1);
    }

    void ranges()
    {
        QFETCH(QByteArray, header);
        QFETCH(qint64, size);
        QFETCH(int, kind);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        const PeerByteRange range = PeerByteRange::parse(header, size);
        QCOMPARE(int(range.kind), kind);
        if (kind == PeerByteRange::Part) {
            QCOMPARE(range.first, first);
            QCOMPARE(range.last, last);
        }
    }

    // Requests arrive in pieces, several at once, with or without a body.
    void requests()
    {
        HttpRequestReader reader;
        HttpRequestReader::Request r;
        const QByteArray two = "POST /a HTTP/1.1\r\nContent-Length: 3\r\nX-Y:  z \r\n\r\nabc"
                               "GET /b%20c HTTP/1.0\r\nConnection: keep-alive\r\n\r\n";
        // A byte is fed only after next() reports no complete request. When the loop stops, fed
        // therefore counts exactly the bytes the first request needed, which is checked below
        // against the offset of the second request.
        int fed = 0;
        while (reader.next(&r) != HttpRequestReader::Complete && fed < two.size())
            reader.feed(two.mid(fed++, 1));
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/a"));
        QCOMPARE(r.body, QByteArray("abc"));
        // The lower-case lookup finds X-Y, and the padding around its value comes back trimmed.
        QCOMPARE(r.header("x-y"), QByteArray("z"));
        QVERIFY(r.keepAlive());
        QCOMPARE(fed, two.indexOf("GET"));
        // The second request, all but its last byte, then that one.
        reader.feed(two.mid(fed, two.size() - fed - 1));
        QCOMPARE(reader.next(&r), HttpRequestReader::NeedMore);
        reader.feed("\n");
        QCOMPARE(reader.next(&r), HttpRequestReader::Complete);
        QCOMPARE(r.path, QByteArray("/b%20c"));
        QVERIFY(r.keepAlive());

        // Each of these is refused: no version, a header line without a colon, a chunked body, an
        // oversized Content-Length, and a head longer than MaxHead. Each one gets a fresh reader,
        // so no earlier state can mask the result.
        for (const QByteArray &bad :
             {QByteArray("GET /\r\n\r\n"), QByteArray("GET / HTTP/1.1\r\nno colon\r\n\r\n"),
              QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"),
              QByteArray("POST / HTTP/1.1\r\nContent-Length: 9999999\r\n\r\n"),
              QByteArray(HttpRequestReader::MaxHead + 1, 'x')}) {
            HttpRequestReader fresh;
            fresh.feed(bad);
            QCOMPARE(fresh.next(&r), HttpRequestReader::Bad);
        }
    }

    void responseHeads()
    {
        QCOMPARE(HttpResponseHead::make(206, {{"Content-Range", "bytes 0-1/9"}}, 2, true),
                 QByteArray("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-1/9\r\n"
                            "Content-Length: 2\r\nConnection: keep-alive\r\n\r\n"));
        // A length of -1 leaves out Content-Length, and false gives Connection: close.
        QCOMPARE(HttpResponseHead::make(404, {}, -1, false),
                 QByteArray("HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n"));
    }

    // curl's own reading of ranges against tvsim's export server.
    void tvsimAnswersCurl_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("length");
        // clip.bin holds 10000 bytes. So -500 starts at offset 9500, 9990- leaves 10 bytes, 20000-
        // is refused with an empty body, and no range gives the whole file.
        QTest::newRow("last 500") << "-500" << QByteArray("206") << qint64(9500) << qint64(500);
        QTest::newRow("first 500") << "0-499" << QByteArray("206") << qint64(0) << qint64(500);
        QTest::newRow("from 9990") << "9990-" << QByteArray("206") << qint64(9990) << qint64(10);
        QTest::newRow("past the end") << "20000-" << QByteArray("416") << qint64(0) << qint64(0);
        QTest::newRow("whole") << "" << QByteArray("200") << qint64(0) << qint64(10000);
    }

    void tvsimAnswersCurl()
    {
        QFETCH(QString, range);
        QFETCH(QByteArray, status);
        QFETCH(qint64, first);
        QFETCH(qint64, length);
        if (!onlyLoopback())
            LUMAVANE_SKIP("needs the private namespace of run-isolated for a fixed port");
        if (!m_tv.isRunning()) {
            QFile file(m_root.filePath("clip.bin"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int i = 0; i < 10000; ++i)
                m_bytes.append(char(i * 7 + i / 256));
            file.write(m_bytes);
            file.close();
            QVERIFY(
                m_tv.start({"--udp-port", "0", "--http-port", "11805", "--root", m_root.path()}));
        }
        // -D - writes the response head to standard output ahead of the body. Both then arrive in
        // one stream, which is split at the first blank line.
        QStringList args{"-s", "-D", "-", "http://127.0.0.1:11805/clip.bin"};
        if (!range.isEmpty())
            args << "-r" << range;
        QProcess curl;
        curl.start("curl", args);
        QVERIFY(curl.waitForFinished(30000));
        const QByteArray out = curl.readAllStandardOutput();
        const int end = out.indexOf("\r\n\r\n");
        QVERIFY2(end > 0, out.constData());
        // "HTTP/1.1 " is nine characters long, so the status code is the next three.
        QCOMPARE(out.mid(9, 3), status);
        QCOMPARE(out.mid(end + 4), m_bytes.mid(int(first), int(length)));
    }

    void cleanupTestCase() { m_tv.stop(); }

private:
    QTemporaryDir m_root;
    QByteArray m_bytes;
    TvSimProcess m_tv;
};

QTEST_GUILESS_MAIN(PeerHttpTest)
#include "tst_peerhttp.moc"
