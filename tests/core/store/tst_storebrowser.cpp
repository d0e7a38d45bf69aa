// What the store grid shows and asks for, without widgets, against the
// stand-in store on loopback: pages asked once each and only one at a time,
// answers that a refresh or a search replaced dropped, search without
// paging, failures, and icons fetched once per URL.
#include "core/base/config.h"
#include "core/base/icondir.h"
#include "core/store/httpcommunicate.h"
#include "core/store/storebrowser.h"
#include "core/store/storeicons.h"
#include "storesimprocess.h"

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
        // Nothing is asked before the store is opened, and nothing more
        // before the first page is there.
        m_browser->loadMore();
        QCOMPARE(m_store.count("request"), 0);
        m_browser->open();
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
        m_browser->open();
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
        m_browser->open();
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

    void failureShowsTheEmptyState()
    {
        StoreSimProcess failing;
        QVERIFY(failing.start({"--fault", "http500", "--fault-from", "2"}));
        qputenv("LUMAVANE_STORE_URL", failing.url().toLatin1());
        QSignalSpy apps(m_browser.data(), &StoreBrowser::appsArrived);
        QSignalSpy failed(m_browser.data(), &StoreBrowser::failed);
        QSignalSpy shown(m_browser.data(), &StoreBrowser::gridShown);
        m_browser->open();
        QTRY_COMPARE_WITH_TIMEOUT(apps.count(), 1, 10000);
        m_browser->loadMore();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        QVERIFY(!failed.first().at(0).toString().isEmpty());
        QCOMPARE(shown.last().at(0).toBool(), false);
        QCOMPARE(m_browser->nextStart(), 21);
        QVERIFY(!m_browser->isLoading());
        // The store's being closed by the session shows the empty state too.
        m_browser->close();
        QCOMPARE(shown.last().at(0).toBool(), false);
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
