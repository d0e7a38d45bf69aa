// The update check against updatesim, a stand-in update server on port 80.
// Port 80 is bound inside a private network namespace (run-isolated), so
// nothing reaches a real network. The updaters are small scripts that write a
// marker file; they are signed at run time with a key made for the test.
#include "core/update/updatecheck.h"
#include "signingkey.h"
#include "tests/common/isolation.h"
#include "tests/common/skip.h"
#include "updatesimprocess.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Passed to UpdateCheck as the installed version; newerText offers this value plus one.
const quint32 Build = 2018011216u;

QByteArray newerText()
{
    // The smallest text that reports an update: the [lumavane] section with recent_ver.
    return "[lumavane]\nrecent_ver=2018011217\n";
}
} // namespace

// Each test publishes into a fresh server folder, starts updatesim on it, and builds a new
// UpdateCheck with spies; cleanup stops the server before destroying the check.
class UpdateCheckTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Port 80 only where nothing but loopback exists (run-isolated's namespace).
        if (!onlyLoopback())
            LUMAVANE_SKIP("needs the private namespace of run-isolated for port 80");
        // Both keys are made once for the whole run, in this folder.
        QVERIFY(m_keys.isValid());
        // The release key's public half is what UpdateCheck verifies against; the other key signs
        // the wrong-signature row.
        QVERIFY(m_key.make(m_keys.path(), "release"));
        QVERIFY(m_otherKey.make(m_keys.path(), "other"));
    }

    void init()
    {
        // Fresh folders for every row, so no file leaks between rows.
        m_server.reset(new QTemporaryDir);
        m_data.reset(new QTemporaryDir);
        // The marker lives in the server folder, so the checks that the data folder is empty never
        // see it.
        m_marker = m_server->filePath("updater-ran");
        // Created here but started only by startSim, with the row's arguments.
        m_sim.reset(new UpdateSimProcess);
    }

    void cleanup()
    {
        // The server is stopped first, then the check is destroyed.
        m_sim.reset();
        m_check.reset();
    }

    void newerVersionAndYesStartsTheSignedUpdater_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QStringList>("paths");
        const QString p = "/lumavane/update/";
        // Text, updater and signature are each requested once, in that order.
        QTest::newRow("plain") << QStringList()
                               << QStringList{p + "update.txt", p + "lumavane_up",
                                              p + "lumavane_up.sig"};
        // Each file is requested at its path and again under /moved, so every redirect was
        // followed.
        QTest::newRow("every file redirected")
            << QStringList{"--redirect",  "update.txt", "--redirect",
                           "lumavane_up", "--redirect", "lumavane_up.sig"}
            << QStringList{p + "update.txt",      "/moved" + p + "update.txt",
                           p + "lumavane_up",     "/moved" + p + "lumavane_up",
                           p + "lumavane_up.sig", "/moved" + p + "lumavane_up.sig"};
    }

    void newerVersionAndYesStartsTheSignedUpdater()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(QStringList, paths);
        publish(newerText(), m_key);
        QVERIFY(startSim(simArgs));
        startCheck();
        // The offer follows once the text is read and its version found newer.
        QTRY_COMPARE_WITH_TIMEOUT(m_offered->count(), 1, 30000);
        QVERIFY(m_check->isWaitingForAnswer());
        // The text is gone once read.
        QVERIFY(!QFile::exists(m_data->filePath("update.txt")));
        // Yes starts the fetch of the updater and its signature, then verification and the run.
        m_check->answerUpgrade(true);

        // quitApp comes with running the updater.
        QTRY_COMPARE_WITH_TIMEOUT(m_quit->count(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_marker), 30000);
        QCOMPARE(readFile(m_marker).trimmed(), QByteArray("test updater ran"));
        QCOMPARE(m_notices->count(), 0);
        // Made executable for its owner alone, only now; the signature is gone.
        const QFileInfo updater(m_data->filePath("lumavane_up"));
        // The 0x0777 mask keeps QFile's User, Group and Other bits, so the comparison also shows
        // group and others have no access.
        QCOMPARE(updater.permissions() & 0x0777,
                 QFile::Permissions(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser));
        QCOMPARE(readFile(updater.filePath()), updaterScript());
        QVERIFY(!QFile::exists(m_data->filePath("lumavane_up.sig")));
        // The requests match the row's expected sequence exactly.
        QCOMPARE(requestedPaths(), paths);
    }

    void updaterNotRunUnlessSignedWhole_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("simArgs");
        // "other" signs with the key UpdateCheck does not know.
        QTest::newRow("wrong signature") << "other" << QStringList();
        QTest::newRow("missing signature") << "" << QStringList{"--missing", "lumavane_up.sig"};
        // A 404 page arrives where the signature belongs.
        QTest::newRow("signature answered with an error page")
            << "" << QStringList{"--status", "lumavane_up.sig=404"};
        // The updater is cut to 40 bytes in transfer.
        QTest::newRow("truncated updater") << "" << QStringList{"--cut", "lumavane_up=40"};
        QTest::newRow("updater changed after signing") << "changed" << QStringList();
        QTest::newRow("missing updater") << "" << QStringList{"--missing", "lumavane_up"};
    }

    void updaterNotRunUnlessSignedWhole()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, simArgs);
        publish(newerText(), fault == "other" ? m_otherKey : m_key);
        // The append comes after publish signed the file, so the signature covers the older bytes.
        if (fault == "changed") {
            QFile f(m_server->filePath("lumavane_up"));
            QVERIFY(f.open(QIODevice::Append));
            f.write("\n# appended by someone on the way\n");
        }
        QVERIFY(startSim(simArgs));
        startCheck();
        QTRY_COMPARE_WITH_TIMEOUT(m_offered->count(), 1, 30000);
        m_check->answerUpgrade(true);

        QTRY_COMPARE_WITH_TIMEOUT(m_notices->count(), 1, 30000);
        // Every fault gives the same NotSigned notice.
        QCOMPARE(m_notices->at(0).at(0).value<UpdateCheck::Notice>(), UpdateCheck::NotSigned);
        QCOMPARE(m_notices->at(0).at(1).toString(),
                 QString("The downloaded update is not signed correctly and was not run."));
        // step() is -1 once a check has ended.
        QCOMPARE(m_check->step(), -1);
        QCOMPARE(m_quit->count(), 0);
        QVERIFY(!QFile::exists(m_marker));
        // Nothing is left behind, least of all something executable.
        QCOMPARE(QDir(m_data->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void equalVersionIsTheLatest()
    {
        // recent_ver equal to Build is not newer.
        publish("[lumavane]\nrecent_ver=2018011216\n", m_key);
        QVERIFY(startSim({}));
        startCheck();
        QTRY_COMPARE_WITH_TIMEOUT(m_notices->count(), 1, 30000);
        QCOMPARE(m_notices->at(0).at(0).value<UpdateCheck::Notice>(), UpdateCheck::Latest);
        QCOMPARE(m_notices->at(0).at(1).toString(),
                 QString("You have installed the latest version"));
        QCOMPARE(m_offered->count(), 0);
        QCOMPARE(m_check->step(), -1);
        // Only the text is fetched, and it is removed afterwards.
        QCOMPARE(requestedPaths(), QStringList{"/lumavane/update/update.txt"});
        QVERIFY(!QFile::exists(m_data->filePath("update.txt")));
    }

    // No usable text says "no update" like any other failure: none, an error
    // page, a cut transfer, a redirect that is not followed, a text without
    // the section or over the size limit; nothing is left behind.
    void noTextMeansNoUpdateDetected_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("simArgs");
        QTest::newRow("missing") << newerText() << QStringList{"--missing", "update.txt"};
        QTest::newRow("404 with an error page")
            << newerText() << QStringList{"--status", "update.txt=404"};
        QTest::newRow("server error") << newerText() << QStringList{"--status", "update.txt=500"};
        QTest::newRow("broken off") << newerText() << QStringList{"--cut", "update.txt=5"};
        // Redirects go to http and https only, and not round and round.
        QTest::newRow("redirect to a local file")
            << newerText() << QStringList{"--redirect-to", "update.txt=file:///etc/passwd"};
        QTest::newRow("redirect to ftp")
            << newerText() << QStringList{"--redirect-to", "update.txt=ftp://x/y"};
        QTest::newRow("redirect loop")
            << newerText()
            << QStringList{"--redirect-to", "update.txt=/lumavane/update/update.txt"};
        // Without the [lumavane] section even a higher version is ignored.
        QTest::newRow("no section") << QByteArray("recent_ver=2099010100\n") << QStringList();
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("html") << QByteArray("<html><body>It works!</body></html>\n")
                              << QStringList();
        // 4 MiB after a valid text exceeds the text's size bound although recent_ver comes first.
        const QByteArray big = newerText() + QByteArray(4 * 1024 * 1024, '#');
        QTest::newRow("4 MiB") << big << QStringList();
        // Without a length header, the bound must be enforced while reading.
        QTest::newRow("4 MiB, no length") << big << QStringList{"--no-length", "update.txt"};
        // A single line far over the bound, with the version after it.
        QTest::newRow("one 4 MiB line")
            << ("[lumavane]\n" + QByteArray(4 * 1024 * 1024, 'x') + "\nrecent_ver=2099010100\n")
            << QStringList{"--no-length", "update.txt"};
    }

    void noTextMeansNoUpdateDetected()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, simArgs);
        publish(text, m_key);
        QVERIFY(startSim(simArgs));
        startCheck();
        QTRY_COMPARE_WITH_TIMEOUT(m_notices->count(), 1, 30000);
        QCOMPARE(m_notices->at(0).at(0).value<UpdateCheck::Notice>(), UpdateCheck::NotDetected);
        QCOMPARE(m_notices->at(0).at(1).toString(),
                 QString("An updated version was not detected."));
        QCOMPARE(m_offered->count(), 0);
        QCOMPARE(m_check->step(), -1);
        // Each failure leaves the data folder empty.
        QCOMPARE(QDir(m_data->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The first request and at most five redirects.
        QVERIFY(requestedPaths().size() <= 1 + UpdateCheck::MaxRedirects);
        // The loop must reach the bound: six requests, the first plus every redirect followed.
        if (QTest::currentDataTag() == QByteArray("redirect loop"))
            QTRY_COMPARE_WITH_TIMEOUT(requestedPaths().size(), 6, 30000);
    }

    // An updater over the limit is refused as its length is announced or as
    // its bytes pass the limit; one that cannot fit the disk is not fetched.
    void updaterOverItsLimitIsRefused_data()
    {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("notice");
        // 102400 is 100 × 1024, shown as 100.00k. The announced length already exceeds it.
        QTest::newRow("announced") << QStringList() << qint64(102400) << int(UpdateCheck::TooLarge);
        // With no length, the limit is hit while bytes arrive.
        QTest::newRow("not announced") << QStringList{"--no-length", "lumavane_up"}
                                       << qint64(102400) << int(UpdateCheck::TooLarge);
        // Only the announced bytes are read: the file is cut, its signature wrong.
        QTest::newRow("announced short, sent long")
            << QStringList{"--announce", "lumavane_up=1000"} << qint64(102400)
            << int(UpdateCheck::NotSigned);
        // 10^15 announced bytes pass a 2 × 10^15 limit but fail the free-space check, which gives
        // NoSpace.
        QTest::newRow("more than the disk holds")
            << QStringList{"--announce", "lumavane_up=1000000000000000"}
            << qint64(2000000000000000LL) << int(UpdateCheck::NoSpace);
    }

    void updaterOverItsLimitIsRefused()
    {
        QFETCH(QStringList, simArgs);
        QFETCH(qint64, limit);
        QFETCH(int, notice);
        // 1 MiB of padding puts the updater over the 102400 limit.
        publish(newerText(), m_key, QByteArray(1024 * 1024, '#'));
        QVERIFY(startSim(simArgs));
        startCheck();
        // Set after start() but before the offer, so it applies to the updater download.
        m_check->setUpdaterLimit(limit);
        QTRY_COMPARE_WITH_TIMEOUT(m_offered->count(), 1, 30000);
        m_check->answerUpgrade(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_notices->count(), 1, 30000);
        QCOMPARE(m_notices->at(0).at(0).value<UpdateCheck::Notice>(), UpdateCheck::Notice(notice));
        const QString text = m_notices->at(0).at(1).toString();
        if (notice == UpdateCheck::TooLarge)
            QCOMPARE(text, QString("The update is larger than 100.00k and was not downloaded."));
        else if (notice == UpdateCheck::NoSpace)
            QVERIFY2(text.startsWith("Not enough free space for the update: "), qPrintable(text));
        QCOMPARE(m_check->step(), -1);
        QCOMPARE(m_quit->count(), 0);
        QCOMPARE(QDir(m_data->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // A refused updater's signature is not asked for.
        if (notice != UpdateCheck::NotSigned) {
            QTRY_COMPARE_WITH_TIMEOUT(m_sim->requests().size(), 2, 30000);
            QCOMPARE(m_sim->requests().at(1)["path"].toString(),
                     QString("/lumavane/update/lumavane_up"));
            QVERIFY(!requestedPaths().contains("/lumavane/update/lumavane_up.sig"));
        }
    }

    void updaterRedirectedToALocalFileIsRefused()
    {
        publish(newerText(), m_key);
        // A redirect to a local file ends with the same NotSigned notice as a bad signature.
        QVERIFY(startSim({"--redirect-to", "lumavane_up=file:///bin/sh"}));
        startCheck();
        QTRY_COMPARE_WITH_TIMEOUT(m_offered->count(), 1, 30000);
        m_check->answerUpgrade(true);
        QTRY_COMPARE_WITH_TIMEOUT(m_notices->count(), 1, 30000);
        QCOMPARE(m_notices->at(0).at(0).value<UpdateCheck::Notice>(), UpdateCheck::NotSigned);
        QCOMPARE(m_quit->count(), 0);
        QVERIFY(!QFile::exists(m_marker));
        QCOMPARE(QDir(m_data->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void noServerMeansNoUpdateDetected()
    {
        // Nothing listens on port 80.
        startCheck();
        QTRY_COMPARE_WITH_TIMEOUT(m_notices->count(), 1, 30000);
        QCOMPARE(m_notices->at(0).at(0).value<UpdateCheck::Notice>(), UpdateCheck::NotDetected);
    }

    void answeringNoLeavesNothing()
    {
        publish(newerText(), m_key);
        QVERIFY(startSim({}));
        startCheck();
        QTRY_COMPARE_WITH_TIMEOUT(m_offered->count(), 1, 30000);
        // No ends the check at once and leaves the data folder empty.
        m_check->answerUpgrade(false);
        QCOMPARE(m_check->step(), -1);
        QCOMPARE(QDir(m_data->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // A late second answer changes nothing.
        m_check->answerUpgrade(true);
        // Only the text was ever requested.
        QCOMPARE(requestedPaths(), QStringList{"/lumavane/update/update.txt"});
        QCOMPARE(m_quit->count(), 0);
    }

    void unwritableDataDirectoryStopsTheCheck()
    {
        QVERIFY(startSim({}));
        // update.txt exists as a non-empty folder, so the file cannot be written there.
        const QString blocked = m_data->filePath("blocked");
        QVERIFY(QDir().mkpath(blocked + "/update.txt/inside"));
        m_check.reset(new UpdateCheck("127.0.0.1", blocked, Build, m_key.publicKey));
        QSignalSpy notices(m_check.data(), &UpdateCheck::notice);
        m_check->start();
        // The notice is emitted inside start(), so it is counted without waiting.
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).value<UpdateCheck::Notice>(), UpdateCheck::CannotSave);
        QVERIFY(notices.at(0).at(1).toString().startsWith("Unable to save file update.txt: "));
        QCOMPARE(m_check->step(), -1);
        // The save failure comes before any request reaches the server.
        QCOMPARE(requestedPaths(), QStringList());
    }

    void startingAgainBeginsAfresh()
    {
        publish(newerText(), m_key);
        QVERIFY(startSim({}));
        startCheck();
        QTRY_COMPARE_WITH_TIMEOUT(m_offered->count(), 1, 30000);
        // Left over from an earlier check: removed at the start.
        for (const char *name : {"lumavane_up", "lumavane_up.sig", "update.txt"}) {
            QFile f(m_data->filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Starting while an answer is awaited clears the wait and the leftover files, and a new
        // check leads to a second offer.
        m_check->start();
        QVERIFY(!m_check->isWaitingForAnswer());
        QVERIFY(!QFile::exists(m_data->filePath("lumavane_up")));
        QTRY_COMPARE_WITH_TIMEOUT(m_offered->count(), 2, 30000);
    }

private:
    QByteArray updaterScript() const
    {
        // The marker path is single-quoted in the script so the shell takes it as one word.
        return "#!/bin/sh\necho 'test updater ran' > '" + m_marker.toUtf8() + "'\n";
    }

    // Writes update.txt, the updater and its signature made with key; padding
    // (a comment of the script) makes the updater as large as a test needs.
    void publish(const QByteArray &text, const SigningKey &key,
                 const QByteArray &padding = QByteArray())
    {
        writeFile(m_server->filePath("update.txt"), text);
        writeFile(m_server->filePath("lumavane_up"), updaterScript() + padding);
        // Signs the padded file as written.
        QVERIFY(key.sign(m_server->filePath("lumavane_up"), m_server->filePath("lumavane_up.sig")));
    }

    bool startSim(const QStringList &args)
    {
        // Serves the row's server folder on port 80, plus the row's flags; on failure the
        // simulator's error output is logged.
        const bool ok =
            m_sim->start(QStringList{"--root", m_server->path(), "--port", "80"} + args);
        if (!ok)
            qWarning("%s", m_sim->errorOutput().constData());
        return ok;
    }

    void startCheck()
    {
        // A new check and new spies each time, so counts start at zero; the spies exist before
        // start(), so signals emitted inside it are caught.
        m_check.reset(new UpdateCheck("127.0.0.1", m_data->path(), Build, m_key.publicKey));
        m_offered.reset(new QSignalSpy(m_check.data(), &UpdateCheck::upgradeOffered));
        m_notices.reset(new QSignalSpy(m_check.data(), &UpdateCheck::notice));
        m_quit.reset(new QSignalSpy(m_check.data(), &UpdateCheck::quitApp));
        m_check->start();
    }

    QStringList requestedPaths()
    {
        // Paths in the order the server received them.
        QStringList paths;
        for (const QJsonObject &r : m_sim->requests())
            paths << r["path"].toString();
        return paths;
    }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // A failing QVERIFY only returns from this helper, but the test is still marked failed.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        // An unreadable file gives an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Lives for the whole test case, holding both key pairs.
    QTemporaryDir m_keys;
    SigningKey m_key;
    SigningKey m_otherKey;
    // Scoped pointers let init() replace the folders for each test.
    QScopedPointer<QTemporaryDir> m_server;
    QScopedPointer<QTemporaryDir> m_data;
    QString m_marker;
    QScopedPointer<UpdateSimProcess> m_sim;
    QScopedPointer<UpdateCheck> m_check;
    QScopedPointer<QSignalSpy> m_offered;
    QScopedPointer<QSignalSpy> m_notices;
    QScopedPointer<QSignalSpy> m_quit;
};

QTEST_GUILESS_MAIN(UpdateCheckTest)
#include "tst_updatecheck.moc"
