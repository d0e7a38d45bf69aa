// storesim: a stand-in for the app store's web service, for tests, demos and
// benchmarks. Every request goes to stdout as one JSON line.
#include "storesim.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("storesim"));

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Stand-in app store for Lumavane"));
    p.addHelpOption();
    p.addOptions({
        {"listen", "Address to listen on.", "address", "127.0.0.1"},
        {"port", "Port to listen on (0: any free port, see the \"started\" line).", "port", "0"},
        {"apps", "Number of apps in the catalogue.", "n", "240"},
        {"fault",
         "Answer store requests (or icons) wrongly: " + StoreSim::faults().join(", ") + ".",
         "kind"},
        {"fault-from", "The first store request (1-based) that gets the fault.", "n", "1"},
        {"slow-ms", "How long the slow fault holds each reply.", "ms", "30000"},
        {"drip-ms", "The pause between the bytes of the drip faults.", "ms", "900"},
    });
    p.process(app);

    // A non-numeric --apps, --fault-from or --drip-ms parses as 0 and is then rejected by the
    // lower bounds checked below.
    StoreSim::Options o;
    const bool addressOk = o.address.setAddress(p.value("listen"));
    bool ok = false;
    // The port is parsed as unsigned with an ok flag. The narrowing on the next line comes before
    // the range check, but the value is used only if the check passes.
    const uint port = p.value("port").toUInt(&ok);
    o.port = quint16(port);
    o.apps = p.value("apps").toInt();
    o.fault = p.value("fault");
    o.faultFrom = p.value("fault-from").toInt();
    o.slowMs = p.value("slow-ms").toInt();
    o.dripMs = p.value("drip-ms").toInt();
    // An empty fault means normal answers; any other value must appear in StoreSim::faults(). Bad
    // options exit with 2, and a failed listen exits with 1.
    if (!addressOk || !ok || port > 65535 || o.apps < 1 || o.faultFrom < 1 || o.slowMs < 0 ||
        o.dripMs < 1 || (!o.fault.isEmpty() && !StoreSim::faults().contains(o.fault))) {
        fprintf(stderr, "storesim: bad option; see --help\n");
        return 2;
    }

    StoreSim store(o);
    // On failure, start() has already written an error line to stdout, so nothing more is printed
    // here.
    if (!store.start())
        return 1;
    return app.exec();
}
