/*
 * Checks InstanceMessage against a wire form built by hand in the helpers below. That form is a
 * four-byte magic, then version, kind, status and reserved bytes, then a 32-bit big-endian body
 * length, then the body. A body holding items is a 32-bit count followed by each item as a 32-bit
 * length and its bytes. The tests cover exact encodings, byte-exact round trips, parsing from
 * partial or concatenated input, each refusal with its Parse result, the size caps on the writing
 * side, and random input.
 */
#include "core/launch/instancemessage.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <QtTest>

// The single-instance message on its own: the wire form written out by hand,
// exact round trips of any bytes, delivery in pieces, and every way a message
// can be refused.
namespace {

QByteArray u32(quint32 v)
{
    // Every count and length on the wire uses this big-endian form: 1 becomes the bytes 00 00 00
    // 01.
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

// A message built byte by byte: header fields and a body as given.
QByteArray wire(quint8 version, quint8 kind, quint8 status, quint8 reserved, const QByteArray &body,
                qint64 length = -1)
{
    // The header is 12 bytes: four of magic, four single bytes, then four of length.
    QByteArray out("LMVN");
    out += char(version);
    out += char(kind);
    out += char(status);
    out += char(reserved);
    // A negative length writes the body's real size. An explicit value lets a row announce more
    // than it sends, as the oversize rows do.
    out += u32(length < 0 ? quint32(body.size()) : quint32(length));
    return out + body;
}

QByteArray items(const QList<QByteArray> &list)
{
    // items({"/x"}) gives count 1, length 2, then /x, ten bytes in all.
    QByteArray body = u32(quint32(list.size()));
    for (const QByteArray &i : list)
        body += u32(quint32(i.size())) + i;
    return body;
}

InstanceMessage::Parse parse(const QByteArray &bytes, InstanceMessage *m = nullptr,
                             int *used = nullptr)
{
    InstanceMessage local;
    int localUsed = -1;
    // Supplies local targets when the caller passes none, so a test can ask for the Parse result
    // alone.
    return InstanceMessage::parse(bytes, m ? m : &local, used ? used : &localUsed);
}

} // namespace

Q_DECLARE_METATYPE(InstanceMessage::Parse)

class InstanceMessageTest : public QObject
{
    Q_OBJECT
private slots:
    void encodesAsWritten()
    {
        // A Show's body is just a zero item count, and only a reply sets the status byte, here 1.
        QCOMPARE(InstanceMessage::show().encode(), wire(1, 1, 0, 0, u32(0)));
        QCOMPARE(InstanceMessage::send({"/a b/c.mp4", "/x"}).encode(),
                 wire(1, 2, 0, 0, items({"/a b/c.mp4", "/x"})));
        // Text lines are turned into bytes, and the second line must come out as exactly these
        // bytes.
        QCOMPARE(InstanceMessage::reply(1, {"ok", "视频"}).encode(),
                 wire(1, 3, 1, 0, items({"ok", QByteArray("\xe8\xa7\x86\xe9\xa2\x91")})));
    }

    void roundTripsAnyBytes_data()
    {
        QTest::addColumn<QList<QByteArray>>("paths");
        QByteArray all;
        // All 256 byte values, NUL included, go into one path; items are delimited by their
        // length, so no byte is special.
        for (int b = 0; b < 256; ++b)
            all += char(b);
        QTest::newRow("every byte value") << QList<QByteArray>{"/" + all};
        QTest::newRow("spaces, UTF-8, newlines")
            << QList<QByteArray>{"/a b/c d.mp4", "/Ünïcode 视频.mkv", "/new\nline\r.mp3"};
        QTest::newRow("not UTF-8") << QList<QByteArray>{"/\xff\xfe\x80.mp4", "/caf\xe9.jpg"};
        QTest::newRow("empty item among others") << QList<QByteArray>{"/a", "", "/b"};
        // A single item far longer than 65535 bytes still fits within the caps.
        QTest::newRow("one long path") << QList<QByteArray>{"/" + QByteArray(300000, 'p')};
        QList<QByteArray> many;
        // Exactly maxItems items must still fit and parse.
        for (quint32 i = 0; i < InstanceMessage::maxItems; ++i)
            many << "/f" + QByteArray::number(i);
        QTest::newRow("the most items") << many;
    }

    void roundTripsAnyBytes()
    {
        QFETCH(QList<QByteArray>, paths);
        const InstanceMessage sent = InstanceMessage::make(InstanceMessage::Send, 0, paths);
        // An oversize message encodes to nothing, as limitsOnTheWritingSide shows, so fitting is
        // checked first.
        QVERIFY(sent.fits());
        const QByteArray bytes = sent.encode();
        InstanceMessage got;
        int used = 0;
        QCOMPARE(parse(bytes, &got, &used), InstanceMessage::Parse::Complete);
        // used reports how many bytes the message took; here that is the whole input.
        QCOMPARE(used, bytes.size());
        QCOMPARE(got.kind(), InstanceMessage::Send);
        QCOMPARE(got.items(), paths);
    }

    void pathsAndLinesConvert()
    {
        const QStringList paths{"/a b/Ünïcode 视频.mkv", "/new\nline.mp3"};
        // paths() and lines() turn the stored bytes back into strings, so text survives the trip
        // through bytes, newlines included.
        QCOMPARE(InstanceMessage::send(paths).paths(), paths);
        const QStringList lines{"Sending 2 files to 客厅电视.", ""};
        QCOMPARE(InstanceMessage::reply(0, lines).lines(), lines);
    }

    void arrivesInPieces()
    {
        // Cut at every byte: a beginning is never refused nor taken for whole.
        const QByteArray bytes = InstanceMessage::send({"/one.mp4", "/two.apk"}).encode();
        // cut 0 is the empty input, which also counts as NeedMore.
        for (int cut = 0; cut < bytes.size(); ++cut)
            QCOMPARE(parse(bytes.left(cut)), InstanceMessage::Parse::NeedMore);
        // Two messages back to back are read one at a time.
        const QByteArray second = InstanceMessage::show().encode();
        InstanceMessage got;
        int used = 0;
        // With a second message appended, parse stops after the first and reports its length in
        // used, so the caller can drop those bytes and parse again.
        QCOMPARE(parse(bytes + second, &got, &used), InstanceMessage::Parse::Complete);
        QCOMPARE(used, bytes.size());
        QCOMPARE(got.paths(), QStringList({"/one.mp4", "/two.apk"}));
        // The second parse overwrites used and got with the Show's values.
        QCOMPARE(parse((bytes + second).mid(used), &got, &used), InstanceMessage::Parse::Complete);
        QCOMPARE(got.kind(), InstanceMessage::Show);
    }

    void refused_data()
    {
        using P = InstanceMessage::Parse;
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<P>("expected");
        const QByteArray oneItem = items({"/a.mp4"});
        // The magic is checked as its bytes arrive, so a wrong first byte is refused at once
        // rather than waited on.
        QTest::newRow("garbage at the first byte") << QByteArray("X") << P::Malformed;
        QTest::newRow("garbage at the fourth byte") << QByteArray("LMVX") << P::Malformed;
        QTest::newRow("an HTTP request") << QByteArray("GET / HTTP/1.1\r\n\r\n") << P::Malformed;
        QTest::newRow("version 0") << wire(0, 2, 0, 0, oneItem) << P::UnknownVersion;
        // The version is judged as soon as its byte arrives, before the rest of the header.
        QTest::newRow("version 2, shorter than a header")
            << QByteArray("LMVN\x02") << P::UnknownVersion;
        QTest::newRow("kind 0") << wire(1, 0, 0, 0, u32(0)) << P::Malformed;
        QTest::newRow("kind 4") << wire(1, 4, 0, 0, oneItem) << P::Malformed;
        // Reserved must be zero, and status may be nonzero only on a reply.
        QTest::newRow("reserved byte set") << wire(1, 2, 0, 1, oneItem) << P::Malformed;
        QTest::newRow("status on a Send") << wire(1, 2, 1, 0, oneItem) << P::Malformed;
        // The body is empty, so Oversize comes from the announced length alone, before any body
        // bytes are awaited.
        QTest::newRow("body over the cap, announced")
            << wire(1, 2, 0, 0, QByteArray(), InstanceMessage::maxBodySize + 1) << P::Oversize;
        QTest::newRow("4 GiB announced")
            << wire(1, 2, 0, 0, QByteArray(), 0xFFFFFFFF) << P::Oversize;
        // A 3-byte body is shorter than the 4-byte item count.
        QTest::newRow("body without a count") << wire(1, 1, 0, 0, "abc") << P::Malformed;
        QTest::newRow("too many items")
            << wire(1, 2, 0, 0, u32(InstanceMessage::maxItems + 1)) << P::Oversize;
        // Count 3 is announced, but the body holds only one item.
        QTest::newRow("count beyond the body")
            << wire(1, 2, 0, 0, u32(3) + u32(1) + "a") << P::Malformed;
        QTest::newRow("item beyond the body")
            << wire(1, 2, 0, 0, u32(1) + u32(100) + "/short") << P::Malformed;
        // Two bytes cannot hold a 4-byte item length.
        QTest::newRow("item length cut")
            << wire(1, 2, 0, 0, u32(1) + QByteArray("\0\0", 2)) << P::Malformed;
        // A body must end exactly at its last item.
        QTest::newRow("bytes after the last item")
            << wire(1, 2, 0, 0, oneItem + "x") << P::Malformed;
        QTest::newRow("Show with an item") << wire(1, 1, 0, 0, oneItem) << P::Malformed;
        // A Show must have zero items, and a Send at least one.
        QTest::newRow("Send without items") << wire(1, 2, 0, 0, u32(0)) << P::Malformed;
    }

    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(InstanceMessage::Parse, expected);
        // The target starts as a distinct reply, so any write by a refused parse would show.
        InstanceMessage untouched = InstanceMessage::reply(7, {"kept"});
        int used = -1;
        QCOMPARE(parse(bytes, &untouched, &used), expected);
        // A refusal leaves both used and the message as they were.
        QCOMPARE(used, -1);
        QCOMPARE(untouched.lines(), QStringList{"kept"});
    }

    void limitsOnTheWritingSide()
    {
        QList<QByteArray> many;
        // <= gives maxItems + 1 items, one past the cap.
        for (quint32 i = 0; i <= InstanceMessage::maxItems; ++i)
            many << "/f";
        const InstanceMessage tooMany = InstanceMessage::make(InstanceMessage::Send, 0, many);
        QVERIFY(!tooMany.fits());
        QVERIFY(tooMany.encode().isEmpty());
        // Body = count + length + item: one byte over the cap.
        const InstanceMessage tooLong = InstanceMessage::make(
            InstanceMessage::Send, 0, {QByteArray(int(InstanceMessage::maxBodySize) - 7, 'x')});
        QVERIFY(!tooLong.fits());
        const InstanceMessage longest = InstanceMessage::make(
            InstanceMessage::Send, 0, {QByteArray(int(InstanceMessage::maxBodySize) - 8, 'x')});
        // maxBodySize - 8 bytes brings the body to exactly maxBodySize, so a body at the cap is
        // accepted on both sides.
        QVERIFY(longest.fits());
        QCOMPARE(parse(longest.encode()), InstanceMessage::Parse::Complete);
    }

    void randomBytesNeverCrash()
    {
        // Random bytes, and valid messages with random bytes flipped.
        QRandomGenerator rng(17);
        const QByteArray valid = InstanceMessage::send({"/a.mp4", "/b c.apk"}).encode();
        for (int round = 0; round < 20000; ++round) {
            QByteArray bytes;
            // Odd rounds corrupt 1 to 3 bytes of a valid message, then cut it to any length from 0
            // to its full size.
            if (round % 2) {
                bytes = valid;
                for (int flips = 1 + int(rng.bounded(3)); flips > 0; --flips)
                    bytes[int(rng.bounded(bytes.size()))] = char(rng.bounded(256));
                bytes.truncate(int(rng.bounded(bytes.size() + 1)));
            } else {
                // Even rounds use 0 to 63 random bytes. Every fourth round puts the magic and
                // version 1 in front, so the parse gets past those checks into the rest of the
                // header and the body.
                bytes.resize(int(rng.bounded(64)));
                for (char &c : bytes)
                    c = char(rng.bounded(256));
                if (round % 4 == 0)
                    bytes.prepend("LMVN\x01");
            }
            InstanceMessage m;
            int used = 0;
            // Only a Complete result is checked further, and only that used stays within the
            // input; every other result must simply return without crashing.
            if (parse(bytes, &m, &used) == InstanceMessage::Parse::Complete)
                QVERIFY(used <= bytes.size());
        }
    }
};

QTEST_GUILESS_MAIN(InstanceMessageTest)
#include "tst_instancemessage.moc"
