// The remote's key rules and the screenshot size cap, without a TV.
#include "core/remote/remotekeypad.h"
#include "core/remote/screenshotbytes.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

namespace {
QList<int> codes(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out.append(args.at(0).toInt());
    return out;
}
} // namespace

class RemoteTest : public QObject
{
    Q_OBJECT
private slots:
    void plainKeysAndShortPresses()
    {
        RemoteKeyPad pad;
        QSignalSpy sent(&pad, &RemoteKeyPad::sendKey);
        pad.click(RemoteKeyPad::Power);
        pad.press(RemoteKeyPad::Up); // no hold rule: sent at once
        pad.press(RemoteKeyPad::Home);
        QVERIFY(codes(sent) == (QList<int>{26, 19}));
        pad.release(RemoteKeyPad::Home);
        pad.press(RemoteKeyPad::VolumeDown);
        pad.release(RemoteKeyPad::VolumeDown);
        // A release of a key that is not held sends nothing.
        pad.release(RemoteKeyPad::VolumeUp);
        pad.release(RemoteKeyPad::Home);
        QCOMPARE(codes(sent), (QList<int>{26, 19, 4124, 25}));
        QCOMPARE(pad.pressedKey(), 0);
    }

    void homeHeldSendsTheLongPressAtRelease()
    {
        RemoteKeyPad pad;
        QSignalSpy sent(&pad, &RemoteKeyPad::sendKey);
        pad.press(RemoteKeyPad::Home);
        QTRY_VERIFY_WITH_TIMEOUT(pad.isHeld(), 5000);
        QVERIFY(sent.isEmpty());
        pad.release(RemoteKeyPad::Home);
        QCOMPARE(codes(sent), QList<int>{-4124});
        QVERIFY(!pad.isHeld());
    }

    void volumeHeldRepeats()
    {
        RemoteKeyPad pad;
        QSignalSpy sent(&pad, &RemoteKeyPad::sendKey);
        pad.press(RemoteKeyPad::VolumeUp);
        QVERIFY(sent.wait(5000));
        QVERIFY(pad.isHeld());
        QVERIFY(sent.wait(5000));
        pad.release(RemoteKeyPad::VolumeUp);
        QCOMPARE(codes(sent), (QList<int>{24, 24, 24}));
        // A new press takes the hold over from the key held before.
        pad.press(RemoteKeyPad::VolumeDown);
        pad.press(RemoteKeyPad::Home);
        pad.release(RemoteKeyPad::VolumeDown);
        pad.release(RemoteKeyPad::Home);
        QCOMPARE(codes(sent), (QList<int>{24, 24, 24, 4124}));
        // A cancelled hold sends nothing, now or at a late release.
        pad.press(RemoteKeyPad::VolumeUp);
        pad.cancel();
        QCOMPARE(pad.pressedKey(), 0);
        pad.release(RemoteKeyPad::VolumeUp);
        QCOMPARE(codes(sent).size(), 4);
    }

    void decodedSizeMatchesTheDecoder()
    {
        QRandomGenerator random(7);
        for (int length : {1, 2, 3, 4, 57, 1000, 4099}) {
            QByteArray bytes(length, Qt::Uninitialized);
            for (char &c : bytes)
                c = char(random.bounded(256));
            QByteArray text = bytes.toBase64();
            // MIME-style text with line breaks every 76 characters.
            for (int i = 76; i < text.size(); i += 77)
                text.insert(i, '\n');
            QCOMPARE(ScreenshotBytes::decodedSize(text), qint64(length));
            QCOMPARE(ScreenshotBytes::decode(text), bytes);
        }
    }

    void sizeCap()
    {
        const qint64 cap = ScreenshotBytes::MaxBytes;
        // The fewest Base64 symbols that decode to exactly the cap.
        const QByteArray atCap(int((cap * 4 + 2) / 3), 'A');
        QCOMPARE(ScreenshotBytes::decodedSize(atCap), cap);
        QCOMPARE(ScreenshotBytes::decode(atCap).size(), int(cap));
        const QByteArray over = atCap + "A";
        QVERIFY(ScreenshotBytes::decode(over).isEmpty());
        QVERIFY(ScreenshotBytes::decode("").isEmpty());
        QVERIFY(ScreenshotBytes::decode("\n\n!!").isEmpty());
    }
};

QTEST_GUILESS_MAIN(RemoteTest)
#include "tst_remote.moc"
