/*
 * Runs the single-instance listener and client against each other over real local sockets in one
 * temporary folder, with the listener on the test thread and the client on a worker thread. init()
 * gives every test a fresh listener. Its send handler records each received path in m_handled and
 * answers with status 0, while a spy counts showRequested. deliver() keeps the test thread's event
 * loop turning while the blocking client runs, so both ends make progress. readReply() does the
 * same for raw sockets that write bytes no client would form.
 */
#include "core/launch/instanceclient.h"
#include "core/launch/instancelistener.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The single-instance socket with real local sockets in a private folder: the
// listener as the running program has it, the client as a second start has
// it, and raw sockets for what no client of ours would send.
class InstanceSocketTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The counter gives every test its own socket name (inst1, inst2 and so on), so a file
        // left by an earlier test's listener never clashes with this one.
        m_name = m_dir.filePath(QStringLiteral("inst%1").arg(++m_count));
        m_listener.reset(new InstanceListener);
        QVERIFY(m_listener->listen(m_name));
        // The spy is made after listen() and before any connection, so its count starts at zero in
        // every test.
        m_shows.reset(new QSignalSpy(m_listener.data(), &InstanceListener::showRequested));
        m_handled.clear();
        // The handler plays the running program: it keeps the paths in the order received and
        // answers "took N", e.g. "took 4" for four paths.
        m_listener->setSendHandler([this](const QStringList &paths) {
            m_handled << paths;
            return InstanceMessage::reply(0, {QStringLiteral("took %1").arg(paths.size())});
        });
    }

    void cleanup()
    {
        // The spy goes first, while the listener it watches still exists; resetting the listener
        // then closes its socket before the next init() listens on a new name.
        m_shows.reset();
        m_listener.reset();
    }

    void socketIsTheUsersOnly()
    {
        QCOMPARE(m_listener->fullServerName(), m_name);
        const QFileInfo info(m_name);
        QVERIFY(info.exists());
        // Masking off the owner and current-user bits leaves only group and other permissions, and
        // every one of those must be clear.
        QCOMPARE(info.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::Permissions());
    }

    void showComesByMessageAndByAnEmptyConnection()
    {
        InstanceMessage reply;
        // The proper show message is answered; the signal is awaited with QTRY because it comes
        // through the event loop.
        QVERIFY(deliver(InstanceMessage::show(), &reply));
        QTRY_COMPARE(m_shows->count(), 1);
        // Older versions connect, send nothing and close.
        QLocalSocket older;
        older.connectToServer(m_name);
        QVERIFY(older.waitForConnected(5000));
        older.disconnectFromServer();
        QTRY_COMPARE(m_shows->count(), 2);
        // ... or leave the connection open: it counts once the deadline passes.
        m_listener->setDeadline(200);
        QLocalSocket idle;
        idle.connectToServer(m_name);
        QVERIFY(idle.waitForConnected(5000));
        QTRY_COMPARE(m_shows->count(), 3);
        // None of the three shows went through the send handler.
        QVERIFY(m_handled.isEmpty());
    }

    void sendIsAnsweredWithExactPaths()
    {
        const QStringList paths{"/a b/c.mp4", "/Ünïcode 视频.mkv", "/new\nline.mp3",
                                "/x\ty\"z'.apk"};
        InstanceMessage reply;
        QVERIFY(deliver(InstanceMessage::send(paths), &reply));
        QCOMPARE(reply.kind(), InstanceMessage::Reply);
        QCOMPARE(reply.status(), quint8(0));
        QCOMPARE(reply.lines(), QStringList{"took 4"});
        // Spaces, non-ASCII letters, a newline, a tab and both quote kinds all come through
        // unchanged and in order.
        QCOMPARE(m_handled, paths);
        QCOMPARE(m_shows->count(), 0);
        // A send raises no show, and the listener has already closed the connection after
        // answering.
        QCOMPARE(m_listener->openConnections(), 0);
    }

    // 1024 paths of 1 KiB fit a request; their refusals are summed up so
    // that the reply fits too, whatever the handler says.
    void refusingAFullRequestIsAnswered_data()
    {
        QTest::addColumn<bool>("summarised");
        QTest::newRow("by sendReply") << true;
        QTest::newRow("a handler that says too much") << false;
    }

    void refusingAFullRequestIsAnswered()
    {
        QFETCH(bool, summarised);
        QStringList paths;
        // Each path is "/", a four-digit index, "/", 1000 x and ".mp4", e.g. "/0000/xxx…x.mp4",
        // 1010 characters in all.
        for (int i = 0; i < int(InstanceMessage::maxItems); ++i)
            paths << QStringLiteral("/%1/").arg(i, 4, 10, QLatin1Char('0')) + QString(1000, 'x') +
                         QStringLiteral(".mp4");
        const InstanceMessage request = InstanceMessage::send(paths);
        QVERIFY(request.fits());
        // Each refusal is the path plus a 35-character reason and 200 r, about 1245 characters,
        // far too many to fit one reply in full.
        m_listener->setSendHandler([summarised](const QStringList &sent) {
            QStringList refusals;
            for (const QString &path : sent)
                refusals << path + QStringLiteral(": no such file, and a long reason: ") +
                                QString(200, 'r');
            return summarised ? InstanceMessage::sendReply(refusals, {"0 files sent."})
                              : InstanceMessage::reply(1, refusals);
        });
        InstanceMessage reply;
        QVERIFY(deliver(request, &reply));
        QCOMPARE(reply.status(), quint8(1));
        const QStringList lines = reply.lines();
        // Twenty refusals are kept and one line sums up the rest (1024 - 20 = 1004); sendReply
        // adds its closing line as the 22nd.
        QCOMPARE(lines.size(), summarised ? 22 : 21);
        QVERIFY(lines.first().startsWith("/0000/xxx"));
        // A kept line is cut to 1024 characters, the last three being "...".
        QCOMPARE(lines.first().size(), 1024);
        QVERIFY(lines.first().endsWith("..."));
        QCOMPARE(lines.at(20), QString("... and 1004 more files that cannot be sent"));
        if (summarised)
            QCOMPARE(lines.last(), QString("0 files sent."));
    }

    void sendWithoutHandlerIsRefused()
    {
        // An empty handler means the program cannot take files, yet the request is still answered,
        // with status 1.
        m_listener->setSendHandler(InstanceListener::SendHandler());
        InstanceMessage reply;
        QVERIFY(deliver(InstanceMessage::send({"/a.mp4"}), &reply));
        QCOMPARE(reply.status(), quint8(1));
    }

    void garbageIsAnsweredAndDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("hello, instance\n");
        QTest::newRow("another version") << QByteArray("LMVN\x02\x02\0\0\0\0\0\x04\0\0\0\0", 16);
        // Refused from the header alone: the 4 GiB are never waited for.
        QTest::newRow("4 GiB announced") << QByteArray("LMVN\x01\x02\0\0\xff\xff\xff\xff", 12);
        QTest::newRow("a reply sent to the program") << InstanceMessage::reply(0, {"x"}).encode();
    }

    void garbageIsAnsweredAndDropped()
    {
        QFETCH(QByteArray, bytes);
        // A deadline far off: the answer must come from reading the bytes.
        m_listener->setDeadline(60000);
        QLocalSocket raw;
        raw.connectToServer(m_name);
        QVERIFY(raw.waitForConnected(5000));
        raw.write(bytes);
        QVERIFY(raw.waitForBytesWritten(5000));
        InstanceMessage reply;
        QVERIFY(readReply(raw, &reply));
        // Every row gets the same notUnderstood status, whatever its fault, and the listener then
        // closes the connection.
        QCOMPARE(reply.status(), InstanceListener::notUnderstood);
        QTRY_COMPARE(raw.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(m_shows->count(), 0);
        QVERIFY(m_handled.isEmpty());
        // The program goes on serving.
        QVERIFY(deliver(InstanceMessage::send({"/after.mp4"}), &reply));
        QCOMPARE(m_handled, QStringList{"/after.mp4"});
    }

    void unfinishedMessagesAreDropped()
    {
        m_listener->setDeadline(300);
        // Fifteen bytes of an encoded send, short of the whole message, so neither a show nor a
        // send may come from it.
        const QByteArray half = InstanceMessage::send({"/half.mp4"}).encode().left(15);
        QLocalSocket closing, stalling;
        for (QLocalSocket *s : {&closing, &stalling}) {
            s->connectToServer(m_name);
            QVERIFY(s->waitForConnected(5000));
            s->write(half);
            QVERIFY(s->waitForBytesWritten(5000));
        }
        // The closing one is dropped when it disconnects; unlike an empty connection, a partial
        // message does not count as a show.
        closing.disconnectFromServer();
        // The stalling one is cut at the deadline.
        QTRY_COMPARE(stalling.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(m_listener->openConnections(), 0);
        QCOMPARE(m_shows->count(), 0);
        QVERIFY(m_handled.isEmpty());
    }

    void connectionsAreBounded()
    {
        // With a 60-second deadline the idle connections stay open for the whole test, so only the
        // bound can close one.
        m_listener->setDeadline(60000);
        QList<QLocalSocket *> idle;
        for (int i = 0; i < InstanceListener::maxConnections; ++i) {
            // Parented to the test object so they are freed even if a QVERIFY returns early;
            // qDeleteAll below frees them sooner.
            auto *s = new QLocalSocket(this);
            s->connectToServer(m_name);
            QVERIFY(s->waitForConnected(5000));
            idle << s;
        }
        QTRY_COMPARE(m_listener->openConnections(), InstanceListener::maxConnections);
        QLocalSocket extra;
        extra.connectToServer(m_name);
        // The kernel accepts the connection, so waitForConnected succeeds; the listener then
        // closes it instead of serving it.
        QVERIFY(extra.waitForConnected(5000));
        QTRY_COMPARE(extra.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(m_listener->openConnections(), InstanceListener::maxConnections);
        // Once they go, room is made again.
        qDeleteAll(idle);
        QTRY_COMPARE(m_listener->openConnections(), 0);
        InstanceMessage reply;
        QVERIFY(deliver(InstanceMessage::send({"/next.mp4"}), &reply));
    }

    void takesOverTheNameOfACrashedInstance()
    {
        // A socket file that nobody listens on, as a killed program leaves it.
        const QString stale = m_dir.filePath("stale");
        // Binding without listen() creates the socket file; closing the descriptor leaves the file
        // with nobody accepting on it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // qstrncpy stops at sizeof sun_path and always terminates the copy.
        qstrncpy(addr.sun_path, QFile::encodeName(stale).constData(), sizeof addr.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(stale));
        InstanceClient nobody;
        // A connect to the dead socket file fails within 500 ms rather than hanging.
        QVERIFY(!nobody.connectTo(stale, 500));

        InstanceListener next;
        // listen() has to take over the existing socket file at the same path instead of failing
        // because it exists.
        QVERIFY(next.listen(stale));
        QSignalSpy shows(&next, &InstanceListener::showRequested);
        InstanceMessage reply;
        QVERIFY(deliver(InstanceMessage::show(), &reply, stale));
        QTRY_COMPARE(shows.count(), 1);
    }

    void clientWithoutListener()
    {
        InstanceClient client;
        QVERIFY(!client.connectTo(m_dir.filePath("nobody"), 300));
        InstanceMessage reply;
        // deliver() on a client that never connected fails within its own timeout.
        QVERIFY(!client.deliver(InstanceMessage::show(), &reply, 300));
    }

private:
    // The client blocks, so it runs on another thread while this one serves.
    bool deliver(const InstanceMessage &message, InstanceMessage *reply,
                 const QString &name = QString())
    {
        const QString target = name.isEmpty() ? m_name : name;
        // std::launch::async forces a real thread, because the client blocks while the listener
        // needs this thread's event loop. The by-reference captures hold because the future's
        // destructor waits for that thread.
        std::future<bool> done = std::async(std::launch::async, [&] {
            InstanceClient client;
            return client.connectTo(target, 5000) && client.deliver(message, reply, 10000);
        });
        const auto finished = [&] {
            return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        QElapsedTimer timer;
        timer.start();
        // 20 seconds outlasts the client's 5-second connect plus 10-second delivery, so running
        // out here means the exchange hung.
        while (!finished() && timer.elapsed() < 20000)
            QTest::qWait(10);
        // get() is only called once the future is ready, so it never blocks the event loop.
        return finished() && done.get();
    }

    static bool readReply(QLocalSocket &socket, InstanceMessage *reply)
    {
        QByteArray buffer;
        QElapsedTimer timer;
        timer.start();
        // Bytes gather across polls because a reply may come in pieces; parse() reports Complete
        // only once a whole message is in the buffer.
        while (timer.elapsed() < 10000) {
            QTest::qWait(20);
            buffer += socket.readAll();
            int used = 0;
            if (InstanceMessage::parse(buffer, reply, &used) == InstanceMessage::Parse::Complete)
                return true;
        }
        return false;
    }

    // One folder for all tests of this object; each test's name inside it comes from m_count.
    QTemporaryDir m_dir;
    int m_count = 0;
    QString m_name;
    QScopedPointer<InstanceListener> m_listener;
    QScopedPointer<QSignalSpy> m_shows;
    QStringList m_handled;
};

QTEST_GUILESS_MAIN(InstanceSocketTest)
#include "tst_instancesocket.moc"
