// One export through ExportQueue: fetches a TV path from an export server into
// a folder and prints the seconds it took, the longest gap between the ticks
// of a 5 ms timer on its event loop (ms: how long the loop was held) and the
// bytes written.
// Usage: export_bench HOST PORT TVPATH DESTDIR
#include "core/tvfiles/exportqueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        fprintf(stderr, "usage: export_bench HOST PORT TVPATH DESTDIR\n");
        return 2;
    }
    QLoggingCategory::setFilterRules("lumavane.*.debug=false");
    const QString tvPath = QString::fromLocal8Bit(argv[3]);
    const QString name = QFileInfo(tvPath).fileName();
    ExportQueue queue(QString::fromLocal8Bit(argv[1]), quint16(atoi(argv[2])),
                      QString::fromLocal8Bit(argv[4]), {{tvPath, name}});
    int status = 1;
    QObject::connect(&queue, &ExportQueue::fileFinished, &app,
                     [&](const QString &, ExportQueue::Outcome outcome, const QString &error) {
                         status = outcome == ExportQueue::Done ? 0 : 1;
                         if (status)
                             fprintf(stderr, "export_bench: %s\n", qPrintable(error));
                     });
    QObject::connect(&queue, &ExportQueue::finished, &app, &QCoreApplication::quit);
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longest = qMax(longest, sinceTick.restart()); });
    tick.start(5);
    queue.start();
    app.exec();
    longest = qMax(longest, sinceTick.restart());
    printf("%.4f %lld %lld\n", clock.nsecsElapsed() / 1e9, longest,
           QFileInfo(QString::fromLocal8Bit(argv[4]) + "/" + name).size());
    return status;
}
