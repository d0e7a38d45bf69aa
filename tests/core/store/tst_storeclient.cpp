// The app store client: the request bodies against a hand-written
// expectation, reply parsing, the endpoint setting, every fault of the
// stand-in store (hostile ones included: packed, endless, dripping, too many
// apps), the framings of a reply, and the icon cache.
#include "core/base/config.h"
#include "core/base/settings.h"
#include "core/store/httpcommunicate.h"
#include "core/store/httpdownicon.h"
#include "core/store/storeendpoint.h"
#include "core/store/storereply.h"
#include "core/store/storerequest.h"
#include "logcapture.h"
#include "storesimprocess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// What the store expects in every request, written out by hand.
QJsonObject expectedBody(const QJsonObject &appclass)
{
    // These fixed user and client fields go into every request. Comparing parsed objects makes key
    // order and spacing irrelevant, so requestBodies checks compactness on its own.
    const QJsonObject user{{"kivoid", "40718356"}, {"token", "7a1c03d9e82b6"}};
    const QJsonObject client{{"dnum", "6094871"},
                             {"didtoken", "5820917364058"},
                             {"devmodel", "OV-PRN48TaQ7-RFX-2W-MELTX"},
                             {"systemver", "2.1"},
                             {"clientver", "3.0"}};
    const QJsonObject parameter{{"user", user},
                                {"client", client},
                                {"region", "cn"},
                                {"language", "zh_CN"},
                                {"callid", "9126316"}};
    // Only appclass differs between requests; its values are strings, such as "21" rather than 21.
    return QJsonObject{{"apiversion", "3.0"}, {"appclass", appclass}, {"parameter", parameter}};
}

QJsonObject parse(const QByteArray &json)
{
    // Text that is not a JSON object gives an empty object, which then compares unequal instead of
    // failing here.
    return QJsonDocument::fromJson(json).object();
}

// The bytes of url as curl fetches them.
QByteArray curl(const QString &url)
{
    QProcess p;
    // With -f, curl exits nonzero on an HTTP error, so this gives an empty array; that serves as a
    // separate reference for icon bytes.
    p.start("curl", {"-sf", url});
    p.waitForFinished(30000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

QStringList filesIn(const QString &dir)
{
    // Hidden and system entries are counted too, so leftover dotfiles or temporary files are not
    // missed.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}
} // namespace

class StoreClientTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The debug category is switched on so that LogCapture receives the store's debug lines
        // checked in parsing.
        QLoggingCategory::setFilterRules("lumavane.store.debug=true");
        // This shared store of 45 apps serves the tests that need no fault.
        QVERIFY(m_store.start({"--apps", "45"}));
        QVERIFY(m_cache.isValid());
    }

    void requestBodies()
    {
        // A rank page asks for 20 apps from the given start; a search always asks for 10 from 1.
        QCOMPARE(parse(StoreRequest::rankBody(21)),
                 expectedBody(QJsonObject{{"start", "21"}, {"count", "20"}}));
        QCOMPARE(parse(StoreRequest::searchBody("tv")),
                 expectedBody(QJsonObject{{"start", "1"}, {"count", "10"}, {"title", "tv"}}));
        // Compact text: no blank outside strings.
        QVERIFY(!StoreRequest::rankBody(1).contains(' '));
    }

    void requestsOnTheWire()
    {
        HttpCommunicate client(m_store.url());
        QSignalSpy arrived(&client, &HttpCommunicate::appsArrived);
        // The id returned here is the first argument of appsArrived, which pairs each reply with
        // its request.
        const int rank = client.getRankApps(41);
        QVERIFY(arrived.wait(10000));
        QCOMPARE(arrived.at(0).at(0).toInt(), rank);
        // The non-ASCII title with a trailing blank must reach the store unchanged, as the body
        // check below shows.
        const int search = client.searchApps(QString::fromUtf8("天气 "));
        QVERIFY(arrived.wait(10000));
        QCOMPARE(arrived.at(1).at(0).toInt(), search);

        const QList<QJsonObject> requests = m_store.events("request");
        QCOMPARE(requests.size(), 2);
        for (const QJsonObject &r : requests) {
            QCOMPARE(r["method"].toString(), QString("POST"));
            QCOMPARE(r["contentType"].toString(), QString("application/json"));
            // Content-Length equal to the compact serialization's size shows the body goes out
            // compact.
            QCOMPARE(r["contentLength"].toString().toInt(),
                     QJsonDocument(r["body"].toObject()).toJson(QJsonDocument::Compact).size());
        }
        QCOMPARE(requests[0]["path"].toString(), QString("/service/appstore3/getrankapps4json"));
        QCOMPARE(requests[0]["body"].toObject(),
                 expectedBody(QJsonObject{{"start", "41"}, {"count", "20"}}));
        QCOMPARE(requests[1]["path"].toString(), QString("/service/appstore3/searchapp4json"));
        QCOMPARE(requests[1]["body"].toObject(),
                 expectedBody(QJsonObject{
                     {"start", "1"}, {"count", "10"}, {"title", QString::fromUtf8("天气 ")}}));

        // 45 apps: the page from 41 holds the last five, in rank order.
        const auto apps = arrived.at(0).at(1).value<QList<AppInfo>>();
        // With 45 apps, the page that starts at 41 holds ranks 41 to 45, five apps. Here appid is
        // 700000 plus the rank, so the first is 700041.
        QCOMPARE(apps.size(), 5);
        QCOMPARE(apps.first().appid, QString("700041"));
        QCOMPARE(apps.first().json["rank"].toInt(), 41);
        QCOMPARE(apps.last().appid, QString("700045"));
    }

    void parsing_data()
    {
        // logged lists lines that must appear in the captured log; notLogged lists lines that must
        // not.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<QStringList>("notLogged");

        const QStringList none;
        // An empty app list is a valid reply: it succeeds with no apps and logs no "not
        // recognized" line.
        QTest::newRow("empty list") << QByteArray("{\"state\":0,\"appclass\":{\"app\":[]}}") << true
                                    << none << none << QStringList{"not recognized"};
        // A nonzero state fails the reply; the log line is matched with both of its blanks.
        QTest::newRow("state 1") << QByteArray(
                                        "{\"state\":1,\"appclass\":{\"app\":[{\"title\":\"a\"}]}}")
                                 << false << none << QStringList{"get Apps Failed:  1"} << none;
        // A missing state is tolerated but logged, while a missing appclass, a missing app, or an
        // app that is not a list fails.
        QTest::newRow("no state") << QByteArray("{\"appclass\":{\"app\":[]}}") << true << none
                                  << QStringList{"Failed: reply format not recognized!(state)"}
                                  << none;
        QTest::newRow("no appclass")
            << QByteArray("{\"state\":0}") << false << none
            << QStringList{"Failed: reply format not recognized!(appclass)"} << none;
        QTest::newRow("no app") << QByteArray("{\"state\":0,\"appclass\":{}}") << false << none
                                << QStringList{"Failed: reply format not recognized!(app)"} << none;
        QTest::newRow("app not a list")
            << QByteArray("{\"state\":0,\"appclass\":{\"app\":{\"title\":\"x\"}}}") << false << none
            << QStringList{"Failed: reply format not recognized!(app)"} << none;
        // A body that is not JSON is logged as it came.
        QTest::newRow("not JSON") << QByteArray("<html>down</html>") << false << none
                                  << QStringList{"parse reply Error: ", "<html>down</html>"}
                                  << none;
        // The entry 7 is skipped and b stays before a. Keys missing from the apps, such as icon
        // and appid, are logged by name.
        QTest::newRow("order kept, non-objects skipped")
            << QByteArray(
                   "{\"state\":0,\"appclass\":{\"app\":[{\"title\":\"b\"},7,{\"title\":\"a\"}]}}")
            << true << QStringList{"b", "a"} << QStringList{"(icon)", "(appid)"} << none;
        QTest::newRow("log line")
            << QByteArray("{\"state\":0,\"appclass\":{\"app\":[]}}") << true << none
            << QStringList{"appList<<{\"state\":0,\"appclass\":{\"app\":[]}}>>"} << none;
    }

    void parsing()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, logged);
        QFETCH(QStringList, notLogged);
        LogCapture log;
        const StoreReply::Result r = StoreReply::parse(body);
        QCOMPARE(r.ok, ok);
        // The error text is empty exactly when the parse succeeded.
        QCOMPARE(r.error.isEmpty(), ok);
        QStringList got;
        for (const AppInfo &a : r.apps)
            got << a.title;
        QCOMPARE(got, titles);
        // HttpCommunicate::parseApps must agree with StoreReply on the number of apps.
        QCOMPARE(HttpCommunicate::parseApps(body).size(), titles.size());
        for (const QString &line : logged)
            QVERIFY2(log.contains(line), qPrintable(line));
        for (const QString &line : notLogged)
            QVERIFY2(!log.contains(line), qPrintable(line));
    }

    void appFields()
    {
        // This object fills every field; the extra key survives in json.
        const QJsonObject app = parse(
            "{\"title\":\"电视助手 TV\",\"apkpkgname\":\"com.example.tv\", "
            "\"apkvername\":\"2.1\",\"apkvercode\":42,\"appid\":\"a-17\",\"downloadcnt\":12345, "
            "\"fileurl\":\"http://s/a.apk\",\"icon\":\"http://s/i/"
            "a.png\",\"size\":2048,\"extra\":true}");
        const AppInfo a = StoreReply::readApp(app);
        QCOMPARE(a.title, QString::fromUtf8("电视助手 TV"));
        QCOMPARE(a.apkpkgname, QString("com.example.tv"));
        QCOMPARE(a.apkvername, QString("2.1"));
        QCOMPARE(a.apkvercode, 42);
        QCOMPARE(a.appid, QString("a-17"));
        QCOMPARE(a.downloadcnt, 12345);
        QCOMPARE(a.fileurl, QString("http://s/a.apk"));
        QCOMPARE(a.icon, QString("http://s/i/a.png"));
        QCOMPARE(a.size, qint64(2048));
        QCOMPARE(a.json, app);

        // Wrong types read as empty text or 0; a missing key is logged by name.
        LogCapture log;
        // The adjacent literals "1." "5" join into 1.5. A title of 5, an apkvercode of "42", a
        // size of 1.5 and a downloadcnt of 1e12 each read as empty or 0.
        const AppInfo b = StoreReply::readApp(parse("{\"title\":5,\"apkvercode\":\"42\",\"size\":1."
                                                    "5,\"downloadcnt\":1e12,\"appid\":\"x\"}"));
        QCOMPARE(b.title, QString());
        QCOMPARE(b.apkvercode, 0);
        QCOMPARE(b.size, qint64(0));
        QCOMPARE(b.downloadcnt, 0);
        QVERIFY(log.contains("Failed: reply format not recognized!(icon)"));
        QVERIFY(log.contains("Failed: reply format not recognized!(fileurl)"));
        // appid is present, so only the absent icon and fileurl are logged.
        QVERIFY(!log.contains("Failed: reply format not recognized!(appid)"));
        QCOMPARE(b.icon, QString());
    }

    void endpoint()
    {
        QTemporaryDir dir;
        Config config(dir.path() + "/c.cfg");
        const Settings settings(config);
        // With the variable unset, only the settings and the build's own URL can name the store.
        qunsetenv("LUMAVANE_STORE_URL");
        // What the build names, by default nothing: no store at all.
        const QUrl builtIn = StoreEndpoint::parse(StoreEndpoint::builtInUrl());
        QCOMPARE(StoreEndpoint::baseUrl(settings), builtIn);
        config.set("STORE_URL", "http://10.77.0.11:8080");
        QCOMPARE(StoreEndpoint::baseUrl(settings), QUrl("http://10.77.0.11:8080"));
        // The environment variable takes precedence over STORE_URL.
        qputenv("LUMAVANE_STORE_URL", "https://127.0.0.1:9443/store/");
        QCOMPARE(StoreEndpoint::baseUrl(settings), QUrl("https://127.0.0.1:9443/store/"));
        // Something that is not an http URL with a host is passed over.
        qputenv("LUMAVANE_STORE_URL", "ftp://127.0.0.1/");
        // An ftp URL in the environment is ignored, so the settings value is used again.
        QCOMPARE(StoreEndpoint::baseUrl(settings), QUrl("http://10.77.0.11:8080"));
        // A value without a scheme is not an http URL, so the build's own URL is used.
        config.set("STORE_URL", "10.77.0.11:8080");
        QCOMPARE(StoreEndpoint::baseUrl(settings), builtIn);
        qunsetenv("LUMAVANE_STORE_URL");

        // join keeps the base path and adds the request path without doubling the slash, whether
        // or not the base has a path.
        QCOMPARE(StoreEndpoint::join(QUrl("http://h:1/store/"), StoreRequest::RankPath),
                 QUrl("http://h:1/store/service/appstore3/getrankapps4json"));
        QCOMPARE(StoreEndpoint::join(QUrl("http://h:1"), StoreRequest::SearchPath),
                 QUrl("http://h:1/service/appstore3/searchapp4json"));
    }

    void faults_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        // Each row gives the fault arguments and a piece of the failure text, matched without
        // regard to case.
        QTest::newRow("HTTP 500") << QStringList{"--fault", "http500"}
                                  << "The store answered 500 Internal Server Error.";
        QTest::newRow("not JSON") << QStringList{"--fault", "not-json"} << "could not be read";
        QTest::newRow("state 1") << QStringList{"--fault", "state1"} << "state 1";
        QTest::newRow("no appclass") << QStringList{"--fault", "no-appclass"} << "no app list";
        // The store stays silent for 20 s, well past the client's 1 s timeout set in faults.
        QTest::newRow("slow") << QStringList{"--fault", "slow", "--slow-ms", "20000"}
                              << "did not answer within 1 s";
        QTest::newRow("dropped") << QStringList{"--fault", "drop"}
                                 << "The connection closed before the answer was complete.";
        // The store sends 9 MiB against the client's 8 MiB cap.
        QTest::newRow("9 MiB") << QStringList{"--fault", "oversize"} << "larger than 8 MiB";
        // A redirect is no answer, least of all one to a file of this machine.
        QTest::newRow("redirect to file://")
            << QStringList{"--fault", "redirect-file"} << "answered 302";
        // An empty argument list starts no store, and port 1 on loopback refuses.
        QTest::newRow("closed port") << QStringList() << "127.0.0.1 refused the connection.";
        // Packed: refused from the head, nothing unpacked.
        QTest::newRow("gzip, 2 GiB unpacked")
            << QStringList{"--fault", "gzip-bomb"} << "compressed (gzip)";
        // Counted as the chunks come, ended at the cap.
        QTest::newRow("endless chunks") << QStringList{"--fault", "endless"} << "larger than 8 MiB";
        // Never silent for long, but never done: the deadline ends it.
        QTest::newRow("a byte every 0.3 s") << QStringList{"--fault", "drip", "--drip-ms", "300"}
                                            << "did not finish its reply within 3 s";
    }

    void faults()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        StoreSimProcess store;
        QString url = "http://127.0.0.1:1";
        if (!args.isEmpty()) {
            QVERIFY(store.start(args));
            url = store.url();
        }
        HttpCommunicate client(url);
        // The timeout covers silence and the deadline the whole reply, as the "within 1 s" and
        // "within 3 s" rows show.
        client.setTimeout(1000);
        client.setDeadline(3000);
        QSignalSpy arrived(&client, &HttpCommunicate::appsArrived);
        QSignalSpy failed(&client, &HttpCommunicate::requestFailed);
        QElapsedTimer clock;
        clock.start();
        const int id = client.getRankApps(1);
        QVERIFY(failed.wait(15000));
        // Every fault ends by the deadline at the latest.
        QVERIFY2(clock.elapsed() < 3000 + 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(failed.at(0).at(0).toInt(), id);
        const QString text = failed.at(0).at(1).toString();
        QVERIFY2(text.contains(error, Qt::CaseInsensitive), qPrintable(text));
        // A failed request leaves nothing pending.
        QCOMPARE(client.pendingRequests(), 0);
        // A second request is answered the same way: nothing is left stuck.
        client.searchApps("a");
        QVERIFY(failed.wait(15000));
        // Both requests failed and neither delivered apps.
        QCOMPARE(arrived.count(), 0);
        QCOMPARE(failed.count(), 2);
    }

    // Right replies framed in every way a server may frame them, and replies
    // that hold more than was asked for: a page's worth is taken.
    void framingsAndCaps_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rank");
        QTest::addColumn<int>("search");
        // Every framing must give 20 ranked apps and 10 search results.
        QTest::newRow("with a length") << QStringList() << 20 << 10;
        QTest::newRow("chunked") << QStringList{"--fault", "chunked"} << 20 << 10;
        QTest::newRow("until the connection closes")
            << QStringList{"--fault", "no-length"} << 20 << 10;
        // 20,000 apps in each reply.
        QTest::newRow("every app at once")
            << QStringList{"--apps", "20000", "--fault", "many-apps"} << 20 << 10;
        // A million empty objects: each is an app (of empty fields).
        QTest::newRow("a million {}") << QStringList{"--fault", "empty-objects"} << 20 << 10;
    }

    void framingsAndCaps()
    {
        QFETCH(QStringList, args);
        StoreSimProcess store;
        QVERIFY(store.start(args));
        HttpCommunicate client(store.url());
        QSignalSpy arrived(&client, &HttpCommunicate::appsArrived);
        QSignalSpy failed(&client, &HttpCommunicate::requestFailed);
        client.getRankApps(1);
        // The wait is longer here because the oversized replies take longer to read.
        QVERIFY(arrived.wait(20000));
        client.searchApps("weather");
        QVERIFY(arrived.wait(20000));
        QCOMPARE(failed.count(), 0);
        const auto rank = arrived.at(0).at(1).value<QList<AppInfo>>();
        const auto search = arrived.at(1).at(1).value<QList<AppInfo>>();
        QTEST(int(rank.size()), "rank");
        QTEST(int(search.size()), "search");
        // Empty objects carry no appid or rank, so identity is checked only on the other rows.
        if (QTest::currentDataTag() != QLatin1String("a million {}")) {
            QCOMPARE(rank.first().appid, QString("700001"));
            QCOMPARE(rank.last().json["rank"].toInt(), 20);
        }
        // Nothing packed is asked for.
        for (const QJsonObject &r : store.events("request"))
            QCOMPARE(r["acceptEncoding"].toString(), QString("identity"));
    }

    void abortedRequestsReportNothing()
    {
        StoreSimProcess slow;
        // The store holds each reply for 300 ms, so both requests are still open when they are
        // aborted.
        QVERIFY(slow.start({"--fault", "slow", "--slow-ms", "300"}));
        HttpCommunicate client(slow.url());
        QSignalSpy arrived(&client, &HttpCommunicate::appsArrived);
        QSignalSpy failed(&client, &HttpCommunicate::requestFailed);
        client.getRankApps(1);
        client.getRankApps(21);
        // An empty predicate with a count of 2 waits until both requests have reached the store.
        QVERIFY(slow.waitFor("request", {}, 2));
        client.abortAll();
        QCOMPARE(client.pendingRequests(), 0);
        const int later = client.getRankApps(41);
        QVERIFY(arrived.wait(10000));
        // The aborted requests emit neither signal; only the later one arrives.
        QCOMPARE(arrived.count(), 1);
        QCOMPARE(arrived.at(0).at(0).toInt(), later);
        QCOMPARE(failed.count(), 0);
    }

    void cacheNames()
    {
        // cachePath only forms a name, so this directory never has to exist.
        const QString dir = "/cache/icons";
        const QString a = HttpDownIcon::cachePath(dir, "http://s/set3/icon.png");
        const QString b = HttpDownIcon::cachePath(dir, "http://s/set6/icon.png");
        // Two icons with the same file name in different folders get different cache names, and
        // one URL always maps to one name.
        QVERIFY(a != b);
        QCOMPARE(a, HttpDownIcon::cachePath(dir, "http://s/set3/icon.png"));
        QVERIFY(a.endsWith(".png"));
        // Whatever the URL holds, the file is a plain name right inside the cache.
        const QStringList urls{"http://s/../../etc/passwd",
                               "http://s/a/..%2F..%2F.bashrc",
                               "http://s/",
                               "http://s/x.png%00.sh",
                               "http://s/icon.p/ng",
                               "file:///etc/passwd",
                               "http://s/a.veryveryverylongsuffix",
                               QString::fromUtf8("http://s/图标.PNG")};
        for (const QString &url : urls) {
            const QString path = HttpDownIcon::cachePath(dir, url);
            const QString name = path.mid(dir.size() + 1);
            QVERIFY2(path.startsWith(dir + "/"), qPrintable(path));
            // A name is 64 lowercase hex digits plus an optional suffix of 1 to 8 lowercase
            // letters or digits, so it can hold no slash and no "..".
            QVERIFY2(QRegularExpression("^[0-9a-f]{64}(\\.[a-z0-9]{1,8})?$").match(name).hasMatch(),
                     qPrintable(name));
        }
        // The upper-case .PNG suffix becomes .png.
        QVERIFY(
            HttpDownIcon::cachePath(dir, QString::fromUtf8("http://s/图标.PNG")).endsWith(".png"));
    }

    void iconsCachedOnce()
    {
        const QString dir = m_cache.path() + "/once";
        QDir().mkpath(dir);
        // Two different icons with the same file name, each fetched once.
        const QStringList urls{m_store.url() + "/icons/set3/icon.png",
                               m_store.url() + "/icons/set6/icon.png"};
        // The second round must be served from the cache without asking the store.
        for (int round = 0; round < 2; ++round) {
            for (const QString &url : urls) {
                auto *icon = new HttpDownIcon(dir);
                QSignalSpy done(icon, &HttpDownIcon::iconDownloadFinished);
                icon->setUrl(url);
                icon->start();
                // A cached icon may finish inside start, before wait begins, so a count of one
                // already counts as done.
                QVERIFY(done.count() == 1 || done.wait(10000));
                delete icon;
            }
        }
        for (const QString &url : urls) {
            // The store logs the path without the base URL.
            const QString path = url.mid(m_store.url().size());
            // Each icon is requested once over both rounds.
            QCOMPARE(m_store.count("icon", [&](const QJsonObject &e) { return e["path"] == path; }),
                     1);
            QFile file(HttpDownIcon::cachePath(dir, url));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The cached bytes must equal curl's own download of the same URL.
            QCOMPARE(file.readAll(), curl(url));
        }
        // Exactly two files remain in the cache: the icons, with no temporary file left behind.
        QCOMPARE(filesIn(dir).size(), 2);
    }

    void brokenIconNotCached()
    {
        StoreSimProcess broken;
        QVERIFY(broken.start({"--fault", "broken-icon"}));
        const QString dir = m_cache.path() + "/broken";
        QDir().mkpath(dir);
        const QString url = broken.url() + "/icons/1.png";
        // The store's icon count must rise by one on each attempt.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            auto *icon = new HttpDownIcon(dir);
            QSignalSpy done(icon, &HttpDownIcon::iconDownloadFinished);
            icon->setUrl(url);
            icon->start();
            QVERIFY(done.wait(10000));
            // Nothing stays behind, not even the temporary file.
            QCOMPARE(filesIn(dir), QStringList());
            // Each attempt asks again: a broken icon is never taken from the cache.
            QCOMPARE(broken.count("icon"), attempt);
        }
    }

    // Icon redirects: to a file of this machine, round and round, or once to the icon.
    void redirectedIconNotCached_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("cached");
        QTest::newRow("to file://") << "icon-file" << 1 << false;
        QTest::newRow("loop") << "icon-loop" << 1 + HttpDownIcon::MaxRedirects << false;
        QTest::newRow("moved once") << "icon-moved" << 2 << true;
    }

    void redirectedIconNotCached()
    {
        QFETCH(QString, fault);
        QFETCH(int, requests);
        QFETCH(bool, cached);
        StoreSimProcess store;
        QVERIFY(store.start({"--fault", fault}));
        QTemporaryDir dir;
        auto *icon = new HttpDownIcon(dir.path());
        QSignalSpy done(icon, &HttpDownIcon::iconDownloadFinished);
        icon->setUrl(store.url() + "/icons/1.png");
        icon->start();
        QVERIFY(done.wait(10000));
        QCOMPARE(filesIn(dir.path()).size(), cached ? 1 : 0);
        // QTRY_COMPARE waits, since the store's event log can lag behind the finished signal.
        QTRY_COMPARE(store.count("icon"), requests);
        if (cached) {
            QFile file(HttpDownIcon::cachePath(dir.path(), store.url() + "/icons/1.png"));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file is named after the requested URL but holds the bytes of the ?moved target.
            QCOMPARE(file.readAll(), curl(store.url() + "/icons/1.png?moved"));
        }
    }

    // Icons from a hostile store: packed or dripping, they are given up and
    // leave nothing; a picture bomb is a good download (its decoding is
    // refused where icons are shown).
    void hostileIcons_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("cached");
        // Packed and dripping icons are given up; the oversized picture is kept as an ordinary
        // download.
        QTest::newRow("gzip, 2 GiB unpacked") << "icon-gzip" << false;
        QTest::newRow("a byte every 0.3 s") << "icon-drip" << false;
        QTest::newRow("16384 x 16384 PNG") << "icon-bomb" << true;
    }

    void hostileIcons()
    {
        QFETCH(QString, fault);
        QFETCH(bool, cached);
        StoreSimProcess store;
        QVERIFY(store.start({"--fault", fault, "--drip-ms", "300"}));
        QTemporaryDir dir;
        auto *icon = new HttpDownIcon(dir.path());
        // The whole download must end within 1500 ms; the check below allows 2000 ms more.
        icon->setDeadline(1500);
        QSignalSpy done(icon, &HttpDownIcon::iconDownloadFinished);
        QElapsedTimer clock;
        clock.start();
        icon->setUrl(store.url() + "/icons/1.png");
        icon->start();
        QVERIFY(done.wait(10000));
        QVERIFY2(clock.elapsed() < 1500 + 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(filesIn(dir.path()).size(), cached ? 1 : 0);
        QTRY_COMPARE(store.count("icon"), 1);
        // The icon request must also ask for the identity encoding.
        QCOMPARE(store.events("icon").first()["acceptEncoding"].toString(), QString("identity"));
    }

    void missingIconNotCached()
    {
        const QString dir = m_cache.path() + "/missing";
        QDir().mkpath(dir);
        auto *icon = new HttpDownIcon(dir);
        QSignalSpy done(icon, &HttpDownIcon::iconDownloadFinished);
        // The icon does not exist, so nothing may be cached.
        icon->setUrl(m_store.url() + "/icons/nothing.png");
        icon->start();
        QVERIFY(done.wait(10000));
        QCOMPARE(filesIn(dir), QStringList());
    }

private:
    // The store is shared by the tests that need no fault, and m_cache holds one icon folder per
    // test.
    StoreSimProcess m_store;
    QTemporaryDir m_cache;
};

QTEST_MAIN(StoreClientTest)
#include "tst_storeclient.moc"
