/*
 * Drives CommandLine::parse through a table of argument lists and checks the four results it
 * exposes: the action, the minimized flag, the files in order, and the error text, which is empty
 * when there is none. Each row fixes one rule of the grammar, including how Qt's own options are
 * stepped over. A last test checks the help text: its usage line, the file kinds and options it
 * names, and its line width.
 */
#include "core/launch/commandline.h"

#include <QtTest>

// The command line as the program reads it before anything else starts.
Q_DECLARE_METATYPE(CommandLine::Action)

class CommandLineTest : public QObject
{
    Q_OBJECT
private slots:
    void parse_data()
    {
        using A = CommandLine::Action;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<A>("action");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("error");
        const QStringList none;
        QTest::newRow("nothing") << none << A::Run << false << none << "";
        // /min is matched exactly, in case and in position. /MIN, or /min after a file, stays a
        // file name.
        QTest::newRow("/min") << QStringList{"/min"} << A::Run << true << none << "";
        QTest::newRow("/MIN is a file")
            << QStringList{"/MIN"} << A::Run << false << QStringList{"/MIN"} << "";
        QTest::newRow("/min not first is a file") << QStringList{"a.mp4", "/min"} << A::Run << false
                                                  << QStringList{"a.mp4", "/min"} << "";
        // File names pass through untouched, including spaces, non-ASCII characters and newlines.
        QTest::newRow("plain files")
            << QStringList{"a b.mp4", "/x/视频.mkv", "new\nline.mp3"} << A::Run << false
            << QStringList{"a b.mp4", "/x/视频.mkv", "new\nline.mp3"} << "";
        // --send only marks a send; files on either side of it are collected in order.
        QTest::newRow("/min and --send") << QStringList{"/min", "--send", "a.mp4", "b.apk"}
                                         << A::Run << true << QStringList{"a.mp4", "b.apk"} << "";
        QTest::newRow("files around --send") << QStringList{"a.mp4", "--send", "b.apk"} << A::Run
                                             << false << QStringList{"a.mp4", "b.apk"} << "";
        // After -- every argument is a file, even ones that look like options or /min.
        QTest::newRow("-- ends the options")
            << QStringList{"--", "-x.mp4", "--help", "/min"} << A::Run << false
            << QStringList{"-x.mp4", "--help", "/min"} << "";
        QTest::newRow("a lone dash is a file")
            << QStringList{"-"} << A::Run << false << QStringList{"-"} << "";
        QTest::newRow("--help") << QStringList{"--help"} << A::Help << false << none << "";
        // A help request after a file still reports the files read before it.
        QTest::newRow("-h after a file")
            << QStringList{"a.mp4", "-h"} << A::Help << false << QStringList{"a.mp4"} << "";
        // The first decisive option wins: --version before --bogus gives Version, while --bogus
        // before --help gives an error.
        QTest::newRow("--version")
            << QStringList{"--version", "--bogus"} << A::Version << false << none << "";
        QTest::newRow("unknown long option") << QStringList{"--bogus", "--help"} << A::Error
                                             << false << none << "unknown option '--bogus'";
        QTest::newRow("unknown short option") << QStringList{"a.mp4", "-x"} << A::Error << false
                                              << QStringList{"a.mp4"} << "unknown option '-x'";
        // --send takes no value through =, so that form is an unknown option.
        QTest::newRow("--send=FILE is not an option")
            << QStringList{"--send=a.mp4"} << A::Error << false << none
            << "unknown option '--send=a.mp4'";
        QTest::newRow("--send alone") << QStringList{"--send"} << A::Error << false << none
                                      << "--send needs at least one file";
        // The error still reports the /min seen before it, and -- does not count as a file for
        // --send.
        QTest::newRow("--send then --") << QStringList{"/min", "--send", "--"} << A::Error << true
                                        << none << "--send needs at least one file";
        // Qt takes its own options from the same command line.
        QTest::newRow("Qt option with its value") << QStringList{"-style", "fusion", "a.mp4"}
                                                  << A::Run << false << QStringList{"a.mp4"} << "";
        // The = form carries the value inside one argument, so the argument right after it is a
        // file.
        QTest::newRow("Qt option with =") << QStringList{"--style=fusion", "a.mp4"} << A::Run
                                          << false << QStringList{"a.mp4"} << "";
        // /min still counts as first when only Qt's options come before it.
        QTest::newRow("/min after Qt's options")
            << QStringList{"-style", "fusion", "--reverse", "/min", "a.mp4"} << A::Run << true
            << QStringList{"a.mp4"} << "";
        QTest::newRow("/min after --")
            << QStringList{"--", "/min"} << A::Run << false << QStringList{"/min"} << "";
        // -session consumes the next argument as its value, which never becomes a file.
        QTest::newRow("session restore")
            << QStringList{"-session", "10ab34"} << A::Run << false << none << "";
        QTest::newRow("Qt flag") << QStringList{"-reverse", "a.mp4"} << A::Run << false
                                 << QStringList{"a.mp4"} << "";
        // An option with its value after = is skipped as one argument.
        QTest::newRow("Qt debugger option")
            << QStringList{"-qmljsdebugger=port:3768"} << A::Run << false << none << "";
        // A Qt option that needs a value but ends the list is an error, yet the files before it
        // are kept.
        QTest::newRow("Qt option without its value")
            << QStringList{"a.mp4", "-platform"} << A::Error << false << QStringList{"a.mp4"}
            << "option '-platform' needs a value";
        // A flag with = attached is not recognized at all, so the message is unknown option rather
        // than a value error.
        QTest::newRow("Qt flag with a value") << QStringList{"-reverse=1"} << A::Error << false
                                              << none << "unknown option '-reverse=1'";
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(bool, minimized);
        QFETCH(QStringList, files);
        QFETCH(QString, error);
        // All four results are compared on every row, so error rows also pin down the action, the
        // flag and the files.
        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.action(), action);
        QCOMPARE(line.minimized(), minimized);
        QCOMPARE(line.files(), files);
        QCOMPARE(line.error(), error);
    }

    void helpNamesEveryKindInShortLines()
    {
        const QString help = CommandLine::helpText("lumavane-test");
        // The usage line must come first and name the program passed in.
        QVERIFY(help.startsWith("Usage: lumavane-test [/min] [--send] [FILE...]\n"));
        // Each suffix must be followed by a space, a closing parenthesis or a line end, so it
        // counts only where it ends. escape keeps the dot literal.
        for (const char *suffix : {".mp4", ".ts", ".rmvb", ".mkv", ".avi", ".wmv", ".m2ts", ".mp3",
                                   ".png", ".gif", ".jpg", ".jpeg", ".bmp", ".apk"})
            QVERIFY2(
                help.contains(QRegularExpression(QRegularExpression::escape(suffix) + "[ )\n]")),
                suffix);
        for (const char *option : {"/min", "--send", "--help", "--version", "--"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
        // Every line, including an empty one after a final newline, must fit in 79 characters.
        for (const QString &line : help.split('\n'))
            QVERIFY2(line.size() <= 79, qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
