/*
 * Runs the program named by LUMAVANE_BIN as real child processes, each inside a fresh temporary
 * folder that environment() turns into its TMPDIR, HOME, XDG folders and offscreen display, so
 * instances from different tests never meet. init() creates that folder before each test, and
 * cleanup() kills and deletes every process listed in m_processes by start() or by the plug-in
 * test. Tests read standard error through waitForOutput() for the lines the program logs.
 * waitForInstance() detects a first instance by its socket file appearing under tmp. Fixed ports
 * are bound by hand wherever a test needs them taken.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <signal.h>

// Real processes of the program: the first start owns the instance socket, a
// second start hands over to it and exits; a taken discovery port ends the
// program; plug-ins never come from the working directory.
class StartupTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // A new folder for each test, so a socket file or configuration left by one test cannot
        // turn the next start into a second instance; reset() deletes the previous QTemporaryDir,
        // which removes its folder.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        // Without this variable the path is empty, QFile::exists fails and every test stops here.
        m_binary = qEnvironmentVariable("LUMAVANE_BIN");
        QVERIFY2(QFile::exists(m_binary), "LUMAVANE_BIN must name the program");
    }

    void cleanup()
    {
        // Also kills processes that have already exited; waiting before the delete lets each child
        // end before its QProcess is destroyed.
        for (QProcess *p : qAsConst(m_processes)) {
            p->kill();
            p->waitForFinished(5000);
            delete p;
        }
        m_processes.clear();
    }

    void secondStartRaisesHiddenFirst()
    {
        // /min keeps the first window hidden, so "main window shown." can only appear once the
        // second start has handed over.
        QProcess *first = start(m_binary, {"/min"});
        // The socket file in this test's TMPDIR marks that the first instance is ready for the
        // second start.
        QVERIFY(waitForInstance("lumavane"));
        // Read once, right after the socket appears: at this point the hidden first start has not
        // shown its window.
        QVERIFY(!first->readAllStandardError().contains("main window shown."));

        QProcess second;
        second.setProcessEnvironment(environment());
        // Started without arguments, it hands over to the first instance and must exit 0 with
        // exactly one line on standard error.
        second.start(m_binary, QStringList());
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardError(), QByteArray("lumavane already running.\n"));

        // The window shows in the first process, which keeps running after the second one has
        // exited.
        QVERIFY(waitForOutput(first, "main window shown."));
        QCOMPARE(first->state(), QProcess::Running);
    }

    void minIsCaseSensitive()
    {
        // Anything but "/min" is a file to send: "/MIN" names none.
        QProcess program;
        program.setProcessEnvironment(environment());
        program.start(m_binary, {"/MIN"});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 1);
        QCOMPARE(program.readAllStandardError(), QByteArray("lumavane: /MIN: no such file\n"));
        // No socket file was made, so a failed argument check ends the program before it claims
        // the instance.
        QVERIFY(!QFile::exists(m_dir->path() + "/tmp/lumavane"));
    }

    void answersWithoutDisplayOrPort_data()
    {
        // Each row gives the arguments, the exit status, and regular expressions that standard
        // output and standard error must match; "^$" demands an empty stream.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // Escaped before use, so its dots and quotes match only themselves.
        const QString tryHelp = "Try 'lumavane --help' for more information.\n";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "^Usage: lumavane \\[/min\\]"
                                << "^$";
        // Help after a file still prints usage and exits 0; the missing file is neither reported
        // nor sent.
        QTest::newRow("-h after a file")
            << QStringList{"/nothing.mp4", "-h"} << 0 << "^Usage: lumavane "
            << "^$";
        // \d{10} takes the ten-digit build number, such as 2018011216 in the build-number test.
        QTest::newRow("--version")
            << QStringList{"--version"} << 0 << "^lumavane 1\\.4\\.\\d{10}\n$"
            << "^$";
        // Usage errors give status 2; files that cannot be sent give status 1 in the last row.
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << 2 << "^$"
            << "^lumavane: unknown option '--bogus'\n" + QRegularExpression::escape(tryHelp) + "$";
        QTest::newRow("unknown short option") << QStringList{"/min", "-x"} << 2 << "^$"
                                              << "^lumavane: unknown option '-x'\n";
        QTest::newRow("--send without files") << QStringList{"--send"} << 2 << "^$"
                                              << "^lumavane: --send needs at least one file\n";
        // -platform is a Qt option, but a missing value is still reported by the program as a
        // usage error.
        QTest::newRow("Qt option without its value")
            << QStringList{"-platform"} << 2 << "^$"
            << "^lumavane: option '-platform' needs a value\n";
        // Each bad file gets its own line, in argument order, and with nothing left to send the
        // status is 1.
        QTest::newRow("only files that cannot be sent")
            << QStringList{"/nothing.mp4", "/"} << 1 << "^$"
            << "^lumavane: /nothing.mp4: no such file\nlumavane: /: is a folder, not a file\n$";
    }

    void answersWithoutDisplayOrPort()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // The ports are taken and there is no display: the answer needs neither.
        QUdpSocket udp;
        // DontShareAddress stops any other socket from binding 11006, and the TCP listeners below
        // hold 11007 and 11008, so passing shows these answers never need the ports.
        QVERIFY(udp.bind(QHostAddress::AnyIPv4, 11006, QUdpSocket::DontShareAddress));
        QTcpServer command, files;
        QVERIFY(command.listen(QHostAddress::AnyIPv4, 11007));
        QVERIFY(files.listen(QHostAddress::AnyIPv4, 11008));
        QProcessEnvironment env = environment();
        // Without the display variables or the offscreen platform there is no display to open, so
        // the answer must come before any window.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(m_binary, args);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        const QString stdOut = QString::fromUtf8(program.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(program.readAllStandardError());
        // On a mismatch, QVERIFY2 prints the stream that was actually seen.
        QVERIFY2(QRegularExpression(out).match(stdOut).hasMatch(), qPrintable(stdOut));
        QVERIFY2(QRegularExpression(err).match(stdErr).hasMatch(), qPrintable(stdErr));
        QCOMPARE(program.exitCode(), status);
        QVERIFY(!QFile::exists(m_dir->path() + "/tmp/lumavane"));
    }

    void startAfterCrashBecomesFirst()
    {
        QProcess *first = start(m_binary, QStringList());
        QVERIFY(waitForOutput(first, "main window shown."));
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(10000));
        // The crashed instance left its socket file behind.
        QVERIFY(QFile::exists(m_dir->path() + "/tmp/lumavane"));

        // Must find that no one answers on the leftover socket and become the first instance
        // itself.
        QProcess *next = start(m_binary, QStringList());
        QVERIFY(waitForOutput(next, "main window shown."));

        // A third start shows that the new instance really listens: it hands over and exits 0.
        QProcess third;
        third.setProcessEnvironment(environment());
        third.start(m_binary, QStringList());
        QVERIFY(third.waitForFinished(30000));
        QCOMPARE(third.exitCode(), 0);
        QVERIFY(third.readAllStandardError().contains("lumavane already running."));
        QCOMPARE(next->state(), QProcess::Running);
    }

    void executablesWithOtherNamesAreIndependent()
    {
        // A copy under another name is not stopped by the instance check; it
        // goes on to start and then finds the discovery port taken.
        const QString copy = m_dir->path() + "/lumavane-copy";
        // Same code under another file name, inside this test's temporary folder.
        QVERIFY(QFile::copy(m_binary, copy));
        QProcess *first = start(m_binary, QStringList());
        QVERIFY(waitForOutput(first, "main window shown."));

        QProcess other;
        other.setProcessEnvironment(environment());
        other.start(copy, QStringList());
        QVERIFY(other.waitForFinished(30000));
        const QByteArray err = other.readAllStandardError();
        QVERIFY2(!err.contains("already running"), err.constData());
        // The copy starts in full, so it exits with status 1 on the discovery port 11006 that the
        // first instance holds.
        QVERIFY2(err.contains("ERROR:Udp bind error!"), err.constData());
        QCOMPARE(other.exitCode(), 1);
        QCOMPARE(first->state(), QProcess::Running);
    }

    void takenDiscoveryPortEndsWithStatus1()
    {
        QUdpSocket holder;
        // Held exclusively, so the program's own bind on the discovery port has to fail.
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, 11006, QUdpSocket::DontShareAddress));
        QProcess program;
        program.setProcessEnvironment(environment());
        program.start(m_binary, QStringList());
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QByteArray err = program.readAllStandardError();
        QVERIFY2(err.contains("ERROR:Udp bind error!"), err.constData());
        // The port failure ends the program before any window is shown.
        QVERIFY(!err.contains("main window shown."));
    }

    void pluginsNeverComeFromWorkingDirectory()
    {
        // A folder shaped like a plug-in folder where the user starts the program.
        const QString cwd = m_dir->path() + "/downloads";
        // Empty folders named like Qt plug-in types, so Qt's plug-in log would name cwd if it ever
        // searched there.
        for (const char *sub : {"platforms", "imageformats", "styles"})
            QVERIFY(QDir().mkpath(cwd + "/" + sub));
        auto *p = new QProcess;
        QProcessEnvironment env = environment();
        // QT_DEBUG_PLUGINS makes Qt log every folder it searches for plug-ins to standard error.
        env.insert("QT_DEBUG_PLUGINS", "1");
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(cwd);
        // Registered by hand, because start() cannot set a working directory; cleanup() still
        // kills it.
        m_processes << p;
        p->start(m_binary, QStringList());
        QByteArray seen;
        // seen keeps all of standard error up to the line, including Qt's plug-in log.
        QVERIFY(waitForOutput(p, "main window shown.", &seen));
        // Qt says which folders it searches; the search itself must be visible.
        QVERIFY2(seen.contains("checking directory path"), seen.constData());
        QVERIFY2(!seen.contains(cwd.toUtf8()), seen.constData());
    }

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString root = m_dir->path();
        // The socket lives here, and waitForInstance() and the file checks look for it at this
        // path.
        QDir().mkpath(root + "/tmp");
        // The instance socket lives in TMPDIR, so each test gets its own world.
        env.insert("TMPDIR", root + "/tmp");
        env.insert("HOME", root);
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("XDG_CACHE_HOME", root + "/cache");
        QDir().mkpath(root + "/run");
        // Owner-only access (0700), which Qt expects of XDG_RUNTIME_DIR.
        QFile::setPermissions(root + "/run",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        // offscreen lets the GUI start without a display; answersWithoutDisplayOrPort removes it
        // again.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Turns on debug output for the program's logging categories, which is where the tests
        // look for lines such as "main window shown.".
        env.insert("QT_LOGGING_RULES", "lumavane.*.debug=true");
        return env;
    }

    QProcess *start(const QString &program, const QStringList &args)
    {
        auto *p = new QProcess;
        p->setProcessEnvironment(environment());
        p->start(program, args);
        m_processes << p;
        // The result is not checked; a failed start shows up later as a missing line or socket
        // file.
        p->waitForStarted(10000);
        return p;
    }

    bool waitForInstance(const QString &name)
    {
        const QString socket = m_dir->path() + "/tmp/" + name;
        QElapsedTimer timer;
        timer.start();
        // Polls every 50 ms for up to 30 s; qWait keeps the event loop running while it waits.
        while (timer.elapsed() < 30000) {
            if (QFile::exists(socket))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    bool waitForOutput(QProcess *p, const QByteArray &text, QByteArray *all = nullptr)
    {
        QByteArray local;
        // Reads into the caller's buffer when one is given, so the caller can inspect everything
        // read, not just the match.
        QByteArray &seen = all ? *all : local;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000) {
            p->waitForReadyRead(200);
            // Appends instead of replacing, so text split across two reads is still found.
            seen += p->readAllStandardError();
            if (seen.contains(text))
                return true;
            // Checked only after the last read, so output written just before exit still counts.
            if (p->state() != QProcess::Running)
                break;
        }
        qWarning("stderr so far: %s", seen.constData());
        return false;
    }

    // Held by pointer so that each init() can replace the folder.
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_binary;
    // Processes that cleanup() must kill; QProcess objects on a test's stack end with their scope
    // instead.
    QList<QProcess *> m_processes;
};

QTEST_GUILESS_MAIN(StartupTest)
#include "tst_startup.moc"
