// httpserve: runs the file server on its own, for benchmarks and manual tests.
//   httpserve [--address A] [--port P] FOLDER...
// The folders become the enabled shares SHARE_FOLDER0.. (at most ten). The
// address defaults to 127.0.0.1 and the port to 0 (a free port); the port in
// use is printed as "listening on PORT".

#include "core/base/config.h"
#include "core/base/filenamecodec.h"
#include "core/http/folderoffer.h"
#include "core/http/httpdownserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char **argv)
{
    // Names byte for byte, as in the program.
    FileNameCodec::install();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption addressOption(QStringLiteral("address"), QStringLiteral("Listen address."),
                                     QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Listen port."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(addressOption);
    parser.addOption(portOption);
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Folders to share."));
    parser.process(app);

    // The shares live in a configuration that is never saved.
    Config config(QString{});
    const QStringList folders = parser.positionalArguments();
    for (int i = 0; i < folders.size() && i < 10; ++i)
        config.set(QStringLiteral("SHARE_FOLDER") + QString::number(i),
                   QStringLiteral("1") + QFileInfo(folders.at(i)).absoluteFilePath());

    const FolderOffer offer(&config);
    HttpDownServer server(&offer);
    if (!server.listen(QHostAddress(parser.value(addressOption)),
                       quint16(parser.value(portOption).toUInt()))) {
        QTextStream(stderr) << "cannot listen\n";
        return 1;
    }
    QTextStream(stdout) << "listening on " << server.serverPort() << Qt::endl;
    return app.exec();
}
