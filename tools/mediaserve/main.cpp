// mediaserve: the DLNA media server and the file server on their own, for
// tests, benchmarks and trying a TV by hand (inside a test namespace: it
// announces itself with SSDP).
//   mediaserve [--file-port P] [--http-port P] [--ssdp-port P] [--name NAME]
//              [--udn UUID] [--cache DIR] FOLDER...
// The folders become the ticked shares 0.. (at most ten). Prints one line,
// "started <file port> <media server port>", once both listen.

#include "core/base/config.h"
#include "core/http/folderoffer.h"
#include "core/http/httpdownserver.h"
#include "core/http/peercheck.h"
#include "core/media/mediaprobe.h"
#include "core/media/thumbnailcache.h"
#include "core/mediaserver/mediaserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption filePort("file-port", "File server port.", "port", "11008");
    const QCommandLineOption httpPort("http-port", "Media server port (0: any).", "port", "0");
    const QCommandLineOption ssdpPort("ssdp-port", "SSDP port.", "port", "1900");
    const QCommandLineOption name("name", "Friendly name.", "name");
    const QCommandLineOption udn("udn", "UDN (uuid:...).", "udn");
    const QCommandLineOption cache("cache", "Folder for the probe and thumbnail caches.", "dir");
    parser.addOptions({filePort, httpPort, ssdpPort, name, udn, cache});
    parser.addPositionalArgument("folder", "Folders to share.");
    parser.process(app);

    Config config(QString{});
    QList<ContentTree::Share> shares;
    const QStringList folders = parser.positionalArguments();
    for (int i = 0; i < folders.size() && i < 10; ++i) {
        const QString path = QFileInfo(folders.at(i)).absoluteFilePath();
        config.set(QStringLiteral("SHARE_FOLDER") + QString::number(i), QStringLiteral("1") + path);
        shares.append({i, path});
    }
    const FolderOffer offer(&config);
    HttpDownServer files(&offer);
    files.setHostCheck(true);
    PeerCheck peers;
    files.setPeerCheck(&peers);
    if (!files.listen(QHostAddress::AnyIPv4, quint16(parser.value(filePort).toUInt()))) {
        QTextStream(stderr) << "file server cannot listen\n";
        return 1;
    }
    const QString cacheDir = parser.value(cache);
    std::unique_ptr<MediaProbe> probe;
    std::unique_ptr<ThumbnailCache> thumbs;
    if (!cacheDir.isEmpty()) {
        QDir().mkpath(cacheDir);
        probe = std::make_unique<MediaProbe>(cacheDir + "/mediaprobe.json");
        thumbs = std::make_unique<ThumbnailCache>(cacheDir + "/thumbnails");
        files.setMediaProbe(probe.get());
    }
    MediaServer server(probe.get(), thumbs.get());
    if (parser.isSet(name))
        server.setFriendlyName(parser.value(name));
    if (parser.isSet(udn))
        server.setUdn(parser.value(udn));
    server.setFilePort(files.serverPort());
    server.setPorts(quint16(parser.value(httpPort).toUInt()),
                    quint16(parser.value(ssdpPort).toUInt()));
    server.setShares(shares);
    server.setEnabled(true);
    if (!server.isRunning()) {
        QTextStream(stderr) << "media server did not start (no folder?)\n";
        return 1;
    }
    QTextStream(stdout) << "started " << files.serverPort() << ' ' << server.httpPort() << Qt::endl;
    return app.exec();
}
