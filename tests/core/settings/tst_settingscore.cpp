// Start at log-on through an XDG autostart entry, and the list of shared
// folders as the configuration keeps it.
#include "core/base/config.h"
#include "core/http/folderoffer.h"
#include "core/settings/sharelist.h"
#include "core/settings/xdgautostart.h"
#include "tests/common/skip.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The Exec key read as the desktop-entry rules say: first the escapes of a
// string value, then the quoting of arguments, then "%%" as "%". Quoted
// arguments keep everything but the four characters escaped by a backslash;
// unquoted ones may hold no reserved character. Fails on anything else.
bool parseExec(const QString &value, QStringList *argv)
{
    // The first pass undoes the string-value escapes \s, \n, \t, \r and \\; any other escape fails
    // the parse. For example, the stored text a\sb becomes a b.
    QString text;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            text += value[i];
            continue;
        }
        // A backslash in the last position has nothing to escape, so the value is malformed.
        if (++i == value.size())
            return false;
        const QChar c = value[i];
        if (c == 's')
            text += ' ';
        else if (c == 'n')
            text += '\n';
        else if (c == 't')
            text += '\t';
        else if (c == 'r')
            text += '\r';
        else if (c == '\\')
            text += '\\';
        else
            return false;
    }
    // Outside quotes, each of these characters makes the parse fail. The blank is listed but never
    // reaches this check, because the branch above takes it first as the separator. A tab or line
    // feed in a path must therefore be quoted.
    const QString reserved = " \t\n\"'\\><~|&;$*?#()`";
    argv->clear();
    QString current;
    // inArgument lets "" yield one empty argument while runs of blanks yield none; quoted is true
    // between an opening and a closing double quote.
    bool inArgument = false, quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '\\') {
                if (++i == text.size() || !QString("\"`$\\").contains(text[i]))
                    return false;
                current += text[i];
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == ' ') {
            // Several blanks in a row add nothing, because inArgument is already false after the
            // first one.
            if (inArgument)
                argv->append(current);
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            // A quote that starts in the middle of an argument fails the parse.
            if (inArgument)
                return false; // quotes enclose a whole argument
            quoted = inArgument = true;
        } else {
            if (reserved.contains(c))
                return false;
            current += c;
            inArgument = true;
        }
    }
    // A quote left open at the end fails the parse.
    if (quoted)
        return false;
    if (inArgument)
        argv->append(current);
    // The third pass turns "%%" into "%", so 100%% becomes 100%. Any other percent sign, or one at
    // the very end, fails.
    for (QString &argument : *argv) {
        QString plain;
        for (int i = 0; i < argument.size(); ++i) {
            if (argument[i] == '%') {
                if (i + 1 == argument.size() || argument[i + 1] != '%')
                    return false; // a field code: none is written
                ++i;
            }
            plain += argument[i];
        }
        argument = plain;
    }
    return true;
}

// The value of Exec in the [Desktop Entry] group.
QString execOf(const QString &entryPath)
{
    // An unreadable file and an entry without Exec both give an empty QString.
    QFile f(entryPath);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // Only Exec lines under a header that is exactly [Desktop Entry] count; any other header
    // switches the match off again.
    bool inGroup = false;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith('['))
            inGroup = line == "[Desktop Entry]";
        else if (inGroup && line.startsWith("Exec="))
            return line.mid(5);
    }
    return QString();
}

// The file is read back into a fresh Config, so the comparisons see what was saved to disk, not
// the live object's map. Only the SHARE_FOLDER keys are kept, in QMap key order.
QMap<QString, QString> shareKeys(const QString &cfgPath)
{
    Config reread(cfgPath);
    reread.loadConfig();
    QMap<QString, QString> keys;
    for (auto it = reread.map().begin(); it != reread.map().end(); ++it) {
        if (it.key().startsWith("SHARE_FOLDER"))
            keys.insert(it.key(), it.value());
    }
    return keys;
}
} // namespace

class SettingsCoreTest : public QObject
{
    Q_OBJECT
private slots:
    // This runs before each test function. Resetting m_dir deletes the previous directory, so no
    // entry or config file carries over between tests.
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        m_configHome = m_dir->filePath("config");
        // This is set before any XdgAutoStart is built, because the tests compare entryPath
        // against this folder.
        qputenv("XDG_CONFIG_HOME", m_configHome.toUtf8());
        m_cfgPath = m_dir->filePath("lumavane.cfg");
    }

    // Each folder name needs a different kind of escaping in Exec: blanks, the four characters
    // escaped inside quotes, percent, reserved shell characters, control characters, and non-ASCII
    // text.
    void autostartEntryStartsTheProgram_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("plain") << "bin";
        QTest::newRow("blank") << "My Programs";
        QTest::newRow("quote, backslash, dollar, backtick") << "a\"b\\c$d`e";
        QTest::newRow("percent and apostrophe") << "100% o'clock";
        QTest::newRow("shell characters") << "x;y&z|(w)*?#~<>";
        // A tab and a line feed need both the string-value escapes and quoting.
        QTest::newRow("tab and line feed") << "tab\there\nnext";
        QTest::newRow("not ASCII") << QString::fromUtf8("电视 程序");
    }

    void autostartEntryStartsTheProgram()
    {
        QFETCH(QString, folder);
        // A stand-in for the program that records the arguments it was started with.
        const QString dir = m_dir->filePath(folder);
        QVERIFY(QDir().mkpath(dir));
        const QString program = dir + "/lumavane";
        const QString record = m_dir->filePath("started-with");
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes each argument on its own line into record, so being started with only
        // /min leaves exactly "/min\n".
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toUtf8() + "'\n");
        script.close();
        // QProcess::execute can only start the script directly if it is executable.
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));

        XdgAutoStart autoStart;
        // The entry path is derived from the XDG_CONFIG_HOME that init set.
        QCOMPARE(autoStart.entryPath(), m_configHome + "/autostart/lumavane.desktop");
        // The directory is new, so no entry exists yet.
        QVERIFY(!autoStart.isEnabled());
        QVERIFY(autoStart.enable(program, {"/min"}));
        QVERIFY(autoStart.isEnabled());

        QStringList argv;
        const QString exec = execOf(autoStart.entryPath());
        QVERIFY2(parseExec(exec, &argv), qPrintable(exec));
        // The parsed argv must equal the path and the argument exactly, which shows for each row
        // that the written Exec reads back without loss.
        QCOMPARE(argv, (QStringList{program, "/min"}));

        // Started as a session would start it: the program runs with "/min".
        QCOMPARE(QProcess::execute(argv.first(), argv.mid(1)), 0);
        QFile got(record);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), QByteArray("/min\n"));

        // The external validator runs last, after the entry has already been shown to start the
        // program.
        validate(autoStart.entryPath());
    }

    void autostartRewrittenAndRemoved()
    {
        XdgAutoStart autoStart;
        const QString path = autoStart.entryPath();
        // A stale entry that points elsewhere is written first, so enable has to replace it rather
        // than keep it.
        QVERIFY(QDir().mkpath(m_configHome + "/autostart"));
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("[Desktop Entry]\nType=Application\nName=old\nExec=/old/place/lumavane\n");
        stale.close();

        // The on button always rewrites it.
        QVERIFY(autoStart.enable("/opt/lumavane/lumavane", {"/min"}));
        QStringList argv;
        QVERIFY(parseExec(execOf(path), &argv));
        QCOMPARE(argv, (QStringList{"/opt/lumavane/lumavane", "/min"}));
        // argv is reused here; parseExec clears it before parsing.
        QVERIFY(autoStart.enable("/usr/bin/lumavane", {"/min"}));
        QVERIFY(parseExec(execOf(path), &argv));
        QCOMPARE(argv, (QStringList{"/usr/bin/lumavane", "/min"}));

        QVERIFY(autoStart.disable());
        QVERIFY(!QFile::exists(path));
        QVERIFY(!autoStart.isEnabled());
        // Disabling when no entry exists still reports success.
        QVERIFY(autoStart.disable());
    }

    // Unset and empty differ only by isNull. In all three rows the entry must fall back to
    // $HOME/.config, as the XDG base directory rules say.
    void autostartFolderWithoutXdgConfigHome_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("unset") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("relative is ignored") << QByteArray("relative/config");
    }

    void autostartFolderWithoutXdgConfigHome()
    {
        QFETCH(QByteArray, value);
        // HOME is saved and then restored at the end of the test.
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", m_dir->filePath("home").toUtf8());
        if (value.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", value);
        XdgAutoStart autoStart;
        const QString expected = m_dir->filePath("home") + "/.config/autostart/lumavane.desktop";
        QCOMPARE(autoStart.entryPath(), expected);
        QVERIFY(autoStart.enable("/usr/bin/lumavane", {"/min"}));
        QVERIFY(QFile::exists(expected));
        QVERIFY(autoStart.disable());
        qputenv("HOME", home);
    }

    void newSharesStartUntickedAndEveryChangeIsSaved()
    {
        Config config(m_cfgPath);
        ShareList shares(config);
        FolderOffer offer(&config);
        // add returns the row index. Each key is the enabled flag followed by the path, so a new
        // row reads "0/srv/films".
        QCOMPARE(shares.add("/srv/films"), 0);
        QCOMPARE(shares.add("/srv/music"), 1);
        QCOMPARE(shareKeys(m_cfgPath), (QMap<QString, QString>{{"SHARE_FOLDER0", "0/srv/films"},
                                                               {"SHARE_FOLDER1", "0/srv/music"}}));
        // FolderOffer lists only ticked rows, and none is ticked yet.
        QCOMPARE(offer.sharedFolders(), QStringList());

        shares.setEnabled(1, true);
        QCOMPARE(shareKeys(m_cfgPath)["SHARE_FOLDER1"], QString("1/srv/music"));
        QCOMPARE(offer.sharedFolders(), QStringList{"/srv/music"});
        shares.setAllEnabled(true);
        QCOMPARE(shareKeys(m_cfgPath), (QMap<QString, QString>{{"SHARE_FOLDER0", "1/srv/films"},
                                                               {"SHARE_FOLDER1", "1/srv/music"}}));
        shares.setAllEnabled(false);
        QCOMPARE(shareKeys(m_cfgPath), (QMap<QString, QString>{{"SHARE_FOLDER0", "0/srv/films"},
                                                               {"SHARE_FOLDER1", "0/srv/music"}}));
        QCOMPARE(offer.sharedFolders(), QStringList());

        // A new list on the same configuration sees the same rows.
        ShareList again(config);
        QCOMPARE(again.shares(), shares.shares());
    }

    void addingRefusesEmptyDuplicatesAndAnEleventh()
    {
        Config config(m_cfgPath);
        ShareList shares(config);
        // result starts as Added, so reading EmptyPath proves that add wrote it.
        ShareList::AddResult result = ShareList::Added;
        QCOMPARE(shares.add("", false, &result), -1);
        QCOMPARE(result, ShareList::EmptyPath);
        QCOMPARE(shares.add("/media/Films", false, &result), 0);
        QCOMPARE(result, ShareList::Added);
        QCOMPARE(shares.add("/media/Films", false, &result), -1);
        QCOMPARE(result, ShareList::Duplicate);
        // A trailing slash names the same folder, so this is a duplicate.
        QCOMPARE(shares.add("/media/Films/", false, &result), -1);
        QCOMPARE(result, ShareList::Duplicate);
        // Another letter case is another folder.
        QCOMPARE(shares.add("/media/films", false, &result), 1);
        // This fills rows 2 to 9, ten rows in all.
        for (int i = 2; i < 10; ++i)
            QCOMPARE(shares.add(QString("/media/d%1").arg(i)), i);

        QFile file(m_cfgPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file bytes are kept so the test can show that a refused add writes nothing.
        const QByteArray before = file.readAll();
        file.close();
        QCOMPARE(shares.add("/media/eleventh", false, &result), -1);
        QCOMPARE(result, ShareList::Full);
        QCOMPARE(shares.count(), 10);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    void deletingMovesTheRowsBelowUp()
    {
        Config config(m_cfgPath);
        ShareList shares(config);
        for (const char *path : {"/a", "/b", "/c", "/d"})
            shares.add(path);
        shares.setEnabled(2, true);
        // Removing /b from /a /b /c /d shifts /c and /d up and renumbers their keys. The tick
        // moves with /c, and SHARE_FOLDER3 disappears.
        shares.remove(1);
        QCOMPARE(shareKeys(m_cfgPath), (QMap<QString, QString>{{"SHARE_FOLDER0", "0/a"},
                                                               {"SHARE_FOLDER1", "1/c"},
                                                               {"SHARE_FOLDER2", "0/d"}}));
        shares.remove(2);
        shares.remove(0);
        shares.remove(0);
        QCOMPARE(shares.count(), 0);
        // Once every row is gone, no SHARE_FOLDER key is left in the file.
        QCOMPARE(shareKeys(m_cfgPath), (QMap<QString, QString>()));
        shares.remove(0); // nothing left: nothing happens
    }

    void loadingRewritesKeysThatDoNotMirrorTheRows()
    {
        {
            Config config(m_cfgPath);
            // The keys written here have a gap at 1, a second /x at 3, a flag with no path at 4
            // and an empty value at 5.
            config.set("SHARE_FOLDER0", "1/x");
            config.set("SHARE_FOLDER2", "0/y");
            config.set("SHARE_FOLDER3", "1/x");
            config.set("SHARE_FOLDER4", "1");
            config.set("SHARE_FOLDER5", "");
            // This Config is destroyed at the end of the block, so the second one reads only what
            // reached the file.
            QVERIFY(config.saveConfig());
        }
        Config config(m_cfgPath);
        QVERIFY(config.loadConfig());
        ShareList shares(config);
        QCOMPARE(shares.count(), 2);
        QCOMPARE(shares.at(0).path, QString("/x"));
        QVERIFY(shares.at(0).enabled);
        QCOMPARE(shares.at(1).path, QString("/y"));
        // Loading rewrote the file: /y now sits at index 1, and the duplicate, pathless and empty
        // keys are gone.
        QCOMPARE(shareKeys(m_cfgPath),
                 (QMap<QString, QString>{{"SHARE_FOLDER0", "1/x"}, {"SHARE_FOLDER1", "0/y"}}));
    }

private:
    void validate(const QString &entry)
    {
        if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            LUMAVANE_SKIP("desktop-file-validate (desktop-file-utils) is missing");
        QProcess p;
        // The channels are merged so that the validator's messages appear in the failure text.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("desktop-file-validate", {entry});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAll().constData());
    }

    // init replaces this before every test.
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_configHome;
    QString m_cfgPath;
};

QTEST_GUILESS_MAIN(SettingsCoreTest)
#include "tst_settingscore.moc"
