// tvsim: a headless stand-in for the TV-side service, for tests, demos and
// trying Lumavane without a smart TV. Every event goes to stdout as one JSON line.
#include "eventlog.h"
#include "mirrorsink.h"
#include "mirrorwindow.h"
#include "tvsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstring>
#include <memory>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Signal handling goes through a socket pair. The handler only writes one byte to the second end,
// and a notifier on the first end does the real shutdown inside the event loop, outside signal
// context. socketpair fills both ends before any handler is installed.
int signalPipe[2] = {-1, -1};

// Runs in signal context, so it does nothing but a single write. The result is ignored: if the
// write fails because the pair is full, unread bytes are already waiting for the notifier.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

// Reads an option as a port and exits with status 2 before anything starts when the value is not
// an unsigned number or is above 65535. For example, "70000" parses but fails the range check, and
// "abc" fails toUInt.
quint16 portValue(const QCommandLineParser &p, const QString &name)
{
    bool ok = false;
    const uint v = p.value(name).toUInt(&ok);
    if (!ok || v > 65535) {
        fprintf(stderr, "tvsim: bad port for --%s\n", qPrintable(name));
        ::exit(2);
    }
    return quint16(v);
}
} // namespace

int main(int argc, char **argv)
{
    // The mirror window needs a GUI application; everything else runs headless.
    // Our options are read from the command line as given: a GUI application
    // takes its own options (-name among them, also written --name) out of argv.
    bool window = false;
    // argv is copied before the application object exists, because a QGuiApplication removes its
    // own options from argv; the parser reads this copy. The window flag comes from a plain string
    // scan that skips argv[0].
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        window = window || (i > 0 && std::strcmp(argv[i], "--mirror-window") == 0);
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    // The application type has to be fixed before any option parsing, which is why --mirror-window
    // is looked for by hand above. application is declared first, so it outlives every object
    // built after it.
    std::unique_ptr<QCoreApplication> application(window ? new QGuiApplication(argc, argv)
                                                         : new QCoreApplication(argc, argv));
    QCoreApplication &app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("tvsim"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulated Lumavane TV service"));
    p.addHelpOption();
    // The defaults for name, mac, capability, install result and shot format come from a default
    // TvSimOptions, so the help text shows the values TvSim would otherwise use. The numeric
    // defaults are written here as strings.
    const TvSimOptions d;
    p.addOptions({
        {"name", "TV name announced to scans.", "text", d.name},
        {"mac", "MAC announced to scans (no colons).", "hex", d.mac},
        {"capability",
         "Capability number; left out when empty. Above 9 (mod 10000) the TV "
         "expects enciphered commands.",
         "n", d.capability},
        {"fields", "Announce only the first n of mac, name, capability (0 to 3).", "n", "-1"},
        {"udp-port", "UDP port for scans and binds (0: no UDP).", "port", "11006"},
        {"source-port", "Answer scans from this UDP port instead.", "port", "0"},
        {"pc-port", "The PC's command port to connect to.", "port", "11007"},
        {"http-port", "Port of the TV's HTTP server for exports (0: none).", "port", "11800"},
        {"root", "Directory the TV lists, deletes in and serves.", "dir", QDir::currentPath()},
        {"apps", "JSON array of installed apps (name, version, size, package, remove, update).",
         "file"},
        {"install-result", "\"result\" of install replies.", "text", d.installResult},
        {"shot-format", "Screenshot format: png or jpeg.", "format", d.shotFormat},
        {"shot-file", "Send this file's bytes as every screenshot (any picture).", "file"},
        {"auto-interval", "Milliseconds between automatic screenshots.", "ms", "500"},
        {"no-connect", "Never connect back after a bind."},
        {"connect", "Connect to this PC address at start, without a bind.", "address"},
        {"http-redirect", "Answer every export with a redirect first."},
        {"http-redirect-to",
         "Answer every export with a redirect to this URL (\"{path}\" is the request's path).",
         "url"},
        {"http-stall", "Export bodies stop after n bytes until the client goes (event \"stall\").",
         "n", "0"},
        {"list-extra", "Add a file of this name to every listing (repeatable).", "name"},
        {"list-count", "Add n made-up files to every listing (a hostile TV's).", "n", "0"},
        {"drop-after", "Close the command connection after n commands.", "n", "0"},
        {"read-limit", "Read at most n bytes of each fetch, as a player reads a file's head.", "n",
         "0"},
        {"fault", "Reply framing fault: junk, two-in-one, split, three-packets, oversize.", "kind"},
        {"hold", "Later pieces of a faulty reply wait for a line on stdin each (event \"hold\")."},
        {"mirror-port", "Port of the mirror sink (0: none; a TV listens on 11009).", "port", "0"},
        {"mirror-fault", "Mirror sink fault: refuse, close, stall, preempt.", "kind"},
        {"mirror-after", "Pictures decoded before the mirror fault.", "n", "0"},
        {"mirror-dump", "Write the latest mirrored picture to this PPM file.", "file"},
        {"mirror-audio", "Append the mirrored sound to this file (float, interleaved).", "file"},
        {"mirror-window", "Show the mirrored screen in a window."},
    });
    // process() prints the help or an error and exits on an unknown option, so the reads below
    // only see known names.
    p.process(arguments);

    TvSimOptions o;
    o.name = p.value("name");
    o.mac = p.value("mac");
    o.capability = p.value("capability");
    // toInt yields 0 for text that doesn't parse, so a bad --fields or --auto-interval reads as 0
    // instead of failing the way the ports do.
    o.fields = p.value("fields").toInt();
    o.udpPort = portValue(p, "udp-port");
    o.sourcePort = portValue(p, "source-port");
    o.pcPort = portValue(p, "pc-port");
    o.httpPort = portValue(p, "http-port");
    o.root = p.value("root");
    o.appsFile = p.value("apps");
    o.installResult = p.value("install-result");
    o.shotFormat = p.value("shot-format");
    o.shotFile = p.value("shot-file");
    o.autoInterval = p.value("auto-interval").toInt();
    o.noConnect = p.isSet("no-connect");
    o.connectHost = p.value("connect");
    o.httpRedirect = p.isSet("http-redirect");
    o.httpRedirectTo = p.value("http-redirect-to");
    o.httpStall = p.value("http-stall").toLongLong();
    o.listExtra = p.values("list-extra");
    o.listCount = p.value("list-count").toInt();
    o.dropAfter = p.value("drop-after").toInt();
    o.readLimit = p.value("read-limit").toLongLong();
    o.fault = p.value("fault");
    o.hold = p.isSet("hold");
    // The empty string stands for "no fault", which is what value() returns when --fault isn't
    // given. Both checks run after every option is read, so a bad value exits with status 2 before
    // any socket is opened.
    static const QStringList faults{"", "junk", "two-in-one", "split", "three-packets", "oversize"};
    if (!faults.contains(o.fault) || (o.shotFormat != "png" && o.shotFormat != "jpeg")) {
        fprintf(stderr, "tvsim: unknown --fault or --shot-format\n");
        return 2;
    }
    // With a mirror port of 0 no sink is built further down, so the mirror options are still
    // checked but otherwise go unused.
    const quint16 mirrorPort = portValue(p, "mirror-port");
    MirrorBehaviour mirror;
    mirror.fault = p.value("mirror-fault");
    mirror.after = p.value("mirror-after").toInt();
    mirror.dumpPath = p.value("mirror-dump");
    mirror.audioPath = p.value("mirror-audio");
    // Decoded pictures are turned into images for emission only when a window will show them.
    mirror.wantImages = window;
    static const QStringList mirrorFaults{"", "refuse", "close", "stall", "preempt"};
    if (!mirrorFaults.contains(mirror.fault)) {
        fprintf(stderr, "tvsim: unknown --mirror-fault\n");
        return 2;
    }

    // SIGTERM and SIGINT end the TV politely: "lumavane:down", then exit.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 2;
    // A signal that arrives before the lambda below is connected, or before exec() runs, leaves
    // its byte in the pair, and the notifier fires for it once the event loop starts.
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    // The TV is constructed here but only started after the shutdown handler is connected.
    TvSim tv(o);
    std::unique_ptr<MirrorSink> sink;
    std::unique_ptr<MirrorWindow> screen;
    // Without a mirror port neither the sink nor the window exists, even when --mirror-window was
    // given; the GUI application is still created in that case.
    if (mirrorPort != 0) {
        sink = std::make_unique<MirrorSink>(mirrorPort, mirror);
        if (window) {
            screen = std::make_unique<MirrorWindow>(o.name);
            QObject::connect(sink.get(), &MirrorSink::image, screen.get(),
                             &MirrorWindow::showPicture);
            screen->show();
        }
    }
    // The byte is read first so the notifier doesn't fire again for the same signal. The sink is
    // stopped before the TV's shutdown, and then the loop is asked to quit. Capturing by reference
    // is sound because everything captured lives until main returns.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char c;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
        if (sink)
            sink->stop();
        tv.shutdown();
        QCoreApplication::quit();
    });
    // A start failure returns 1, distinct from the 2 used for bad options. On the way out, screen,
    // sink and tv are destroyed in the reverse order of their declaration.
    if (!tv.start() || (sink && !sink->start()))
        return 1;
    return app.exec();
}
