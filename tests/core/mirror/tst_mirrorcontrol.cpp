// The mirroring session without the page, on a scripted library: the pause
// a push waits for after mirroring was stopped for it, and only then; starts
// again after failures; the settings that go with a start.
#include "core/base/config.h"
#include "core/mirror/mirrorcontrol.h"
#include "core/mirror/mirrorlibrary.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
class FakeMirror : public MirrorLibrary
{
public:
    quintptr startMirror(const QByteArray &address, int, int, int,
                         const MirrorStartOptions &o) override
    {
        starts.append(address);
        options.append(o);
        return next++;
    }
    void stopMirror(quintptr handle) override { stops.append(handle); }

    QList<QByteArray> starts;
    QList<MirrorStartOptions> options;
    QList<quintptr> stops;
    quintptr next = 1;
};
} // namespace

class MirrorControlTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    Config m_config{m_dir.filePath(QStringLiteral("lumavane.cfg"))};
    Settings m_settings{m_config};

private slots:
    void init()
    {
        m_config.clear();
        QFile::remove(m_config.filePath());
    }

    void nothingMirroringNothingWaits()
    {
        FakeMirror library;
        MirrorControl control(&library, m_settings);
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
        MirrorControl control(&library, m_settings);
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
        MirrorControl control(&library, m_settings);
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
        MirrorControl control(&library, m_settings);
        control.start("10.77.0.11");
        emit library.status(1302, 0, 0);
        emit library.status(1331, 0, 0);
        QCoreApplication::sendPostedEvents(&control);
        QCOMPARE(library.stops, QList<quintptr>{1});
        // Not at once: after a second, and running meanwhile.
        QCOMPARE(library.starts.size(), 1);
        QCOMPARE(control.sessionHandle(), quintptr(0));
        QVERIFY(control.isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(library.starts.size(), 2, 5000);
        QCOMPARE(library.starts, (QList<QByteArray>{"10.77.0.11", "10.77.0.11"}));
        QCOMPARE(control.sessionHandle(), quintptr(2));
        QVERIFY(!control.isLeaving());
    }

    // A push while a failed session waits to be started again: it is not
    // started again, and the push waits the pause as after any session.
    void aPushCancelsTheRestart()
    {
        FakeMirror library;
        MirrorControl control(&library, m_settings);
        control.start("10.77.0.11");
        emit library.status(1333, 0, 0);
        QCoreApplication::sendPostedEvents(&control);
        auto *restart = control.findChild<QTimer *>("restartTimer");
        QVERIFY(restart->isActive());
        QVERIFY(control.isRunning());
        control.stopForPush();
        QVERIFY(!restart->isActive());
        QVERIFY(!control.isRunning());
        QVERIFY(control.isLeaving());
        QCOMPARE(library.starts.size(), 1);
    }

    // The two settings are kept in the configuration and go with each start.
    void settingsGoWithTheStart()
    {
        FakeMirror library;
        MirrorControl control(&library, m_settings);
        QVERIFY(!control.sixtyPictures() && !control.offersStream());
        control.start("10.77.0.11");
        QCOMPARE(library.options.last().frameRate, 30);
        QVERIFY(!library.options.last().offerStream);
        control.stop();
        control.setSixtyPictures(true);
        control.setOfferStream(true);
        Config reread(m_config.filePath());
        QVERIFY(reread.loadConfig());
        QCOMPARE(reread.value("MIRROR_60FPS"), QString("true"));
        QCOMPARE(reread.value("MIRROR_OFFER_STREAM"), QString("true"));
        control.start("10.77.0.11");
        QCOMPARE(library.options.last().frameRate, 60);
        QVERIFY(library.options.last().offerStream);
    }

    // A session without a TV (for a DLNA TV): no address, main profile, the stream served to the
    // renderer alone unless the user offers it to everyone; its first pictures and backlog
    // reports leave the line to whoever plays it; a restart after a failure is one too.
    void aLiveSessionHasNoTv()
    {
        FakeMirror library;
        MirrorControl control(&library, m_settings);
        QSignalSpy lines(&control, &MirrorControl::statusChanged);
        QSignalSpy connected(&control, &MirrorControl::sessionConnected);
        control.startLive("10.77.0.12");
        QVERIFY(control.isRunning() && control.isLive());
        QCOMPARE(library.starts, QList<QByteArray>{QByteArray()});
        QVERIFY(library.options.last().mainProfile);
        QCOMPARE(library.options.last().streamReader, QString("10.77.0.12"));
        QCOMPARE(lines.size(), 1); // "Starting screen transmission now!"
        emit library.status(1302, 0, 0);
        emit library.status(5377, 1, 0);
        QCoreApplication::sendPostedEvents(&control);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(connected.size(), 1);
        QVERIFY(control.isConnected());
        emit library.status(1331, 0, 0);
        QCoreApplication::sendPostedEvents(&control);
        QTRY_COMPARE_WITH_TIMEOUT(library.starts.size(), 2, 5000);
        QCOMPARE(library.starts.last(), QByteArray());
        control.stop();

        // Offered to players, it is anyone's; a TV's session is not live.
        control.setOfferStream(true);
        control.startLive("10.77.0.12");
        QVERIFY(library.options.last().streamReader.isEmpty());
        control.start("10.77.0.11");
        QVERIFY(!control.isLive());
        QVERIFY(!library.options.last().mainProfile);
    }
};

QTEST_GUILESS_MAIN(MirrorControlTest)
#include "tst_mirrorcontrol.moc"
