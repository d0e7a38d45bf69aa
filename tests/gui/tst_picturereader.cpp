// Pictures from peers read within limits: the header's size decides before
// anything is decoded, and a large allowed picture comes at the size of the
// place it is shown in. Store icons and TV screenshots, with their own limits.
#include "core/remote/screenshotbytes.h"
#include "core/store/storeicons.h"
#include "gui/picturereader.h"
#include "hostilepayload.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

namespace {
QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// A GIF of one white frame of frame pixels on a logical screen of screen
// pixels, written byte by byte: header, logical screen with a two-colour table, image
// descriptor, LZW data, trailer.
QByteArray gif(QSize screen, QSize frame)
{
    const auto le16 = [](int v) { return QByteArray(1, char(v & 0xff)) + char(v >> 8); };
    QByteArray out = "GIF89a" + le16(screen.width()) + le16(screen.height());
    out += QByteArray("\x80\x00\x00\x00\x00\x00\xff\xff\xff", 9); // two colours
    out += ',' + le16(0) + le16(0) + le16(frame.width()) + le16(frame.height()) + '\0';
    out += QByteArray("\x02\x02\x44\x01\x00;", 6); // LZW data, then the trailer
    return out;
}
} // namespace

class PictureReaderTest : public QObject
{
    Q_OBJECT
private slots:
    void limits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("screenshot");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("size"); // invalid: refused
        QTest::addColumn<QString>("why");
        namespace P = HostilePayload;
        QTest::newRow("icon") << P::blackPng(64, 64) << false << QSize() << QSize(64, 64) << "";
        QTest::newRow("icon scaled to its cell")
            << P::blackPng(1024, 1024) << false << QSize(96, 96) << QSize(96, 96) << "";
        QTest::newRow("icon smaller than its cell")
            << P::blackPng(40, 30) << false << QSize(96, 96) << QSize(40, 30) << "";
        QTest::newRow("JPEG icon scaled while decoded")
            << jpeg(800, 600) << false << QSize(80, 60) << QSize(80, 60) << "";
        // What the hostile store sends: a megabyte that decodes to a gigabyte.
        QTest::newRow("icon bomb 16384 x 16384")
            << P::blackPng(16384, 16384) << false << QSize(96, 96) << QSize()
            << "16384x16384 pixels";
        QTest::newRow("GIF icon") << gif(QSize(1, 1), QSize(1, 1)) << false << QSize()
                                  << QSize(1, 1) << "";
        // The frame is small; the canvas it is painted on is not.
        QTest::newRow("GIF icon of 1x1 on a screen of 16000x16000")
            << gif(QSize(16000, 16000), QSize(1, 1)) << false << QSize(96, 96) << QSize()
            << "16000x16000 pixels";
        QTest::newRow("icon one pixel too wide")
            << P::blackPng(1025, 8) << false << QSize() << QSize() << "1025x8 pixels";
        QTest::newRow("screenshot 8000 x 8000 (sides allowed, pixels not)")
            << P::blackPng(8000, 8000) << true << QSize() << QSize() << "8000x8000 pixels";
        QTest::newRow("screenshot at 64 MiB of pixels")
            << P::blackPng(4096, 4096) << true << QSize() << QSize(4096, 4096) << "";
        QTest::newRow("not a picture")
            << QByteArray("P1\n2 2\n0 1\n1 0\n") << true << QSize() << QSize() << "format";
        QTest::newRow("truncated PNG")
            << P::blackPng(64, 64).left(40) << false << QSize() << QSize() << "";
    }

    void limits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, screenshot);
        QFETCH(QSize, target);
        QFETCH(QSize, size);
        QFETCH(QString, why);
        QString reason;
        const QImage image = PictureReader::read(
            bytes, screenshot ? ScreenshotBytes::Limits : StoreIcons::IconLimits, target, &reason);
        QCOMPARE(image.isNull() ? QSize() : image.size(), size);
        if (!size.isValid()) {
            QVERIFY(!reason.isEmpty());
            QVERIFY2(reason.contains(why), qPrintable(reason));
        }
    }
};

QTEST_GUILESS_MAIN(PictureReaderTest)
#include "tst_picturereader.moc"
