#include "app/singleapplication.h"
#include "core/base/config.h"
#include "core/base/datadir.h"
#include "core/base/filenamecodec.h"
#include "core/base/version.h"
#include "core/launch/commandline.h"
#include "core/launch/instancelistener.h"
#include "core/link/pushrule.h"
#include "core/session/sendqueue.h"
#include "core/session/tvsession.h"
#include "gui/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

void printLines(std::FILE *to, const QString &program, const QStringList &lines)
{
    for (const QString &line : lines)
        std::fprintf(to, "%s: %s\n", qPrintable(program), line.toLocal8Bit().constData());
    std::fflush(to);
}

} // namespace

int main(int argc, char *argv[])
{
    // File names are kept byte for byte, valid UTF-8 or not, from the command
    // line through the instance socket to the URL the TV fetches.
    FileNameCodec::install();
    // The command line is read before anything else: --help, --version and a
    // mistake need no display, no window and no port.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    const QString program =
        argc > 0 ? QFileInfo(QFile::decodeName(argv[0])).fileName() : QStringLiteral("lumavane");
    const CommandLine line = CommandLine::parse(arguments);
    switch (line.action()) {
    case CommandLine::Action::Help:
        std::fputs(qPrintable(CommandLine::helpText(program)), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("%s %s\n", qPrintable(program), qPrintable(versionNumber()));
        return 0;
    case CommandLine::Action::Error:
        printLines(stderr, program, {line.error()});
        std::fprintf(stderr, "Try '%s --help' for more information.\n", qPrintable(program));
        return 2;
    case CommandLine::Action::Run:
        break;
    }

    // Files are checked here, where the user named them: a file that cannot be
    // sent is reported and never reaches the running program.
    QStringList sendable;
    QStringList refused;
    for (const QString &file : line.files()) {
        const QString path = QFileInfo(file).absoluteFilePath();
        const QString reason = PushRule::refusal(path);
        if (reason.isEmpty())
            sendable << path;
        else
            refused << QStringLiteral("%1: %2").arg(file, reason);
    }
    printLines(stderr, program, refused);
    if (!line.files().isEmpty() && sendable.isEmpty())
        return 1;
    const InstanceMessage request =
        sendable.isEmpty() ? InstanceMessage::show() : InstanceMessage::send(sendable);
    if (!request.fits()) {
        printLines(
            stderr, program,
            {QStringLiteral("too many files at once (at most %1)").arg(InstanceMessage::maxItems)});
        return 1;
    }

    // Sharp on high-density screens: Qt scales the window by the screen's
    // factor (or QT_SCALE_FACTOR), icons and style sheets take the "@2x"
    // pictures.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // Plug-ins come from Qt's own folders and the program's folder only: a
    // folder the user happens to start the program from must not add code.
    SingleApplication app(argc, argv, request);
    if (app.isRunning()) {
        const int status = refused.isEmpty() ? app.handOverStatus() : 1;
        printLines(status == 0 ? stdout : stderr, program, app.handOverLines());
        return status;
    }

    const QString dataDir = DataDir();
    QDir().mkpath(dataDir);
    Config config(dataDir + QStringLiteral("/lumavane.cfg"));
    config.loadConfig();

    TvSession session(config);
    if (!session.bindDiscovery()) {
        std::fprintf(stderr, "ERROR:Udp bind error! (%s)\n", qPrintable(session.discoveryError()));
        return 1;
    }

    MainWindow window(&session);
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    app.setMainWindow(&window);
    session.start();

    SendQueue *queue = session.sendQueue();
    if (InstanceListener *listener = app.listener()) {
        listener->setSendHandler([queue](const QStringList &paths) {
            const QStringList notTaken = queue->add(paths);
            const int taken = paths.size() - notTaken.size();
            return InstanceMessage::sendReply(
                notTaken, taken > 0 ? QStringList{queue->stateText(taken)} : QStringList());
        });
    }
    if (!sendable.isEmpty())
        queue->add(sendable);

    if (line.minimized())
        window.hide();
    else
        window.show();

    return app.exec();
}
