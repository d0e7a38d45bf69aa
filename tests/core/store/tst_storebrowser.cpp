// What the store grid shows and asks for, without widgets, against the
// stand-in store on loopback: pages asked once each and only one at a time,
// answers that a refresh or a search replaced dropped, search without
// paging, failures, and icons fetched once per URL.
#include "core/base/config.h"
#include "core/base/icondir.h"
#include "core/base/settings.h"
#include "core/store/httpcommunicate.h"
#include "core/store/storebrowser.h"
#include "core/store/storeendpoint.h"
#include "core/store/storeicons.h"
#include "storesimprocess.h"
#include "tests/common/skip.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
std::function<bool(const QJsonObject &)> rankFrom(int start)
{
    return [start](const QJsonObject &e) {
        return e["kind"] == "rank" && e["start"].toInt() == start;
    };
}

// The (start, count) of every appsArrived.
QList<QPair<int, int>> arrivals(const QSignalSpy &spy)
{
    QList<QPair<int, int>> out;
    for (const QList<QVariant> &args : spy)
        out << qMakePair(args.at(0).toInt(), args.at(1).value<QList<AppInfo>>().size());
    return out;
}
} // namespace

class StoreBrowserTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath("cache")));
        qRegisterMetaType<QList<AppInfo>>();
        QVERIFY(m_store.start({"--apps", "39"}));
        qputenv("LUMAVANE_STORE_URL", m_store.url().toLatin1());
    }

    void init()
    {
        m_store.clearEvents();
        QDir(IconDir()).removeRecursively();
        m_config.reset(new Config(m_home.filePath("lumavane.cfg")));
        m_browser.reset(new StoreBrowser(*m_config));
    }

    void pagesOneAtATime()
    {
        QSignalSpy shown(m_browser.data(), &StoreBrowser::gridShown);
        QSignalSpy cleared(m_browser.data(), &StoreBrowser::gridCleared);
        QSignalSpy apps(m_browser.data(), &StoreBrowser::appsArrived);
        // Nothing is asked before the store is offered and in view, and
        // nothing more before the first page is there.
        m_browser->loadMore();
        m_browser->offer();
        QCOMPARE(m_browser->state(), StoreBrowser::State::Waiting);
        QCOMPARE(m_store.count("request"), 0);
        QVERIFY(shown.isEmpty());
        m_browser->show();
        QCOMPARE(m_browser->state(), StoreBrowser::State::Grid);
        QCOMPARE(shown.first().at(0).toBool(), true);
        QCOMPARE(cleared.count(), 1);
        m_browser->loadMore();
        QTRY_COMPARE_WITH_TIMEOUT(apps.count(), 1, 10000);
        QCOMPARE(arrivals(apps), (QList<QPair<int, int>>{{1, 20}}));
        QCOMPARE(m_browser->nextStart(), 21);
        QVERIFY(!m_browser->isLoading());

        // The end of the grid reached again and again while page 2 is on its way.
        m_browser->loadMore();
        QVERIFY(m_browser->isLoading());
        m_browser->loadMore();
        m_browser->loadRankApps(21);
        QTRY_COMPARE_WITH_TIMEOUT(apps.count(), 2, 10000);
        QCOMPARE(arrivals(apps).last(), qMakePair(21, 19));
        QCOMPARE(m_browser->nextStart(), 40);
        QCOMPARE(m_store.count("request", rankFrom(1)), 1);
        QCOMPARE(m_store.count("request", rankFrom(21)), 1);
        QCOMPARE(cleared.count(), 1);
    }

    void replacedAnswersAreDropped()
    {
        StoreSimProcess slow;
        QVERIFY(slow.start(
            {"--apps", "39", "--fault", "slow", "--slow-ms", "1500", "--fault-from", "2"}));
        qputenv("LUMAVANE_STORE_URL", slow.url().toLatin1());
        QSignalSpy apps(m_browser.data(), &StoreBrowser::appsArrived);
        m_browser->offer();
        m_browser->show();
        QTRY_COMPARE_WITH_TIMEOUT(apps.count(), 1, 10000);
        // Page 2 is held by the store; a refresh replaces it.
        m_browser->loadMore();
        QVERIFY(slow.waitFor("request", rankFrom(21)));
        QSignalSpy cleared(m_browser.data(), &StoreBrowser::gridCleared);
        m_browser->refresh();
        QCOMPARE(cleared.count(), 1);
        // The refresh is held as long as page 2 was, and page 2 was asked
        // first: had its answer come, it would have come first.
        QTRY_COMPARE_WITH_TIMEOUT(apps.count(), 2, 10000);
        QCOMPARE(arrivals(apps).last(), qMakePair(1, 20));
        QCOMPARE(m_browser->nextStart(), 21);
        qputenv("LUMAVANE_STORE_URL", m_store.url().toLatin1());
    }

    void searchDoesNotPage()
    {
        QSignalSpy apps(m_browser.data(), &StoreBrowser::appsArrived);
        m_browser->offer();
        m_browser->show();
        QTRY_COMPARE_WITH_TIMEOUT(apps.count(), 1, 10000);
        m_browser->search("weather");
        QVERIFY(m_browser->isSearchMode());
        QTRY_COMPARE_WITH_TIMEOUT(apps.count(), 2, 10000);
        // 39 apps hold Weather 4 and Weather 28.
        QCOMPARE(arrivals(apps).last(), qMakePair(1, 2));
        const int requests = m_store.count("request");
        m_browser->loadMore();
        QCOMPARE(m_store.count("request"), requests);
        // Typing changes nothing; an emptied field goes back to the ranking.
        m_browser->searchTextChanged("weath");
        QCOMPARE(m_store.count("request"), requests);
        m_browser->searchTextChanged("");
        QVERIFY(!m_browser->isSearchMode());
        QVERIFY(m_store.waitFor("request", rankFrom(1), 2));
        QTRY_COMPARE_WITH_TIMEOUT(apps.count(), 3, 10000);
        QCOMPARE(arrivals(apps).last(), qMakePair(1, 20));
    }

    void failuresKeepWhatCameAndAskAgain()
    {
        StoreSimProcess failing;
        QVERIFY(failing.start({"--fault", "http500", "--fault-from", "2"}));
        qputenv("LUMAVANE_STORE_URL", failing.url().toLatin1());
        QSignalSpy apps(m_browser.data(), &StoreBrowser::appsArrived);
        QSignalSpy failed(m_browser.data(), &StoreBrowser::failed);
        QSignalSpy shown(m_browser.data(), &StoreBrowser::gridShown);
        m_browser->offer();
        m_browser->show();
        QTRY_COMPARE_WITH_TIMEOUT(apps.count(), 1, 10000);
        // A later page fails: the first one stays on show.
        m_browser->loadMore();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        QCOMPARE(failed.first().at(0).toString(),
                 QString("The store answered 500 Internal Server Error."));
        QCOMPARE(m_browser->failure(), failed.first().at(0).toString());
        QCOMPARE(shown.last().at(0).toBool(), true);
        QCOMPARE(m_browser->state(), StoreBrowser::State::Grid);
        QCOMPARE(m_browser->nextStart(), 21);
        QVERIFY(!m_browser->isLoading());
        // Asked again: the same page.
        m_browser->retry();
        QVERIFY(failing.waitFor("request", rankFrom(21), 2));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 2, 10000);

        // The first page fails: nothing to show but the failure; asked again
        // from the top.
        m_browser->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 3, 10000);
        QCOMPARE(m_browser->state(), StoreBrowser::State::Failed);
        QCOMPARE(shown.last().at(0).toBool(), false);
        m_browser->retry();
        QVERIFY(failing.waitFor("request", rankFrom(1), 3));
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 4, 10000);
        // A failed search is searched again.
        m_browser->search("weather");
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 5, 10000);
        m_browser->retry();
        QVERIFY(failing.waitFor(
            "request", [](const QJsonObject &e) { return e["kind"] == "search"; }, 2));
        QCOMPARE(failing.events("request").last()["title"].toString(), QString("weather"));

        // The store's being closed by the session shows the empty state too.
        m_browser->close();
        QCOMPARE(m_browser->state(), StoreBrowser::State::Closed);
        QCOMPARE(shown.last().at(0).toBool(), false);
        qputenv("LUMAVANE_STORE_URL", m_store.url().toLatin1());
    }

    void withoutAStoreNothingIsAsked()
    {
        if (!StoreEndpoint::builtInUrl().isEmpty())
            LUMAVANE_SKIP("this build names a store of its own");
        qunsetenv("LUMAVANE_STORE_URL");
        QSignalSpy states(m_browser.data(), &StoreBrowser::stateChanged);
        QVERIFY(!m_browser->isConfigured());
        m_browser->offer();
        QCOMPARE(m_browser->state(), StoreBrowser::State::NoStore);
        m_browser->show();
        m_browser->refresh();
        m_browser->search("weather");
        QCOMPARE(m_browser->state(), StoreBrowser::State::NoStore);
        QCOMPARE(states.count(), 1);
        QVERIFY(!m_browser->isLoading());

        // A store named in the settings: asked the next time the grid is in view.
        Settings(*m_config).setStoreUrl(m_store.url());
        m_browser->reconfigure();
        QCOMPARE(m_browser->state(), StoreBrowser::State::Waiting);
        QCOMPARE(m_store.count("request"), 0);
        QSignalSpy apps(m_browser.data(), &StoreBrowser::appsArrived);
        m_browser->show();
        QTRY_COMPARE_WITH_TIMEOUT(apps.count(), 1, 10000);
        QCOMPARE(m_store.count("request"), 1);
        // Named away again: what was shown goes.
        QSignalSpy cleared(m_browser.data(), &StoreBrowser::gridCleared);
        Settings(*m_config).setStoreUrl(QString());
        m_browser->reconfigure();
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(m_browser->state(), StoreBrowser::State::NoStore);
        qputenv("LUMAVANE_STORE_URL", m_store.url().toLatin1());
    }

    void iconsFetchedOncePerUrl()
    {
        StoreIcons *icons = m_browser->icons();
        QSignalSpy finished(icons, &StoreIcons::iconFinished);
        const QString a = m_store.url() + "/icons/1.png";
        const QString b = m_store.url() + "/icons/set3/icon.png";
        // Three cells with the same icon, one with another: two downloads.
        icons->request(a);
        icons->request(a);
        icons->request(b);
        icons->request(a);
        QCOMPARE(icons->pending(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 10000);
        QCOMPARE(m_store.count("icon"), 2);
        QVERIFY(QFile::exists(icons->cachePath(a)));
        QVERIFY(icons->cachePath(a) != icons->cachePath(b));
        // Cached: answered at once, nothing fetched.
        icons->request(b);
        QCOMPARE(finished.count(), 3);
        QCOMPARE(icons->pending(), 0);
        QCOMPARE(m_store.count("icon"), 2);
    }

private:
    QTemporaryDir m_home;
    StoreSimProcess m_store;
    QScopedPointer<Config> m_config;
    QScopedPointer<StoreBrowser> m_browser;
};

QTEST_GUILESS_MAIN(StoreBrowserTest)
#include "tst_storebrowser.moc"
