// The session without widgets, with tvsim as a service TV on loopback:
// binding through the factory of the listing's kind, the link state coming
// from the bound TV, pushes through the TV's interface, the user's
// disconnect, a link that drops by itself, and closing that waits for the TV
// to let go.
#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/pushservice.h"
#include "core/link/tventry.h"
#include "core/session/tvsession.h"
#include "core/store/storebrowser.h"
#include "core/tv/servicetv.h"
#include "tvsimprocess.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TvSessionTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qRegisterMetaType<Tv *>();
        // Nothing answers there: the store fails quietly.
        qputenv("LUMAVANE_STORE_URL", "http://127.0.0.1:9");
    }

    void init()
    {
        QFile::remove(m_dir.filePath("lumavane.cfg"));
        m_config.reset(new Config(m_dir.filePath("lumavane.cfg")));
        // Discovery stays unbound: bind datagrams go nowhere, the TV connects by itself.
        NetworkPorts ports;
        ports.udp = 0;
        m_session.reset(new TvSession(*m_config, ports));
        QVERIFY(m_session->commandServer()->listen(QHostAddress::LocalHost, 0));
        QVERIFY(m_session->fileServer()->listen(QHostAddress::LocalHost, 0));
        m_session->commandServer()->setHttpPort(m_session->fileServer()->serverPort());
    }

    void cleanup()
    {
        m_session.reset();
        m_config.reset();
    }

    void bindPushAndDisconnect()
    {
        QSignalSpy changed(m_session.data(), &TvSession::tvChanged);
        QSignalSpy linked(m_session.data(), &TvSession::linkChanged);
        QSignalSpy storeStates(m_session->store(), &StoreBrowser::stateChanged);
        m_session->bindTo(TvListing::fromServiceEntry(
            TvEntry::parse("127.0.0.1:11006:C0FFEE000001:Loop TV:10010")));
        QCOMPARE(changed.count(), 1);
        Tv *tv = m_session->tv();
        QVERIFY(tv);
        QCOMPARE(changed.at(0).at(0).value<Tv *>(), tv);
        QCOMPARE(tv->kind(), Tv::Kind::ServiceTv);
        QCOMPARE(tv->name(), QString("Loop TV"));
        QCOMPARE(tv->id(), QString("C0FFEE000001"));
        QCOMPARE(m_session->CurrentTv().ip, QString("127.0.0.1"));
        QVERIFY(!m_session->isLinked());
        QVERIFY(qobject_cast<ServiceTv *>(tv)->repeatBindTimer()->isActive());
        // Remembered for automatic linking, saved at once.
        Config saved(m_config->filePath());
        QVERIFY(saved.loadConfig());
        QCOMPARE(saved.value("LAST_MAC"), QString("C0FFEE000001"));

        TvSimProcess sim;
        QVERIFY2(startSim(sim, {"--capability", "10010"}), sim.errorOutput().constData());
        QTRY_VERIFY_WITH_TIMEOUT(m_session->isLinked(), 20000);
        QCOMPARE(linked.count(), 1);
        QCOMPARE(linked.at(0).at(0).toBool(), true);
        QVERIFY(!qobject_cast<ServiceTv *>(tv)->repeatBindTimer()->isActive());
        // A newer TV: the store is offered with the link (and asked once a
        // page shows it).
        QCOMPARE(storeStates.count(), 1);
        QCOMPARE(m_session->store()->state(), StoreBrowser::State::Waiting);

        // Media and packages go through the TV's interface.
        const QString clip = write("films/a b.mp4", "video bytes");
        const QString game = write("apps/game.apk", "package bytes");
        m_session->pushMedia(clip);
        QVERIFY(sim.waitFor("fetch", [&](const QJsonObject &e) {
            return QUrl(e["url"].toString()).path() == clip && e["range"].toString().isEmpty();
        }));
        QCOMPARE(sim.events("fetch").first()["sha256"].toString(), sha256("video bytes"));
        QCOMPARE(m_session->lastPushDir(), QFileInfo(clip).absolutePath());
        QSignalSpy installed(m_session->pushService(), &PushService::packageInstalled);
        m_session->pushApp(game);
        QTRY_COMPARE_WITH_TIMEOUT(installed.count(), 1, 20000);

        // The user's disconnect: the TV is let go and the link is off at once.
        const int drops = sim.count("disconnected");
        m_session->unbindTv();
        QVERIFY(!m_session->tv());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).value<Tv *>(), nullptr);
        QCOMPARE(linked.count(), 2);
        QCOMPARE(linked.last().at(0).toBool(), false);
        QVERIFY(!m_session->CurrentTv().isSelected());
        QCOMPARE(m_session->store()->state(), StoreBrowser::State::Closed);
        QVERIFY(sim.waitFor("disconnected", {}, drops + 1));
        QCOMPARE(linked.count(), 2);
        sim.stop();
    }

    void aLinkThatDropsLetsTheTvGo()
    {
        QSignalSpy changed(m_session.data(), &TvSession::tvChanged);
        QSignalSpy linked(m_session.data(), &TvSession::linkChanged);
        m_session->bindTo(
            TvListing::fromServiceEntry(TvEntry::parse("127.0.0.1:11006:C0FFEE000002:Old TV")));
        TvSimProcess sim;
        QVERIFY2(startSim(sim, {"--drop-after", "1"}), sim.errorOutput().constData());
        QTRY_VERIFY_WITH_TIMEOUT(m_session->isLinked(), 20000);
        // An older TV: no store.
        QVERIFY(!m_session->tv()->can(Tv::StoreInstall));
        m_session->pushMedia(write("b.mp4", "x"));
        QTRY_COMPARE_WITH_TIMEOUT(linked.count(), 2, 20000);
        QCOMPARE(linked.last().at(0).toBool(), false);
        // Chosen again, not taken back when it returns.
        QVERIFY(!m_session->tv());
        QCOMPARE(changed.last().at(0).value<Tv *>(), nullptr);
        QVERIFY(!m_session->CurrentTv().isSelected());
        sim.stop();
    }

    void closingWaitsForTheTvToLetGo()
    {
        // Without a TV, closing is done at once (on the next turn of the loop).
        QSignalSpy closed(m_session.data(), &TvSession::linkClosed);
        m_session->closeLink();
        QCOMPARE(closed.count(), 0);
        QTRY_COMPARE(closed.count(), 1);

        m_session->bindTo(
            TvListing::fromServiceEntry(TvEntry::parse("127.0.0.1:11006:C0FFEE000003:TV")));
        TvSimProcess sim;
        QVERIFY2(startSim(sim, {}), sim.errorOutput().constData());
        QTRY_VERIFY_WITH_TIMEOUT(m_session->isLinked(), 20000);
        bool linkedWhenClosed = true;
        connect(m_session.data(), &TvSession::linkClosed, this,
                [&] { linkedWhenClosed = m_session->commandServer()->isLinked(); });
        m_session->closeLink();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 2, 20000);
        QVERIFY(!linkedWhenClosed);
        QVERIFY(sim.waitFor("disconnected"));
        sim.stop();
    }

private:
    bool startSim(TvSimProcess &sim, const QStringList &extra)
    {
        return sim.start(QStringList{"--connect", "127.0.0.1", "--pc-port",
                                     QString::number(m_session->commandServer()->serverPort()),
                                     "--udp-port", "0", "--http-port", "0"} +
                         extra);
    }

    QString write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    static QString sha256(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

    QTemporaryDir m_dir;
    QScopedPointer<Config> m_config;
    QScopedPointer<TvSession> m_session;
};

QTEST_GUILESS_MAIN(TvSessionTest)
#include "tst_tvsession.moc"
