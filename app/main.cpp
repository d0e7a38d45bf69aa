#include "core/base/datadir.h"
#include "gui/mainwindow.h"
#include "app/singleapplication.h"

#include <QDir>
#include <QStandardPaths>

int main(int argc, char *argv[])
{
    // Plug-ins shipped beside the executable are found from the working directory.
    QCoreApplication::addLibraryPath(QStringLiteral("."));
    QCoreApplication::addLibraryPath(QStringLiteral("./platforms"));
    QCoreApplication::addLibraryPath(QStringLiteral("./imageformats"));

    auto *app = new SingleApplication(argc, argv);
    if (app->isRunning()) {
        delete app;
        return 0;
    }

    DataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(DataDir);

    auto *window = new MainWindow;
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    app->setMainWindow(window);

    if (argc > 1 && qstrcmp(argv[1], "/min") == 0)
        window->hide();
    else
        window->show();

    const int result = app->exec();
    delete window;
    delete app;
    return result;
}
