// The mirroring session without the page, on a scripted library: the pause
// a push waits for after mirroring was stopped for it, and only then.
#include "core/mirror/mirrorcontrol.h"
#include "core/mirror/mirrorlibrary.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {
class FakeMirror : public MirrorLibrary
{
public:
    quintptr startMirror(const QByteArray &address, int, int, int) override
    {
        starts.append(address);
        return next++;
    }
    void stopMirror(quintptr handle) override { stops.append(handle); }

    QList<QByteArray> starts;
    QList<quintptr> stops;
    quintptr next = 1;
};
} // namespace

class MirrorControlTest : public QObject
{
    Q_OBJECT
private slots:
    void nothingMirroringNothingWaits()
    {
        FakeMirror library;
        MirrorControl control(&library);
        control.stopForPush();
        QVERIFY(library.stops.isEmpty());
        QVERIFY(!control.isLeaving());
        bool pushed = false;
        control.whenSettled([&] { pushed = true; });
        QVERIFY(pushed);
    }

    void aStoppedSessionHoldsPushesForASecond()
    {
        FakeMirror library;
        MirrorControl control(&library);
        QSignalSpy running(&control, &MirrorControl::runningChanged);
        control.start("10.77.0.11");
        QVERIFY(control.isRunning());
        QElapsedTimer clock;
        clock.start();
        control.stopForPush();
        QCOMPARE(library.stops, QList<quintptr>{1});
        QCOMPARE(running.count(), 2);
        QVERIFY(!control.isRunning());
        QVERIFY(control.isLeaving());

        // Pushes wait, in order, while the program goes on: a timer due now
        // fires first, and nothing blocks.
        QStringList order;
        control.whenSettled([&] { order << "first"; });
        control.whenSettled([&] { order << "second"; });
        QTimer::singleShot(0, this, [&] { order << "event loop"; });
        QVERIFY(order.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 3, 5000);
        QCOMPARE(order, (QStringList{"event loop", "first", "second"}));
        QVERIFY2(clock.elapsed() >= MirrorControl::stopPauseMs * 95 / 100,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!control.isLeaving());
        // After the pause, pushes go at once again.
        control.whenSettled([&] { order << "third"; });
        QCOMPARE(order.last(), QString("third"));
    }

    void theUsersStopHoldsNothing()
    {
        FakeMirror library;
        MirrorControl control(&library);
        control.start("10.77.0.11");
        control.stop();
        QCOMPARE(library.stops, QList<quintptr>{1});
        QVERIFY(!control.isLeaving());
        bool pushed = false;
        control.whenSettled([&] { pushed = true; });
        QVERIFY(pushed);
    }

    void anEncoderFailureRestartsTheSameTv()
    {
        FakeMirror library;
        MirrorControl control(&library);
        control.start("10.77.0.11");
        emit library.status(1302, 0, 0);
        emit library.status(1331, 0, 0);
        QCoreApplication::sendPostedEvents(&control);
        QCOMPARE(library.stops, QList<quintptr>{1});
        QCOMPARE(library.starts, (QList<QByteArray>{"10.77.0.11", "10.77.0.11"}));
        QCOMPARE(control.sessionHandle(), quintptr(2));
        QVERIFY(!control.isLeaving());
    }
};

QTEST_GUILESS_MAIN(MirrorControlTest)
#include "tst_mirrorcontrol.moc"
