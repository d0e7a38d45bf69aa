// updatesim: a stand-in update server for tests. Serves "update.txt",
// "lumavane_up" and "lumavane_up.sig" (or any file) from a folder under
// /lumavane/update/, prints one JSON line per event on stdout.
#include "updatesim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {
// Splits "name=number" at its last '=', so "update.txt=500" gives name "update.txt" and value 500.
// It fails when there is no '=' (eq -1), when the name is empty (eq 0) or when the value is not a
// whole number.
bool namedValue(const QString &option, QString *name, qint64 *value)
{
    // Taking the last '=' lets a name that holds '=' through, as long as the part after it is a
    // number.
    const int eq = option.lastIndexOf(QLatin1Char('='));
    bool ok = false;
    *name = option.left(eq);
    *value = option.mid(eq + 1).toLongLong(&ok);
    return eq > 0 && ok;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in update server for tests."));
    parser.addHelpOption();
    parser.addOptions({
        {"root", "Folder with the files to serve.", "dir", "."},
        {"listen", "Address to listen on.", "address", "127.0.0.1"},
        {"port", "Port to listen on (0: any free one).", "port", "80"},
        {"redirect", "Answer NAME with a 302 to /moved/lumavane/update/NAME.", "name"},
        {"missing", "Answer NAME with 404, as if the folder did not hold it.", "name"},
        {"status", "Answer NAME with status CODE and an HTML body.", "name=code"},
        {"cut", "Announce all of NAME but close after BYTES bytes.", "name=bytes"},
        {"redirect-to", "Answer NAME with a 302 to URL.", "name=url"},
        {"announce", "Announce BYTES as the length of NAME, whatever it holds.", "name=bytes"},
        {"no-length", "Send NAME without a length: the body ends with the connection.", "name"},
    });
    parser.process(app);

    UpdateSim::Options options;
    options.root = parser.value("root");
    for (const QString &name : parser.values("redirect"))
        options.redirect.insert(name);
    for (const QString &name : parser.values("missing"))
        options.missing.insert(name);
    for (const QString &name : parser.values("no-length"))
        options.noLength.insert(name);
    // The URL side can hold '=' itself, for example in a query, so this option splits at the first
    // '=' rather than going through namedValue.
    for (const QString &option : parser.values("redirect-to")) {
        const int eq = option.indexOf(QLatin1Char('='));
        // showHelp prints the usage and ends the process with exit code 2, so the insert below
        // only runs for well-formed options.
        if (eq <= 0)
            parser.showHelp(2);
        options.redirectTo.insert(option.left(eq), option.mid(eq + 1).toUtf8());
    }
    QString name;
    qint64 value = 0;
    for (const QString &option : parser.values("status")) {
        if (!namedValue(option, &name, &value))
            parser.showHelp(2);
        // Only the last value given for a name is kept, since each insert replaces the one before.
        options.status.insert(name, int(value));
    }
    for (const QString &option : parser.values("cut")) {
        if (!namedValue(option, &name, &value))
            parser.showHelp(2);
        options.cutAfter.insert(name, value);
    }
    for (const QString &option : parser.values("announce")) {
        if (!namedValue(option, &name, &value))
            parser.showHelp(2);
        options.announce.insert(name, value);
    }

    UpdateSim server(options);
    // A port of 0 lets the system pick a free port; serverPort() then reports the port that was
    // actually bound.
    if (!server.listen(QHostAddress(parser.value("listen")),
                       quint16(parser.value("port").toUInt()))) {
        fprintf(stderr, "updatesim: cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // A test reads this first line to learn the bound port before it sends any request.
    const QByteArray line =
        QJsonDocument(QJsonObject{{"event", "started"}, {"port", server.serverPort()}})
            .toJson(QJsonDocument::Compact) +
        '\n';
    fwrite(line.constData(), 1, size_t(line.size()), stdout);
    fflush(stdout);
    // From here on, everything happens in UpdateSim's signal handlers inside the event loop.
    return app.exec();
}
