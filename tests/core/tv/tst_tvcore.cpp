// The TV interface without sockets: what a service TV can do for each
// capability number it may announce, its listings, and the finder merging
// sources of different kinds and linking the last TV automatically.
#include "core/link/jsoncommandserver.h"
#include "core/link/pushservice.h"
#include "core/link/tventry.h"
#include "core/tv/dlnasource.h"
#include "core/tv/dlnatv.h"
#include "core/tv/servicetv.h"
#include "core/tv/servicetvfactory.h"
#include "core/tv/tvfinder.h"
#include "core/tv/tvsource.h"
#include "core/upnp/rendererinfo.h"

#include <QSignalSpy>
#include <QtTest>

namespace {
// A source that lists what the test tells it to, and counts its scans.
class FakeSource : public TvSource
{
public:
    // Returns exactly what answer() appended since the last scan(), in the order the answers came.
    TvListings listings() const override { return shown; }
    // Empties the list without emitting listingsChanged, so finderMergesSourcesInOrder can check
    // that listings a scan forgets lead to no listChanged from the finder.
    void scan() override
    {
        ++scans;
        shown.clear();
    }
    void announce() override { ++announcements; }
    // Each call appends one listing and emits once, so in the finder tests every answer can
    // produce at most one listChanged or one autoLinkFound.
    void answer(const TvListing &listing)
    {
        shown.append(listing);
        emit listingsChanged();
    }

    // Public so tests can read the scan count and the current list directly.
    TvListings shown;
    int scans = 0;
    int announcements = 0;
};

TvListing renderer(const QString &udn, const QString &name)
{
    TvListing l;
    l.kind = Tv::Kind::DlnaRenderer;
    l.id = udn;
    l.hasId = true;
    l.name = name;
    l.address = "10.0.0.30";
    l.maker = "Maker";
    l.model = "Model 1";
    l.locator = "http://10.0.0.30:49152/" + udn + ".xml";
    return l;
}

// Goes through TvEntry::parse, so these listings come from the same parsing the ServiceTv tests
// feed their records through.
TvListing service(const QString &entry)
{
    return TvListing::fromServiceEntry(TvEntry::parse(entry));
}
} // namespace

class TvCoreTest : public QObject
{
    Q_OBJECT
private slots:
    void serviceTvCapabilities_data()
    {
        QTest::addColumn<QString>("capability");
        QTest::addColumn<bool>("store");
        // An older TV sends nothing, or a value whose last four digits are at
        // most 9; a newer one more.
        QTest::newRow("none") << "" << false;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("9") << "9" << false;
        QTest::newRow("10") << "10" << true;
        QTest::newRow("10009") << "10009" << false;
        QTest::newRow("10010") << "10010" << true;
        QTest::newRow("29999") << "29999" << true;
        // A value that is not wholly digits, or that carries a sign, gives no StoreInstall even
        // though its digits alone would pass.
        QTest::newRow("not a number") << "10a" << false;
        QTest::newRow("negative") << "-10" << false;
    }

    void serviceTvCapabilities()
    {
        QFETCH(QString, capability);
        QFETCH(bool, store);
        // The record's fields are address, port, MAC, name and capability; with an empty
        // capability the text ends in a colon.
        TvEntry record = TvEntry::parse("10.0.0.7:11006:A0B1C2D3E4F5:Living room:" + capability);
        JsonCommandServer link(&record);
        PushService push(&link);
        // The listing and the record come from the same text, and the record is shared with the
        // link and push service built above.
        ServiceTv tv(service(record.text), &record, nullptr, &link, &push);

        // The eight capabilities a service TV has whatever number it sends; only StoreInstall
        // depends on the row.
        const QList<Tv::Capability> always{Tv::PushMedia,   Tv::PushApp,  Tv::RemoteKeys,
                                           Tv::Screenshots, Tv::TvFiles,  Tv::TvApps,
                                           Tv::OneKey,      Tv::Mirroring};
        for (Tv::Capability c : Tv::allCapabilities()) {
            const bool expected = always.contains(c) || (c == Tv::StoreInstall && store);
            // The message names the failing capability by its number, since the loop covers them
            // all in one row.
            QVERIFY2(tv.can(c) == expected, qPrintable(QString::number(c)));
            // Each capability it lacks comes with one line on why.
            QCOMPARE(tv.whyNot(c).isEmpty(), expected);
            QVERIFY(!tv.whyNot(c).contains('\n'));
        }
        // The static mapping must agree with what an instance built from the same string reports.
        QCOMPARE(ServiceTv::capabilitiesFor(capability), tv.capabilities());
        QCOMPARE(tv.kind(), Tv::Kind::ServiceTv);
        QCOMPARE(tv.id(), QString("A0B1C2D3E4F5"));
        QCOMPARE(tv.name(), QString("Living room"));
        QCOMPARE(tv.address(), QString("10.0.0.7"));
        // A service entry carries no maker or model field, so both stay empty.
        QCOMPARE(tv.maker(), QString());
        QCOMPARE(tv.model(), QString());
        // Nothing is linked, and transport and volume are not on offer.
        QVERIFY(!tv.isLinked());
        QVERIFY(!tv.play());
        QVERIFY(!tv.setVolume(10));
    }

    // The lines another kind gives for what only the Lumavane TV service does.
    void withoutServiceReasons()
    {
        // Seven capabilities; PushMedia and Mirroring are absent because a renderer can offer them
        // too, and the loop expects an empty reason for them and for every other capability not
        // listed.
        const QList<Tv::Capability> serviceOnly{Tv::PushApp,     Tv::RemoteKeys, Tv::Screenshots,
                                                Tv::TvFiles,     Tv::TvApps,     Tv::OneKey,
                                                Tv::StoreInstall};
        for (Tv::Capability c : Tv::allCapabilities()) {
            const QString why = Tv::withoutServiceReason(c);
            QCOMPARE(why.isEmpty(), !serviceOnly.contains(c));
            if (!why.isEmpty())
                QVERIFY(why.startsWith("This TV does not run the Lumavane TV service, so "));
        }
        // One reason is checked word for word; the others only by their shared start.
        QCOMPARE(Tv::withoutServiceReason(Tv::TvFiles),
                 QString("This TV does not run the Lumavane TV service, so its files cannot be "
                         "browsed."));
    }

    void serviceListings_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("hasId");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("addressed");
        QTest::addColumn<QString>("locator");
        // The locator keeps the first five fields and drops the rest, as the "more" row shows; the
        // addressed name is address, colon, name.
        QTest::newRow("five fields") << "10.0.0.7:11006:a0b1:Bedroom:10010" << true << "a0b1"
                                     << "Bedroom"
                                     << "10.0.0.7:Bedroom"
                                     << "10.0.0.7:11006:a0b1:Bedroom:10010";
        QTest::newRow("more") << "10.0.0.7:11006:a0b1:Bedroom:10010:x" << true << "a0b1"
                              << "Bedroom"
                              << "10.0.0.7:Bedroom"
                              << "10.0.0.7:11006:a0b1:Bedroom:10010";
        // An empty MAC field still counts as an id: hasId is true with an empty id, which the
        // auto-link test relies on.
        QTest::newRow("empty MAC") << "10.0.0.8:11006::Kitchen" << true << ""
                                   << "Kitchen"
                                   << "10.0.0.8:Kitchen"
                                   << "10.0.0.8:11006::Kitchen";
        // With no name field the name falls back to "address:port", and the addressed name does
        // not repeat the address.
        QTest::newRow("three fields") << "10.0.0.9:40000:a0b1" << true << "a0b1"
                                      << "10.0.0.9:40000"
                                      << "10.0.0.9:40000"
                                      << "10.0.0.9:40000";
        // With only address and port there is no id field, so hasId is false.
        QTest::newRow("no fields") << "10.0.0.9:40000" << false << ""
                                   << "10.0.0.9:40000"
                                   << "10.0.0.9:40000"
                                   << "10.0.0.9:40000";
    }

    void serviceListings()
    {
        QFETCH(QString, entry);
        QFETCH(bool, hasId);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, addressed);
        QFETCH(QString, locator);
        const TvListing l = service(entry);
        QCOMPARE(l.kind, Tv::Kind::ServiceTv);
        QCOMPARE(l.hasId, hasId);
        QCOMPARE(l.id, id);
        QCOMPARE(l.name, name);
        QCOMPARE(l.addressedName(), addressed);
        QCOMPARE(l.locator, locator);
        // The address is always the entry's first colon-separated field.
        QCOMPARE(l.address, entry.section(':', 0, 0));
    }

    void kindNames()
    {
        // Starts as ServiceTv so that the first lookup visibly changes it.
        Tv::Kind kind = Tv::Kind::ServiceTv;
        QVERIFY(TvListing::kindFromName("dlna", &kind));
        QCOMPARE(kind, Tv::Kind::DlnaRenderer);
        QVERIFY(TvListing::kindFromName(TvListing::kindName(Tv::Kind::ServiceTv), &kind));
        QCOMPARE(kind, Tv::Kind::ServiceTv);
        // An unknown name returns false; the kind it leaves behind is not checked.
        QVERIFY(!TvListing::kindFromName("upnp", &kind));
    }

    void factoryMakesOnlyItsKind()
    {
        TvEntry record;
        JsonCommandServer link(&record);
        PushService push(&link);
        ServiceTvFactory factory(&record, nullptr, &link, &push);
        QCOMPARE(factory.kind(), Tv::Kind::ServiceTv);
        // create returns an object only for listings of the factory's own kind; a renderer listing
        // gives null.
        QVERIFY(factory.create(service("10.0.0.7:11006:a0b1:Bedroom")));
        QVERIFY(!factory.create(renderer("uuid:1", "Den")));
    }

    void finderMergesSourcesInOrder()
    {
        // udp is added first, so its listings come first in the merged list whichever source
        // answers first.
        FakeSource udp, ssdp;
        TvFinder finder;
        finder.addSource(&udp);
        finder.addSource(&ssdp);
        QSignalSpy lists(&finder, &TvFinder::listChanged);
        const TvListing den = renderer("uuid:1", "Den");
        const TvListing bedroom = service("10.0.0.7:11006:a0b1:Bedroom:10010");
        ssdp.answer(den);
        udp.answer(bedroom);
        QCOMPARE(lists.count(), 2);
        // The second signal carries the merged list: bedroom from udp ahead of den from ssdp,
        // although ssdp answered first.
        QCOMPARE(lists.last().at(0).value<TvListings>(), (TvListings{bedroom, den}));
        QCOMPARE(finder.listings(), (TvListings{bedroom, den}));
        // A scan asks every source; what they forget is not announced.
        finder.scanNow();
        QCOMPARE(udp.scans, 1);
        QCOMPARE(ssdp.scans, 1);
        // Both sources emptied silently, so the finder's list is empty while the signal count
        // stays at 2.
        QVERIFY(finder.listings().isEmpty());
        QCOMPARE(lists.count(), 2);
    }

    void autoLinkTakesTheRememberedTvOfItsKind()
    {
        FakeSource udp, ssdp;
        TvFinder finder;
        finder.addSource(&udp);
        finder.addSource(&ssdp);
        QSignalSpy lists(&finder, &TvFinder::listChanged);
        QSignalSpy found(&finder, &TvFinder::autoLinkFound);
        // Starting an auto link scans at once, as the scan count of 1 shows.
        finder.startAutoLink(Tv::Kind::DlnaRenderer, "uuid-2");
        QVERIFY(finder.isAutoLinking());
        QCOMPARE(udp.scans, 1);
        // A service TV whose MAC happens to be that id is not it.
        udp.answer(service("10.0.0.7:11006:uuid-2:Bedroom"));
        ssdp.answer(renderer("uuid:1", "Den"));
        QCOMPARE(found.count(), 0);
        // Answers that do not match are listed as usual, one listChanged each.
        QCOMPARE(lists.count(), 2);
        // The remembered one is linked, and its answer is not announced.
        ssdp.answer(renderer("uuid-2", "Hall"));
        QCOMPARE(found.count(), 1);
        QCOMPARE(found.at(0).at(0).value<TvListing>().name, QString("Hall"));
        // The match ends auto linking, so a later matching answer would not be reported again.
        QCOMPARE(lists.count(), 2);
        QVERIFY(!finder.isAutoLinking());
    }

    void autoLinkEndsWithTheNextScan()
    {
        FakeSource udp;
        TvFinder finder;
        finder.addSource(&udp);
        QSignalSpy found(&finder, &TvFinder::autoLinkFound);
        // A TV that sent an empty MAC matches an empty LAST_MAC; one that sent
        // none does not.
        finder.startAutoLink(Tv::Kind::ServiceTv, "");
        // Two fields give hasId false, so this listing does not match even with an empty
        // remembered id.
        udp.answer(service("10.0.0.9:40000"));
        QCOMPARE(found.count(), 0);
        QVERIFY(finder.isAutoLinking());
        // For a service TV the next scan closes the window.
        finder.scanNow();
        QVERIFY(!finder.isAutoLinking());
        // Even a listing that would match is ignored once auto linking has ended.
        udp.answer(service("10.0.0.8:11006::Kitchen"));
        QCOMPARE(found.count(), 0);

        TvFinder again;
        // udp is also still attached to the first finder; only the new finder's signals are
        // counted here.
        again.addSource(&udp);
        QSignalSpy foundAgain(&again, &TvFinder::autoLinkFound);
        again.startAutoLink(Tv::Kind::ServiceTv, QString());
        // The empty MAC field with hasId true matches the empty remembered id, so the link is
        // found.
        udp.answer(service("10.0.0.8:11006::Kitchen"));
        QCOMPARE(foundAgain.count(), 1);
    }

    void autoLinkWaitsForARendererAcrossScans()
    {
        // SSDP answers come within seconds and renderers stay listed: a
        // renderer's window is not ended by the scans that follow the first.
        FakeSource ssdp;
        TvFinder finder;
        finder.addSource(&ssdp);
        QSignalSpy found(&finder, &TvFinder::autoLinkFound);
        finder.startAutoLink(Tv::Kind::DlnaRenderer, "uuid:9");
        // Unlike the service kind, these two scans leave the renderer's auto link running.
        finder.scanNow();
        finder.scanNow();
        QVERIFY(finder.isAutoLinking());
        ssdp.answer(renderer("uuid:9", "Hall"));
        QCOMPARE(found.count(), 1);
    }

    void rendererListings_data()
    {
        QTest::addColumn<QString>("friendlyName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hasName");
        QTest::newRow("named") << "Living Room TV"
                               << "Living Room TV" << true;
        // A friendlyName of only spaces counts as no name: the name falls back to the host of the
        // location URL and hasName is false.
        QTest::newRow("nameless: its address") << "  "
                                               << "192.168.1.40" << false;
    }

    void rendererListings()
    {
        QFETCH(QString, friendlyName);
        RendererInfo r;
        // The listing's id is the udn exactly as given, prefix included.
        r.udn = "uuid:4d696e69-444c-164e-9d41-b827eb54e9c5";
        r.friendlyName = friendlyName;
        r.manufacturer = "Samsung Electronics";
        r.modelName = "UE55TU7100";
        r.location = QUrl("http://192.168.1.40:9197/dmr");
        r.avTransportControl = QUrl("http://192.168.1.40:9197/upnp/control/AVTransport1");
        const TvListing l = DlnaSource::listingOf(r);
        QCOMPARE(l.kind, Tv::Kind::DlnaRenderer);
        QCOMPARE(l.id, r.udn);
        QVERIFY(l.hasId);
        QTEST(l.name, "name");
        QTEST(l.hasName, "hasName");
        QCOMPARE(l.address, QString("192.168.1.40"));
        QCOMPARE(l.maker, r.manufacturer);
        QCOMPARE(l.model, r.modelName);
        // The locator is the description URL, not the AVTransport control URL.
        QCOMPARE(l.locator, QString("http://192.168.1.40:9197/dmr"));
        QCOMPARE(l.kindText(), QString("DLNA renderer"));
    }

    void rendererCapabilities()
    {
        RendererInfo r;
        r.udn = "uuid:1";
        r.avTransportControl = QUrl("http://10.0.0.30:1/av");
        // Without RenderingControl there is no volume, and it says so.
        QCOMPARE(DlnaTv::capabilitiesFor(r), Tv::PushMedia | Tv::Transport | Tv::Mirroring);
        r.renderingControl = QUrl("http://10.0.0.30:1/rc");
        QCOMPARE(DlnaTv::capabilitiesFor(r),
                 Tv::PushMedia | Tv::Transport | Tv::Mirroring | Tv::Volume);
        // Every capability it lacks has its line.
        for (Tv::Capability c : Tv::allCapabilities()) {
            // Every capability a renderer lacks must be one of those that withoutServiceReason
            // explains.
            if (!DlnaTv::capabilitiesFor(r).testFlag(c))
                QVERIFY(!Tv::withoutServiceReason(c).isEmpty());
        }
    }

    void rendererStates_data()
    {
        QTest::addColumn<QString>("upnp");
        QTest::addColumn<Tv::TransportState>("state");
        QTest::newRow("PLAYING") << "PLAYING" << Tv::TransportState::Playing;
        QTest::newRow("PAUSED_PLAYBACK") << "PAUSED_PLAYBACK" << Tv::TransportState::Paused;
        // Both paused states, playback and recording, map to Paused.
        QTest::newRow("PAUSED_RECORDING") << "PAUSED_RECORDING" << Tv::TransportState::Paused;
        QTest::newRow("STOPPED") << "STOPPED" << Tv::TransportState::Stopped;
        QTest::newRow("TRANSITIONING") << "TRANSITIONING" << Tv::TransportState::Transitioning;
        QTest::newRow("NO_MEDIA_PRESENT") << "NO_MEDIA_PRESENT" << Tv::TransportState::NoMedia;
        // A state not in the table maps to Stopped.
        QTest::newRow("vendor state") << "X_DLNA_SEEKING" << Tv::TransportState::Stopped;
    }

    void rendererStates()
    {
        QFETCH(QString, upnp);
        QTEST(DlnaTv::stateFrom(upnp), "state");
    }
};

// Runs the tests with a core application and no GUI, which the queued signals and QTRY waits need;
// the moc include is required because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TvCoreTest)
#include "tst_tvcore.moc"
