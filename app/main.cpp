#include "app/singleapplication.h"
#include "core/base/config.h"
#include "core/base/datadir.h"
#include "core/session/tvsession.h"
#include "gui/mainwindow.h"

#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    // Plug-ins come from Qt's own folders and the program's folder only: a
    // folder the user happens to start the program from must not add code.
    SingleApplication app(argc, argv);
    if (app.isRunning())
        return 0;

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

    if (argc > 1 && qstrcmp(argv[1], "/min") == 0)
        window.hide();
    else
        window.show();

    return app.exec();
}
