// The window's language: Chinese on a Chinese desktop, English on any other,
// unless the settings choose one. The table is checked on the rule itself,
// and the real window in a process of its own per case, started with the
// desktop's locale variables as a session sets them.
#include "core/base/config.h"
#include "core/base/settings.h"
#include "core/base/translation.h"
#include "core/session/tvsession.h"
#include "gui/mainwindow.h"
#include "gui/widgets/tabbutton.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {
// As argv[1], this makes main run windowTexts instead of the tests; the settings file path follows
// it as argv[2].
const char ChildFlag[] = "--window-texts";

// The child: the real window on the settings file in argv, its title and
// first tab printed, and the Yes of Qt's boxes.
int windowTexts(int argc, char **argv)
{
    // Taken before QApplication is built, since QApplication removes options it handles, such as
    // -platform offscreen, from argv.
    const QString file = QString::fromLocal8Bit(argv[2]);
    QApplication app(argc, argv);
    Config config(file);
    config.loadConfig();
    NetworkPorts ports;
    // Port 0 lets the system pick a free UDP port, so the child needs no fixed port.
    ports.udp = 0;
    TvSession session(config, ports);
    MainWindow window(&session);
    // One line of three parts separated by '|': the window title, the first tab's text and Qt's
    // Yes. The last part shows whether Qt's own translations were loaded as well.
    const QString texts = window.windowTitle() + QLatin1Char('|') +
                          window.tabButtons().first()->text() + QLatin1Char('|') +
                          // One of Qt's own texts: the buttons of its boxes.
                          QCoreApplication::translate("QPlatformTheme", "&Yes");
    // Printed as UTF-8 to standard output, where windowOnTheDesktop reads it.
    std::printf("%s\n", texts.toUtf8().constData());
    return 0;
}
} // namespace

// Checks the language choice three ways: the rule on its own, how the setting is written to and
// read from the config file, and the real window in a child process per locale.
class LanguageTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives the desktop's language list in order, a setting and whether Chinese is
    // expected; "de" before "zh_CN" shows that only the first entry counts.
    void desktopRule_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<int>("setting");
        QTest::addColumn<bool>("chinese");
        // Kept as int so the data column needs no metatype for Settings::Language; the test casts
        // it back.
        const int automatic = int(Settings::Language::Automatic);
        const int chinese = int(Settings::Language::Chinese);
        const int english = int(Settings::Language::English);
        QTest::newRow("zh_CN") << QStringList{"zh_CN"} << automatic << true;
        QTest::newRow("zh-CN") << QStringList{"zh-CN", "zh"} << automatic << true;
        QTest::newRow("zh_TW") << QStringList{"zh_TW"} << automatic << true;
        QTest::newRow("zh") << QStringList{"zh"} << automatic << true;
        QTest::newRow("en_US") << QStringList{"en_US"} << automatic << false;
        QTest::newRow("de_DE") << QStringList{"de-DE"} << automatic << false;
        QTest::newRow("C") << QStringList{"C"} << automatic << false;
        QTest::newRow("none") << QStringList() << automatic << false;
        QTest::newRow("German first, Chinese second")
            << QStringList{"de", "zh_CN"} << automatic << false;
        // Shares its first letter with zh but is not Chinese, so a match on the first letter alone
        // would fail this row.
        QTest::newRow("not Chinese: zu (Zulu)") << QStringList{"zu_ZA"} << automatic << false;
        // A chosen language wins over any desktop, even the C locale.
        QTest::newRow("setting Chinese on en_US") << QStringList{"en_US"} << chinese << true;
        QTest::newRow("setting Chinese on C") << QStringList{"C"} << chinese << true;
        QTest::newRow("setting English on zh_CN") << QStringList{"zh_CN"} << english << false;
    }

    void desktopRule()
    {
        QFETCH(QStringList, languages);
        QFETCH(int, setting);
        QFETCH(bool, chinese);
        // Only Chinese or not is compared, so any other result counts as English here.
        QCOMPARE(chooseLanguage(Settings::Language(setting), languages) == UiLanguage::Chinese,
                 chinese);
    }

    void settingKept_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("stored");
        // Automatic is written to LANGUAGE as an empty value, Chinese as "zh" and English as "en".
        QTest::newRow("automatic") << int(Settings::Language::Automatic) << "";
        QTest::newRow("Chinese") << int(Settings::Language::Chinese) << "zh";
        QTest::newRow("English") << int(Settings::Language::English) << "en";
    }

    void settingKept()
    {
        QFETCH(int, language);
        QFETCH(QString, stored);
        QTemporaryDir dir;
        Config config(dir.filePath("lumavane.cfg"));
        Settings settings(config);
        settings.setLanguage(Settings::Language(language));
        // A second Config loaded from the same path sees only what setLanguage wrote to the file,
        // not what it kept in memory.
        Config again(config.filePath());
        again.loadConfig();
        QCOMPARE(again.value("LANGUAGE"), stored);
        QCOMPARE(int(Settings(again).language()), language);
        // Anything else in the file follows the desktop.
        again.set("LANGUAGE", "fr");
        QCOMPARE(Settings(again).language(), Settings::Language::Automatic);
    }

    void windowOnTheDesktop_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("texts");
        const QString chinese = QString::fromUtf8("智能电视Lumavane|连接设备|是(&Y)");
        const QString english = "Smart TV Lumavane|Connect|&Yes";
        // An empty setting leaves the choice to the environment; in the later rows LC_ALL and the
        // LANGUAGE list each override LANG.
        QTest::newRow("LANG=zh_CN.UTF-8") << QStringList{"LANG=zh_CN.UTF-8"} << "" << chinese;
        QTest::newRow("LANG=zh_TW.UTF-8") << QStringList{"LANG=zh_TW.UTF-8"} << "" << chinese;
        QTest::newRow("LANG=en_US.UTF-8") << QStringList{"LANG=en_US.UTF-8"} << "" << english;
        QTest::newRow("LANG=de_DE.UTF-8") << QStringList{"LANG=de_DE.UTF-8"} << "" << english;
        QTest::newRow("LANG=C") << QStringList{"LANG=C"} << "" << english;
        QTest::newRow("LC_ALL=zh_CN over LANG=en_US")
            << QStringList{"LANG=en_US.UTF-8", "LC_ALL=zh_CN.UTF-8"} << "" << chinese;
        QTest::newRow("LANGUAGE=zh_CN:en with LANG=en_US")
            << QStringList{"LANG=en_US.UTF-8", "LANGUAGE=zh_CN:en"} << "" << chinese;
        QTest::newRow("English chosen on zh_CN")
            << QStringList{"LANG=zh_CN.UTF-8"} << "en" << english;
        QTest::newRow("Chinese chosen on en_US")
            << QStringList{"LANG=en_US.UTF-8"} << "zh" << chinese;
    }

    void windowOnTheDesktop()
    {
        QFETCH(QStringList, environment);
        QFETCH(QString, setting);
        QFETCH(QString, texts);
        QTemporaryDir dir;
        Config config(dir.filePath("lumavane.cfg"));
        config.set("LANGUAGE", setting);
        QVERIFY(config.saveConfig());

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The locale variables of the test run are removed, so that only the row's own pairs
        // decide the child's language.
        for (const char *name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            env.remove(name);
        for (const QString &pair : environment)
            env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        QProcess child;
        child.setProcessEnvironment(env);
        // Runs this same program again with ChildFlag, so main takes the child branch; the
        // offscreen platform needs no display.
        child.start(QCoreApplication::applicationFilePath(),
                    {ChildFlag, config.filePath(), "-platform", "offscreen"});
        // Gives up after 60 seconds; the call also returns false if the child could not be
        // started.
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        // Trimming drops the newline that printf added.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), texts);
    }
};

int main(int argc, char **argv)
{
    // argc > 2 makes sure argv[2], the settings file, exists before windowTexts reads it.
    if (argc > 2 && qstrcmp(argv[1], ChildFlag) == 0)
        return windowTexts(argc, argv);
    // The test slots build no widgets in this process, so a QCoreApplication is enough.
    QCoreApplication app(argc, argv);
    LanguageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_language.moc"
