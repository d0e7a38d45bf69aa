// Sending from outside the window, with the real program: it runs in the
// "pc" namespace of netns-run and links tvsim (in "tv1") by automatic linking;
// second starts of the program hand it files, which tvsim fetches through the
// program's file server. Files that cannot be sent are refused by the second
// start itself, and the running program never hears of them.
#include "core/base/config.h"
#include "core/base/filenamecodec.h"
#include "tests/common/skip.h"
#include "tvsimprocess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {
const char TvMac[] = "C0FFEE000017";

// The bytes of a URL's path, as the file server reads them.
QByteArray pathBytes(const QString &url)
{
    return QByteArray::fromPercentEncoding(QUrl(url).path(QUrl::FullyEncoded).toLatin1());
}

QString sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};
} // namespace

class SendToTvTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMAVANE_NETNS_TV1"))
            LUMAVANE_SKIP("needs the namespaces of netns-run");
        // Names are bytes here as in the program: one that is not UTF-8 too.
        FileNameCodec::install();
        QVERIFY(m_dir.isValid());
        m_binary = qEnvironmentVariable("LUMAVANE_BIN");
        QVERIFY2(QFile::exists(m_binary), "LUMAVANE_BIN must name the program");

        // Automatic linking on, the last TV is tvsim: the program links it by itself.
        QVERIFY(QDir().mkpath(m_dir.filePath("data/lumavane")));
        Config config(m_dir.filePath("data/lumavane/lumavane.cfg"));
        config.set("AUTO_LINK", "true");
        config.set("LAST_MAC", TvMac);
        QVERIFY(config.saveConfig());
        QVERIFY(m_tv.start({"--name", "Send TV", "--mac", TvMac, "--capability", "10010"},
                           qEnvironmentVariable("LUMAVANE_NETNS_TV1")));

        // The first start names a file: it goes once the TV is linked.
        const QString first = write("first/the first one.mp4", 256 * 1024);
        m_program.setProcessEnvironment(environment());
        m_program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_program.start(m_binary, {"--send", first});
        QVERIFY(m_program.waitForStarted(10000));
        QVERIFY(m_tv.waitFor("connected"));
        expectFetched(first, 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_dir.filePath("tmp/lumavane")), 20000);
    }

    void cleanupTestCase()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.terminate();
            if (!m_program.waitForFinished(10000))
                m_program.kill();
            m_program.waitForFinished(5000);
        }
        m_tv.stop();
    }

    void handedOver_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("spaces") << QStringList{"with spaces/a b  c.mp4"};
        QTest::newRow("UTF-8") << QStringList{"Ünïcode/视频 ünï.mkv"};
        QTest::newRow("not UTF-8") << QStringList{QFile::decodeName("bytes/\xff\xfe\x80"
                                                                    "bad.mp4")};
        QTest::newRow("newlines") << QStringList{"new\nline/x\ny.mp3"};
        QTest::newRow("quotes and signs")
            << QStringList{"signs/it's \"quoted\" $HOME #1 %41 ?&=+.apk"};
        QTest::newRow("several, across folders")
            << QStringList{"many/a.mp4", "many/b.jpg", "more/c.apk", "more/d\te.png"};
    }

    void handedOver()
    {
        QFETCH(QStringList, names);
        QStringList paths;
        for (const QString &name : names)
            paths << write(name, 64 * 1024 + int(QRandomGenerator::global()->bounded(65536)));
        const int fetched = m_tv.count("fetch", whole);
        const int commands = m_tv.count("command");
        const Run run = send(QStringList{"--send"} + paths);
        QCOMPARE(run.err, QByteArray("lumavane already running.\n"));
        QCOMPARE(run.out, paths.size() == 1
                              ? QByteArray("lumavane: Sending 1 file to Send TV.\n")
                              : QStringLiteral("lumavane: Sending %1 files to Send TV.\n")
                                    .arg(paths.size())
                                    .toUtf8());
        QCOMPARE(run.status, 0);
        for (const QString &path : qAsConst(paths))
            expectFetched(path, fetched);
        // Pushed in the order they were named.
        const QList<QJsonObject> pushed = m_tv.events("command").mid(commands);
        QCOMPARE(pushed.size(), paths.size());
        for (int i = 0; i < paths.size(); ++i)
            QCOMPARE(pathBytes(pushed[i]["data"].toString()), QFile::encodeName(paths[i]));
        QCOMPARE(m_program.state(), QProcess::Running);
    }

    void refused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unreadable") << "locked/locked.mp4"
                                    << "cannot be read: Permission denied";
        QTest::newRow("folder") << "a folder.mkv"
                                << "is a folder, not a file";
        QTest::newRow("missing") << "missing/gone.mp4"
                                 << "no such file";
        QTest::newRow("other kind")
            << "notes/notes.txt"
            << "cannot be sent to the TV: it takes videos (.mp4 .ts .rmvb .mkv .avi .wmv .m2ts), "
               "songs (.mp3), pictures (.png .gif .jpg .jpeg .bmp) and Android packages (.apk)";
    }

    void refused()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const QString path = m_dir.filePath(name);
        if (name.startsWith("locked/")) {
            write(name, 1024);
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        } else if (name.endsWith(".mkv")) {
            QVERIFY(QDir().mkpath(path));
        } else if (name.endsWith(".txt")) {
            write(name, 10);
        }
        const int commands = m_tv.count("command");
        const Run run = send({"--send", path});
        QCOMPARE(run.status, 1);
        // Refused before the running program is asked: it hears nothing.
        QCOMPARE(run.err, QStringLiteral("lumavane: %1: %2\n").arg(path, reason).toUtf8());
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(m_program.state(), QProcess::Running);

        // With a file that can go, that one goes and the status still says 1.
        const QString good = write("good/after " + QFileInfo(name).fileName() + ".mp4", 4096);
        const int fetched = m_tv.count("fetch", whole);
        const Run mixed = send({path, good});
        QCOMPARE(mixed.status, 1);
        QVERIFY2(
            mixed.err.startsWith(QStringLiteral("lumavane: %1: %2\nlumavane already running.\n")
                                     .arg(path, reason)
                                     .toUtf8()),
            mixed.err.constData());
        expectFetched(good, fetched);
        // The TV got that one command and nothing else.
        QCOMPARE(m_tv.count("command"), commands + 1);
    }

    void plainSecondStartBringsTheWindowUp()
    {
        const Run run = send({});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.err, QByteArray("lumavane already running.\n"));
        QCOMPARE(m_program.state(), QProcess::Running);
    }

private:
    static bool whole(const QJsonObject &e) { return e["range"].toString().isEmpty(); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = m_dir.path();
        QDir().mkpath(root + "/tmp");
        QDir().mkpath(root + "/run");
        QFile::setPermissions(root + "/run",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("TMPDIR", root + "/tmp");
        env.insert("HOME", root);
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("XDG_CACHE_HOME", root + "/cache");
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("QT_LOGGING_RULES", "lumavane.*.debug=true");
        return env;
    }

    // A second start; as root, without the capabilities that read any file,
    // so that file modes count for it as for any user.
    Run send(const QStringList &args)
    {
        QProcess second;
        second.setProcessEnvironment(environment());
        if (::geteuid() == 0) {
            const QString caps = "-dac_override,-dac_read_search";
            second.start(
                "setpriv",
                QStringList{"--inh-caps=" + caps, "--bounding-set=" + caps, "--", m_binary} + args);
        } else {
            second.start(m_binary, args);
        }
        Run run;
        if (!second.waitForFinished(30000) || second.exitStatus() != QProcess::NormalExit)
            return run;
        run.status = second.exitCode();
        run.out = second.readAllStandardOutput();
        run.err = second.readAllStandardError();
        return run;
    }

    QString write(const QString &name, int size)
    {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != size)
            return QString();
        m_contents.insert(path, bytes);
        return path;
    }

    // The TV fetched path whole with the right bytes, among its fetches from
    // number `since` on (fetches of several files may end in any order).
    void expectFetched(const QString &path, int since)
    {
        const auto ofPath = [&](const QJsonObject &e) {
            return whole(e) && pathBytes(e["url"].toString()) == QFile::encodeName(path);
        };
        QVERIFY2(m_tv.waitFor("fetch", ofPath), qPrintable(path));
        const QList<QJsonObject> all = m_tv.events("fetch", whole);
        int at = since;
        while (at < all.size() && !ofPath(all.at(at)))
            ++at;
        QVERIFY2(at < all.size(), qPrintable(path));
        const QJsonObject fetch = all.at(at);
        QCOMPARE(QUrl(fetch["url"].toString()).host(), qEnvironmentVariable("LUMAVANE_PC_IP"));
        QCOMPARE(fetch["status"].toInt(), 200);
        QCOMPARE(fetch["sha256"].toString(), sha256(m_contents.value(path)));
        QCOMPARE(fetch["cmd"].toInt(), path.endsWith(".apk") ? 101 : 102);
    }

    QTemporaryDir m_dir;
    QString m_binary;
    TvSimProcess m_tv;
    QProcess m_program;
    QHash<QString, QByteArray> m_contents;
};

QTEST_GUILESS_MAIN(SendToTvTest)
#include "tst_sendtotv.moc"
