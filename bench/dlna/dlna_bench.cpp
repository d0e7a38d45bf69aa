// Figures of the DLNA side against gmediarender in a tv namespace: discovery
// time, push to PLAYING, and the file server's rate to the renderer beside curl
// on the same URL, in rounds (renderer and curl taking turns), medians with the
// spread. Prints each target as a "target |" line, "missed" at its end for a
// miss (scripts/run-benchmarks counts those); exits 1 only when it could not run.

#include "dlnapeers.h"
#include "eventwait.h"

#include "core/http/folderoffer.h"
#include "core/http/httpdownserver.h"
#include "core/link/jsoncommandserver.h"
#include "core/media/mediaprobe.h"
#include "core/upnp/dlnapush.h"
#include "core/upnp/renderercontrol.h"
#include "core/upnp/rendererdiscovery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

struct Figures
{
    double median = 0, low = 0, high = 0;
};

Figures figures(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    Figures f;
    if (v.isEmpty())
        return f;
    f.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    f.low = v.first();
    f.high = v.last();
    return f;
}

// complete: every round gave a figure (a round that failed is a miss).
void report(const char *what, const Figures &f, const char *unit, double target, bool atMost,
            bool complete = true)
{
    const bool ok = complete && (atMost ? f.median <= target : f.median >= target);
    printf("target | dlna: %s, median | %.1f %s (%.1f-%.1f) | %s %.0f %s | %s\n", what, f.median,
           unit, f.low, f.high, atMost ? "<=" : ">=", target, unit, ok ? "met" : "missed");
    fflush(stdout);
}

QString transportState(RendererControl &c)
{
    QString state;
    bool done = false;
    c.transportInfo([&](const SoapMessage::Reply &r, const QString &) {
        state = r.out.value("CurrentTransportState");
        done = true;
    });
    waitUntil([&]() { return done; }, 10000, 20);
    return state;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString ns = qEnvironmentVariable("LUMAVANE_NETNS_TV1");
    if (ns.isEmpty()) {
        fprintf(stderr, "dlna_bench: run it through tests/net/netns-run\n");
        return 1;
    }
    QTemporaryDir tmp;
    const QString video = tmp.path() + "/bench clip.mp4";
    const QString picture = tmp.path() + "/big picture.png";
    if (!DlnaPeers::makeMedia("video", video, 30) ||
        QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                     "nullsrc=size=5000x5000,geq=random(1)*255:128:128",
                                     "-frames:v", "1", picture}) != 0) {
        fprintf(stderr, "dlna_bench: ffmpeg failed\n");
        return 1;
    }
    QString udn;
    QProcess *renderer =
        DlnaPeers::startGmediarender(ns, "Bench renderer", &udn, tmp.path() + "/gmr.log");

    // Discovery: a new search each round, until the renderer is described.
    QVector<double> discovery;
    RendererInfo info;
    for (int round = 0; round < 5; ++round) {
        RendererDiscovery d;
        QElapsedTimer clock;
        clock.start();
        d.start();
        if (!waitUntil([&]() { return d.renderer(udn).isValid(); }, 15000, 20)) {
            fprintf(stderr, "dlna_bench: the renderer was not found\n");
            DlnaPeers::stop(renderer);
            return 1;
        }
        discovery.append(clock.elapsed());
        info = d.renderer(udn);
    }
    report("discovery, start to renderer described", figures(discovery), "ms", 2000, true);

    FolderOffer offer;
    offer.setLastPushDir(tmp.path());
    HttpDownServer server(&offer);
    server.setHostCheck(true);
    MediaProbe probe;
    server.setMediaProbe(&probe);
    server.listen(QHostAddress::AnyIPv4, 0);
    QNetworkAccessManager nam;
    RendererControl control(info, &nam);
    const QString host = DlnaPush::localAddressFor(QHostAddress(info.host())).toString();
    auto url = [&](const QString &path) {
        return JsonCommandServer::fileUrl(host, server.serverPort(), path);
    };

    // Push to PLAYING: from the push to the first GetTransportInfo that says PLAYING.
    QVector<double> push;
    for (int round = 0; round < 10; ++round) {
        QElapsedTimer clock;
        clock.start();
        auto *p = new DlnaPush(&control, &probe, RendererQuirks(), video, url(video), QString());
        bool ok = false;
        QObject::connect(p, &DlnaPush::finished,
                         [&](bool success, const QString &) { ok = success; });
        p->start();
        if (!waitUntil([&]() { return ok && transportState(control) == "PLAYING"; }, 20000, 20)) {
            fprintf(stderr, "dlna_bench: push %d did not reach PLAYING\n", round);
            break;
        }
        push.append(clock.elapsed());
        bool stopped = false;
        control.stop([&](const SoapMessage::Reply &, const QString &) { stopped = true; });
        waitUntil([&]() { return stopped && transportState(control) == "STOPPED"; }, 10000, 20);
    }
    report("push to PLAYING (gmediarender)", figures(push), "ms", 1000, true, push.size() == 10);

    // The renderer fetches a 5000x5000 noise picture whole; curl fetches the same URL
    // from the renderer's namespace. Rounds alternate.
    QVector<double> toRenderer;
    QVector<double> toCurl;
    const qint64 size = QFileInfo(picture).size();
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        bool whole = false;
        QMetaObject::Connection started =
            QObject::connect(&server, &HttpDownServer::pathRequested, [&](const QString &path) {
                if (path == picture && !clock.isValid())
                    clock.start();
            });
        QMetaObject::Connection ended =
            QObject::connect(&server, &HttpDownServer::transferEnded,
                             [&](const QString &source, qint64 first, qint64 sent, bool complete) {
                                 if (source == picture && first == 0 && sent == size && complete)
                                     whole = true;
                             });
        auto *p =
            new DlnaPush(&control, &probe, RendererQuirks(), picture, url(picture), QString());
        p->start();
        if (waitUntil([&]() { return whole; }, 30000, 20))
            toRenderer.append(size / 1048576.0 / (clock.elapsed() / 1000.0));
        QObject::disconnect(started);
        QObject::disconnect(ended);
        bool stopped = false;
        control.stop([&](const SoapMessage::Reply &, const QString &) { stopped = true; });
        waitUntil([&]() { return stopped; }, 10000, 20);

        QProcess curl;
        curl.start("ip", {"netns", "exec", ns, "curl", "-s", "-o", "/dev/null", "-w",
                          "%{speed_download}", url(picture)});
        waitUntil([&]() { return curl.state() == QProcess::NotRunning; }, 30000, 20);
        toCurl.append(curl.readAllStandardOutput().toDouble() / 1048576.0);
    }
    const Figures renderer_ = figures(toRenderer);
    const Figures curl = figures(toCurl);
    report("file server to curl, same URL", curl, "MiB/s", 100, false, toCurl.size() == 5);
    printf("%-44s median %8.1f MiB/s (%.1f-%.1f)\n", "file server to gmediarender (whole picture)",
           renderer_.median, renderer_.low, renderer_.high);
    // The renderer reads through GStreamer in small blocks as it decodes; a
    // third of curl's rate is the floor below which the server, not the
    // renderer, would be what is slow.
    const double ratio = curl.median > 0 ? renderer_.median / curl.median : 0.0;
    const bool ratioOk = toRenderer.size() == 5 && ratio >= 0.33;
    printf("target | dlna: gmediarender / curl by MiB/s, same URL | %.2f (%.1f / %.1f) | >= 0.33 | "
           "%s\n",
           ratio, renderer_.median, curl.median, ratioOk ? "met" : "missed");

    DlnaPeers::stop(renderer);
    // A miss is its target line's; the exit status says whether the bench ran.
    return 0;
}
