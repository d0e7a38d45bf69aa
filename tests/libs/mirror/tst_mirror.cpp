// The mirroring library end to end, inside the private namespaces made by netns-run: this
// binary runs in "pc" with a private Xvfb (and, for sound, a private PulseAudio server), the
// simulated TV's mirror sink (or ffmpeg) runs in "tv1" on the real mirror port 11009.
#include "mirror.h"
#include "tests/common/ppm.h"
#include "tests/common/skip.h"
#include "tvsimprocess.h"
#include "xvfb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <thread>
#include <time.h>

namespace {
using Report = std::array<int, 3>; // code, kind, value

// The callback has no context argument: each session in a test gets its own function.
struct StatusLog
{
    // Guards items: onStatus appends under it while the test thread reads copies through all() and
    // codes().
    QMutex lock;
    QList<Report> items;

    void clear()
    {
        QMutexLocker g(&lock);
        items.clear();
    }
    // Returns a copy taken under the lock, so a caller can iterate while new reports keep
    // arriving.
    QList<Report> all()
    {
        QMutexLocker g(&lock);
        return items;
    }
    // Returns only the status code of each report, in arrival order. It reads through all(), so
    // the lock is held only while copying.
    QList<int> codes()
    {
        QList<int> c;
        for (const Report &s : all())
            c.append(s[0]);
        return c;
    }
};

// Each template argument gets its own function-local static, so statusLog<0> and statusLog<1>
// never share items and takeover() can tell its two sessions apart.
template <int N> StatusLog &statusLog()
{
    static StatusLog log;
    return log;
}

// This is the status callback handed to StartMirror. onStatus<N> always writes to statusLog<N>();
// the template argument picks the log because the callback gets no context pointer.
template <int N> void onStatus(int32_t code, int32_t kind, int32_t value)
{
    StatusLog &log = statusLog<N>();
    QMutexLocker g(&log.lock);
    log.items.append({code, kind, value});
}

// Waits (running the event loop, so tvsim's output is read) until pred holds.
template <typename Pred> bool waitUntil(Pred pred, int timeoutMs)
{
    // Checks pred before the deadline, so a condition that already holds returns true even with a
    // timeout of zero. Each turn handles events for up to 20 ms and sleeps 10 ms, so QProcess
    // output is read while waiting.
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

// True once code appears anywhere in the log, including reports that came before the call. The
// default wait is 20 s.
bool waitForCode(StatusLog &log, int code, int timeoutMs = 20000)
{
    return waitUntil([&] { return log.codes().contains(code); }, timeoutMs);
}

// Gives microseconds on the monotonic clock. picturesAtTheDesktopSize compares it with the sink's
// mono_us field to keep only pictures made after the paint.
qint64 monotonicUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Gives the resident set size in KiB from the VmRSS line: "VmRSS:     51234 kB" gives 51234.
// Returns -1 when no such line is read.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The block code as the sink reads it, written here from its definition: cells of 16 x 16
// pixels, white for 1, the guard 1011, 24 bits of value and the exclusive or of its nibbles.
quint32 codeWord(quint32 value)
{
    // The check nibble is the exclusive or of the six nibbles of value; for 0x2A5F3C the nibbles
    // C, 3, F, 5, A and 2 give 0xD.
    quint32 check = 0;
    for (int i = 0; i < 6; ++i)
        check ^= (value >> (4 * i)) & 0xF;
    // The guard takes the top nibble, value the next 24 bits and the check the lowest: 0xB0000000
    // | 0x02A5F3C0 | 0xD = 0xB2A5F3CD. A value wider than 24 bits would shift into the guard
    // nibble.
    return (0xBu << 28) | (value << 4) | check;
}

} // namespace

// init() and cleanup() bracket every slot. Each test therefore starts with empty status logs, a
// black screen and no running session, all on the one Xvfb desktop.
class TstMirror : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void arguments();
    void picturesAtTheDesktopSize();
    void refused();
    void noAnswer();
    void sinkCloses();
    void takeover();
    void stalledSink();
    void sound();
    void standardPlayerAsSink();
    void standardSenderToSink();
    void readersGetTheFullRate();

private:
    // Both values come from the environment netns-run sets: the TV namespace's name, used with ip
    // netns exec, and the TV's address handed to StartMirror.
    QString tvNs() const { return qEnvironmentVariable("LUMAVANE_NETNS_TV1"); }
    QByteArray tvIp() const { return qgetenv("LUMAVANE_TV1_IP"); }
    // The simulated TV's mirror sink listens on 11009, the port the ffmpeg tests also use. Each
    // test's own fault, dump or audio options are appended after these.
    QStringList sinkArgs(const QStringList &extra) const
    {
        return QStringList{"--udp-port",    "0",    "--http-port", "0", "--no-connect",
                           "--mirror-port", "11009"} +
               extra;
    }
    void fill(int x, int y, int w, int h, unsigned long rgb);
    void paintCode(quint32 value);
    QString log() const;
    // True when name is found on PATH. Tests that need an outside tool skip instead of failing
    // without it.
    static bool hasTool(const char *name)
    {
        return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
    }

    // This is the private X server, started in initTestCase and stopped in cleanupTestCase;
    // m_x.display is its display name.
    xvfb m_x{};
    // The test thread's own connection, used by fill(). The painter thread in stalledSink opens a
    // separate one.
    Display *m_dpy = nullptr;
    // The working folder for the whole run: TMP, the current directory, dumps, the sound file and
    // stream pieces all go here.
    QTemporaryDir m_dir;
    // Holds sessions still running when a test ends. cleanup() stops and clears each slot;
    // takeover() needs both.
    MirrorSession *m_sessions[2] = {nullptr, nullptr};
};

void TstMirror::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The screen is 1366 x 768, and every size check below expects these numbers.
    if (xvfb_start(&m_x, 1366, 768, nullptr) != 0)
        LUMAVANE_SKIP("Xvfb is missing");
    // The library captures from DISPLAY, so it must name the private server before any session
    // starts.
    qputenv("DISPLAY", m_x.display);
    qputenv("LUMAVANE_MIRROR_CAPTURE", "x11"); // even when the tests run on a Wayland desktop
    // Anything placed under TMP lands in the folder that is removed with m_dir.
    qputenv("TMP", QFile::encodeName(m_dir.path()));
    // Pictures keep the desktop's size even when a busy machine makes encoding slow.
    qputenv("LUMAVANE_MIRROR_FIXED_LOAD", "1");
    QDir::setCurrent(m_dir.path()); // grabdesk writes its log and snapshot here
    m_dpy = XOpenDisplay(m_x.display);
    QVERIFY(m_dpy != nullptr);
}

void TstMirror::cleanupTestCase()
{
    // m_dpy stays null when initTestCase skipped or failed before opening it.
    if (m_dpy != nullptr)
        XCloseDisplay(m_dpy);
    xvfb_stop(&m_x);
}

void TstMirror::init()
{
    // Both logs are statics, so without this the previous test's reports would remain.
    statusLog<0>().clear();
    statusLog<1>().clear();
    // The whole screen is made black, which the dark() checks and the gray checks of the ffmpeg
    // test rely on.
    fill(0, 0, 1366, 768, 0x000000);
}

void TstMirror::cleanup()
{
    // StopMirror returns 0 for a running session. Each slot is nulled so the next test starts with
    // none.
    for (MirrorSession *&s : m_sessions) {
        if (s != nullptr)
            QCOMPARE(StopMirror(s), 0);
        s = nullptr;
    }
}

void TstMirror::fill(int x, int y, int w, int h, unsigned long rgb)
{
    // Draws on the root window with the default GC. XSync waits until the server has drawn, so a
    // capture made afterwards already sees the rectangle.
    GC gc = DefaultGC(m_dpy, DefaultScreen(m_dpy));
    XSetForeground(m_dpy, gc, rgb);
    XFillRectangle(m_dpy, DefaultRootWindow(m_dpy), gc, x, y, unsigned(w), unsigned(h));
    XSync(m_dpy, False);
}

void TstMirror::paintCode(quint32 value)
{
    const quint32 word = codeWord(value);
    // Bit 31 goes to the leftmost cell, so the 32 cells cover x 0 to 511 of the top 16 rows. They
    // begin white, black, white, white for the guard 1011.
    for (int bit = 0; bit < 32; ++bit)
        fill(bit * 16, 0, 16, 16, (word >> (31 - bit)) & 1 ? 0xFFFFFF : 0x000000);
}

QString TstMirror::log() const
{
    // Reads the library's log in the working folder. The result is empty when the file is absent,
    // since a failed open leaves readAll empty.
    QFile f(m_dir.filePath(QStringLiteral("mirror.log")));
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

void TstMirror::arguments()
{
    // A null session is rejected with -1.
    QCOMPARE(StopMirror(nullptr), -1);
    const struct
    {
        const char *address;
        int audio, quality, encoder;
    } bad[] = {
        {nullptr, 0, 0, 1}, {"", 0, 0, 1},         {"10.0.0", 0, 0, 1},   {"tv.local", 0, 0, 1},
        {"::1", 0, 0, 1},   {"10.0.0.1", 2, 0, 1}, {"10.0.0.1", 0, 3, 1}, {"10.0.0.1", 0, 0, 2},
    };
    // Every row must fail to start. The rows are no address, an empty one, a short dotted one, a
    // host name and an IPv6 literal, then audio 2, quality 3 and encoder 2 with a valid address.
    for (const auto &b : bad)
        QVERIFY2(StartMirror(b.address, b.audio, b.quality, b.encoder, onStatus<0>) == nullptr,
                 b.address ? b.address : "null");
    // No X display: nothing to capture.
    qputenv("DISPLAY", ":65000");
    // :65000 names no running server, so the session has no display to open.
    QVERIFY(StartMirror("10.0.0.1", 0, 0, 1, onStatus<0>) == nullptr);
    // Restored at once so later tests capture the private server again.
    qputenv("DISPLAY", m_x.display);
    // A start that returns null reports nothing through the callback.
    QVERIFY(statusLog<0>().all().isEmpty());
}

void TstMirror::picturesAtTheDesktopSize()
{
    TvSimProcess tv;
    const QString dump = m_dir.filePath(QStringLiteral("last.ppm"));
    // The sink writes its latest picture to dump as a PPM file.
    QVERIFY(tv.start(sinkArgs({"--mirror-dump", dump}), tvNs()));
    QVERIFY(tv.waitFor("mirror-listening"));

    m_sessions[0] = StartMirror(tvIp().constData(), 0, 0, 1, onStatus<0>);
    QVERIFY(m_sessions[0] != nullptr);
    // A first picture must arrive before painting, so the checks below are not about the stream's
    // opening frame.
    QVERIFY(waitForCode(statusLog<0>(), MIRROR_CONNECTED));
    QVERIFY(tv.waitFor("picture"));

    // A red block and a code at the top left; both must come out where they were painted.
    const int bx = 400, by = 300, bw = 200, bh = 120;
    fill(bx, by, bw, bh, 0xFF0000);
    const quint32 marker = 0x2A5F3C;
    paintCode(marker);
    // Taken after the XSync in fill() and paintCode(), so a picture stamped later was captured
    // after both were drawn.
    const qint64 painted = monotonicUs();
    auto afterPaint = [&](const QJsonObject &e) {
        return e.value("dumped").toBool() && qint64(e.value("mono_us").toDouble()) > painted;
    };
    // Waits for a dumped picture made after the paint, so the PPM read below shows the red block.
    QVERIFY(tv.waitFor("picture", afterPaint));
    // The sink read the painted code back as the same 24-bit value.
    QVERIFY(tv.waitFor("picture", [&](const QJsonObject &e) {
        return e.value("marker").toInt(-1) == int(marker);
    }));
    // Every picture, not only the last, kept the desktop's size.
    for (const QJsonObject &e : tv.events("picture")) {
        QCOMPARE(e.value("width").toInt(), 1366);
        QCOMPARE(e.value("height").toInt(), 768);
    }

    const PpmPicture p = readPpm(dump);
    QCOMPARE(p.width, 1366);
    QCOMPARE(p.height, 768);
    // The thresholds leave room for encoding error: red needs more than 200 in the first channel
    // and less than 60 in the other two.
    auto red = [&](int x, int y) {
        const uchar *c = p.at(x, y);
        return c[0] > 200 && c[1] < 60 && c[2] < 60;
    };
    auto dark = [&](int x, int y) {
        const uchar *c = p.at(x, y);
        return c[0] < 40 && c[1] < 40 && c[2] < 40;
    };
    // Samples sit 3 or 4 pixels inside or outside each edge of the block. This keeps them off the
    // edge itself but on a known side of it.
    QVERIFY(red(bx + 3, by + 3) && red(bx + bw - 4, by + bh - 4) && red(bx + bw / 2, by + bh / 2));
    QVERIFY(dark(bx - 4, by + bh / 2) && dark(bx + bw + 3, by + bh / 2));
    QVERIFY(dark(bx + bw / 2, by - 4) && dark(bx + bw / 2, by + bh + 3));
    // The bottom-right corner and a point far from both painted areas stay black.
    QVERIFY(dark(1365, 767) && dark(1000, 700));

    // Stopped here rather than in cleanup() so the sink's close reason can be checked.
    QCOMPARE(StopMirror(m_sessions[0]), 0);
    m_sessions[0] = nullptr;
    QVERIFY(tv.waitFor("mirror-closed"));
    QCOMPARE(tv.events("mirror-closed").first().value("reason").toString(),
             QStringLiteral("sender closed"));
    // A clean run reports nothing but connected and network quality codes.
    for (int code : statusLog<0>().codes())
        QVERIFY2(code == MIRROR_CONNECTED || code == MIRROR_NETWORK_QUALITY,
                 qPrintable(QString::number(code)));
    tv.stop();
}

void TstMirror::refused()
{
    TvSimProcess tv;
    // The sink refuses every connection.
    QVERIFY(tv.start(sinkArgs({"--mirror-fault", "refuse"}), tvNs()));
    QVERIFY(tv.waitFor("mirror-refusing"));
    m_sessions[0] = StartMirror(tvIp().constData(), 0, 0, 1, onStatus<0>);
    QVERIFY(m_sessions[0] != nullptr);
    QVERIFY(waitForCode(statusLog<0>(), MIRROR_CONNECT_FAILED));
    // The whole log must be that one code, with no connected or disconnected report alongside it.
    QCOMPARE(statusLog<0>().codes(), QList<int>{MIRROR_CONNECT_FAILED});
    tv.stop();
}

// A TV whose mirror port takes no more connections: the SYN goes unanswered.
void TstMirror::noAnswer()
{
    if (!hasTool("python3"))
        LUMAVANE_SKIP("python3 is missing");
    // A listener with a backlog of one that never accepts, filled by a connection of its own.
    QProcess tv;
    tv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The script listens with a backlog of 0, then connects to itself so the queue is full. On
    // Linux further SYNs to a full queue are dropped, so the session gets no answer rather than a
    // refusal. Reading stdin keeps the sockets open until the test closes it.
    tv.start("ip", {"netns", "exec", tvNs(), "python3", "-c",
                    "import socket, sys, time\n"
                    "s = socket.socket()\n"
                    "s.bind(('0.0.0.0', 11009))\n"
                    "s.listen(0)\n"
                    "c = socket.create_connection(('127.0.0.1', 11009))\n"
                    "print('full', flush=True)\n"
                    "sys.stdin.read()\n"});
    QVERIFY(tv.waitForStarted());
    // "full" is printed only after the self-connection is made, so StartMirror always meets a full
    // queue.
    QVERIFY(waitUntil([&] { return tv.readAllStandardOutput().contains("full"); }, 20000));
    m_sessions[0] = StartMirror(tvIp().constData(), 0, 0, 1, onStatus<0>);
    QVERIFY(m_sessions[0] != nullptr);
    // A timeout is reported, not a refusal, and nothing else.
    QVERIFY(waitForCode(statusLog<0>(), MIRROR_CONNECT_TIMEOUT));
    QCOMPARE(statusLog<0>().codes(), QList<int>{MIRROR_CONNECT_TIMEOUT});
    // Closing stdin ends the script's read, so python exits and closes the listener.
    tv.closeWriteChannel();
    QVERIFY(tv.waitForFinished());
}

void TstMirror::sinkCloses()
{
    TvSimProcess tv;
    // The sink closes the connection after three pictures.
    QVERIFY(tv.start(sinkArgs({"--mirror-fault", "close", "--mirror-after", "3"}), tvNs()));
    QVERIFY(tv.waitFor("mirror-listening"));
    m_sessions[0] = StartMirror(tvIp().constData(), 0, 0, 1, onStatus<0>);
    QVERIFY(m_sessions[0] != nullptr);
    QVERIFY(waitForCode(statusLog<0>(), MIRROR_DISCONNECTED));
    const QList<int> codes = statusLog<0>().codes();
    QCOMPARE(codes.first(), MIRROR_CONNECTED);
    // Exactly one disconnect is reported, although the session object lives on until cleanup().
    QCOMPARE(codes.count(MIRROR_DISCONNECTED), 1);
    QVERIFY(tv.waitFor("mirror-closed"));
    // The sink saw exactly three pictures before it closed.
    QCOMPARE(tv.events("picture").size(), 3);
    tv.stop();
}

void TstMirror::takeover()
{
    TvSimProcess tv;
    QVERIFY(tv.start(sinkArgs({}), tvNs()));
    QVERIFY(tv.waitFor("mirror-listening"));
    m_sessions[0] = StartMirror(tvIp().constData(), 0, 0, 1, onStatus<0>);
    QVERIFY(m_sessions[0] != nullptr);
    QVERIFY(waitForCode(statusLog<0>(), MIRROR_CONNECTED));

    // A second sender to the same TV, with quality 1 and its own log through onStatus<1>.
    m_sessions[1] = StartMirror(tvIp().constData(), 0, 1, 1, onStatus<1>);
    QVERIFY(m_sessions[1] != nullptr);
    QVERIFY(waitForCode(statusLog<0>(), MIRROR_PREEMPTED));
    QVERIFY(waitForCode(statusLog<1>(), MIRROR_CONNECTED));
    // The first session reports preemption instead of a disconnect.
    QVERIFY(!statusLog<0>().codes().contains(MIRROR_DISCONNECTED));
    // On the TV's side, connection 1 closed with reason "preempted".
    QVERIFY(tv.waitFor("mirror-closed", [](const QJsonObject &e) {
        return e.value("connection").toInt() == 1 && e.value("reason").toString() == "preempted";
    }));
    // The second sender's pictures are shown.
    QVERIFY(tv.waitFor("picture",
                       [](const QJsonObject &e) { return e.value("connection").toInt() == 2; }));
    tv.stop();
}

void TstMirror::stalledSink()
{
    TvSimProcess tv;
    QVERIFY(tv.start(sinkArgs({"--mirror-fault", "stall", "--mirror-after", "10"}), tvNs()));
    QVERIFY(tv.waitFor("mirror-listening"));

    // A screen full of noise, repainted all the time: as much data as the encoder makes.
    std::atomic<bool> painting{true};
    // Counts finished repaints. The painter increments it and the test thread reads it.
    std::atomic<int> painted{0};
    // Clears the flag and joins the painter on every way out, including a QVERIFY that returns
    // early. A std::thread destroyed while still joinable would terminate the program.
    struct Joiner
    {
        std::atomic<bool> &flag;
        std::thread thread;
        ~Joiner()
        {
            flag = false;
            if (thread.joinable())
                thread.join();
        }
    } painter{painting, std::thread([&] {
                  // The painter uses its own connection because m_dpy belongs to the test thread.
                  Display *dpy = XOpenDisplay(m_x.display);
                  const int w = 1366, h = 768;
                  // Four screens of noise made once, shown in turn: every screen differs from the
                  // last.
                  quint32 state = 7;
                  // Four screens of 32-bit pixels, 1366 x 768 x 4 bytes or about 4.2 MB each.
                  QVector<quint32> pixels(w * h * 4);
                  for (quint32 &px : pixels) {
                      // A linear congruential generator with a fixed seed gives the same noise on
                      // each run; the top 24 of its 32 bits become the pixel.
                      state = state * 1664525u + 1013904223u;
                      px = state >> 8;
                  }
                  // The image has depth 24 and 32 bits per pixel, with the four screens stacked to
                  // h * 4 rows. It points at the vector's memory.
                  XImage *image =
                      XCreateImage(dpy, DefaultVisual(dpy, 0), 24, ZPixmap, 0,
                                   reinterpret_cast<char *>(pixels.data()), w, h * 4, 32, 0);
                  // Source row (n % 4) * h picks the next screen in turn. With the 30 ms pause
                  // this gives at most about 33 repaints a second.
                  for (int n = 0; painting; ++n) {
                      XPutImage(dpy, DefaultRootWindow(dpy), DefaultGC(dpy, 0), image, 0,
                                (n % 4) * h, 0, 0, w, h);
                      XSync(dpy, False);
                      ++painted;
                      QThread::msleep(30);
                  }
                  image->data = nullptr; // the vector owns the pixels
                  XDestroyImage(image);
                  XCloseDisplay(dpy);
              })};

    m_sessions[0] = StartMirror(tvIp().constData(), 0, 0, 1, onStatus<0>);
    QVERIFY(m_sessions[0] != nullptr);
    // The sink stops reading after ten pictures and reports the stall.
    QVERIFY(tv.waitFor("mirror-stalled"));
    // True for a network quality report of kind 1 with a value above 300.
    auto terrible = [] {
        for (const Report &s : statusLog<0>().all()) {
            if (s[0] == MIRROR_NETWORK_QUALITY && s[1] == 1 && s[2] > 300)
                return true;
        }
        return false;
    };
    const bool sawTerrible = waitUntil(terrible, 30000);
    // On failure the whole log is printed to show what came instead.
    if (!sawTerrible) {
        for (const Report &s : statusLog<0>().all())
            qInfo("status %d %d %d", s[0], s[1], s[2]);
    }
    QVERIFY(sawTerrible);
    // A rate change follows while the sink still reads nothing.
    QVERIFY(waitForCode(statusLog<0>(), MIRROR_RATE_CHANGED));
    const qint64 before = residentKiB();
    // Long enough for an unbounded queue to show: 60 new screens of noise, 4 MB each.
    const int start = painted;
    // Waits up to 120 s for 60 more repaints, all made while the sink is stalled.
    QVERIFY(waitUntil([&] { return painted >= start + 60; }, 120000));
    const qint64 after = residentKiB();
    painting = false;
    // Joined before the checks; the Joiner then finds the thread not joinable and skips its own
    // join.
    painter.thread.join();
    qInfo("resident memory %lld KiB, then %lld KiB", before, after);
    // Keeping every screen would add about 60 x 4 MB = 240 MB, while the limit is 48 MiB.
    QVERIFY2(after - before < 48 * 1024, "memory grows while the sink does not read");
    QVERIFY(log().contains(QStringLiteral("pictures dropped")));
    // Only the ten pictures read before the stall reached the sink.
    QCOMPARE(tv.events("picture").size(), 10);
    // The rate went down, never up, while nothing drained.
    for (const Report &s : statusLog<0>().all()) {
        if (s[0] == MIRROR_RATE_CHANGED)
            QVERIFY(s[2] < 8000);
    }
    QVERIFY(!statusLog<0>().codes().contains(MIRROR_DISCONNECTED));
    tv.stop();
}

void TstMirror::sound()
{
    if (!hasTool("pulseaudio") || !hasTool("ffmpeg"))
        LUMAVANE_SKIP("pulseaudio or ffmpeg is missing");
    // A private sound server: its own runtime folder, a null sink as the default output.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString socket = home.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.path());
    env.insert("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")));
    env.insert("PULSE_SERVER", "unix:" + socket);
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    QProcess server;
    server.setProcessEnvironment(env);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server stays in the foreground and never exits when idle. It loads a null sink named
    // mirrortest and a native socket at socket that needs no cookie.
    server.start("pulseaudio",
                 {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                  "--disallow-module-loading=no", "-L", "module-null-sink sink_name=mirrortest",
                  "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket});
    QVERIFY(server.waitForStarted());
    // Waits until the socket file exists, which the later steps need before they can connect.
    QVERIFY(waitUntil([&] { return QFile::exists(socket); }, 20000));

    QProcess tone;
    tone.setProcessEnvironment(env);
    // -re plays the 1000 Hz sine in real time for 60 s into the private server, which env names
    // through PULSE_SERVER.
    tone.start("ffmpeg", {"-nostdin", "-v", "error", "-re", "-f", "lavfi", "-i",
                          "sine=frequency=1000:sample_rate=48000", "-t", "60", "-f", "pulse",
                          "lumavane test tone"});
    QVERIFY(tone.waitForStarted());

    TvSimProcess tv;
    const QString audio = m_dir.filePath(QStringLiteral("sound.f32"));
    QVERIFY(tv.start(sinkArgs({"--mirror-audio", audio}), tvNs()));
    QVERIFY(tv.waitFor("mirror-listening"));
    // The session finds the server through this variable, so it is set before StartMirror.
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    // Runs on every way out, including a failed check. The session is stopped before PULSE_SERVER
    // is unset, then the tone and the server end.
    const auto restore = qScopeGuard([&] {
        cleanup(); // the session reads the variable on its own threads
        qunsetenv("PULSE_SERVER");
        tone.kill();
        tone.waitForFinished();
        server.terminate();
        server.waitForFinished();
    });
    // Audio 1 turns sound on; the other arguments match the picture tests.
    m_sessions[0] = StartMirror(tvIp().constData(), 1, 0, 1, onStatus<0>);
    QVERIFY(m_sessions[0] != nullptr);
    if (!tv.waitFor("mirror-audio"))
        QFAIL(qPrintable("no sound arrived; the library's log:\n" + log()));
    // The sink's format report must say 48 kHz stereo.
    const QJsonObject format = tv.events("mirror-audio").first();
    QCOMPARE(format.value("rate").toInt(), 48000);
    QCOMPARE(format.value("channels").toInt(), 2);
    // Four seconds of sound arrived.
    const qint64 wanted = 48000LL * 2 * 4 * 4;
    QVERIFY(waitUntil([&] { return QFileInfo(audio).size() >= wanted; }, 30000));
    QCOMPARE(StopMirror(m_sessions[0]), 0);
    m_sessions[0] = nullptr;

    // The frequency of the left channel over the last two seconds, from its rising zero
    // crossings, each placed between its two samples.
    QFile f(audio);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const auto *samples = reinterpret_cast<const float *>(bytes.constData());
    // Samples are interleaved stereo floats, 8 bytes per frame, with the left sample at even
    // indexes.
    const qint64 frames = bytes.size() / 8;
    // Takes the last 96000 frames, two seconds. The file holds at least four seconds, so first is
    // not negative.
    const qint64 first = frames - 2 * 48000;
    double firstCrossing = -1, lastCrossing = -1, peak = 0;
    int crossings = 0;
    for (qint64 i = first + 1; i < frames; ++i) {
        const float a = samples[2 * (i - 1)], b = samples[2 * i];
        peak = std::max(peak, double(std::fabs(b)));
        if (a < 0 && b >= 0) {
            // The crossing is placed linearly between the two samples: a = -0.2 and b = 0.6 give t
            // = (i - 1) + 0.25.
            const double t = double(i - 1) + double(-a) / double(b - a);
            if (firstCrossing < 0)
                firstCrossing = t;
            lastCrossing = t;
            ++crossings;
        }
    }
    QVERIFY(crossings > 100);
    // crossings - 1 whole periods lie between the first and last crossing. At 1000 Hz about 2000
    // crossings give 1999 x 48000 / (1999 x 48) = 1000.
    const double hz = (crossings - 1) * 48000.0 / (lastCrossing - firstCrossing);
    qInfo("tone decoded at %.2f Hz, peak %.3f", hz, peak);
    // Rules out near silence.
    QVERIFY(peak > 0.05);
    QVERIFY2(std::fabs(hz - 1000.0) <= 5.0, qPrintable(QString::number(hz)));
    tv.stop();
}

void TstMirror::standardPlayerAsSink()
{
    if (!hasTool("ffmpeg") || !hasTool("ss"))
        LUMAVANE_SKIP("ffmpeg or ss is missing");
    fill(100, 100, 300, 200, 0xFFFFFF);
    const QString out = m_dir.filePath(QStringLiteral("frames.gray"));
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    // ffmpeg plays the TV: it listens on 11009 in the TV's namespace, decodes the first video
    // stream and writes 10 frames as 8-bit gray, one byte per pixel.
    player.start("ip", {"netns", "exec", tvNs(), "ffmpeg", "-nostdin", "-v", "error", "-i",
                        "tcp://0.0.0.0:11009?listen", "-map", "0:v:0", "-frames:v", "10", "-f",
                        "rawvideo", "-pix_fmt", "gray", "-y", out});
    QVERIFY(player.waitForStarted());
    // True once a TCP socket listens on port 11009 in the TV's namespace. With -H ss prints no
    // header, so any output means a listener.
    auto listening = [&] {
        QProcess ss;
        ss.start("ip", {"netns", "exec", tvNs(), "ss", "-Hltn", "sport = :11009"});
        ss.waitForFinished();
        return !ss.readAllStandardOutput().trimmed().isEmpty();
    };
    QVERIFY(waitUntil(listening, 20000));

    m_sessions[0] = StartMirror(tvIp().constData(), 0, 0, 1, onStatus<0>);
    QVERIFY(m_sessions[0] != nullptr);
    // ffmpeg ends by itself after 10 frames.
    QVERIFY(player.waitForFinished(60000));
    QCOMPARE(player.exitCode(), 0);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray frames = f.readAll();
    // Expects 10 frames of 1366 x 768 one-byte pixels.
    QCOMPARE(frames.size(), 10 * 1366 * 768);
    const auto *last = reinterpret_cast<const uchar *>(frames.constData()) + 9 * 1366 * 768;
    QVERIFY(last[250 * 1366 + 250] > 200); // inside the white block
    // A point above and left of the block.
    QVERIFY(last[50 * 1366 + 50] < 40);
    // A point right of the block, at x 600 and y 350.
    QVERIFY(last[350 * 1366 + 600] < 40);
    // The player's close after 10 frames is reported as a disconnect.
    QVERIFY(waitForCode(statusLog<0>(), MIRROR_DISCONNECTED));
    QCOMPARE(statusLog<0>().codes().first(), MIRROR_CONNECTED);
}

void TstMirror::standardSenderToSink()
{
    if (!hasTool("ffmpeg"))
        LUMAVANE_SKIP("ffmpeg is missing");
    TvSimProcess tv;
    QVERIFY(tv.start(sinkArgs({}), tvNs()));
    QVERIFY(tv.waitFor("mirror-listening"));
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedChannels);
    // The sender here is ffmpeg, not the library: 40 frames of its test pattern at 320 x 240, as
    // H.264 in MPEG-TS over plain TCP to the sink.
    sender.start("ffmpeg",
                 {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
                  "-frames:v", "40", "-c:v", "libx264", "-tune", "zerolatency", "-f", "mpegts",
                  "tcp://" + QString::fromLatin1(tvIp()) + ":11009"});
    QVERIFY(sender.waitForFinished(60000));
    QCOMPARE(sender.exitCode(), 0);
    QVERIFY(tv.waitFor("mirror-closed"));
    const QList<QJsonObject> pictures = tv.events("picture");
    QCOMPARE(pictures.size(), 40);
    // The last picture carries frame 40 and the size that was sent.
    QCOMPARE(pictures.last().value("frame").toInt(), 40);
    QCOMPARE(pictures.last().value("width").toInt(), 320);
    QCOMPARE(pictures.last().value("height").toInt(), 240);
    tv.stop();
}

namespace {
// The stream as the session hands it over, with where each call began.
struct Tap
{
    QMutex lock;
    QByteArray bytes;
    QList<int> keys; // offsets of chunks that begin with the tables and a key frame
    // The number of stream callbacks so far; phase() counts these.
    int calls = 0;
};

// context is the Tap given as streamContext. For a key chunk the offset is taken before appending,
// so it marks where that chunk begins in bytes.
void onStream(void *context, const uint8_t *data, int32_t length, int32_t key)
{
    auto *tap = static_cast<Tap *>(context);
    QMutexLocker g(&tap->lock);
    if (key)
        tap->keys.append(tap->bytes.size());
    tap->bytes.append(reinterpret_cast<const char *>(data), length);
    ++tap->calls;
}

// ffprobe's video packets in a piece of MPEG-TS: presentation time and whether it is a key frame.
QList<QPair<double, bool>> videoPackets(const QString &path)
{
    QProcess probe;
    // Prints one line per video packet, such as "1.250000,K__", holding pts_time and flags.
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "packet=pts_time,flags", "-of", "csv=p=0", path});
    // A probe that does not finish within 30 s gives no packets.
    if (!probe.waitForFinished(30000))
        return {};
    QList<QPair<double, bool>> packets;
    for (const QByteArray &line : probe.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        bool ok = false;
        // Lines without a number, such as the empty one after the last newline, are skipped. A
        // flags field starting with K marks a key frame.
        const double pts = f.value(0).toDouble(&ok);
        if (ok)
            packets.append({pts, f.value(1).startsWith('K')});
    }
    return packets;
}

// Returns the upper middle of the sorted gaps between successive packet times: gaps 0.2, 0.25,
// 0.25 and 0.3 give index 2, which is 0.25. Fewer than two packets give -1.
double medianGap(const QList<QPair<double, bool>> &packets)
{
    QList<double> gaps;
    for (int i = 1; i < packets.size(); ++i)
        gaps.append(packets[i].first - packets[i - 1].first);
    if (gaps.isEmpty())
        return -1;
    std::sort(gaps.begin(), gaps.end());
    return gaps[gaps.size() / 2];
}
} // namespace

// A still screen goes out 4 times a second, at the full rate while the stream has readers (a
// standard player needs seconds of pictures before it shows one); a reader that joins gets a
// key frame at once and then one every 2 s. The pictures' times are ffprobe's.
void TstMirror::readersGetTheFullRate()
{
    if (!hasTool("ffprobe"))
        LUMAVANE_SKIP("ffprobe is missing");
    // A null session is rejected.
    QCOMPARE(MirrorSetStreamReaders(nullptr, 1), -1);
    Tap tap;
    MirrorOptions o{};
    o.stream = onStream;
    o.streamContext = &tap;
    // A null address is accepted here, and the stream goes to onStream through o.
    m_sessions[0] = StartMirrorWith(nullptr, 0, 0, 1, &o, onStatus<0>);
    QVERIFY(m_sessions[0] != nullptr);
    // A negative reader count is rejected.
    QCOMPARE(MirrorSetStreamReaders(m_sessions[0], -1), -1);
    auto offset = [&] {
        QMutexLocker g(&tap.lock);
        return tap.bytes.size();
    };
    auto keysAfter = [&](int from) {
        QMutexLocker g(&tap.lock);
        return int(std::count_if(tap.keys.begin(), tap.keys.end(), [&](int k) { return k >= from; }));
    };
    // Waits for the first key chunk, where alone.ts will start.
    QVERIFY(waitUntil([&] { return keysAfter(0) > 0; }, 20000));
    // Each phase lasts for a few more pieces of stream (a picture each here, without sound).
    auto phase = [&] {
        int from;
        {
            QMutexLocker g(&tap.lock);
            from = tap.calls;
        }
        QVERIFY(waitUntil(
            [&] {
                QMutexLocker g(&tap.lock);
                return tap.calls >= from + 8;
            },
            20000));
    };
    phase();
    // The offset where the first reader joins. The stream is cut here and at left.
    const int joined = offset();
    QCOMPARE(MirrorSetStreamReaders(m_sessions[0], 1), 0);
    // A reader joining brings a key chunk within 5 s.
    QVERIFY(waitUntil([&] { return keysAfter(joined) > 0; }, 5000));
    QCOMPARE(MirrorSetStreamReaders(m_sessions[0], 2), 0);
    // The one for the reader that joined, another for the second, the one 2 s later.
    QVERIFY(waitUntil([&] { return keysAfter(joined) >= 3; }, 20000));
    // The still screen went out again and again; a change after that goes out too.
    fill(100, 100, 300, 200, 0xFFFFFF);
    phase();
    // The offset where the readers leave.
    const int left = offset();
    QCOMPARE(MirrorSetStreamReaders(m_sessions[0], 0), 0);
    phase();
    QCOMPARE(StopMirror(m_sessions[0]), 0);
    m_sessions[0] = nullptr;

    QByteArray all;
    int firstKey = 0, joinKey = 0;
    {
        QMutexLocker g(&tap.lock);
        all = tap.bytes;
        firstKey = tap.keys.first();
        // The first key chunk at or after the join, where read.ts starts so it can be decoded from
        // its first byte.
        joinKey = *std::find_if(tap.keys.begin(), tap.keys.end(), [&](int k) { return k >= joined; });
    }
    // Writes bytes from to to of the stream to a file in m_dir and returns ffprobe's video packets
    // for it.
    auto piece = [&](const char *name, int from, int to) {
        QFile f(m_dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(all.mid(from, to - from));
        f.close();
        return videoPackets(f.fileName());
    };
    const auto alone = piece("alone.ts", firstKey, joined);
    const auto read = piece("read.ts", joinKey, left);
    // after.ts starts where the readers left, not at a key chunk; only its packet times are used.
    const auto after = piece("after.ts", left, all.size());
    // Each piece needs enough packets for a meaningful median gap.
    QVERIFY2(alone.size() >= 4 && read.size() >= 6 && after.size() >= 4,
             qPrintable(QStringLiteral("%1 %2 %3").arg(alone.size()).arg(read.size()).arg(after.size())));
    // The key frame asked for comes within a few pictures of the reader joining.
    QVERIFY(read.first().second);
    // The first packet after the join comes within 0.5 s of the last one before it.
    QVERIFY2(read.first().first - alone.last().first < 0.5, qPrintable(QString::number(read.first().first)));
    // 0.25 s apart alone; 1/30 s apart with readers (0.1 allows for a busy machine).
    QVERIFY2(medianGap(alone) > 0.2, qPrintable(QString::number(medianGap(alone))));
    QVERIFY2(medianGap(read) < 0.1, qPrintable(QString::number(medianGap(read))));
    QVERIFY2(medianGap(after) > 0.2, qPrintable(QString::number(medianGap(after))));
    // ffmpeg's last picture of the readers' part shows the change.
    QProcess last;
    // -update 1 keeps overwriting one image, so only the last decoded picture of read.ts remains.
    last.start("ffmpeg", {"-nostdin", "-v", "error", "-i", m_dir.filePath("read.ts"), "-update",
                          "1", "-y", m_dir.filePath("last.ppm")});
    QVERIFY(last.waitForFinished(30000) && last.exitCode() == 0);
    const PpmPicture shown = readPpm(m_dir.filePath("last.ppm"));
    QCOMPARE(shown.width, 1366);
    // A point inside the white block at 100,100 of 300 x 200.
    QVERIFY(shown.at(250, 250)[0] > 200); // inside the block
    QVERIFY(shown.at(50, 50)[0] < 40);
    QList<double> keys;
    for (const auto &p : read) {
        if (p.second)
            keys.append(p.first);
    }
    // The readers' part must hold at least two key frames, none more than 2.2 s after the one
    // before: the 2 s period plus slack.
    QVERIFY(keys.size() >= 2);
    for (int i = 1; i < keys.size(); ++i)
        QVERIFY2(keys[i] - keys[i - 1] < 2.2, qPrintable(QString::number(keys[i] - keys[i - 1])));
}

int main(int argc, char **argv)
{
    // QCoreApplication gives the event loop that waitUntil and QProcess use.
    QCoreApplication app(argc, argv);
    // Outside netns-run the namespaces and addresses are absent, so the whole binary reports a
    // skip.
    if (qEnvironmentVariableIsEmpty("LUMAVANE_NETNS_PC"))
        return lumavaneSkipExit("not inside netns-run");
    TstMirror test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mirror.moc"
