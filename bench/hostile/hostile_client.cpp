// hostile_client: the program's clients of hostile peers, each beside the
// file server (whose small GETs tell how long the event loop stalls), for
// bench/hostile. Uses only what every build being compared has.
//   hostile_client update HOST DATA_DIR SHARE    the update check, "yes" to an update
//   hostile_client export PORT DEST SHARE        one file exported from a TV at 127.0.0.1:PORT,
//                                                "yes" to every question
//   hostile_client walk WIDTH DEPTH DEST SHARE   the export of a TV folder whose folders hold
//                                                WIDTH folders each, DEPTH levels down
// Prints "listening on PORT" first, starts once a line comes on stdin (the
// benchmark's prober is running by then), then prints what came of it
// ("notice code N seconds S", "done listings N folders M seconds S", ...).
#include "core/base/config.h"
#include "core/http/folderoffer.h"
#include "core/http/httpdownserver.h"
#include "core/tvfiles/exportqueue.h"
#include "core/tvfiles/folderwalk.h"
#include "core/update/updatecheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace {
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void say(const QString &line)
{
    out() << line << Qt::endl;
}

void update(const QStringList &args, const QElapsedTimer &clock)
{
    // A key whose private half nobody has: no updater is ever run.
    auto *check = new UpdateCheck(args.at(0), args.at(1), 1, QByteArray(32, '\1'));
    QObject::connect(check, &UpdateCheck::upgradeOffered, check, [check] {
        say(QStringLiteral("offered"));
        check->answerUpgrade(true);
    });
    QObject::connect(check, &UpdateCheck::notice, check, [&clock](int notice, const QString &) {
        say(QStringLiteral("notice code %1 seconds %2").arg(notice).arg(clock.elapsed() / 1000.0));
        QTimer::singleShot(300, qApp, &QCoreApplication::quit);
    });
    check->start();
}

void exportFile(const QStringList &args, const QElapsedTimer &clock)
{
    auto *queue =
        new ExportQueue(QStringLiteral("127.0.0.1"), quint16(args.at(0).toUInt()), args.at(1),
                        {{QStringLiteral("/x/a.bin"), QStringLiteral("a.bin")}});
    auto questions = std::make_shared<int>(0);
    queue->confirmRedirect = [questions](const QUrl &) {
        // A user who says yes, and gives up after 50.
        return ++*questions <= 50;
    };
    queue->confirmOverwrite = [](const QString &) { return true; };
    QObject::connect(queue, &ExportQueue::finished, queue, [questions, &clock] {
        say(QStringLiteral("done questions %1 seconds %2")
                .arg(*questions)
                .arg(clock.elapsed() / 1000.0));
        QTimer::singleShot(300, qApp, &QCoreApplication::quit);
    });
    queue->start();
}

void walk(const QStringList &args, const QElapsedTimer &clock)
{
    const int width = args.at(0).toInt();
    const int depth = args.at(1).toInt();
    const QString dest = args.at(2);
    auto *walk = new FolderWalk({{QStringLiteral("/tv"), QStringLiteral("tv"), true}});
    auto listings = std::make_shared<int>(0);
    // The TV answers each listing at once, from the next turn of the loop.
    QObject::connect(walk, &FolderWalk::listRequest, walk, [=](const QString &folder) {
        ++*listings;
        const int level = folder.count(QLatin1Char('/')) - 1;
        QTimer::singleShot(0, walk, [=] {
            RecordList records;
            for (int i = 0; level <= depth && i < width; ++i)
                records.append({{QStringLiteral("name"), QStringLiteral("d%1").arg(i)},
                                {QStringLiteral("type"), QStringLiteral("1")}});
            walk->listed(records, true);
        });
    });
    // A walk still going after 20 s is ended as the user would end it.
    auto *limit = new QTimer(walk);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, walk, [=, &clock] {
        walk->abort();
        say(QStringLiteral("done listings %1 folders %2 seconds %3 cut")
                .arg(*listings)
                .arg(walk->folders().size())
                .arg(clock.elapsed() / 1000.0));
        QTimer::singleShot(300, qApp, &QCoreApplication::quit);
    });
    limit->start(20000);
    QObject::connect(walk, &FolderWalk::finished, walk, [=, &clock] {
        limit->stop();
        auto *queue = new ExportQueue(QStringLiteral("127.0.0.1"), 1, dest, walk->items());
        queue->setFolders(walk->folders());
        QObject::connect(queue, &ExportQueue::finished, queue, [=, &clock] {
            say(QStringLiteral("done listings %1 folders %2 seconds %3")
                    .arg(*listings)
                    .arg(walk->folders().size())
                    .arg(clock.elapsed() / 1000.0));
            QTimer::singleShot(300, qApp, &QCoreApplication::quit);
        });
        queue->start();
    });
    walk->start();
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    const int need = mode == QLatin1String("walk") ? 5 : 4;
    if (args.size() != need)
        return 2;

    Config config(QString{});
    config.set(QStringLiteral("SHARE_FOLDER0"),
               QStringLiteral("1") + QFileInfo(args.last()).absoluteFilePath());
    const FolderOffer offer(&config);
    HttpDownServer server(&offer);
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    say(QStringLiteral("listening on %1").arg(server.serverPort()));

    QElapsedTimer clock;
    const QStringList rest = args.mid(1, need - 2);
    QSocketNotifier go(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&go, &QSocketNotifier::activated, &app, [&] {
        go.setEnabled(false);
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) != 1)
            return;
        clock.start();
        if (mode == QLatin1String("update"))
            update(rest, clock);
        else if (mode == QLatin1String("export"))
            exportFile(rest, clock);
        else
            walk(rest, clock);
    });
    if (mode != QLatin1String("update") && mode != QLatin1String("export") &&
        mode != QLatin1String("walk"))
        return 2;
    return app.exec();
}
