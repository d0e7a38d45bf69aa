// The program's session with real DLNA renderers in tv namespaces:
// gmediarender (tv1), found by SSDP, and rygel's playbin renderer (tv2),
// added by its address in a session that searches nothing. Each binds as a
// DlnaTv, takes a video, a song and a picture (through Tv::pushMedia and
// through SendQueue) and plays it; the transport controller seeks, sets the
// volume and mute, steps through the folder and stops; a new session links
// the remembered renderer again by its UDN. What the renderer does is read
// back with SOAP actions of the test's own (RendererControl), not taken from
// the TV object under test.

#include "../common/skip.h"
#include "dlnapeers.h"
#include "rendererask.h"

#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/remote/transportcontroller.h"
#include "core/session/sendqueue.h"
#include "core/session/tvsession.h"
#include "core/tv/dlnasource.h"
#include "core/tv/dlnatv.h"
#include "core/tv/tvfinder.h"
#include "core/upnp/renderercontrol.h"
#include "core/upnp/rendererdiscovery.h"

#include <QtTest>

namespace {
const char gmrName[] = "Living Room gmrender";
const char rygelName[] = "Bedroom Rygel";
} // namespace

class TestDlnaTv : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QString films;
    QMap<QString, QString> files; // kind to path
    QProcess *gmr = nullptr;
    QProcess *rygel = nullptr;
    QString gmrUdn;
    QScopedPointer<Config> config;
    QScopedPointer<TvSession> session; // SSDP on, fixed ports
    QScopedPointer<Config> manualConfig;
    QScopedPointer<TvSession> manual; // no search at all: renderers only by address

    QHash<QString, QString> ask(const RendererInfo &renderer, const QString &action)
    {
        return askRenderer(renderer, session->renderers()->network(), action);
    }

    QString stateOf(const RendererInfo &r)
    {
        return ask(r, "GetTransportInfo").value("CurrentTransportState");
    }

    TvListing listingNamed(TvSession *s, const QString &name)
    {
        for (const TvListing &l : s->finder()->listings())
            if (l.kind == Tv::Kind::DlnaRenderer && l.name == name)
                return l;
        return TvListing();
    }

    // The session's TV bound to the renderer named name (gmediarender by SSDP
    // in the searching session, rygel by address in the other).
    DlnaTv *boundTo(const QString &name)
    {
        TvSession *s = name == gmrName ? session.data() : manual.data();
        if (auto *tv = qobject_cast<DlnaTv *>(s->tv()))
            if (tv->name() == name && tv->isLinked())
                return tv;
        TvListing listing;
        if (name == gmrName) {
            [&]() { QTRY_VERIFY_WITH_TIMEOUT(!listingNamed(s, name).id.isEmpty(), 20000); }();
            listing = listingNamed(s, name);
        } else {
            QSignalSpy added(s->dlnaSource(), &DlnaSource::added);
            s->dlnaSource()->addByAddress(qEnvironmentVariable("LUMAVANE_TV2_IP"));
            [&]() { QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 15000); }();
            if (added.isEmpty())
                return nullptr;
            listing = added.at(0).at(1).value<TvListing>();
        }
        s->bindTo(listing);
        [&]() { QTRY_VERIFY_WITH_TIMEOUT(s->isLinked(), 15000); }();
        return qobject_cast<DlnaTv *>(s->tv());
    }

    static QStringList statesSeen(const QSignalSpy &spy)
    {
        QStringList out;
        for (const QList<QVariant> &args : spy)
            out << QVariant::fromValue(args.at(0).value<Tv::TransportState>()).toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMAVANE_NETNS_TV2"))
            LUMAVANE_SKIP("needs two tv namespaces (tests/net/netns-run --tvs 2)");
        for (const char *tool : {"gmediarender", "rygel", "ffmpeg"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                LUMAVANE_SKIP(qPrintable(QString("%1 is not installed").arg(tool)));
        }
        if (!RendererDiscovery::glibEventLoop())
            QFAIL("Qt's event loop is not GLib's here");
        qRegisterMetaType<Tv::TransportState>();
        qRegisterMetaType<TvListing>();
        films = tmp.path() + "/films #1 ü";
        QVERIFY(QDir().mkpath(films));
        files["video"] = films + "/a clip 100%.mp4";
        files["music"] = films + "/song é #2.mp3";
        files["picture"] = films + "/photo #3.jpg";
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY2(DlnaPeers::makeMedia(it.key(), it.value()), qPrintable(it.value()));
        // The next video of the folder, for previous and next; the folder order
        // puts "b clip 2" before "b clip 10".
        QVERIFY(DlnaPeers::makeMedia("video", films + "/b clip 2.mp4", 8));
        QVERIFY(QFile::copy(films + "/b clip 2.mp4", films + "/b clip 10.mp4"));

        gmr = DlnaPeers::startGmediarender(qEnvironmentVariable("LUMAVANE_NETNS_TV1"), gmrName,
                                           &gmrUdn, tmp.path() + "/gmediarender.log");
        QDir().mkpath(tmp.path() + "/rygel");
        rygel = DlnaPeers::startRygel(qEnvironmentVariable("LUMAVANE_NETNS_TV2"), rygelName,
                                      tmp.path() + "/rygel", tmp.path() + "/rygel.log");

        config.reset(new Config(tmp.path() + "/lumavane.cfg"));
        session.reset(new TvSession(*config));
        QVERIFY(session->bindDiscovery());
        session->sendQueue()->setFetchWait(3000);
        session->start();

        manualConfig.reset(new Config(tmp.path() + "/manual/lumavane.cfg"));
        QDir().mkpath(tmp.path() + "/manual");
        NetworkPorts none;
        none.udp = 0;
        manual.reset(new TvSession(*manualConfig, none));
        QVERIFY(manual->fileServer()->listen(QHostAddress::AnyIPv4, 0));
    }

    void cleanupTestCase()
    {
        manual.reset();
        session.reset();
        DlnaPeers::stop(gmr);
        DlnaPeers::stop(rygel);
    }

    void discoveryListsRenderers()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!listingNamed(session.data(), gmrName).id.isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!listingNamed(session.data(), rygelName).id.isEmpty(), 20000);
        const TvListing gmrListing = listingNamed(session.data(), gmrName);
        QCOMPARE(gmrListing.id, gmrUdn);
        QVERIFY(gmrListing.hasId);
        QCOMPARE(gmrListing.address, qEnvironmentVariable("LUMAVANE_TV1_IP"));
        QVERIFY(gmrListing.locator.startsWith("http://" + gmrListing.address + ":"));
        // What gmediarender's description says of itself.
        QVERIFY2(gmrListing.maker.contains("gmrender", Qt::CaseInsensitive) ||
                     !gmrListing.maker.isEmpty(),
                 qPrintable(gmrListing.maker));
        QVERIFY(!gmrListing.model.isEmpty());
        QCOMPARE(listingNamed(session.data(), rygelName).address,
                 qEnvironmentVariable("LUMAVANE_TV2_IP"));
        // The session that searches nothing lists nothing until asked.
        QVERIFY(manual->finder()->listings().isEmpty());
    }

    void bindsAndRemembers()
    {
        DlnaTv *tv = boundTo(gmrName);
        QVERIFY(tv);
        QCOMPARE(tv->id(), gmrUdn);
        QCOMPARE(tv->kind(), Tv::Kind::DlnaRenderer);
        QVERIFY(tv->can(Tv::PushMedia) && tv->can(Tv::Transport) && tv->can(Tv::Volume));
        for (Tv::Capability c : {Tv::PushApp, Tv::RemoteKeys, Tv::Screenshots, Tv::TvFiles,
                                 Tv::TvApps, Tv::OneKey, Tv::StoreInstall}) {
            QVERIFY(!tv->can(c));
            QCOMPARE(tv->whyNot(c), Tv::withoutServiceReason(c));
        }
        QVERIFY(!tv->pushApp(films + "/x.apk"));
        // Queued (dropped, or lumavane --send), a package goes nowhere and is
        // not told as sent.
        const QString apk = tmp.path() + "/x.apk";
        QFile package(apk);
        QVERIFY(package.open(QIODevice::WriteOnly) && package.write("PK") == 2);
        package.close();
        QSignalSpy sent(session->sendQueue(), &SendQueue::sent);
        QVERIFY(session->sendQueue()->add({apk}).isEmpty());
        QVERIFY(session->sendQueue()->waiting().isEmpty());
        QCOMPARE(sent.count(), 0);
        Config saved(config->filePath());
        QVERIFY(saved.loadConfig());
        QCOMPARE(saved.value("LAST_TV"), "dlna:" + gmrUdn);
        // Its LastChange events come to the session's listener.
        QTRY_VERIFY_WITH_TIMEOUT(tv->hasEvents(), 10000);
    }

    void pushEachKind_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("queued");
        for (const char *k : {"video", "music", "picture"}) {
            QTest::newRow(qPrintable(QString("gmediarender %1, Tv::pushMedia").arg(k)))
                << gmrName << k << false;
            QTest::newRow(qPrintable(QString("rygel %1, SendQueue").arg(k)))
                << rygelName << k << true;
        }
    }

    void pushEachKind()
    {
        QFETCH(QString, renderer);
        QFETCH(QString, kind);
        QFETCH(bool, queued);
        DlnaTv *tv = boundTo(renderer);
        QVERIFY(tv);
        TvSession *s = renderer == gmrName ? session.data() : manual.data();
        const QString path = files[kind];
        QSignalSpy finished(tv, &Tv::pushFinished);
        QSignalSpy states(tv, &Tv::transportStateChanged);
        QSignalSpy requested(s->fileServer(), &HttpDownServer::pathRequested);
        if (queued) {
            QSignalSpy sent(s->sendQueue(), &SendQueue::sent);
            QVERIFY(s->sendQueue()->add({path}).isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 10000);
            QCOMPARE(sent.at(0).at(1).toString(), renderer);
        } else {
            QVERIFY(tv->pushMedia(path));
        }
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.at(0).at(0).toString(), path);
        QVERIFY2(finished.at(0).at(1).toString().isEmpty(),
                 qPrintable(finished.at(0).at(1).toString()));
        // The renderer fetched the file itself from the session's file server,
        // whose folder on offer is the pushed file's.
        QCOMPARE(s->lastPushDir(), films);
        QTRY_VERIFY_WITH_TIMEOUT(requested.contains({path}), 10000);
        // A picture plays for as long as the decoder takes: its PLAYING may be
        // in the events alone; anything else stays PLAYING long enough to be asked.
        QStringList polled;
        auto playing = [&]() {
            polled << stateOf(tv->renderer());
            return polled.contains("PLAYING") || statesSeen(states).contains("Playing");
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            playing(), qPrintable(polled.join(' ') + " / " + statesSeen(states).join(' ')), 20000);
        QVERIFY(tv->stop());
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(tv->renderer()), QString("STOPPED"), 10000);
    }

    void transportController()
    {
        DlnaTv *tv = boundTo(gmrName);
        QVERIFY(tv);
        TransportController c;
        QSignalSpy errors(&c, &TransportController::errorChanged);
        c.setTv(tv);
        QVERIFY(c.isAvailable());
        c.setActive(true);
        QSignalSpy positions(tv, &Tv::positionChanged);
        QVERIFY(tv->pushMedia(files["video"]));
        QTRY_COMPARE_WITH_TIMEOUT(c.currentPath(), files["video"], 20000);
        QTRY_COMPARE_WITH_TIMEOUT(c.state(), Tv::TransportState::Playing, 20000);
        // Polled once a second while active: the clip's 20 s come from the renderer.
        QTRY_VERIFY_WITH_TIMEOUT(c.durationMs() >= 19000 && c.durationMs() <= 21000, 10000);

        // Pause and play again.
        c.playPause();
        QTRY_COMPARE_WITH_TIMEOUT(c.state(), Tv::TransportState::Paused, 10000);
        QCOMPARE(stateOf(tv->renderer()), QString("PAUSED_PLAYBACK"));
        QVERIFY(c.trigger(TransportController::actionForKey(Qt::Key_Space)));
        QTRY_COMPARE_WITH_TIMEOUT(c.state(), Tv::TransportState::Playing, 10000);

        // Seek to 0:00:05: RelTime moves past it, as the renderer says.
        positions.clear();
        c.seekTo(5000);
        auto relAfterSeek = [&]() {
            return RendererControl::parseTime(
                ask(tv->renderer(), "GetPositionInfo").value("RelTime"));
        };
        QTRY_VERIFY_WITH_TIMEOUT(relAfterSeek() >= 5000, 15000);
        // ... and the polls report it too.
        QTRY_VERIFY_WITH_TIMEOUT(
            !positions.isEmpty() && positions.last().at(0).toLongLong() >= 5000, 5000);

        // Volume, set and read back by the test's own GetVolume; mute likewise.
        QTRY_VERIFY_WITH_TIMEOUT(c.volume() >= 0, 10000);
        c.setVolume(37);
        QTRY_COMPARE_WITH_TIMEOUT(ask(tv->renderer(), "GetVolume").value("CurrentVolume"),
                                  QString("37"), 10000);
        QVERIFY(c.trigger(TransportController::actionForKey(Qt::Key_Up)));
        QTRY_COMPARE_WITH_TIMEOUT(ask(tv->renderer(), "GetVolume").value("CurrentVolume"),
                                  QString("42"), 10000);
        QVERIFY(c.trigger(TransportController::actionForKey(Qt::Key_M)));
        QTRY_COMPARE_WITH_TIMEOUT(ask(tv->renderer(), "GetMute").value("CurrentMute"), QString("1"),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(c.isMuted(), 10000);
        c.toggleMute();
        QTRY_COMPARE_WITH_TIMEOUT(ask(tv->renderer(), "GetMute").value("CurrentMute"), QString("0"),
                                  10000);

        // Next and previous go through the folder's videos in a file manager's
        // order: "a clip 100%", "b clip 2", "b clip 10".
        QSignalSpy requested(session->fileServer(), &HttpDownServer::pathRequested);
        QVERIFY(!c.hasPrevious());
        QVERIFY(c.hasNext());
        QVERIFY(c.trigger(TransportController::Action::Next));
        QCOMPARE(c.currentPath(), films + "/b clip 2.mp4");
        QTRY_VERIFY_WITH_TIMEOUT(requested.contains({films + "/b clip 2.mp4"}), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(
            ask(tv->renderer(), "GetPositionInfo").value("TrackURI").contains("b%20clip%202.mp4"),
            15000);
        c.next();
        QCOMPARE(c.currentPath(), films + "/b clip 10.mp4");
        QVERIFY(!c.hasNext());
        QVERIFY(!c.trigger(TransportController::Action::Next));
        c.previous();
        c.previous();
        QCOMPARE(c.currentPath(), files["video"]);
        QString uri;
        QTRY_VERIFY2_WITH_TIMEOUT((uri = ask(tv->renderer(), "GetPositionInfo").value("TrackURI"))
                                      .contains("a%20clip%20100%25.mp4"),
                                  qPrintable(uri), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(c.state(), Tv::TransportState::Playing, 15000);

        // Stop.
        QVERIFY(c.trigger(TransportController::actionForKey(Qt::Key_S)));
        QTRY_COMPARE_WITH_TIMEOUT(c.state(), Tv::TransportState::Stopped, 10000);
        QCOMPARE(stateOf(tv->renderer()), QString("STOPPED"));
        for (const QList<QVariant> &e : errors)
            QVERIFY2(e.at(0).toString().isEmpty(), qPrintable(e.at(0).toString()));
        c.setActive(false);
    }

    void failuresAreTextsNotCodes_data()
    {
        // What each renderer answers with a UPnP fault (gmediarender: 501 for
        // a pause while stopped; rygel: 701 for that, 711 for a seek past the
        // end), in the words the user gets.
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::newRow("gmediarender pause while stopped")
            << gmrName << "pause"
            << "The TV could not carry out the request.";
        QTest::newRow("rygel pause while stopped") << rygelName << "pause"
                                                   << "The TV cannot do that right now.";
        QTest::newRow("rygel seek past the end") << rygelName << "seek"
                                                 << "The TV cannot go to that point in the file.";
    }

    void failuresAreTextsNotCodes()
    {
        QFETCH(QString, renderer);
        QFETCH(QString, action);
        DlnaTv *tv = boundTo(renderer);
        QVERIFY(tv);
        QVERIFY(tv->stop());
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(tv->renderer()), QString("STOPPED"), 10000);
        QSignalSpy failed(tv, &Tv::actionFailed);
        QVERIFY(action == "pause" ? tv->pause() : tv->seek(5 * 3600 * 1000));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        QTEST(failed.at(0).at(0).toString(), "text");
    }

    void automaticLinkByUdnAfterRestart()
    {
        QVERIFY(boundTo(gmrName));
        // A new session of the same configuration links the remembered renderer
        // by itself once SSDP finds it.
        config->set("AUTO_LINK", "true");
        config->saveConfig();
        session.reset();
        Config reread(tmp.path() + "/lumavane.cfg");
        QVERIFY(reread.loadConfig());
        QCOMPARE(reread.value("LAST_TV"), "dlna:" + gmrUdn);
        session.reset(new TvSession(*config));
        QVERIFY(session->bindDiscovery());
        QSignalSpy linked(session.data(), &TvSession::linkChanged);
        session->start();
        QTRY_VERIFY_WITH_TIMEOUT(session->isLinked(), TvFinder::autoLinkWindowMs + 10000);
        QCOMPARE(session->tv()->kind(), Tv::Kind::DlnaRenderer);
        QCOMPARE(session->tv()->id(), gmrUdn);
        QCOMPARE(linked.count(), 1);
        // And it plays what it is sent.
        QSignalSpy finished(session->tv(), &Tv::pushFinished);
        QVERIFY(session->tv()->pushMedia(files["music"]));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QVERIFY(finished.at(0).at(1).toString().isEmpty());
        auto *tv = qobject_cast<DlnaTv *>(session->tv());
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(tv->renderer()), QString("PLAYING"), 15000);
        QVERIFY(tv->stop());
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(tv->renderer()), QString("STOPPED"), 10000);

        // The user's disconnect lets it go; closing needs no wait then.
        session->unbindTv();
        QVERIFY(!session->tv());
        QSignalSpy closed(session.data(), &TvSession::linkClosed);
        session->closeLink();
        QTRY_COMPARE(closed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDlnaTv)
#include "tst_dlnatv.moc"
