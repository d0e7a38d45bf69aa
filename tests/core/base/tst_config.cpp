/*
 * Tests Config's reading and writing against bytes built by ConfigBytes, so the format is fixed by
 * hand and not by Config itself. init() points the one shared Config at a file in the shared
 * temporary folder, clears the map and removes the file, so each test starts with an empty map and
 * no file. The cases cover the exact saved layout, key order on load, null versus empty values,
 * malformed files, a missing file, a full disk through TmpfsMount, a missing folder, and saves
 * that leave only the one file.
 */
#include "configbytes.h"
#include "core/base/config.h"
#include "tests/common/skip.h"
#include "tests/common/tmpfsmount.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>


using namespace ConfigBytes;

namespace {
// WriteOnly truncates, so the bytes replace whatever the file held.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class ConfigTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_config.setFilePath(m_dir.path() + "/lumavane.cfg");
        m_config.clear();
        // Removed so that tests expecting no file, such as missingFileLeavesMapAlone, start
        // without one.
        QFile::remove(m_config.filePath());
    }

    void savedFileMatchesHandBuiltBytes()
    {
        m_config.set("AUTO_LINK", "true");
        m_config.set("LAST_MAC", "");
        // The é checks that each character is written as two UTF-16BE bytes.
        m_config.set("SHARE_FOLDER0", "1/home/u/Vidéos");
        m_config.set("BOOT_RUN", QString());
        QVERIFY(m_config.saveConfig());

        // Greatest key first; the empty value keeps length 0, the null one 0xFFFFFFFF.
        const QByteArray expected = u32(4) + entry("SHARE_FOLDER0", "1/home/u/Vidéos") +
                                    entry("LAST_MAC", "") + entry("BOOT_RUN", QString()) +
                                    entry("AUTO_LINK", "true");
        QCOMPARE(readFile(m_config.filePath()), expected);
    }

    void filesInAnyKeyOrderLoadTheSameMap()
    {
        const QList<QPair<QString, QString>> pairs = {{"AUTO_LINK", "true"},
                                                      {"ICON_MIN", ""},
                                                      {"LAST_MAC", "a0b1c2d3e4f5"},
                                                      {"scrsavpath", "/tmp"}};
        QByteArray ascending = u32(4);
        QByteArray scrambled = u32(4);
        for (const auto &p : pairs)
            ascending += entry(p.first, p.second);
        // Writes LAST_MAC, AUTO_LINK, scrsavpath, ICON_MIN, an order that is not sorted.
        for (int i : {2, 0, 3, 1})
            scrambled += entry(pairs[i].first, pairs[i].second);

        writeFile(m_config.filePath(), ascending);
        QVERIFY(m_config.loadConfig());
        const Config::Map first = m_config.map();
        writeFile(m_config.filePath(), scrambled);
        QVERIFY(m_config.loadConfig());
        // Equal maps show that the entry order in the file does not change what is loaded.
        QCOMPARE(m_config.map(), first);
        QCOMPARE(first.size(), 4);
        QCOMPARE(m_config.value("LAST_MAC"), QString("a0b1c2d3e4f5"));
        QVERIFY(m_config.value("ICON_MIN").isEmpty());
        QCOMPARE(m_config.value("missing", "dflt"), QString("dflt"));
    }

    void roundTripKeepsNullAndEmptyApart()
    {
        m_config.set("empty", "");
        m_config.set("null", QString());
        QVERIFY(m_config.saveConfig());
        m_config.clear();
        QVERIFY(m_config.loadConfig());
        QVERIFY(m_config.contains("empty"));
        QVERIFY(!m_config.value("empty").isNull());
        QVERIFY(m_config.value("null", "x").isNull());
    }

    void badFilesGiveEmptyConfiguration_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // good has two entries; most rows below cut it short or make its count or lengths disagree
        // with the data.
        const QByteArray good = u32(2) + entry("b", "2") + entry("a", "1");
        QTest::newRow("empty file") << QByteArray();
        // Two bytes, half of the four-byte count.
        QTest::newRow("half a count") << QByteArray("\0\0", 2);
        QTest::newRow("truncated in last value") << good.left(good.size() - 1);
        QTest::newRow("count larger than entries") << u32(3) + entry("b", "2") + entry("a", "1");
        // A key length of 3 is odd, so it cannot hold whole UTF-16 characters.
        QTest::newRow("odd string length") << u32(1) + u32(3) + QByteArray("abc") + str("v");
        // Claims a string of almost 2 GiB, but only two bytes follow.
        QTest::newRow("huge string length") << u32(1) + u32(0x7FFFFFF0u) + QByteArray("ab");
        QTest::newRow("huge count") << u32(0xFFFFFFFFu) + entry("a", "1");
    }

    void badFilesGiveEmptyConfiguration()
    {
        QFETCH(QByteArray, bytes);
        // Set first, so the check shows that a bad file empties the map instead of leaving old
        // entries in it.
        m_config.set("stale", "value");
        writeFile(m_config.filePath(), bytes);
        // The return value is ignored; only the resulting map is checked.
        m_config.loadConfig();
        QVERIFY(m_config.map().isEmpty());
    }

    void missingFileLeavesMapAlone()
    {
        m_config.set("k", "v");
        // init() removed the file, so loading fails and the entry set just before it stays.
        QVERIFY(!m_config.loadConfig());
        QCOMPARE(m_config.value("k"), QString("v"));
    }

    void failedSaveKeepsOldFile()
    {
        // A full disk mid-save: a tiny file system of our own (root only),
        // filled up after a first good save. The second save must fail, say
        // so, and leave the first file intact.
        const QString mnt = m_dir.path() + "/small";
        // A 64k tmpfs that is unmounted when small goes out of scope at the end of the test.
        const TmpfsMount small(mnt, "64k");
        if (!small.isMounted())
            LUMAVANE_SKIP("cannot mount a small file system here (needs root)");
        m_config.setFilePath(mnt + "/lumavane.cfg");
        m_config.set("LAST_MAC", "old");
        QVERIFY(m_config.saveConfig());
        const QByteArray before = readFile(m_config.filePath());
        {
            QFile filler(mnt + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray chunk(4096, 'f');
            // Writes until a write or flush comes up short, which means the tmpfs is full.
            while (filler.write(chunk) == chunk.size() && filler.flush()) {
            }
        }
        m_config.set("LAST_MAC", "new");
        // 20000 characters take 40000 bytes in the file, more than any room left.
        m_config.set("big", QString(20000, QChar('x')));
        // The failure message is expected; ignoreMessage also fails the test if the message never
        // comes.
        QTest::ignoreMessage(QtDebugMsg, "ERROR: save config FAILED.");
        const bool saved = m_config.saveConfig();
        QVERIFY(!saved);
        QCOMPARE(readFile(m_config.filePath()), before);
    }

    void saveIntoMissingDirectoryFails()
    {
        m_config.setFilePath(m_dir.path() + "/does/not/exist/lumavane.cfg");
        m_config.set("k", "v");
        QTest::ignoreMessage(QtDebugMsg, "ERROR: save config FAILED.");
        QVERIFY(!m_config.saveConfig());
        // No partial file is left when the folder does not exist.
        QVERIFY(!QFile::exists(m_config.filePath()));
    }

    void saveReplacesWholeFileAndLeavesNoTemporaries()
    {
        // After three saves the file holds over 6000 bytes (three 1000-character values at 2 bytes
        // each), so the small save below must replace it, not overwrite its start.
        for (int i = 0; i < 3; ++i) {
            m_config.set(QString("key%1").arg(i), QString(1000, QChar('x')));
            QVERIFY(m_config.saveConfig());
        }
        m_config.clear();
        m_config.set("only", "1");
        QVERIFY(m_config.saveConfig());
        QCOMPARE(readFile(m_config.filePath()), u32(1) + entry("only", "1"));
        // Only lumavane.cfg remains, so none of the saves left a temporary file beside it.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"lumavane.cfg"});
    }

private:
    QTemporaryDir m_dir;
    // Built with a null path; init() sets the real one.
    Config m_config{QString()};
};

QTEST_GUILESS_MAIN(ConfigTest)
#include "tst_config.moc"
