// A taken discovery port ends the program with status 1 and the bind error.
#include <QProcess>
#include <QUdpSocket>
#include <QtTest>

class TstUdpBind : public QObject
{
    Q_OBJECT

private slots:
    void portTakenEndsWithStatus1();
};

// Runs the probe program twice on one port: first while this test holds the port, then after it is
// released.
void TstUdpBind::portTakenEndsWithStatus1()
{
    QUdpSocket holder;
    // Port 0 lets the system pick a free port, and DontShareAddress stops the probe from binding
    // the same port alongside it.
    QVERIFY(holder.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
    const QString port = QString::number(holder.localPort());

    QProcess probe;
    probe.start(UDPBINDPROBE, {port});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 1);
    QVERIFY2(probe.readAllStandardError().contains("ERROR:Udp bind error!"),
             "the warning names the bind error");
    QVERIFY(!probe.readAllStandardOutput().contains("bound"));

    // Closing frees the port, so the same probe now binds, prints "bound" and exits 0.
    holder.close();
    probe.start(UDPBINDPROBE, {port});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY(probe.readAllStandardOutput().contains("bound"));
}

QTEST_GUILESS_MAIN(TstUdpBind)
#include "tst_udpbind.moc"
