// dlnahostile --address IP [--port N] [--kinds good,big,...] [--burst N] [--other-host IP]
// Prints {"event":"started","port":N} and then one JSON line per request.
// Run it only inside a test namespace: it multicasts SSDP.

#include "hostilerenderer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOptions(
        {{"address", "this host's address, named in LOCATION", "ip"},
         {"port", "HTTP port (0: any)", "n", "0"},
         {"kinds", "renderers to fake, one per kind", "list", "good"},
         {"burst", "plain renderers announced at once, after the others", "n", "0"},
         {"other-host", "host the otherhost kind's control URL names", "ip", "10.77.0.250"}});
    p.process(app);
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    HostileRenderer renderer(QHostAddress(p.value("address")),
                             p.value("kinds").split(',', Qt::SkipEmptyParts),
                             p.value("burst").toInt(), p.value("other-host"));
    if (!renderer.start(quint16(p.value("port").toUInt()))) {
        fprintf(stderr, "dlnahostile: cannot listen\n");
        return 1;
    }
    printf("%s\n", QJsonDocument(QJsonObject{{"event", "started"}, {"port", renderer.port()}})
                       .toJson(QJsonDocument::Compact)
                       .constData());
    fflush(stdout);
    return app.exec();
}
