// The settings by name and type over the configuration file: every key and
// its default, flags as "true" or an empty string, the last TV of each kind,
// the one reading of the share keys, and a file written by hand decoding
// exactly as it always did.
#include "configbytes.h"
#include "core/base/config.h"
#include "core/base/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace ConfigBytes;

// init deletes the file and builds a new Config before each slot, so every slot starts from an
// empty map over a file in the temporary directory.
class SettingsFacadeTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Every slot writes its file under m_dir, so an unusable temporary directory stops the run
        // here.
        QVERIFY(m_dir.isValid());
        // The standard folders of a home without user-dirs.dirs.
        qputenv("HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")));
    }

    void init()
    {
        QFile::remove(path());
        // The Config is not loaded, so its map starts empty and nothing is on disk until a setter
        // or save writes.
        m_config.reset(new Config(path()));
    }

    void everyKeyAndItsDefault()
    {
        const Settings settings(*m_config);
        // These strings are the keys stored in the file; handWrittenFileDecodesAsBefore builds its
        // file from the same names.
        QCOMPARE(Settings::key(Settings::Flag::AutoLink), QString("AUTO_LINK"));
        QCOMPARE(Settings::key(Settings::Flag::BootRun), QString("BOOT_RUN"));
        QCOMPARE(Settings::key(Settings::Flag::IconMin), QString("ICON_MIN"));
        QCOMPARE(Settings::key(Settings::Flag::DlnaShareOff), QString("DLNA_SHARE_OFF"));
        QCOMPARE(Settings::key(Settings::Flag::Mirror60Fps), QString("MIRROR_60FPS"));
        QCOMPARE(Settings::key(Settings::Flag::MirrorOfferStream), QString("MIRROR_OFFER_STREAM"));
        QCOMPARE(Settings::key(Settings::Folder::LocalApps), QString("localapppath"));
        QCOMPARE(Settings::key(Settings::Folder::LocalMedia), QString("localmovpath"));
        QCOMPARE(Settings::key(Settings::Folder::Screenshots), QString("scrsavpath"));
        QCOMPARE(Settings::shareKey(0), QString("SHARE_FOLDER0"));
        QCOMPARE(Settings::shareKey(9), QString("SHARE_FOLDER9"));
        // Ten share slots, so shareKey runs from SHARE_FOLDER0 to SHARE_FOLDER9.
        QCOMPARE(Settings::ShareSlots, 10);
        QCOMPARE(QString(Settings::LastMacKey), QString("LAST_MAC"));
        QCOMPARE(QString(Settings::LastTvKey), QString("LAST_TV"));
        QCOMPARE(QString(Settings::StoreUrlKey), QString("STORE_URL"));
        QCOMPARE(QString(Settings::UpdateHostKey), QString("UPDATE_HOST"));
        QCOMPARE(QString(Settings::DlnaServerUdnKey), QString("DLNA_SERVER_UDN"));

        // Nothing stored: flags off, folders the standard ones, no last TV,
        // the built-in store and update server, no shares.
        for (Settings::Flag flag :
             {Settings::Flag::AutoLink, Settings::Flag::BootRun, Settings::Flag::IconMin,
              Settings::Flag::DlnaShareOff, Settings::Flag::Mirror60Fps,
              Settings::Flag::MirrorOfferStream})
            QVERIFY(!settings.flag(flag));
        QCOMPARE(settings.dlnaServerUdn(), QString());
        // With HOME and XDG_CONFIG_HOME set in initTestCase and no user-dirs.dirs, the defaults
        // are HOME's Downloads, Videos and Documents.
        QCOMPARE(settings.folder(Settings::Folder::LocalApps), m_dir.filePath("Downloads"));
        QCOMPARE(settings.folder(Settings::Folder::LocalMedia), m_dir.filePath("Videos"));
        QCOMPARE(settings.folder(Settings::Folder::Screenshots), m_dir.filePath("Documents"));
        QCOMPARE(settings.lastTv().kind, QString());
        QCOMPARE(settings.lastTv().id, QString());
        QCOMPARE(settings.storeUrl(), QString());
        QCOMPARE(settings.updateHost(), QString());
        for (int i = 0; i < Settings::ShareSlots; ++i)
            QVERIFY(!settings.share(i));
        // Reading wrote nothing.
        QVERIFY(m_config->map().isEmpty());
        QVERIFY(!QFile::exists(path()));
    }

    void flagsRoundTripAsTrueOrEmpty()
    {
        // setFlag returns true only when the stored value changes, and each change is written to
        // the file at once.
        Settings settings(*m_config);
        QVERIFY(settings.setFlag(Settings::Flag::AutoLink, true));
        QVERIFY(!settings.setFlag(Settings::Flag::AutoLink, true)); // no change, no write
        QVERIFY(settings.setFlag(Settings::Flag::IconMin, true));
        QVERIFY(settings.setFlag(Settings::Flag::IconMin, false));
        QVERIFY(!settings.setFlag(Settings::Flag::BootRun, false)); // off already
        // "true" for on; off is an empty string (length 0), never a null one.
        QCOMPARE(readFile(path()), u32(2) + entry("ICON_MIN", "") + entry("AUTO_LINK", "true"));

        // A second Config loaded from disk shows the values survive a reread, not just the copy in
        // memory.
        Config again(path());
        QVERIFY(again.loadConfig());
        const Settings reread(again);
        QVERIFY(reread.flag(Settings::Flag::AutoLink));
        QVERIFY(!reread.flag(Settings::Flag::IconMin));
        QVERIFY(!reread.flag(Settings::Flag::BootRun));
    }

    // Unlike setFlag, setFolder changes the map without saving, so no file appears.
    void foldersStayInMemory()
    {
        Settings settings(*m_config);
        settings.setFolder(Settings::Folder::LocalMedia, "/srv/films");
        QCOMPARE(settings.folder(Settings::Folder::LocalMedia), QString("/srv/films"));
        QCOMPARE(m_config->value("localmovpath"), QString("/srv/films"));
        QVERIFY(!QFile::exists(path()));
    }

    void lastTvOfEachKind()
    {
        // A TV with an empty kind is a service TV; its id goes under LAST_MAC.
        Settings settings(*m_config);
        // A service TV as always: LAST_MAC, saved at once; an empty MAC too.
        settings.setLastTv(QString(), "A0B1C2D3E4F5");
        QCOMPARE(readFile(path()), u32(1) + entry("LAST_MAC", "A0B1C2D3E4F5"));
        QCOMPARE(settings.lastTv().kind, QString());
        QCOMPARE(settings.lastTv().id, QString("A0B1C2D3E4F5"));

        // Another kind beside it, then a service TV again takes its place.
        settings.setLastTv("dlna", "uuid:5f3a-11:22");
        // A TV of another kind leaves LAST_MAC as it was in the map.
        QCOMPARE(settings.lastTv().kind, QString("dlna"));
        QCOMPARE(settings.lastTv().id, QString("uuid:5f3a-11:22"));
        QCOMPARE(m_config->value("LAST_MAC"), QString("A0B1C2D3E4F5"));
        // A service TV with an empty id takes the place of the other kind: the file then holds
        // only LAST_MAC with an empty value.
        settings.setLastTv(QString(), "");
        QCOMPARE(readFile(path()), u32(1) + entry("LAST_MAC", ""));
        QCOMPARE(settings.lastTv().kind, QString());
        QCOMPARE(settings.lastTv().id, QString(""));
    }

    // A stored share is a flag character then the path. "1" enables and "0" disables; any other
    // first character reads as disabled with plainFlag false. A lone "1" is an enabled share with
    // an empty path, and an empty value is no share at all.
    void shareKeysReadOneWay_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("plainFlag");
        QTest::newRow("enabled") << "1/home/u/Vidéos" << true << true << "/home/u/Vidéos" << true;
        QTest::newRow("disabled") << "0/srv/a b" << true << false << "/srv/a b" << true;
        QTest::newRow("flag only") << "1" << true << true << "" << true;
        QTest::newRow("other flag") << "x/srv" << true << false << "/srv" << false;
        QTest::newRow("empty") << "" << false << false << "" << true;
    }

    void shareKeysReadOneWay()
    {
        QFETCH(QString, stored);
        QFETCH(bool, present);
        QFETCH(bool, enabled);
        QFETCH(QString, path);
        QFETCH(bool, plainFlag);
        // Slot 3 is read from SHARE_FOLDER3, and the Settings is built after the set, so it reads
        // the changed map.
        m_config->set("SHARE_FOLDER3", stored);
        const std::optional<Settings::Share> share = Settings(*m_config).share(3);
        QCOMPARE(bool(share), present);
        if (!share)
            return;
        QCOMPARE(share->enabled, enabled);
        QCOMPARE(share->path, path);
        QCOMPARE(share->plainFlag, plainFlag);
    }

    // A file as an older version wrote it, byte for byte, reads back as the
    // same settings and is written back unchanged.
    void handWrittenFileDecodesAsBefore()
    {
        // u32(10) is the entry count for the ten entries that follow; BOOT_RUN holds a null
        // QString and ICON_MIN an empty one, and both must read as off.
        const QByteArray file =
            u32(10) + entry("scrsavpath", "/home/u/Pictures") +
            entry("localmovpath", "/media/films") + entry("UPDATE_HOST", "updates.example.org") +
            entry("STORE_URL", "http://10.77.0.11:8080") + entry("SHARE_FOLDER1", "0/srv/music") +
            entry("SHARE_FOLDER0", "1/home/u/Vidéos") + entry("LAST_MAC", "A0B1C2D3E4F5") +
            entry("ICON_MIN", "") + entry("BOOT_RUN", QString()) + entry("AUTO_LINK", "true");
        QFile f(path());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();
        QVERIFY(m_config->loadConfig());
        Settings settings(*m_config);
        QVERIFY(settings.flag(Settings::Flag::AutoLink));
        QVERIFY(!settings.flag(Settings::Flag::BootRun));
        QVERIFY(!settings.flag(Settings::Flag::IconMin));
        QCOMPARE(settings.lastTv().id, QString("A0B1C2D3E4F5"));
        QCOMPARE(settings.storeUrl(), QString("http://10.77.0.11:8080"));
        QCOMPARE(settings.updateHost(), QString("updates.example.org"));
        QCOMPARE(settings.folder(Settings::Folder::LocalMedia), QString("/media/films"));
        QCOMPARE(settings.folder(Settings::Folder::Screenshots), QString("/home/u/Pictures"));
        // No localapppath entry, so LocalApps falls back to the default Downloads folder.
        QCOMPARE(settings.folder(Settings::Folder::LocalApps), m_dir.filePath("Downloads"));
        QVERIFY(settings.share(0)->enabled);
        QCOMPARE(settings.share(0)->path, QString("/home/u/Vidéos"));
        QVERIFY(!settings.share(1)->enabled);
        QCOMPARE(settings.share(1)->path, QString("/srv/music"));
        // SHARE_FOLDER2 is absent, so share(2) is empty.
        QVERIFY(!settings.share(2));

        // Unchanged settings are saved as they were read, null string and all.
        QVERIFY(settings.save());
        // The rewrite must match byte for byte, keeping the entry order and the null BOOT_RUN
        // apart from the empty ICON_MIN.
        QCOMPARE(readFile(path()), file);
    }

private:
    // The file name is fixed; init removes it before each slot.
    QString path() const { return m_dir.filePath("lumavane.cfg"); }

    QTemporaryDir m_dir;
    // Held by pointer so init can replace the Config for each slot.
    QScopedPointer<Config> m_config;
};

QTEST_GUILESS_MAIN(SettingsFacadeTest)
#include "tst_settingsfacade.moc"
