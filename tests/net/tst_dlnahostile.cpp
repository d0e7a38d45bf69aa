// Hostile renderers (tools/dlnahostile) against discovery and control: huge,
// entity-laden and deeply nested descriptions, control URLs on another port
// or host, SOAP replies that never end or drip, and 5,000 fake renderers
// announced at once. Memory stays within 16 MiB, the event loop never stalls
// for more than 200 ms, and no request goes anywhere but to the host that
// served the description.

#include "../common/skip.h"

#include "core/upnp/renderercontrol.h"
#include "core/upnp/rendererdiscovery.h"
#include "peerprocess.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

qint64 residentKiB()
{
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

class TestDlnaHostile : public QObject
{
    Q_OBJECT

private slots:
    void hostile()
    {
        const QString tv1 = qEnvironmentVariable("LUMAVANE_NETNS_TV1");
        const QString tv2 = qEnvironmentVariable("LUMAVANE_NETNS_TV2");
        if (tv1.isEmpty() || tv2.isEmpty())
            LUMAVANE_SKIP("needs two tv namespaces (tests/net/netns-run --tvs 2)");
        const QString tool = QString(LUMAVANE_BUILD_TOOLS) + "/dlnahostile/dlnahostile";
        const QString tv2ip = qEnvironmentVariable("LUMAVANE_TV2_IP");
        // The witness: the other host a control URL names; it must hear nothing.
        PeerProcess witness(tool);
        QVERIFY(witness.start({"--address", tv2ip, "--port", "8090", "--kinds", ","}, tv2));
        PeerProcess hostile(tool);
        QVERIFY(
            hostile.start({"--address", qEnvironmentVariable("LUMAVANE_TV1_IP"), "--port", "8090",
                           "--kinds", "good,big,laughs,deep,otherport,otherhost,endless,drip",
                           "--burst", "5000", "--other-host", tv2ip},
                          tv1));

        RendererDiscovery discovery;
        QElapsedTimer gap;
        qint64 longest = 0;
        QTimer beat;
        connect(&beat, &QTimer::timeout, this, [&]() { longest = qMax(longest, gap.restart()); });
        const qint64 before = residentKiB();
        gap.start();
        beat.start(10);
        QVERIFY(discovery.start());
        QTRY_COMPARE_WITH_TIMEOUT(discovery.renderers().size(), RendererDiscovery::maxRenderers,
                                  60000);
        QTRY_VERIFY_WITH_TIMEOUT(discovery.dropped() > 1000, 30000);
        QStringList names;
        RendererInfo endless;
        RendererInfo drip;
        for (const RendererInfo &r : discovery.renderers()) {
            names << r.friendlyName;
            if (r.friendlyName == "hostile-endless")
                endless = r;
            if (r.friendlyName == "hostile-drip")
                drip = r;
        }
        QVERIFY(names.contains("hostile-good"));
        for (const char *refused :
             {"hostile-big", "hostile-deep", "hostile-otherport", "hostile-otherhost"})
            QVERIFY2(!names.contains(refused), refused);
        QVERIFY(!names.join(' ').contains("lol"));

        // SOAP replies that never end, or drip: each action ends with a text.
        for (const RendererInfo &r : {endless, drip}) {
            QVERIFY(r.isValid());
            RendererControl control(r, discovery.network());
            QString error;
            bool done = false;
            QElapsedTimer clock;
            clock.start();
            control.transportInfo([&](const SoapMessage::Reply &, const QString &e) {
                error = e;
                done = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(done, RendererControl::actionTimeoutMs + 5000);
            QVERIFY(!error.isEmpty());
            QVERIFY(clock.elapsed() <= RendererControl::actionTimeoutMs + 1000);
        }
        beat.stop();
        const qint64 growth = residentKiB() - before;
        qInfo("resident growth %lld KiB, longest event-loop gap %lld ms, %d announcements dropped",
              growth, longest, discovery.dropped());
        QVERIFY2(growth <= 16 * 1024, qPrintable(QString::number(growth)));
        QVERIFY2(longest <= 200, qPrintable(QString::number(longest)));
        // Nothing was asked of another host or port.
        QCOMPARE(witness.count("request"), 0);
        QCOMPARE(hostile.count(
                     "request",
                     [](const QJsonObject &o) { return o["where"].toString() == "otherport"; }),
                 0);
        hostile.stop();
        witness.stop();
    }
};

QTEST_GUILESS_MAIN(TestDlnaHostile)
#include "tst_dlnahostile.moc"
