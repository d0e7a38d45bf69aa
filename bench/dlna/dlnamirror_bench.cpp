// Glass to glass when mirroring to a DLNA TV: gmediarender (in a tv namespace of netns-run) is
// pushed the live stream by the program's session (DlnaMirror) and shows it with GStreamer's
// GStreamer's X sink on a second Xvfb, the TV's screen. A painter draws a frame number as a block
// code at the top left of the PC's Xvfb 30 times a second; a reader finds the codes on the TV's
// screen. Per round: from the start to the renderer's PLAYING and to the first picture shown,
// and, over the steady part, the latency of each painted code (one never shown counts with the
// next one shown) and the share of codes never shown. Reported, no target.
//
// Usage (as root): tests/net/netns-run --tvs 1 -- build/bench/dlna/dlnamirror_bench
//                  [--rounds N] [--seconds S] [--sink GSTREAMER-VIDEO-SINK]

#include "dlnapeers.h"
#include "eventwait.h"
#include "screencodes.h"
#include "xvfb.h"

#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/mirror/dlnamirror.h"
#include "core/mirror/mirrorcontrol.h"
#include "core/session/tvsession.h"
#include "core/upnp/rendererdiscovery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr int Width = 1280, Height = 720, Rate = 30;

struct Round
{
    double playingMs = -1, firstMs = -1, p50 = 0, p95 = 0, dropped = 0, shownPerS = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 3, seconds = 15;
    // autovideosink picks ximagesink on Xvfb. (gmediarender 0.1 was seen to die once on an
    // assertion in its event code as an ximagesink named directly prerolled.)
    QString sink = "autovideosink";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "--rounds") == 0)
            rounds = atoi(argv[i + 1]);
        else if (qstrcmp(argv[i], "--seconds") == 0)
            seconds = atoi(argv[i + 1]);
        else if (qstrcmp(argv[i], "--sink") == 0)
            sink = argv[i + 1];
    }
    if (qEnvironmentVariableIsEmpty("LUMAVANE_NETNS_TV1")) {
        fprintf(stderr, "run inside tests/net/netns-run --tvs 1\n");
        return 1;
    }
    QTemporaryDir dir;
    // Keeps gmediarender's log and the mirroring library's.
    if (!qEnvironmentVariableIsEmpty("DLNAMIRROR_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        fprintf(stderr, "logs in %s\n", qPrintable(dir.path()));
    }
    xvfb pc{}, tv{};
    if (xvfb_start(&pc, Width, Height, nullptr) != 0 || xvfb_start(&tv, Width, Height, nullptr)) {
        fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    qputenv("DISPLAY", pc.display);
    qputenv("TMP", QFile::encodeName(dir.path()));
    qputenv("LUMAVANE_MIRROR_FIXED_LOAD", "1");
    QDir::setCurrent(dir.path());

    // gmediarender shows the stream in an X window on the TV's screen.
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString udn = "uuid:" + uuid;
    QProcess gmr;
    gmr.setProcessChannelMode(QProcess::MergedChannels);
    gmr.setStandardOutputFile(dir.filePath("gmediarender.log"));
    gmr.start("ip",
              {"netns", "exec", qEnvironmentVariable("LUMAVANE_NETNS_TV1"), "env",
               QString("DISPLAY=") + tv.display, "gmediarender", "-f", "Bench TV", "-u", uuid, "-I",
               "eth0", "--gstout-audiosink=fakeaudiosink", "--gstout-videosink=" + sink});

    Config config(dir.filePath("lumavane.cfg"));
    TvSession session(config);
    session.bindDiscovery();
    session.start();
    auto known = [&] {
        for (const RendererInfo &r : session.renderers()->renderers())
            if (r.udn == udn)
                return true;
        return false;
    };
    if (!waitUntil(known, 20000, 5)) {
        fprintf(stderr, "gmediarender was not found\n");
        return 1;
    }

    std::vector<Round> results;
    for (int round = 0; round < rounds; ++round) {
        CodeTimeline t;
        std::thread painter(paintCodes, pc.display, Width, Height, 1000000 / Rate, &t);
        std::thread reader(readCodes, tv.display, &t);
        bool playing = false;
        QMetaObject::Connection c = QObject::connect(
            session.dlnaMirror(), &DlnaMirror::statusChanged,
            [&](const QString &text) { playing = playing || text.contains("plays the"); });
        const int64_t started = nowUs();
        Round r;
        session.dlnaMirror()->start(udn);
        if (waitUntil([&] { return playing; }, 30000, 5))
            r.playingMs = double(nowUs() - started) / 1000;
        auto anyShown = [&] {
            for (int n = 1; n < t.next; ++n)
                if (t.shown[size_t(n)] != 0)
                    return true;
            return false;
        };
        if (waitUntil(anyShown, 30000, 5)) {
            int64_t first = INT64_MAX;
            for (int n = 1; n < t.next; ++n)
                if (t.shown[size_t(n)] != 0)
                    first = std::min<int64_t>(first, t.shown[size_t(n)]);
            r.firstMs = double(first - started) / 1000;
        }
        // The steady part: codes painted from two seconds after the first picture on.
        const int from = t.next + 2 * Rate;
        waitUntil([&] { return t.next >= from + seconds * Rate; }, (seconds + 10) * 1000, 5);
        const int to = t.next - 1;
        waitUntil([] { return false; }, 10000, 5); // the last codes' way to the screen
        t.stop = true;
        painter.join();
        reader.join();
        QObject::disconnect(c);
        session.mirror()->stop();
        waitUntil([] { return false; }, 2000, 5);

        std::vector<double> latency;
        int dropped = 0, shownCount = 0;
        for (int n = from; n < to; ++n) {
            if (t.shown[size_t(n)] != 0)
                ++shownCount;
            else
                ++dropped;
            // Not shown: it waited for the next code that was.
            int m = n;
            while (m < to && t.shown[size_t(m)] == 0)
                ++m;
            if (m < to)
                latency.push_back(double(t.shown[size_t(m)] - t.painted[size_t(n)]) / 1000);
        }
        r.p50 = percentile(latency, 0.5);
        r.p95 = percentile(latency, 0.95);
        r.dropped = to > from ? 100.0 * dropped / (to - from) : 0;
        r.shownPerS = double(shownCount) / seconds;
        printf("round %d: start to PLAYING %.0f ms, to the first picture shown %.0f ms; "
               "latency p50 %.0f ms, p95 %.0f ms; %.1f of %d pictures/s shown, %.1f %% never\n",
               round + 1, r.playingMs, r.firstMs, r.p50, r.p95, r.shownPerS, Rate, r.dropped);
        fflush(stdout);
        results.push_back(r);
    }
    auto med = [&](double Round::*f) {
        std::vector<double> v;
        for (const Round &r : results)
            v.push_back(r.*f);
        return percentile(v, 0.5);
    };
    auto span = [&](double Round::*f) {
        double lo = 1e18, hi = -1e18;
        for (const Round &r : results) {
            lo = std::min(lo, r.*f);
            hi = std::max(hi, r.*f);
        }
        return QString("%1–%2").arg(lo, 0, 'f', 0).arg(hi, 0, 'f', 0);
    };
    printf("DLNA mirroring to gmediarender (%s), %dx%d, %d pictures/s, %zu rounds of "
           "%d s (medians, range):\n",
           qPrintable(sink), Width, Height, Rate, results.size(), seconds);
    printf("  start to PLAYING            %6.0f ms (%s)\n", med(&Round::playingMs),
           qPrintable(span(&Round::playingMs)));
    printf("  start to the first picture  %6.0f ms (%s)\n", med(&Round::firstMs),
           qPrintable(span(&Round::firstMs)));
    printf("  glass to glass p50          %6.0f ms (%s)\n", med(&Round::p50),
           qPrintable(span(&Round::p50)));
    printf("  glass to glass p95          %6.0f ms (%s)\n", med(&Round::p95),
           qPrintable(span(&Round::p95)));
    printf("  pictures/s shown            %6.1f of %d, %.1f %% never shown\n",
           med(&Round::shownPerS), Rate, med(&Round::dropped));
    gmr.terminate();
    gmr.waitForFinished(5000);
    xvfb_stop(&tv);
    xvfb_stop(&pc);
    return 0;
}
