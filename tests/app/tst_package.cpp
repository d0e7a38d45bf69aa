// The Debian package, made from this build as `make package` makes it: what
// it holds, what it depends on (by the packages that own the Qt, FFmpeg and
// http-parser libraries on this system), and that the unpacked program runs,
// from its desktop entry too.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
        int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

} // namespace

class PackageTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString build = qEnvironmentVariable("LUMAVANE_BUILD_DIR");
        const Run made = run(
            qEnvironmentVariable("LUMAVANE_CPACK"),
            {"-G", "DEB", "--config", build + "/CPackConfig.cmake", "-B", m_dir.filePath("out")});
        QVERIFY2(made.status == 0, (made.out + made.err).constData());
        const QStringList debs = QDir(m_dir.filePath("out")).entryList({"*.deb"}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        m_deb = m_dir.filePath("out/" + debs.first());
        m_root = m_dir.filePath("root");
        const Run unpacked = run("dpkg-deb", {"-x", m_deb, m_root});
        QVERIFY2(unpacked.status == 0, unpacked.err.constData());
    }

    void holdsEverythingInItsPlace()
    {
        const Run names = run("dpkg-deb", {"-c", m_deb});
        QStringList paths;
        for (const QString &line : QString::fromUtf8(names.out).split('\n', Qt::SkipEmptyParts))
            paths << line.section(' ', -1);
        QStringList expected{"./usr/bin/lumavane", "./usr/libexec/lumavane/lumavane-mediaworker",
                             "./usr/share/applications/lumavane.desktop",
                             "./usr/share/metainfo/net.lumavane.lumavane.metainfo.xml",
                             "./usr/share/icons/hicolor/scalable/apps/lumavane.svg"};
        for (const char *lib : {"loopq", "grabdesk", "vidmill", "audmill", "mirror"}) {
            expected << QStringLiteral("./usr/lib/lib%1.so").arg(lib)
                     << QStringLiteral("./usr/include/%1.h").arg(lib);
        }
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            expected
                << QStringLiteral("./usr/share/icons/hicolor/%1x%1/apps/lumavane.png").arg(size);
        for (const QString &path : qAsConst(expected))
            QVERIFY2(paths.contains(path), qPrintable(path));
        // Installed as they are in the tree.
        for (const QString &file :
             {QString("lumavane.desktop"), QString("net.lumavane.lumavane.metainfo.xml")}) {
            QFile installed(
                m_root +
                (file.endsWith(".desktop") ? "/usr/share/applications/" : "/usr/share/metainfo/") +
                file);
            QFile tree(qEnvironmentVariable("LUMAVANE_SOURCE_DIR") + "/resources/desktop/" + file);
            QVERIFY(installed.open(QIODevice::ReadOnly) && tree.open(QIODevice::ReadOnly));
            QCOMPARE(installed.readAll(), tree.readAll());
        }
        // Stripped: no debugging sections in what users install.
        const Run sections = run("readelf", {"-S", m_root + "/usr/bin/lumavane"});
        QCOMPARE(sections.status, 0);
        QVERIFY(!sections.out.contains(".debug_info"));
    }

    void unpackedProgramRunsAndMatchesTheVersion()
    {
        // No library path and no display: the program finds its libraries
        // beside it and answers --version before wanting a screen.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name :
             {"LD_LIBRARY_PATH", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        const Run unpacked = run(m_root + "/usr/bin/lumavane", {"--version"}, env);
        QVERIFY2(unpacked.status == 0, unpacked.err.constData());
        const Run built = run(qEnvironmentVariable("LUMAVANE_BIN"), {"--version"}, env);
        QCOMPARE(unpacked.out, built.out);
        const QRegularExpressionMatch m =
            QRegularExpression("^lumavane (1\\.4\\.\\d{10})\\n$").match(unpacked.out);
        QVERIFY2(m.hasMatch(), unpacked.out.constData());
        const Run version = run("dpkg-deb", {"-f", m_deb, "Version"});
        QCOMPARE(version.out.trimmed(), m.captured(1).toUtf8());
    }

    void unpackedMediaWorkerReadsAFile()
    {
        // Where the program looks for it (../libexec/lumavane beside bin/),
        // and working from there: a picture ffmpeg made is probed.
        const QString picture = m_dir.filePath("probe me.png");
        QCOMPARE(run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc=size=64x48", "-frames:v", "1", picture})
                     .status,
                 0);
        QProcess worker;
        worker.start(m_root + "/usr/bin/../libexec/lumavane/lumavane-mediaworker", QStringList());
        QVERIFY(worker.waitForStarted());
        worker.write(QByteArray("{\"op\":\"probe\",\"path\":\"") + picture.toUtf8() + "\"}\n");
        worker.closeWriteChannel();
        QVERIFY(worker.waitForFinished(30000));
        QCOMPARE(worker.exitCode(), 0);
        const QByteArray answer = worker.readAllStandardOutput();
        QVERIFY2(answer.contains("\"width\":64") && answer.contains("\"valid\":true"),
                 answer.constData());
    }

    void dependsOnTheLibraryPackages_data()
    {
        QTest::addColumn<QString>("library");
        for (const char *lib :
             {"libQt5Core", "libQt5Gui", "libQt5Widgets", "libQt5Network", "libavcodec",
              "libavformat", "libavutil", "libhttp_parser", "libyuv"})
            QTest::newRow(lib) << QString(lib);
    }

    void dependsOnTheLibraryPackages()
    {
        QFETCH(QString, library);
        // The package that owns the run-time library on this system.
        const Run owner = run("dpkg", {"-S", "*/" + library + ".so.[0-9]*"});
        QVERIFY2(owner.status == 0, owner.err.constData());
        const QString package = QString::fromUtf8(owner.out).section(':', 0, 0).trimmed();
        QVERIFY(!package.isEmpty());
        const QString depends = QString::fromUtf8(run("dpkg-deb", {"-f", m_deb, "Depends"}).out);
        QVERIFY2(QRegularExpression("(^|, |\\| )" + QRegularExpression::escape(package) + "( |,|$)")
                     .match(depends.trimmed())
                     .hasMatch(),
                 qPrintable(package + " not in: " + depends));
    }

    void desktopEntryStartsTheInstalledProgram()
    {
        // gio reads the entry and expands its Exec line by the desktop-entry
        // rules; the installed program comes first on the path. It is handed a
        // file the TV does not take, so it answers on the terminal and ends.
        const QString file = m_dir.filePath("my notes.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", m_root + "/usr/bin:" + env.value("PATH"));
        // The program's output reaches the pipe, which closes only when it ends.
        const Run launched = run("sh",
                                 {"-c", "gio launch \"$0\" \"$1\" 2>&1 | cat",
                                  m_root + "/usr/share/applications/lumavane.desktop", file},
                                 env);
        QCOMPARE(launched.status, 0);
        QCOMPARE(QString::fromUtf8(launched.out),
                 QStringLiteral("lumavane: %1: cannot be sent to the TV: it takes videos (.mp4 "
                                ".ts .rmvb .mkv .avi .wmv .m2ts), songs (.mp3), pictures (.png "
                                ".gif .jpg .jpeg .bmp) and Android packages (.apk)\n")
                     .arg(file));
    }

private:
    QTemporaryDir m_dir;
    QString m_deb;
    QString m_root;
};

QTEST_GUILESS_MAIN(PackageTest)
#include "tst_package.moc"
