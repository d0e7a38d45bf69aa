// The wire formats of the TV link without sockets: DES, the body cipher,
// packet and message framing, the JSON message, the bounded reading of
// replies (checked against Qt's own JSON reader) and the record lists.
#include "core/base/jsonscan.h"
#include "core/link/commandcipher.h"
#include "core/link/commandmessage.h"
#include "core/link/commandreply.h"
#include "core/link/descipher.h"
#include "core/link/messageassembler.h"
#include "core/link/packet.h"
#include "core/link/packetreassembler.h"
#include "core/link/recordlistparser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

extern "C" {
#include <libavutil/des.h>
#include <libavutil/mem.h>
}

class TstLinkWire : public QObject
{
    Q_OBJECT

private slots:
    // Each _data slot fills the table for the slot of the same name that follows it.
    void desKnownAnswers_data();
    void desKnownAnswers();
    void desAgainstLibavutil();
    void desEncryptPadding_data();
    void desEncryptPadding();
    void desEncryptRejectsNull();
    void bodyCipher();
    void packetHeader();
    void reassembly_data();
    void reassembly();
    void reassemblyByteByByte();
    void messageFraming();
    void messageCap();
    void commandJson();
    void readCode_data();
    void readCode();
    void jsonScan_data();
    void jsonScan();
    void jsonScanDepth();
    void commandReply_data();
    void commandReply();
    void fileList();
    void appList();
    void listCap();
};

namespace {
// The reply of a message whose "data" is json.
CommandReply replyWithData(const QByteArray &json)
{
    // The text is wrapped as the "data" of a type 1, cmd 109 message, so the list parsers get a
    // whole reply. The length is left at its default.
    const std::optional<CommandReply> reply =
        CommandReply::read("{\"type\":1,\"cmd\":109,\"data\":" + json + "}");
    // A fixture that does not read as a reply aborts the whole run instead of returning an empty
    // reply that would mislead the checks.
    if (!reply)
        qFatal("not a reply: %s", json.constData());
    return *reply;
}
} // namespace

// This views the array's bytes as unsigned char for the DES calls. The pointer stays good only
// while the array lives unchanged.
static const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

void TstLinkWire::desKnownAnswers_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");
    // Every row is a whole number of 8-byte blocks. This row has three, each enciphered on its
    // own.
    QTest::newRow("now is the time")
        << QByteArray::fromHex("0123456789ABCDEF") << QByteArray("Now is the time for all ")
        << QByteArray::fromHex("3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53");
    QTest::newRow("zero key, zero block")
        << QByteArray::fromHex("0000000000000000") << QByteArray::fromHex("0000000000000000")
        << QByteArray::fromHex("8CA64DE9C1B123A7");
    QTest::newRow("all ones") << QByteArray::fromHex("FFFFFFFFFFFFFFFF")
                              << QByteArray::fromHex("FFFFFFFFFFFFFFFF")
                              << QByteArray::fromHex("7359B2163E4EDC58");
    QTest::newRow("textbook key") << QByteArray::fromHex("133457799BBCDFF1")
                                  << QByteArray::fromHex("0123456789ABCDEF")
                                  << QByteArray::fromHex("85E813540F0AB405");
    QTest::newRow("single key bit")
        << QByteArray::fromHex("3000000000000000") << QByteArray::fromHex("1000000000000001")
        << QByteArray::fromHex("958E6E627A05557B");
    // Parity bits (the low bit of every key byte) do not matter.
    QTest::newRow("parity ignored")
        << QByteArray::fromHex("0101010101010101") << QByteArray::fromHex("0000000000000000")
        << QByteArray::fromHex("8CA64DE9C1B123A7");
}

void TstLinkWire::desKnownAnswers()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);
    const DesCipher des(bytes(key));
    // encryptBlocks writes as many bytes as it reads and adds no padding, so the output is sized
    // to the input.
    QByteArray out(plain.size(), '\0');
    des.encryptBlocks(reinterpret_cast<unsigned char *>(out.data()), bytes(plain), plain.size());
    QCOMPARE(out.toHex().toUpper(), cipher.toHex().toUpper());
    QByteArray back(cipher.size(), '\0');
    // Deciphering the expected text must give the plain text back, which checks decryptBlocks with
    // the same key.
    des.decryptBlocks(reinterpret_cast<unsigned char *>(back.data()), bytes(cipher), cipher.size());
    QCOMPARE(back, plain);
}

void TstLinkWire::desAgainstLibavutil()
{
    // A fixed seed makes every run use the same keys and data, so a failure can be repeated.
    QRandomGenerator rng(20240611);
    AVDES *av = av_des_alloc();
    QVERIFY(av);
    // Each round draws a random 8-byte key, parity bits included, and 1 to 64 blocks of data, that
    // is 8 to 512 bytes.
    for (int round = 0; round < 200; ++round) {
        QByteArray key(8, '\0');
        for (char &c : key)
            c = char(rng.bounded(256));
        QByteArray data(8 * (1 + int(rng.bounded(64))), '\0');
        for (char &c : data)
            c = char(rng.bounded(256));

        QByteArray ours(data.size(), '\0');
        DesCipher(bytes(key))
            .encryptBlocks(reinterpret_cast<unsigned char *>(ours.data()), bytes(data),
                           data.size());
        QByteArray theirs(data.size(), '\0');
        // In av_des_init, 64 is the key length in bits and 0 selects encryption. av_des_crypt
        // counts in 8-byte blocks, hence the division by 8, and a null IV gives ECB.
        QCOMPARE(av_des_init(av, bytes(key), 64, 0), 0);
        av_des_crypt(av, reinterpret_cast<uint8_t *>(theirs.data()), bytes(data), data.size() / 8,
                     nullptr, 0);
        QCOMPARE(ours.toHex(), theirs.toHex());

        // Our padded ECB deciphers with theirs and the other way round.
        const QByteArray padded = DesCipher::encryptEcb(data.left(data.size() - 3), key);
        QByteArray plain(padded.size(), '\0');
        // The key is set up again with 1, for decryption, to match the decrypt flag passed to
        // av_des_crypt.
        QCOMPARE(av_des_init(av, bytes(key), 64, 1), 0);
        av_des_crypt(av, reinterpret_cast<uint8_t *>(plain.data()), bytes(padded),
                     padded.size() / 8, nullptr, 1);
        QCOMPARE(plain.left(data.size() - 3), data.left(data.size() - 3));
        QCOMPARE(plain.right(3), QByteArray(3, '\3'));
    }
    // av_free releases what av_des_alloc returned.
    av_free(av);
}

void TstLinkWire::desEncryptPadding_data()
{
    // The output is the next multiple of 8 strictly above the input, and the pad value is outLen
    // minus inLen. For example, 17 bytes become 24 with seven bytes of 7, and 0 bytes become one
    // block of eight 8s.
    QTest::addColumn<int>("inLen");
    QTest::addColumn<int>("outLen");
    QTest::addColumn<int>("padValue");
    QTest::newRow("empty") << 0 << 8 << 8;
    QTest::newRow("5 bytes") << 5 << 8 << 3;
    QTest::newRow("7 bytes") << 7 << 8 << 1;
    QTest::newRow("8 bytes: whole padding block") << 8 << 16 << 8;
    QTest::newRow("16 bytes") << 16 << 24 << 8;
    QTest::newRow("17 bytes") << 17 << 24 << 7;
}

void TstLinkWire::desEncryptPadding()
{
    QFETCH(int, inLen);
    QFETCH(int, outLen);
    QFETCH(int, padValue);
    const QByteArray key("vexa9Lor");
    QByteArray in(inLen, 'x');
    // Letters are always above the pad values 1 to 8, so data and padding cannot be confused in
    // the checks below.
    for (int i = 0; i < inLen; ++i)
        in[i] = char('a' + i % 26);
    // inLen+9 leaves room for the at most eight pad bytes.
    QByteArray out(inLen + 9, '\0');
    // Starting at -1, a call that never sets the length fails the comparison.
    int written = -1;
    // desEncrypt returns 0 on success and reports the bytes written through its length pointer.
    QCOMPARE(desEncrypt(reinterpret_cast<unsigned char *>(out.data()), &written, bytes(in), inLen,
                        bytes(key)),
             0);
    QCOMPARE(written, outLen);
    out.resize(written);
    QByteArray plain(written, '\0');
    DesCipher(bytes(key))
        .decryptBlocks(reinterpret_cast<unsigned char *>(plain.data()), bytes(out), written);
    QCOMPARE(plain.left(inLen), in);
    QCOMPARE(plain.mid(inLen), QByteArray(written - inLen, char(padValue)));
}

// A null output, input or key each makes desEncrypt return -1.
void TstLinkWire::desEncryptRejectsNull()
{
    unsigned char buf[16];
    int len = 0;
    const unsigned char key[8] = {};
    QCOMPARE(desEncrypt(nullptr, &len, buf, 4, key), -1);
    QCOMPARE(desEncrypt(buf, &len, nullptr, 4, key), -1);
    QCOMPARE(desEncrypt(buf, &len, buf, 4, nullptr), -1);
}

void TstLinkWire::bodyCipher()
{
    // A 16-byte JSON text: 24 cipher bytes, 32 Base64 characters, then "/end".
    const QByteArray json16("{\"a\":\"12345678\"}");
    // The later arithmetic rests on this size: 16 bytes get a whole padding block, making 24, and
    // 24 bytes make 32 Base64 characters.
    QCOMPARE(json16.size(), 16);
    // Only the text before /end is enciphered. The mark is appended again in clear so the receiver
    // can still find the end.
    const QByteArray body = CommandCipher::encipherBody(json16 + "/end");
    QVERIFY(body.endsWith("/end"));
    QCOMPARE(body.size(), 32 + 4);
    QCOMPARE(QByteArray::fromBase64(body.left(32)).size(), 24);

    // This text is 5 bytes, which pads to one 8-byte block. Base64 of 8 bytes is 12 characters
    // with padding, plus 4 for /end.
    const QByteArray body5 = CommandCipher::encipherBody("{\"\":1/end");
    QCOMPARE(body5.size(), 12 + 4);

    // Codebook mode: equal plain blocks give equal cipher blocks.
    const QByteArray twice = QByteArray("ABCDEFGH") + "ABCDEFGH";
    // chopped(4) removes the clear /end before decoding, leaving three cipher blocks whose first
    // two must match.
    const QByteArray c =
        QByteArray::fromBase64(CommandCipher::encipherBody(twice + "/end").chopped(4));
    QCOMPARE(c.mid(0, 8), c.mid(8, 8));

    // Only the first 8 key characters count.
    QCOMPARE(DesCipher::encryptEcb(json16, "vexa9Lorbtinka"),
             DesCipher::encryptEcb(json16, "vexa9LorXXXXXX"));
    // Changing the eighth character changes the output, so all eight of the first characters
    // count.
    QVERIFY(DesCipher::encryptEcb(json16, "vexa9Lorbtinka") !=
            DesCipher::encryptEcb(json16, "vexa9LoXbtinka"));

    // The TV side gets the JSON text back.
    const QByteArray message =
        CommandMessage::command(102, "http://10.0.0.5:11008/a b.mkv").toJson();
    bool ok = false;
    // decipherText takes the Base64 without /end, returns the plain JSON and sets ok.
    QCOMPARE(
        CommandCipher::decipherText(CommandCipher::encipherBody(message + "/end").chopped(4), &ok),
        message);
    QVERIFY(ok);
    // The input is not Base64 at all, so ok is false.
    CommandCipher::decipherText("not base64!", &ok);
    QVERIFY(!ok);
    // This is valid Base64 of 5 bytes, which is not a whole DES block, so it is refused as well.
    CommandCipher::decipherText(QByteArray("12345").toBase64(), &ok);
    QVERIFY(!ok);
}

void TstLinkWire::packetHeader()
{
    // A frame is "PKG/", four zero bytes, a 4-byte body length in the chosen byte order, then the
    // body: 12 bytes of header before "abc".
    QCOMPARE(Packet::frame("abc", Packet::LittleEndian), QByteArray("PKG/\0\0\0\0\3\0\0\0abc", 15));
    QCOMPARE(Packet::frame("abc", Packet::BigEndian), QByteArray("PKG/\0\0\0\0\0\0\0\3abc", 15));
    const QByteArray big = Packet::header(0x01020304, Packet::LittleEndian);
    // Bytes 8 to 11 hold the length. In little-endian order 0x01020304 is stored as 04 03 02 01.
    QCOMPARE(big.mid(8), QByteArray("\4\3\2\1", 4));
    // 70000 is 0x11170 and needs three bytes, so the round trip shows readLength uses more than
    // the low two bytes.
    QCOMPARE(
        Packet::readLength(Packet::header(70000, Packet::BigEndian).constData(), Packet::BigEndian),
        70000u);
}

// The reassembly tests frame their incoming packets big-endian through this helper.
static QByteArray tvPacket(const QByteArray &body)
{
    return Packet::frame(body, Packet::BigEndian);
}

void TstLinkWire::reassembly_data()
{
    // Each row gives the chunks fed in order, the bodies expected in total and the bytes left
    // buffered afterwards.
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<QByteArray>>("bodies");
    QTest::addColumn<int>("left");

    // a is 12 + 9 = 21 bytes and b is 12 + 10 = 22 bytes.
    const QByteArray a = tvPacket("first/end");
    const QByteArray b = tvPacket("second/end");
    QTest::newRow("whole") << QList<QByteArray>{a} << QList<QByteArray>{"first/end"} << 0;
    QTest::newRow("two in one read")
        << QList<QByteArray>{a + b} << QList<QByteArray>{"first/end", "second/end"} << 0;
    // A cut at 6 falls inside the 12-byte header, and a cut at 15 falls three bytes into the body.
    QTest::newRow("split in header")
        << QList<QByteArray>{a.left(6), a.mid(6)} << QList<QByteArray>{"first/end"} << 0;
    QTest::newRow("split in body")
        << QList<QByteArray>{a.left(15), a.mid(15)} << QList<QByteArray>{"first/end"} << 0;
    // The junk ends in "PKG" without the slash, so a partial match of the magic must not be taken
    // for a header.
    QTest::newRow("junk before magic")
        << QList<QByteArray>{"garbage PKG" + a} << QList<QByteArray>{"first/end"} << 0;
    // A read with no magic is thrown away entirely, and the next read parses from a clean start.
    QTest::newRow("junk only is dropped")
        << QList<QByteArray>{"no header here", a} << QList<QByteArray>{"first/end"} << 0;
    // The read ends on "PK". Those two bytes must be kept until the next read completes the magic.
    QTest::newRow("magic split across reads") << QList<QByteArray>{a + b.left(2), b.mid(2)}
                                              << QList<QByteArray>{"first/end", "second/end"} << 0;
    // b's 12-byte header and one body byte, 13 bytes in all, stay buffered waiting for the rest.
    QTest::newRow("partial packet waits")
        << QList<QByteArray>{a + b.left(13)} << QList<QByteArray>{"first/end"} << 13;
    // A zero length gives one empty body rather than nothing.
    QTest::newRow("empty body") << QList<QByteArray>{tvPacket("")} << QList<QByteArray>{""} << 0;
    // A large body with packets before and the start of the next behind it.
    const QByteArray large(PacketReassembler::shrinkAbove + 10, 'L');
    // The first read has a whole and 100 bytes of the large packet, that is its header plus 88
    // body bytes. The second has the rest of it, all of b and 7 bytes of a, and the third finishes
    // a.
    QTest::newRow("large packet between others")
        << QList<QByteArray>{a + tvPacket(large).left(100),
                             tvPacket(large).mid(100) + b + a.left(7), a.mid(7)}
        << QList<QByteArray>{"first/end", large, "second/end", "first/end"} << 0;
    // A length above the 64 MiB message cap drops the buffer before any body is kept.
    QTest::newRow("length over the cap drops buffer")
        << QList<QByteArray>{Packet::header(64 * 1024 * 1024 + 1, Packet::BigEndian) + a}
        << QList<QByteArray>{} << 0;
    // With the 12-byte header, this length makes a packet of 2147483647 bytes, the int maximum. It
    // must be refused without the sum overflowing.
    QTest::newRow("2 GiB length drops buffer")
        << QList<QByteArray>{Packet::header(2147483635u, Packet::BigEndian) + "xy"}
        << QList<QByteArray>{} << 0;
    // A length exactly at the cap is accepted, so the header and "xy", 14 bytes, stay buffered.
    QTest::newRow("largest length waits")
        << QList<QByteArray>{Packet::header(64 * 1024 * 1024, Packet::BigEndian) + "xy"}
        << QList<QByteArray>{} << 14;
    // After a refused length the reassembler looks for the next magic and reads a normally.
    QTest::newRow("stream goes on after oversize")
        << QList<QByteArray>{Packet::header(0xffffffffu, Packet::BigEndian), a}
        << QList<QByteArray>{"first/end"} << 0;
}

void TstLinkWire::reassembly()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<QByteArray>, bodies);
    QFETCH(int, left);
    PacketReassembler r(Packet::BigEndian);
    QList<QByteArray> got;
    // feed returns the bodies completed by each read, possibly none.
    for (const QByteArray &read : reads)
        got += r.feed(read);
    QCOMPARE(got, bodies);
    QCOMPARE(r.bufferedBytes(), left);
}

void TstLinkWire::reassemblyByteByByte()
{
    // A stream of many packets cut at every possible place arrives intact.
    QByteArray stream;
    QList<QByteArray> sent;
    for (int i = 0; i < 20; ++i) {
        // Body i is the number i written i times, then /end. For example, 3 gives "333/end" and 0
        // gives just "/end".
        const QByteArray body = QByteArray::number(i).repeated(i) + "/end";
        sent.append(body);
        stream += Packet::frame(body, Packet::LittleEndian);
    }
    PacketReassembler r(Packet::LittleEndian);
    QList<QByteArray> got;
    // Feeding one byte at a time puts a cut at every place, including the little-endian length
    // field.
    for (char c : stream)
        got += r.feed(QByteArray(1, c));
    QCOMPARE(got, sent);
    QCOMPARE(r.bufferedBytes(), 0);
}

void TstLinkWire::messageFraming()
{
    // The assembler joins packet bodies until the /end mark and returns the text before it.
    MessageAssembler m;
    QByteArray message;
    // One message over three packets: nothing until the body with "/end".
    QVERIFY(!m.feed("{\"cmd\":", &message));
    QVERIFY(!m.feed("109,\"data\":[]", &message));
    QVERIFY(m.feed("}/end", &message));
    QCOMPARE(message, QByteArray("{\"cmd\":109,\"data\":[]}"));
    // Once a message is complete, nothing is kept in the buffer.
    QCOMPARE(m.bufferedBytes(), 0);

    // The mark split across two bodies still ends the message.
    QVERIFY(!m.feed("{}/e", &message));
    // The mark is found across two bodies, so the search runs over the joined buffer, not each
    // body alone.
    QVERIFY(m.feed("nd", &message));
    QCOMPARE(message, QByteArray("{}"));

    // Two messages in one body: the first counts, the rest is lost.
    QVERIFY(m.feed("{\"a\":1}/end{\"b\":2}/end", &message));
    QCOMPARE(message, QByteArray("{\"a\":1}"));
    QCOMPARE(m.bufferedBytes(), 0);

    // A whole message in one body handed over is taken, not copied: large
    // replies are held once.
    QByteArray body = QByteArray(1 << 20, 'x') + "/end";
    // The pointer is taken before the move, so the later comparison can show that the message uses
    // the same buffer with only its /end suffix cut.
    const char *bytes = body.constData();
    QVERIFY(m.feed(std::move(body), &message));
    QCOMPARE(message.size(), 1 << 20);
    QCOMPARE(message.constData(), bytes);
}

void TstLinkWire::messageCap()
{
    // 100 is the cap in bytes for a message that has not yet ended.
    MessageAssembler m(100);
    QByteArray message;
    QVERIFY(!m.feed(QByteArray(60, 'x'), &message));
    QCOMPARE(m.bufferedBytes(), 60);
    // The warning must appear exactly as written. Once it has been recorded, Qt Test does not
    // report it.
    QTest::ignoreMessage(QtWarningMsg, "message over 100 bytes without /end, dropped");
    // 60 + 60 = 120 bytes goes over the cap of 100 with no /end, so the whole buffer is dropped.
    QVERIFY(!m.feed(QByteArray(60, 'x'), &message));
    QCOMPARE(m.bufferedBytes(), 0);
    // The next message is read normally.
    QVERIFY(m.feed("{}/end", &message));
    QCOMPARE(message, QByteArray("{}"));
}

void TstLinkWire::commandJson()
{
    // Every field is written as a string, with keys in alphabetical order. index, total and type
    // come out as "1" here.
    QCOMPARE(CommandMessage::command(101, "http://10.0.0.5:11008/home/u/a.apk").toJson(),
             QByteArray("{\"cmd\":\"101\",\"data\":\"http://10.0.0.5:11008/home/u/a.apk\","
                        "\"index\":\"1\",\"total\":\"1\",\"type\":\"1\"}"));
    // A value with "/end" in it must not end the message early; it still
    // reads back as the same text.
    const QByteArray json = CommandMessage::command(108, "/mnt/endless/x\"y").toJson();
    QVERIFY(!json.contains("/end"));
    const QJsonObject back = QJsonDocument::fromJson(json).object();
    QCOMPARE(back.value("data").toString(), QString("/mnt/endless/x\"y"));
    // fromJson turns the string fields back into numbers.
    const CommandMessage m = CommandMessage::fromJson(back);
    QCOMPARE(m.type, 1);
    QCOMPARE(m.cmd, 108);
    QCOMPARE(m.index, 1);
    QCOMPARE(m.total, 1);
}

void TstLinkWire::readCode_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("code");
    // A number, or a string holding one, gives the code. Anything else gives 0, so 0 also stands
    // for no code, as the "0" row shows.
    QTest::newRow("number") << QByteArray("{\"v\":109}") << 109;
    QTest::newRow("string") << QByteArray("{\"v\":\"109\"}") << 109;
    QTest::newRow("string not a number") << QByteArray("{\"v\":\"abc\"}") << 0;
    QTest::newRow("missing") << QByteArray("{}") << 0;
    QTest::newRow("null") << QByteArray("{\"v\":null}") << 0;
    QTest::newRow("array") << QByteArray("{\"v\":[1]}") << 0;
    QTest::newRow("zero string") << QByteArray("{\"v\":\"0\"}") << 0;
}

void TstLinkWire::readCode()
{
    QFETCH(QByteArray, json);
    QFETCH(int, code);
    QCOMPARE(CommandMessage::readCode(QJsonDocument::fromJson(json).object().value("v")), code);
}

void TstLinkWire::jsonScan_data()
{
    QTest::addColumn<QByteArray>("json");
    // Qt's reader is the oracle: the scan takes what it takes and refuses
    // what it refuses (for the objects and arrays Qt 5 reads at the top).
    const char *texts[] = {
        R"({})",
        R"([])",
        R"( { "a" : [ 1 , -2.5e+3 , true , false , null , "x" ] , "b" : { } } )",
        R"({"s":"\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00"})",
        R"({"n":[0,-0,1.5,1e9,1E-9,123456789012345678901234567890]})",
        R"([{"name":"a"},{"name":"b"},7,"x",[]])",
        R"({"a":1,"a":2})",
        R"({"a":1,})",
        R"([1,])",
        R"({"a" 1})",
        R"({"a":01})",
        R"({"a":1.})",
        R"({"a":-})",
        R"({"a":1.e5})",
        R"({"a":.5})",
        R"({"a":1e})",
        R"({"a":tru})",
        R"({"a":"unterminated})",
        R"({"a":"unknown \x escape"})",
        "{\"a\":\"bell\x07\"}",
        "{\"a\":\"\xe7\x94\xb5\xe8\xa7\x86 \xf0\x9f\x93\xba\"}",
        "{\"a\":\"\xff\"}",
        "{\"a\":\"\xc0\xaf\"}",
        "{\"a\":\"\xed\xa0\x80\"}",
        "{\"a\":\"\xe7\x94\"}",
        R"({"a":"\u12"})",
        "{\"a\":\"tab\there\"}",
        R"({"a":1} x)",
        R"({"a":1}})",
        R"({a:1})",
        R"([)",
        "",
    };
    // Each text serves both as the row name and as the data.
    for (const char *t : texts)
        QTest::newRow(t) << QByteArray(t);
}

void TstLinkWire::jsonScan()
{
    QFETCH(QByteArray, json);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    const bool qtTakes = error.error == QJsonParseError::NoError;
    const JsonScan scan(json);
    const JsonScan::Span top = scan.top();
    // The scan must give a valid top span exactly when Qt accepts the text.
    QCOMPARE(top.isValid(), qtTakes);
    if (!qtTakes) {
        // Every refusal comes with an error text.
        QVERIFY(!scan.error().isEmpty());
        return;
    }
    // Built from the scanned span, the value is Qt's.
    const QJsonValue value = scan.value(top);
    QCOMPARE(value, doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    // Each member and element read on its own is the one Qt read.
    if (doc.isObject()) {
        const QJsonObject object = doc.object();
        QStringList keys;
        // Keys are collected as a list, so a repeated key appears more than once in it. The check
        // only asks that each of Qt's keys is among them.
        scan.members(top, [&](const QString &key, JsonScan::Span) {
            keys << key;
            return true;
        });
        for (const QString &key : object.keys())
            QVERIFY(keys.contains(key));
        for (auto it = object.begin(); it != object.end(); ++it)
            QCOMPARE(scan.value(scan.member(top, it.key())), it.value());
    } else {
        QJsonArray elements;
        scan.elements(top, [&](JsonScan::Span v) {
            elements.append(scan.value(v));
            return true;
        });
        // The elements walked in order must match Qt's array.
        QCOMPARE(elements, doc.array());
    }
}

void TstLinkWire::jsonScanDepth()
{
    // Nesting is bounded: a peer's brackets cannot exhaust the stack.
    const QByteArray ok = QByteArray(JsonScan::MaxDepth, '[') + QByteArray(JsonScan::MaxDepth, ']');
    // Exactly MaxDepth levels of nesting are still accepted.
    QVERIFY(JsonScan(ok).top().isValid());
    const int deep = 1000000;
    const QByteArray tooDeep = QByteArray(deep, '[') + QByteArray(deep, ']');
    const JsonScan scan(tooDeep);
    QVERIFY(!scan.top().isValid());
    // A million levels are refused with an error text instead of a crash.
    QVERIFY(scan.error().contains("nested too deep"));
}

void TstLinkWire::commandReply_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("cmd");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("result");
    // bytes gives the string as it stands, with no Base64 decoding.
    QTest::newRow("numbers") << QByteArray(R"({"type":2,"cmd":202,"data":"aGk="})") << true << 2
                             << 202 << QByteArray("aGk=") << QString();
    QTest::newRow("texts") << QByteArray(R"({"type":"1","cmd":"101","data":"a.apk","result":"ok"})")
                           << true << 1 << 101 << QByteArray("a.apk") << QString("ok");
    // JSON writers may escape "/", which Base64 uses.
    QTest::newRow("escaped slash") << QByteArray(R"({"type":2,"cmd":202,"data":"ab\/cd\n"})")
                                   << true << 2 << 202 << QByteArray("ab/cd\n") << QString();
    QTest::newRow("UTF-8 escapes")
        << QByteArray(R"({"type":1,"cmd":101,"data":"\u7535\u89c6.apk","result":"ok"})") << true
        << 1 << 101 << QString::fromUtf8("电视.apk").toUtf8() << QString("ok");
    // data that is not a string reads as empty bytes, and the reply is still read.
    QTest::newRow("data no string") << QByteArray(R"({"type":1,"cmd":101,"data":[1]})") << true << 1
                                    << 101 << QByteArray() << QString();
    // For both cmd and data, the last of a repeated key counts.
    QTest::newRow("last of a repeated key")
        << QByteArray(R"({"cmd":1,"cmd":109,"type":1,"data":"a","data":"b"})") << true << 1 << 109
        << QByteArray("b") << QString();
    // A code of 100 digits gives 0 instead of overflowing, and the reply still reads.
    QTest::newRow("code too long")
        << QByteArray(R"({"type":1,"cmd":")" + QByteArray(100, '1') + R"("})") << true << 1 << 0
        << QByteArray() << QString();
    // A top-level array, or text that is not JSON, gives no reply but does give an error text.
    QTest::newRow("not an object")
        << QByteArray(R"([1,2])") << false << 0 << 0 << QByteArray() << QString();
    QTest::newRow("not JSON") << QByteArray(R"({"type":1,)") << false << 0 << 0 << QByteArray()
                              << QString();
}

void TstLinkWire::commandReply()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, read);
    QString error;
    // A length of -1 takes the whole array.
    const std::optional<CommandReply> reply = CommandReply::read(json, -1, &error);
    QCOMPARE(bool(reply), read);
    if (!reply) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QTEST(reply->type(), "type");
    QTEST(reply->cmd(), "cmd");
    QTEST(reply->bytes("data"), "data");
    QTEST(reply->text("result"), "result");
    // The same as Qt reads the message.
    const QJsonObject qt = QJsonDocument::fromJson(json).object();
    QCOMPARE(reply->text("data"), qt.value("data").toString());
    // type must agree with what readCode makes of Qt's value.
    QCOMPARE(reply->type(), CommandMessage::readCode(qt.value("type")));

    // Only the first length bytes count (the rest of a buffer is not the message).
    const std::optional<CommandReply> cut = CommandReply::read(json + "/end junk", json.size());
    QVERIFY(cut);
    QCOMPARE(cut->bytes("data"), reply->bytes("data"));
}

void TstLinkWire::fileList()
{
    const QByteArray json = R"([
        {"name":"Movies","type":"1","modifed":"2024-01-02 03:04:05","size":4096},
        {"name":"a.mkv","type":"0","modifed":"2024-01-02","size":9126316},
        {"name":"big.iso","type":"0","modifed":"x","size":1234567},
        {"name":"half","type":"0","modifed":"x","size":0.5},
        {"name":5,"type":null,"modifed":[],"size":"77"},
        "not an object"
    ])";
    const std::optional<RecordListParser::Result> result =
        RecordListParser::fileList(replyWithData(json));
    QVERIFY(result);
    const RecordList *list = &result->list;
    // The total counts all six entries, the non-object one included.
    QCOMPARE(result->total, 6);
    QCOMPARE(list->size(), 6);
    QCOMPARE(list->at(0).value("name"), QString("Movies"));
    QCOMPARE(list->at(0).value("type"), QString("1"));
    QCOMPARE(list->at(0).value("modifed"), QString("2024-01-02 03:04:05"));
    QCOMPARE(list->at(0).value("size"), QString("4096"));
    // Numeric sizes are written with six significant digits in %g style, so 9126316 gives
    // "9.12632e+06" and 0.5 gives "0.5".
    QCOMPARE(list->at(1).value("size"), QString("9.12632e+06"));
    QCOMPARE(list->at(2).value("size"), QString("1.23457e+06"));
    QCOMPARE(list->at(3).value("size"), QString("0.5"));
    // A name that is a number, a null type and an array for modifed all come out empty. The string
    // "77" is kept as it is.
    QCOMPARE(list->at(4).value("name"), QString());
    QCOMPARE(list->at(4).value("type"), QString());
    QCOMPARE(list->at(4).value("modifed"), QString());
    QCOMPARE(list->at(4).value("size"), QString("77"));
    // An entry that is not an object still gives a record holding the four file keys.
    QCOMPARE(list->at(5).keys(), (QStringList{"modifed", "name", "size", "type"}));

    // data that is an object or a string gives no list. An empty array gives an empty list with a
    // total of 0.
    QVERIFY(!RecordListParser::fileList(replyWithData("{\"a\":1}")));
    QVERIFY(!RecordListParser::fileList(replyWithData("\"text\"")));
    const std::optional<RecordListParser::Result> empty =
        RecordListParser::fileList(replyWithData("[]"));
    QVERIFY(empty && empty->list.isEmpty() && empty->total == 0);
}

void TstLinkWire::appList()
{
    const QByteArray json = R"([{"name":"Player","version":"1.2","size":"3M",
        "package":"org.example.player","remove":"true","update":"false","extra":"x"},
        {"name":"Bare"}, {"name":"First","name":"Caf\u00e9 \"TV\""}])";
    const std::optional<RecordListParser::Result> result =
        RecordListParser::appList(replyWithData(json));
    QVERIFY(result);
    QCOMPARE(result->list.size(), 3);
    // The last of a repeated name counts, escapes resolved.
    QCOMPARE(result->list.at(2).value("name"), QString::fromUtf8("Caf\xc3\xa9 \"TV\""));
    // list.value(row, key) is the same as at(row).value(key).
    QCOMPARE(result->list.value(2, "name"), result->list.at(2).value("name"));
    // A copy keeps its records while the original grows.
    RecordList copy = result->list;
    RecordList grown = result->list;
    grown.append({{"name", "Late"}, {"extra", "x"}});
    QCOMPARE(copy.size(), 3);
    QCOMPARE(grown.size(), 4);
    QCOMPARE(grown.last(), (RecordList::Record{{"name", "Late"}, {"extra", "x"}}));
    // "extra" came only with the record appended to grown. The parsed app records never kept it,
    // so copy does not know the key.
    QCOMPARE(copy.keyIndex("extra"), -1);
    QCOMPARE(result->list.at(0).value("package"), QString("org.example.player"));
    QCOMPARE(result->list.at(0).value("remove"), QString("true"));
    // Seven keys were sent but six are kept, so "extra" is not one of the app keys.
    QCOMPARE(result->list.at(0).size(), 6);
    // A key an entry lacks reads as an empty string.
    QCOMPARE(result->list.at(1).value("version"), QString());
    QVERIFY(!RecordListParser::appList(replyWithData("{\"a\":1}")));
}

void TstLinkWire::listCap()
{
    // A list longer than the cap gives its first MaxEntries, counted in all.
    const int sent = RecordListParser::MaxEntries + 2500;
    QByteArray files = "[";
    QByteArray apps = "[";
    for (int i = 0; i < sent; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Each entry but the first is preceded by a comma.
        const QByteArray comma = i ? "," : "";
        files += comma + R"({"name":"f)" + n + R"(","type":"0","size":1})";
        apps += comma + R"({"name":"App )" + n + R"(","package":"p)" + n + R"("})";
    }
    files += "]";
    apps += "]";
    const std::optional<RecordListParser::Result> f =
        RecordListParser::fileList(replyWithData(files));
    QVERIFY(f);
    QCOMPARE(f->total, sent);
    QCOMPARE(f->list.size(), RecordListParser::MaxEntries);
    // The list keeps the entries in order up to the cap, so the last kept name is f followed by
    // MaxEntries - 1.
    QCOMPARE(f->list.last().value("name"), QString("f%1").arg(RecordListParser::MaxEntries - 1));
    const std::optional<RecordListParser::Result> a =
        RecordListParser::appList(replyWithData(apps));
    QVERIFY(a);
    QCOMPARE(a->total, sent);
    QCOMPARE(a->list.size(), RecordListParser::MaxEntries);
    QCOMPARE(a->list.first().value("package"), QString("p0"));
}

// QTEST_GUILESS_MAIN builds a main with a QCoreApplication, and these tests need no GUI.
QTEST_GUILESS_MAIN(TstLinkWire)
#include "tst_linkwire.moc"
