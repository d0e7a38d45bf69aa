// hostile_target: the program's network side on its own, for bench/hostile.
//   hostile_target --udp P --command P --http P [--pages] [--store URL] [--log-window] FOLDER
// Discovery feeds the TV chooser (shown, offscreen) as the connect page does;
// the command server accepts a TV at 127.0.0.1; the file server shares FOLDER.
// Prints "ready" once listening, then "image N" for every screenshot reply.
// With --pages the pages that show the TV's replies are there, as in the
// window (files, apps, remote control and screenshots), and each app list
// that reaches the app grid is printed as "apps N"; with --store URL the
// apps page loads the store at URL ("store apps N" for each page of apps,
// "store failed TEXT" for the error the user is shown, "icon N" as each icon
// download ends); with --log-window the log window is open, as after a click
// on its button.
// Uses only what every build being compared has.
#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/link/udpconnection.h"
#include "core/remote/remoteservice.h"
#include "core/session/tvsession.h"
#include "core/store/storebrowser.h"
#include "core/store/storeicons.h"
#include "core/tv/tvfinder.h"
#include "gui/dialogs/dbgmsgdialog.h"
#include "gui/dialogs/tvlistdialog.h"
#include "gui/guiresources.h"
#include "gui/pages/apppagewidget.h"
#include "gui/pages/capturepagewidget.h"
#include "gui/pages/managepagewidget.h"
#include "gui/pages/tvfilepagewidget.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>

#include <memory>

#include <unistd.h>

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
    const QCommandLineOption pages(QStringLiteral("pages"),
                                   QStringLiteral("The pages that show the TV's replies."));
    const QCommandLineOption store(QStringLiteral("store"), QStringLiteral("Load this store."),
                                   QStringLiteral("url"));
    const QCommandLineOption logWindow(QStringLiteral("log-window"),
                                       QStringLiteral("Open the log window."));
    parser.addOptions({udp, command, http, pages, store, logWindow});
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Folder to share."));
    parser.process(app);
    initGuiResources();
    if (parser.isSet(store))
        qputenv("LUMAVANE_STORE_URL", parser.value(store).toLatin1());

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

    std::unique_ptr<dbgMsgDialog> log;
    if (parser.isSet(logWindow)) {
        log.reset(new dbgMsgDialog);
        log->show();
    }

    // The command server serves the TV at 127.0.0.1 only.
    session.discovery()->slotConnectReq(QStringLiteral("127.0.0.1:1:00aabbccddee:bench"));

    // Without the pages list replies are left without receivers, as
    // unsolicited ones are; a screenshot reply marks how far the stream has
    // been read.
    int images = 0;
    QObject::connect(session.remote(), &RemoteService::signalReadyImgBytes,
                     [&] { out << "image " << ++images << Qt::endl; });
    std::unique_ptr<TvFilePageWidget> files;
    std::unique_ptr<ManagePageWidget> apps;
    std::unique_ptr<CapturePageWidget> capture;
    if (parser.isSet(pages)) {
        files.reset(new TvFilePageWidget(&session));
        apps.reset(new ManagePageWidget(&session));
        capture.reset(new CapturePageWidget(&session));
        for (QWidget *page : {static_cast<QWidget *>(files.get()),
                              static_cast<QWidget *>(apps.get()),
                              static_cast<QWidget *>(capture.get())}) {
            page->resize(1021, 530);
            page->show();
        }
        QObject::connect(apps.get(), &ManagePageWidget::signalGotAppList,
                         [&](const RecordList &list) { out << "apps " << list.size() << Qt::endl; });
    }
    std::unique_ptr<AppPageWidget> storePage;
    int icons = 0;
    QSocketNotifier go(STDIN_FILENO, QSocketNotifier::Read);
    go.setEnabled(false);
    if (parser.isSet(store)) {
        storePage.reset(new AppPageWidget(&session));
        storePage->resize(1021, 530);
        storePage->show();
        StoreBrowser *browser = session.store();
        QObject::connect(browser, &StoreBrowser::appsArrived,
                         [&](int, const QList<AppInfo> &list) {
                             out << "store apps " << list.size() << Qt::endl;
                         });
        QObject::connect(browser, &StoreBrowser::failed, [&](const QString &error) {
            out << "store failed " << error << Qt::endl;
        });
        QObject::connect(browser->icons(), &StoreIcons::iconFinished,
                         [&] { out << "icon " << ++icons << Qt::endl; });
        QObject::connect(&go, &QSocketNotifier::activated, [&] {
            go.setEnabled(false);
            char byte;
            if (::read(STDIN_FILENO, &byte, 1) != 1)
                return;
            storePage->setEmptyState(false);
            storePage->loadRankApps(1);
        });
        go.setEnabled(true);
    }
    out << "ready" << Qt::endl;
    return app.exec();
}
