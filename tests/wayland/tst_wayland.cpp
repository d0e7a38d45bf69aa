// Mirroring a Wayland desktop, inside the private namespaces made by netns-run: a headless sway
// with PipeWire, WirePlumber and the desktop portals (wayland-session) runs as nobody on a
// private session bus in "pc"; wlcast, run as nobody in that session, captures through the
// ScreenCast portal and mirrors to the simulated TV's sink in "tv1", which decodes the stream.
#include "tests/common/ppm.h"
#include "tests/common/skip.h"
#include "tvsimprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {
template <typename Pred> bool waitUntil(Pred pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// A process whose standard output is read line by line.
class Lines : public QObject
{
public:
    Lines()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        connect(&m_process, &QProcess::readyReadStandardOutput, this, [this] {
            m_partial += m_process.readAllStandardOutput();
            int n;
            while ((n = m_partial.indexOf('\n')) >= 0) {
                m_lines.append(QString::fromUtf8(m_partial.left(n)));
                m_partial.remove(0, n + 1);
            }
        });
    }
    ~Lines() override { finish(); }

    void start(const QStringList &command)
    {
        m_process.start(command.first(), command.mid(1));
        m_process.waitForStarted();
    }
    // The first line starting with prefix, waiting up to timeoutMs for it.
    QString waitFor(const QString &prefix, int timeoutMs = 30000)
    {
        QString found;
        waitUntil(
            [&] {
                for (const QString &l : qAsConst(m_lines)) {
                    if (l.startsWith(prefix)) {
                        found = l;
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning && !m_process.bytesAvailable();
            },
            timeoutMs);
        return found;
    }
    // Closes standard input and waits for the end.
    void finish()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(30000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
        QCoreApplication::processEvents();
    }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    QStringList lines() const { return m_lines; }
    QByteArray errors() { return m_process.readAllStandardError(); }

private:
    QProcess m_process;
    QByteArray m_partial;
    QStringList m_lines;
};

QStringList asNobody(const QStringList &env, const QStringList &command)
{
    return QStringList{"setpriv",
                       "--reuid=65534",
                       "--regid=65534",
                       "--clear-groups",
                       "env",
                       "-i",
                       "PATH=/usr/local/bin:/usr/bin:/bin",
                       "LANG=C.UTF-8"} +
           env + command;
}

// The desktop: wayland-session and what it printed.
struct Desktop
{
    Lines session;
    QStringList env;

    bool start(const QString &work, const QString &portal, const QString &chooser = QString())
    {
        QStringList command{QStringLiteral(WAYLAND_SCRIPTS "/wayland-session"), work, portal};
        if (!chooser.isEmpty())
            command.append(chooser);
        session.start(command);
        const QString ready = session.waitFor(QStringLiteral("ready "), 60000);
        if (ready.isEmpty()) {
            qWarning("wayland-session: %s", session.errors().constData());
            return false;
        }
        env = ready.mid(6).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        env.append(QStringLiteral("XDG_SESSION_TYPE=wayland"));
        env.append(QStringLiteral("TMP=") + work + QStringLiteral("/logs"));
        return true;
    }
    QStringList run(const QStringList &command) const { return asNobody(env, command); }
    QByteArray swaymsg(const QStringList &args) const
    {
        QProcess p;
        const QStringList c = run(QStringList{"swaymsg"} + args);
        p.start(c.first(), c.mid(1));
        p.waitForFinished(30000);
        return p.readAllStandardOutput();
    }
    // Paints the output in one colour. The portal hands out a still screen once, when the cast
    // starts, and then only when it changes; that one picture is sometimes lost while the
    // reader's side of the stream is still starting (the portal queued it, the reader never got
    // it), mostly on a busy machine. A caller that waits for a picture paints again until it
    // comes, the colour a step apart each time so that every call changes the screen.
    void paint(int r, int g, int b)
    {
        m_shade = !m_shade;
        const int blue = b > 0 ? b - int(m_shade) : b + int(m_shade);
        swaymsg({"output", "HEADLESS-1", "bg", QString::asprintf("#%02x%02x%02x", r, g, blue),
                 "solid_color"});
    }
    QSize outputSize() const
    {
        const QJsonArray outputs =
            QJsonDocument::fromJson(swaymsg({"-r", "-t", "get_outputs"})).array();
        const QJsonObject mode = outputs.first().toObject().value("current_mode").toObject();
        return QSize(mode.value("width").toInt(), mode.value("height").toInt());
    }

private:
    bool m_shade = false;
};

bool near(const uchar *c, int r, int g, int b)
{
    return qAbs(c[0] - r) < 40 && qAbs(c[1] - g) < 40 && qAbs(c[2] - b) < 40;
}
} // namespace

class TstWayland : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void colourAtTheOutputSize();
    void rates_data();
    void rates();
    void refusedThenRemembered();
    void noPortal();

private:
    QString tvNs() const { return qEnvironmentVariable("LUMAVANE_NETNS_TV1"); }
    QString tvIp() const { return qEnvironmentVariable("LUMAVANE_TV1_IP"); }
    QString logs() const { return m_dir.path() + QStringLiteral("/main/logs"); }
    QString token() const { return logs() + QStringLiteral("/restore-token"); }
    bool startSink(TvSimProcess &tv, const QString &dump)
    {
        return tv.start({"--udp-port", "0", "--http-port", "0", "--no-connect", "--mirror-port",
                         "11009", "--mirror-dump", dump},
                        tvNs()) &&
               tv.waitFor("mirror-listening");
    }

    QTemporaryDir m_dir;
    QString m_portal;
    Desktop m_desktop;
};

void TstWayland::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // nobody reaches the session's folders through this one.
    QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
    for (const char *tool : {"sway", "swaymsg", "pipewire", "wireplumber", "dbus-run-session",
                             "dbus-send", "setpriv", "foot"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            LUMAVANE_SKIP(qPrintable(QStringLiteral("%1 is missing").arg(tool)));
    }
    if (!QFile::exists(QStringLiteral("/usr/libexec/xdg-desktop-portal")))
        LUMAVANE_SKIP("xdg-desktop-portal is missing");

    QProcess build;
    build.start(QStringLiteral(WAYLAND_SCRIPTS "/build-portal"),
                {QStringLiteral("--check"), QStringLiteral(PORTAL_BUILD_DIR)});
    QVERIFY(build.waitForFinished(300000));
    const QByteArray why = build.readAllStandardError();
    if (build.exitCode() == 77)
        LUMAVANE_SKIP(why.trimmed().constData());
    QVERIFY2(build.exitCode() == 0, why.constData());
    m_portal = QString::fromLocal8Bit(build.readAllStandardOutput().trimmed());

    QVERIFY(m_desktop.start(m_dir.path() + QStringLiteral("/main"), m_portal));
}

void TstWayland::cleanupTestCase()
{
    m_desktop.session.finish();
}

// A colour painted on the output comes out of the decoder at the output's size; a new colour
// follows.
void TstWayland::colourAtTheOutputSize()
{
    const QSize size = m_desktop.outputSize();
    QVERIFY(size.width() > 0);
    m_desktop.paint(255, 0, 0);

    TvSimProcess tv;
    const QString dump = m_dir.filePath(QStringLiteral("last.ppm"));
    QVERIFY(startSink(tv, dump));
    Lines cast;
    // The pictures keep the output's size even when a busy machine makes encoding slow.
    cast.start(m_desktop.run({"LUMAVANE_MIRROR_FIXED_LOAD=1", WLCAST, "mirror", tvIp(), token()}));
    QVERIFY2(!cast.waitFor(QStringLiteral("status 1302")).isEmpty(),
             qPrintable(cast.lines().join('\n')));

    // Waits for dumped pictures until one has the colour at its centre; each picture of
    // another colour has the colour painted again (see Desktop::paint).
    const auto dumped = [](const QJsonObject &e) { return e.value("dumped").toBool(); };
    auto dumpedWith = [&](int r, int g, int b) {
        QDeadlineTimer deadline(30000);
        QString last = QStringLiteral("none");
        for (int seen = tv.count("picture", dumped); !deadline.hasExpired();
             seen = tv.count("picture", dumped)) {
            if (!tv.waitFor("picture", dumped, seen + 1, int(deadline.remainingTime())))
                break;
            const PpmPicture p = readPpm(dump);
            if (p.width == 0)
                continue;
            const uchar *c = p.at(p.width / 2, p.height / 2);
            if (near(c, r, g, b))
                return true;
            last = QStringLiteral("%1 %2 %3").arg(c[0]).arg(c[1]).arg(c[2]);
            m_desktop.paint(r, g, b);
        }
        qWarning("no picture of %d %d %d came; the last: %s", r, g, b, qPrintable(last));
        return false;
    };
    QVERIFY(dumpedWith(255, 0, 0));
    PpmPicture p = readPpm(dump);
    QCOMPARE(QSize(p.width, p.height), size);
    for (const QPoint &at :
         {QPoint(0, 0), QPoint(p.width - 1, p.height - 1), QPoint(p.width / 3, 7)})
        QVERIFY(near(p.at(at.x(), at.y()), 255, 0, 0));
    for (const QJsonObject &e : tv.events("picture"))
        QCOMPARE(QSize(e.value("width").toInt(), e.value("height").toInt()), size);

    // A still screen gives the portal one frame and then none: the change must bring the next.
    m_desktop.paint(0, 0, 255);
    QVERIFY(dumpedWith(0, 0, 255));
    p = readPpm(dump);
    QVERIFY(near(p.at(0, 0), 0, 0, 255) && near(p.at(p.width - 1, p.height - 1), 0, 0, 255));

    cast.finish();
    const QString cpu = cast.waitFor(QStringLiteral("cpu "));
    QFile log(logs() + QStringLiteral("/mirror.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    QVERIFY(text.contains(QStringLiteral("capture through the ScreenCast portal")));
    const int at = text.lastIndexOf(QStringLiteral("Screen cast: handshake"));
    QVERIFY(at >= 0);
    qInfo("%s; mirroring process CPU %% and seconds: %s",
          qPrintable(text.mid(at, text.indexOf('\n', at) - at)), qPrintable(cpu.mid(4)));
    // The choice is remembered for the next start.
    QFile saved(token());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().trimmed().size() > 8);
    QCOMPARE(QFileInfo(token()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
    tv.stop();
}

void TstWayland::rates_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x720") << QSize(1280, 720);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

// Figures, not targets: handshake, first picture, pictures a second while a terminal repaints
// all the time, and the capturing process's CPU.
void TstWayland::rates()
{
    QFETCH(QSize, size);
    m_desktop.swaymsg({"output", "HEADLESS-1", "resolution",
                       QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
    QTRY_COMPARE_WITH_TIMEOUT(m_desktop.outputSize(), size, 20000);
    m_desktop.swaymsg({"exec", "foot sh -c 'while :; do od -An -tx1 -N4096 /dev/urandom; done'"});
    QTRY_VERIFY_WITH_TIMEOUT(m_desktop.swaymsg({"-t", "get_tree"}).contains("\"app_id\": \"foot\""),
                             20000);
    Lines cast;
    cast.start(m_desktop.run({WLCAST, "cast", "300"}));
    const QString ready = cast.waitFor(QStringLiteral("ready "));
    QVERIFY2(!ready.isEmpty(), qPrintable(cast.lines().join('\n')));
    const QStringList r = ready.split(' ');
    QCOMPARE(QSize(r.value(1).toInt(), r.value(2).toInt()), size);
    const QString frames = cast.waitFor(QStringLiteral("frames "), 120000);
    QVERIFY2(!frames.isEmpty(), qPrintable(cast.lines().join('\n')));
    const QStringList f = frames.split(' ');
    qInfo("%dx%d: handshake %s ms, first picture %s ms later, %s pictures/s, CPU %s %%, "
          "DMA-BUF %s, cursor mode %s",
          size.width(), size.height(), qPrintable(r.value(3)), qPrintable(f.value(2)),
          qPrintable(f.value(3)), qPrintable(f.value(4)), qPrintable(f.value(5)),
          qPrintable(f.value(6)));
    QVERIFY(f.value(3).toDouble() > 0);

    // The same screen mirrored: pictures a second decoded by the sink, and the mirroring
    // process's CPU (capture, conversion, libx264 at 8 Mbit/s, sending).
    TvSimProcess tv;
    QVERIFY(startSink(tv, m_dir.filePath(QStringLiteral("rates.ppm"))));
    Lines mirror;
    mirror.start(m_desktop.run({WLCAST, "mirror", tvIp()}));
    QVERIFY(!mirror.waitFor(QStringLiteral("status 1302")).isEmpty());
    QVERIFY(tv.waitFor("picture"));
    const int first = tv.count("picture");
    QElapsedTimer clock;
    clock.start();
    QVERIFY2(tv.waitFor("picture", {}, first + 150, 60000), tv.errorOutput().constData());
    const double rate = 150 * 1000.0 / double(clock.elapsed());
    mirror.finish();
    qInfo("%dx%d mirrored: %.1f pictures/s decoded by the sink; mirroring process CPU %% and "
          "seconds: %s",
          size.width(), size.height(), rate,
          qPrintable(mirror.waitFor(QStringLiteral("cpu ")).mid(4)));
    tv.stop();
    m_desktop.swaymsg({"[app_id=foot]", "kill"});
}

// A portal that asks the user, who declines: the session ends with its own code. A remembered
// choice is not asked again.
void TstWayland::refusedThenRemembered()
{
    QVERIFY(QFile::exists(token()));
    m_desktop.session.finish();
    // The same home, so the same permission store; its chooser says nothing, as a user who
    // closes the dialog.
    Desktop asking;
    QVERIFY(
        asking.start(m_dir.path() + QStringLiteral("/main"), m_portal, QStringLiteral("false")));

    Lines refused;
    refused.start(asking.run({WLCAST, "mirror", tvIp()}));
    QVERIFY2(!refused.waitFor(QStringLiteral("status 1341")).isEmpty(),
             qPrintable(refused.lines().join('\n')));
    refused.finish();

    // Shared without asking (the chooser would refuse), and pictures come: a changing screen
    // brings one whenever the cast's first was missed (see Desktop::paint).
    Lines remembered;
    remembered.start(asking.run({WLCAST, "cast", "1", token()}));
    QVERIFY2(!remembered.waitFor(QStringLiteral("ready ")).isEmpty(),
             qPrintable(remembered.lines().join('\n')));
    QDeadlineTimer deadline(30000);
    QString frames;
    while (frames.isEmpty() && !deadline.hasExpired() && remembered.isRunning()) {
        asking.paint(0, 128, 0);
        frames = remembered.waitFor(QStringLiteral("frames "), 500);
    }
    QVERIFY2(!frames.isEmpty(), qPrintable(remembered.lines().join('\n')));
    asking.session.finish();
}

// A session bus without xdg-desktop-portal (nor any service it could start): its own code.
void TstWayland::noPortal()
{
    const QString run = m_dir.filePath(QStringLiteral("bare"));
    QVERIFY(QDir().mkpath(run));
    QFile config(run + QStringLiteral("/bus.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                 "<auth>EXTERNAL</auth><policy context=\"default\">"
                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                 "<allow own=\"*\"/></policy></busconfig>\n");
    config.close();
    QVERIFY(::chown(QFile::encodeName(run).constData(), 65534, 65534) == 0);
    QVERIFY(::chmod(QFile::encodeName(run).constData(), 0700) == 0);
    Lines cast;
    cast.start(asNobody(
        {"XDG_RUNTIME_DIR=" + run, "HOME=" + run, "TMP=" + run, "XDG_SESSION_TYPE=wayland"},
        {"dbus-run-session", "--config-file=" + config.fileName(), "--", WLCAST, "mirror",
         tvIp()}));
    QVERIFY2(!cast.waitFor(QStringLiteral("status 1340")).isEmpty(),
             qPrintable(cast.lines().join('\n')));
    cast.finish();
    QCOMPARE(cast.lines().first(), QStringLiteral("status 1340 0 0"));
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("LUMAVANE_NETNS_PC"))
        return lumavaneSkipExit("not inside netns-run");
    TstWayland test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland.moc"
