// The mirroring page's answer to each status code of the mirroring library, as a table.
#include "core/mirror/mirrorrestart.h"
#include "core/mirror/mirrorstatus.h"

#include <QtTest>

// QTest::addColumn can only hold types known to the meta-type system, so both enums of
// MirrorStatusEffect are declared here before table_data uses them as columns.
Q_DECLARE_METATYPE(MirrorStatusEffect::Colour)
Q_DECLARE_METATYPE(MirrorStatusEffect::Action)

class TstMirrorStatus : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs table_data with table by name: each row added in table_data runs table once,
    // while restarts runs alone.
    void table_data();
    void table();
    void restarts();
};

void TstMirrorStatus::table_data()
{
    // The first five columns are the inputs passed to MirrorStatusEffect::of; the six after them
    // are the expected fields of its answer.
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("kind");
    QTest::addColumn<uint>("value");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("alarmHeld");
    QTest::addColumn<bool>("changesLine");
    QTest::addColumn<QString>("message");
    QTest::addColumn<MirrorStatusEffect::Colour>("colour");
    QTest::addColumn<MirrorStatusEffect::Action>("action");
    QTest::addColumn<bool>("setsConnected");
    QTest::addColumn<bool>("startsAlarm");

    using E = MirrorStatusEffect;
    // These three messages recur across many rows, so they are named once and compared by value.
    const QString poor = QStringLiteral("Network quality is poor");
    const QString terrible = QStringLiteral("The network is terrible. Please change the network!");
    const QString quality = QStringLiteral("The system has automatically chosen the right picture "
                                           "quality mode according to the actual network status!");
    // clang-format off
    QTest::newRow("1302") << 1302 << 0 << 0u << false << false << true << "Transmission screen succeeded!" << E::Black << E::None << true << false;
    // A disconnect, socket failure, preemption or ended screen share asks for Stop, while a plain
    // timeout (1311) leaves the action at None.
    QTest::newRow("1303") << 1303 << 0 << 0u << true << false << true << "Transmission screen disconnected!" << E::Black << E::Stop << false << false;
    QTest::newRow("1310") << 1310 << 0 << 0u << false << false << true << "socket connection failed. please check your network or TD sink!" << E::Black << E::Stop << false << false;
    QTest::newRow("1311") << 1311 << 0 << 0u << false << false << true << "connection timed out." << E::Black << E::None << false << false;
    QTest::newRow("1318") << 1318 << 0 << 0u << true << false << true << "The connection is preempted." << E::Black << E::Stop << false << false;
    // The same encoder failure gets StopThenStart on kind 0 but only Stop on kind 1, so the kind
    // decides whether a restart is asked for.
    QTest::newRow("1331") << 1331 << 0 << 0u << true << false << true << "Encoder fail!" << E::Black << E::StopThenStart << false << false;
    QTest::newRow("1331 at start") << 1331 << 1 << 0u << false << false << true << "Encoder fail!" << E::Black << E::Stop << false << false;
    QTest::newRow("1340") << 1340 << 0 << 0u << false << false << true << "Screen sharing is unavailable: this Wayland desktop has no screen-cast portal (xdg-desktop-portal)." << E::Black << E::Stop << false << false;
    QTest::newRow("1341") << 1341 << 0 << 0u << false << false << true << "Screen sharing was declined." << E::Black << E::Stop << false << false;
    QTest::newRow("1342") << 1342 << 0 << 0u << true << false << true << "Screen sharing ended on the desktop." << E::Black << E::Stop << false << false;
    QTest::newRow("1332 connected") << 1332 << 0 << 6000u << true << false << true << quality << E::Black << E::None << false << false;
    QTest::newRow("1332 load") << 1332 << 1 << 900u << true << false << true << "The picture size follows what the computer can encode: now 900 lines." << E::Black << E::None << false << false;
    // A load report (1332, kind 1) before the session is connected leaves the line untouched; once
    // connected it reports the line count, here 900.
    QTest::newRow("1332 load before 1302") << 1332 << 1 << 900u << false << false << false << "" << E::Black << E::None << false << false;
    QTest::newRow("1333") << 1333 << 0 << 0u << true << false << true << "The stream could not be written!" << E::Black << E::StopThenStart << false << false;
    QTest::newRow("1334") << 1334 << 0 << 0u << true << false << true << "Out of memory!" << E::Black << E::StopThenStart << false << false;
    QTest::newRow("1332 before 1302") << 1332 << 0 << 6000u << false << false << false << "" << E::Black << E::None << false << false;
    // Codes 1304, 1309 and any unknown code such as 42 change the line to an empty message, which
    // clears it.
    QTest::newRow("1304 clears") << 1304 << 0 << 0u << true << false << true << "" << E::Black << E::None << false << false;
    QTest::newRow("1309 clears") << 1309 << 0 << 0u << true << false << true << "" << E::Black << E::None << false << false;
    QTest::newRow("unknown clears") << 42 << 0 << 0u << true << false << true << "" << E::Black << E::None << false << false;
    // For the backlog code 5377, kind 2 leaves the line alone, while kind 3, or kind 1 while not
    // connected, clears it.
    QTest::newRow("kind 2 ignored") << 5377 << 2 << 900u << true << false << false << "" << E::Black << E::None << false << false;
    QTest::newRow("kind 3 clears") << 5377 << 3 << 900u << true << false << true << "" << E::Black << E::None << false << false;
    QTest::newRow("not connected clears") << 5377 << 1 << 900u << false << false << true << "" << E::Black << E::None << false << false;
    // Kind 1 values grade the network: up to 100 is fine, 101 to 300 is poor, and 301 or more is
    // terrible, red and starts the alarm.
    QTest::newRow("100 good") << 5377 << 1 << 100u << true << false << true << "" << E::Black << E::None << false << false;
    QTest::newRow("101 poor") << 5377 << 1 << 101u << true << false << true << poor << E::Poor << E::None << false << false;
    QTest::newRow("150 poor") << 5377 << 1 << 150u << true << false << true << poor << E::Poor << E::None << false << false;
    QTest::newRow("300 poor") << 5377 << 1 << 300u << true << false << true << poor << E::Poor << E::None << false << false;
    QTest::newRow("301 terrible") << 5377 << 1 << 301u << true << false << true << terrible << E::Red << E::None << false << true;
    // The value is unsigned, so a report of -1 arrives as 0xFFFFFFFF and falls in the terrible
    // band.
    QTest::newRow("negative is huge") << 5377 << 1 << 0xFFFFFFFFu << true << false << true << terrible << E::Red << E::None << false << true;
    // While the alarm is held, a good value of 50 leaves the line alone, but a poor value of 150
    // still shows.
    QTest::newRow("50 in the hold") << 5377 << 1 << 50u << true << true << false << "" << E::Black << E::None << false << false;
    QTest::newRow("150 in the hold") << 5377 << 1 << 150u << true << true << true << poor << E::Poor << E::None << false << false;
    // clang-format on
}

// Restarts after failures wait 1, 2, 4, 8, 16 and 30 s, then give up; a session that ran for a
// minute starts the count again.
void TstMirrorStatus::restarts()
{
    MirrorRestart r;
    // A wait of -1 means no restart; the six waits double from 1 s up to a cap of 30 s.
    const qint64 waits[] = {1000, 2000, 4000, 8000, 16000, 30000, -1, -1};
    qint64 now = 0;
    // The two times given to failed are 500 ms apart, shorter than StableMs, so each failure
    // counts towards the limit.
    for (qint64 wait : waits) {
        QCOMPARE(r.failed(now, now + 500), wait);
        now += 600;
    }
    QCOMPARE(r.failures(), MirrorRestart::MaxTries);
    // A session that lasted StableMs before failing starts the count again, giving 1000, and the
    // next quick failure gives 2000.
    QCOMPARE(r.failed(now, now + MirrorRestart::StableMs), 1000);
    QCOMPARE(r.failed(now, now + 10), 2000);
    // reset clears the count by hand, so the next failure waits 1000 again.
    r.reset();
    QCOMPARE(r.failed(now, now + 10), 1000);
}

void TstMirrorStatus::table()
{
    QFETCH(int, code);
    QFETCH(int, kind);
    QFETCH(uint, value);
    QFETCH(bool, connected);
    QFETCH(bool, alarmHeld);
    const MirrorStatusEffect e = MirrorStatusEffect::of(code, kind, value, connected, alarmHeld);
    // Rows that leave the line alone carry an empty message, so the message is compared only when
    // changesLine is true.
    QTEST(e.changesLine, "changesLine");
    if (e.changesLine)
        QTEST(e.message, "message");
    QTEST(e.colour, "colour");
    QTEST(e.action, "action");
    QTEST(e.setConnected, "setsConnected");
    QTEST(e.startAlarm, "startsAlarm");
}

// The test needs no widgets, so it runs with a core application only.
QTEST_GUILESS_MAIN(TstMirrorStatus)
#include "tst_mirrorstatus.moc"
