// hostile_target: the program's network side on its own, for bench/hostile.
//   hostile_target --udp P --command P --http P FOLDER
// Discovery feeds the TV chooser (shown, offscreen) as the connect page does;
// the command server accepts a TV at 127.0.0.1; the file server shares FOLDER.
// Prints "ready" once listening, then "image N" for every screenshot reply.
#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/link/udpconnection.h"
#include "core/remote/remoteservice.h"
#include "core/session/tvsession.h"
#include "core/tv/tvfinder.h"
#include "gui/dialogs/tvlistdialog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption udp(QStringLiteral("udp"), QStringLiteral("Discovery port."),
                                 QStringLiteral("port"));
    const QCommandLineOption command(QStringLiteral("command"), QStringLiteral("Command port."),
                                     QStringLiteral("port"));
    const QCommandLineOption http(QStringLiteral("http"), QStringLiteral("File server port."),
                                  QStringLiteral("port"));
    parser.addOptions({udp, command, http});
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Folder to share."));
    parser.process(app);

    Config config(QString{});
    if (!parser.positionalArguments().isEmpty())
        config.set(QStringLiteral("SHARE_FOLDER0"),
                   QStringLiteral("1") +
                       QFileInfo(parser.positionalArguments().first()).absoluteFilePath());
    NetworkPorts ports;
    ports.udp = quint16(parser.value(udp).toUInt());
    ports.command = quint16(parser.value(command).toUInt());
    ports.http = quint16(parser.value(http).toUInt());
    TvSession session(config, ports);
    QTextStream out(stdout);
    if (!session.bindDiscovery()) {
        out << "cannot bind discovery" << Qt::endl;
        return 1;
    }
    session.start();

    TvlistDialog chooser;
    QObject::connect(session.finder(), &TvFinder::listChanged, &chooser,
                     &TvlistDialog::updateTvList);
    chooser.show();

    // The command server serves the TV at 127.0.0.1 only.
    session.discovery()->slotConnectReq(QStringLiteral("127.0.0.1:1:00aabbccddee:bench"));

    // List replies are left without receivers, as unsolicited ones are; a
    // screenshot reply marks how far the stream has been read.
    int images = 0;
    QObject::connect(session.remote(), &RemoteService::signalReadyImgBytes,
                     [&] { out << "image " << ++images << Qt::endl; });
    out << "ready" << Qt::endl;
    return app.exec();
}
