/*
 * Runs a SendQueue against real loopback servers, with the tvsim process or a bare TCP socket
 * acting as the TV. init builds the whole stack afresh for each test and cleanup frees it, so no
 * object crosses tests. The cases cover refused paths, the notice for files that wait, ordered
 * sends once a TV links, cancelled files, and pacing on the TV's fetches or on the fetch wait
 * running out.
 */
#include "core/http/folderoffer.h"
#include "core/http/httpdownserver.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/pushservice.h"
#include "core/link/tventry.h"
#include "core/remote/remoteservice.h"
#include "core/session/sendqueue.h"
#include "core/tv/servicetv.h"
#include "tvsimprocess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

// The send queue between a service TV (the command server and its push
// service) and the file server, all real and on loopback, as the session
// wires them: files wait for a linked TV, go in order through the TV's
// interface, each once the TV began to fetch the one before.
class SendQueueTest : public QObject
{
    Q_OBJECT
private slots:
    // The file server must listen before its port is handed to the command server, which puts that
    // port into the push URLs that url() rebuilds.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_tv = TvEntry();
        m_tv.ip = "127.0.0.1";
        m_tv.name = "Queue TV";
        m_offer.reset(new FolderOffer);
        m_files.reset(new HttpDownServer(m_offer.data()));
        QVERIFY(m_files->listen(QHostAddress::LocalHost, 0));
        m_commands.reset(new JsonCommandServer(&m_tv));
        QVERIFY(m_commands->listen(QHostAddress::LocalHost, 0));
        m_commands->setHttpPort(m_files->serverPort());
        m_push = new PushService(m_commands.data(), m_commands.data());
        m_remote = new RemoteService(m_commands.data(), m_commands.data());
        // Each push reports its folder to the offer.
        connect(m_push, &PushService::filePushed, this,
                [this](const QString &folder) { m_offer->setLastPushDir(folder); });
        m_serviceTv.reset(new ServiceTv(TvListing(), &m_tv, nullptr, m_commands.data(), m_push));
        m_queue.reset(new SendQueue(m_files.data()));
        m_queue->setTv(m_serviceTv.data());
        // Link changes of the service TV reach the queue through this connection.
        connect(m_serviceTv.data(), &Tv::linkChanged, m_queue.data(), &SendQueue::onLinkChanged);
        // A short notice delay keeps the waitingForTv checks within QTRY's default timeout.
        m_queue->setNoticeDelay(100);
    }

    // Freed in reverse order of use: the queue uses the file server and service TV, which use the
    // command server and the offer.
    void cleanup()
    {
        m_queue.reset();
        m_serviceTv.reset();
        m_commands.reset();
        m_files.reset();
        m_offer.reset();
    }

    // One message per refused path, in input order: a relative path, a missing file, a folder, and
    // a file of a kind the TV does not take. Only the good file waits.
    void refusedFilesAreNamed()
    {
        const QString good = write("a/clip.mp4", "v");
        const QString text = write("a/notes.txt", "t");
        QSignalSpy changed(m_queue.data(), &SendQueue::waitingChanged);
        const QStringList refused = m_queue->add(
            {"relative/clip.mp4", good, m_dir.filePath("a/none.mp4"), m_dir.filePath("a"), text});
        QCOMPARE(refused, QStringList({
                              "relative/clip.mp4: is not an absolute path",
                              m_dir.filePath("a/none.mp4") + ": no such file",
                              m_dir.filePath("a") + ": is a folder, not a file",
                              text + ": cannot be sent to the TV: it takes videos (.mp4 .ts .rmvb "
                                     ".mkv .avi .wmv .m2ts), songs (.mp3), pictures (.png .gif "
                                     ".jpg .jpeg .bmp) and Android packages (.apk)",
                          }));
        QCOMPARE(m_queue->waiting(), QStringList{good});
        // One waitingChanged for the whole add, not one per file.
        QCOMPARE(changed.count(), 1);
        // Nothing to take: nothing changes.
        QCOMPARE(m_queue->add({text}).size(), 1);
        QCOMPARE(changed.count(), 1);
    }

    // The names put non-ASCII text and a newline into the push URLs.
    void waitsForTheTvThenSendsInOrder()
    {
        // Three folders: each file is fetched whole only if the next waited for it.
        const QStringList paths{
            write("one/first film.mp4", random(300 * 1024)),
            write("two/Ünïcode 视频 app.apk", random(200 * 1024)),
            write("three/new\nline.mp3", random(100 * 1024)),
        };
        QSignalSpy noticed(m_queue.data(), &SendQueue::waitingForTv);
        QSignalSpy sent(m_queue.data(), &SendQueue::sent);
        QCOMPARE(m_queue->add(paths.mid(0, 2)), QStringList());
        // No TV is linked, so the state text tells the user to wait.
        QVERIFY(m_queue->stateText(2).contains("wait for a TV"));
        // The notice comes only after the 100 ms notice delay, hence QTRY.
        QTRY_COMPARE(noticed.count(), 1);
        QCOMPARE(noticed.at(0).at(0).toStringList(), paths.mid(0, 2));
        // Files that come while the window says so are announced at once.
        QCOMPARE(m_queue->add(paths.mid(2)), QStringList());
        QCOMPARE(noticed.count(), 2);
        QCOMPARE(noticed.at(1).at(0).toStringList(), paths);
        QCOMPARE(sent.count(), 0);

        TvSimProcess sim;
        QVERIFY2(startSim(sim), sim.errorOutput().constData());
        // Whole fetches, one per file (media are then read from the middle too).
        const auto whole = [](const QJsonObject &e) { return e["range"].toString().isEmpty(); };
        // Waits until three fetches without a range have been logged.
        QVERIFY(sim.waitFor("fetch", whole, 3));
        // The TV fetches one file while it is handed the next, so fetches end
        // in any order; the order of the pushes is what sent() tells.
        const QList<QJsonObject> fetches = sim.events("fetch", whole);
        QCOMPARE(fetches.size(), 3);
        // Each file must have been fetched whole with status 200 and identical bytes; the .apk at
        // index 1 went with command 101, the media files with 102.
        for (int i = 0; i < paths.size(); ++i) {
            const auto it = std::find_if(fetches.begin(), fetches.end(), [&](const QJsonObject &e) {
                return QUrl(e["url"].toString()).path() == paths[i];
            });
            QVERIFY2(it != fetches.end(), qPrintable(paths[i]));
            const QJsonObject fetch = *it;
            QCOMPARE(fetch["status"].toInt(), 200);
            QCOMPARE(fetch["sha256"].toString(), sha256(m_contents[paths[i]]));
            QCOMPARE(fetch["cmd"].toInt(), i == 1 ? 101 : 102);
        }
        QCOMPARE(sent.count(), 3);
        // sent reports the files in the order they were added, each with the TV's name.
        for (int i = 0; i < paths.size(); ++i)
            QCOMPARE(sent.at(i), QVariantList({paths[i], QString("Queue TV")}));
        QVERIFY(m_queue->waiting().isEmpty());
        QCOMPARE(noticed.count(), 2);
        QCOMPARE(m_queue->stateText(1), QString("Sending 1 file to Queue TV."));
        sim.stop();
    }

    // Cancel empties the waiting list with one waitingChanged; when the TV links later nothing is
    // pushed, so the remote's key, command 103, is the only command the simulator logs, and no
    // notice comes.
    void cancelledFilesNeverGo()
    {
        m_queue->add({write("c/clip.mp4", "v"), write("c/game.apk", "a")});
        QSignalSpy changed(m_queue.data(), &SendQueue::waitingChanged);
        m_queue->cancel();
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_queue->waiting().isEmpty());
        QSignalSpy noticed(m_queue.data(), &SendQueue::waitingForTv);
        TvSimProcess sim;
        QVERIFY2(startSim(sim), sim.errorOutput().constData());
        // The first command the TV gets is this key: nothing went before it.
        m_remote->sendRcKeycodeToClient(4);
        QVERIFY(sim.waitFor("command"));
        QCOMPARE(sim.count("command"), 1);
        QCOMPARE(sim.events("command").first()["cmd"].toInt(), 103);
        QCOMPARE(noticed.count(), 0);
        sim.stop();
    }

    void pacedOnTheTvsFetches()
    {
        // A TV that reads commands and fetches nothing by itself.
        QTcpSocket tv;
        QSignalSpy linked(m_commands.data(), &JsonCommandServer::signalClientConnected);
        tv.connectToHost(QHostAddress::LocalHost, m_commands->serverPort());
        QTRY_COMPARE(linked.count(), 1);
        QVERIFY(m_commands->isLinked());
        // An hour's fetch wait means only a fetch of x can release y during this part.
        m_queue->setFetchWait(3600 * 1000);
        const QString x = write("one/x.mp4", "xx"), y = write("two/y.apk", "yy");
        QSignalSpy noticed(m_queue.data(), &SendQueue::waitingForTv);
        // The TV is already linked, so x is pushed at once and no notice comes.
        QCOMPARE(m_queue->add({x, y}), QStringList());
        // x went at once; y waits for x to be fetched.
        QCOMPARE(m_queue->waiting(), QStringList{y});
        QByteArray received;
        // readAll is called on each QTRY round and added up, because a push may arrive in pieces.
        QTRY_VERIFY((received += tv.readAll()).contains(url(x).toUtf8()));
        QVERIFY(!received.contains(url(y).toUtf8()));
        // This GET plays the TV's fetch of x and releases y.
        QCOMPARE(get(url(x)), 200);
        QTRY_VERIFY((received += tv.readAll()).contains(url(y).toUtf8()));
        QVERIFY(m_queue->waiting().isEmpty());
        QCOMPARE(get(url(y)), 200);

        // A TV that never fetches holds the next file only for the fetch wait.
        m_queue->setFetchWait(100);
        const QString z = write("three/z.mp4", "zz"), w = write("four/w.jpg", "ww");
        QCOMPARE(m_queue->add({z, w}), QStringList());
        QCOMPARE(m_queue->waiting(), QStringList{w});
        QTRY_VERIFY((received += tv.readAll()).contains(url(w).toUtf8()));
        QVERIFY(received.indexOf(url(z).toUtf8()) < received.indexOf(url(w).toUtf8()));
        QCOMPARE(noticed.count(), 0);
    }

private:
    // The spy exists before the start so a connection made during it still counts; otherwise it
    // waits up to 20 s for one.
    bool startSim(TvSimProcess &sim)
    {
        QSignalSpy linked(m_commands.data(), &JsonCommandServer::signalClientConnected);
        if (!sim.start({"--connect", "127.0.0.1", "--pc-port",
                        QString::number(m_commands->serverPort()), "--udp-port", "0", "--http-port",
                        "0"}))
            return false;
        return linked.count() > 0 || linked.wait(20000);
    }

    // Writes the file under the temporary folder, creating parent folders, and records its bytes
    // for the hash checks; an empty string means the write failed.
    QString write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        m_contents.insert(path, bytes);
        return path;
    }

    // Content from the global generator, so bytes differ from run to run but each file is compared
    // with what was written.
    static QByteArray random(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        return bytes;
    }

    static QString sha256(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    }

    // The push URL of a file whose path needs no escaping.
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_files->serverPort()).arg(path);
    }

    // Fetches with its own network manager and returns the HTTP status, or -1 after 20 s without
    // an answer.
    int get(const QString &address)
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(address)));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!finished.wait(20000))
            return -1;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

    // The temporary folder lives for the whole test object, so files of earlier tests stay in it.
    QTemporaryDir m_dir;
    TvEntry m_tv;
    QScopedPointer<FolderOffer> m_offer;
    QScopedPointer<HttpDownServer> m_files;
    QScopedPointer<JsonCommandServer> m_commands;
    PushService *m_push = nullptr;
    RemoteService *m_remote = nullptr;
    QScopedPointer<ServiceTv> m_serviceTv;
    QScopedPointer<SendQueue> m_queue;
    // Path to the bytes written there, compared with the simulator's SHA-256 of each fetch.
    QHash<QString, QByteArray> m_contents;
};

QTEST_GUILESS_MAIN(SendQueueTest)
#include "tst_sendqueue.moc"
