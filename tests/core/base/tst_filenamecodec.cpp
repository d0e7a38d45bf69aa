// File names as bytes: the codec that keeps every byte of a name, against Qt's
// own UTF-8 decoder for valid text, and real files whose names are not UTF-8.
#include "core/base/filenamecodec.h"
#include "core/http/httppath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDecoder>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

class FileNameCodecTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { FileNameCodec::install(); }

    void bytesComeBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("ASCII") << QByteArray("clip 1.mp4") << true;
        QTest::newRow("two, three and four bytes")
            << QByteArray("\xc3\x9cnï/\xe8\xa7\x86\xe9\xa2\x91 \xf0\x9f\x8e\xac.mkv") << true;
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\x80"
                                                 "bad.mp4")
                                   << false;
        QTest::newRow("Latin-1") << QByteArray("caf\xe9.mp3") << false;
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf"
                                                      "b")
                                        << false;
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80x") << false;
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << false;
        QTest::newRow("cut at the end") << QByteArray("abc\xe4\xbd") << false;
        QTest::newRow("an escape's own UTF-8") << QByteArray("\xed\xb2\x80") << false;
    }

    void bytesComeBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, utf8);
        const QString name = QFile::decodeName(bytes);
        QCOMPARE(QFile::encodeName(name), bytes);
        if (utf8)
            QCOMPARE(name, QString::fromUtf8(bytes));
        // The same piece by piece, as a stream decoder reads it.
        QTextDecoder decoder(QTextCodec::codecForLocale());
        QString pieces;
        for (char c : bytes)
            pieces += decoder.toUnicode(&c, 1);
        // A sequence cut at the end waits for bytes that may still come.
        const bool cut = QTest::currentDataTag() == QByteArray("cut at the end");
        QCOMPARE(pieces, cut ? QString("abc") : name);
        // A URL carries the bytes, and the file server reads them back.
        QString decoded;
        QVERIFY(HttpPath::decode(HttpPath::encode("/" + name), &decoded));
        QCOMPARE(QFile::encodeName(decoded), "/" + bytes);
    }

    void randomBytesComeBack()
    {
        QRandomGenerator random(17);
        for (int i = 0; i < 2000; ++i) {
            QByteArray bytes(int(random.bounded(1, 40)), '\0');
            for (char &c : bytes)
                c = char(random.bounded(1, 256));
            QCOMPARE(QFile::encodeName(QFile::decodeName(bytes)), bytes);
        }
    }

    // A file made with the raw bytes is found, opened and listed by its name.
    void realFileWithAName()
    {
        QTemporaryDir dir;
        const QByteArray raw = QFile::encodeName(dir.path()) + "/\xff\xfe\x80"
                                                               "bad.mp4";
        const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "frames", 6), ssize_t(6));
        ::close(fd);
        const QStringList listed = QDir(dir.path()).entryList(QDir::Files);
        QCOMPARE(listed.size(), 1);
        const QString path = dir.filePath(listed.first());
        QCOMPARE(QFile::encodeName(path), raw);
        QVERIFY(QFileInfo(path).isFile());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("frames"));
    }
};

QTEST_GUILESS_MAIN(FileNameCodecTest)
#include "tst_filenamecodec.moc"
