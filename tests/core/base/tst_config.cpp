#include "core/base/config.h"
#include "core/base/datadir.h"
#include "tests/common/skip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <unistd.h>

namespace {
// The file format built by hand: big-endian count, then key/value strings as
// big-endian byte length + UTF-16BE, 0xFFFFFFFF for a null string.
QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray str(const QString &s)
{
    if (s.isNull())
        return u32(0xFFFFFFFFu);
    QByteArray b = u32(quint32(s.size() * 2));
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xFF));
    }
    return b;
}

QByteArray entry(const QString &k, const QString &v)
{
    return str(k) + str(v);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
        DataDir = m_dir.path();
        Config::clear();
        QFile::remove(Config::filePath());
    }

    void savedFileMatchesHandBuiltBytes()
    {
        Config::set("AUTO_LINK", "true");
        Config::set("LAST_MAC", "");
        Config::set("SHARE_FOLDER0", "1/home/u/Vidéos");
        Config::set("BOOT_RUN", QString());
        QVERIFY(Config::saveConfig());

        // Greatest key first; the empty value keeps length 0, the null one 0xFFFFFFFF.
        const QByteArray expected = u32(4) + entry("SHARE_FOLDER0", "1/home/u/Vidéos") +
                                    entry("LAST_MAC", "") + entry("BOOT_RUN", QString()) +
                                    entry("AUTO_LINK", "true");
        QCOMPARE(readFile(Config::filePath()), expected);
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
        for (int i : {2, 0, 3, 1})
            scrambled += entry(pairs[i].first, pairs[i].second);

        writeFile(Config::filePath(), ascending);
        QVERIFY(Config::loadConfig());
        const Config::Map first = Config::map();
        writeFile(Config::filePath(), scrambled);
        QVERIFY(Config::loadConfig());
        QCOMPARE(Config::map(), first);
        QCOMPARE(first.size(), 4);
        QCOMPARE(Config::value("LAST_MAC"), QString("a0b1c2d3e4f5"));
        QVERIFY(Config::value("ICON_MIN").isEmpty());
        QCOMPARE(Config::value("missing", "dflt"), QString("dflt"));
    }

    void roundTripKeepsNullAndEmptyApart()
    {
        Config::set("empty", "");
        Config::set("null", QString());
        QVERIFY(Config::saveConfig());
        Config::clear();
        QVERIFY(Config::loadConfig());
        QVERIFY(Config::contains("empty"));
        QVERIFY(!Config::value("empty").isNull());
        QVERIFY(Config::value("null", "x").isNull());
    }

    void badFilesGiveEmptyConfiguration_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = u32(2) + entry("b", "2") + entry("a", "1");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("half a count") << QByteArray("\0\0", 2);
        QTest::newRow("truncated in last value") << good.left(good.size() - 1);
        QTest::newRow("count larger than entries") << u32(3) + entry("b", "2") + entry("a", "1");
        QTest::newRow("odd string length") << u32(1) + u32(3) + QByteArray("abc") + str("v");
        QTest::newRow("huge string length") << u32(1) + u32(0x7FFFFFF0u) + QByteArray("ab");
        QTest::newRow("huge count") << u32(0xFFFFFFFFu) + entry("a", "1");
    }

    void badFilesGiveEmptyConfiguration()
    {
        QFETCH(QByteArray, bytes);
        Config::set("stale", "value");
        writeFile(Config::filePath(), bytes);
        Config::loadConfig();
        QVERIFY(Config::map().isEmpty());
    }

    void missingFileLeavesMapAlone()
    {
        Config::set("k", "v");
        QVERIFY(!Config::loadConfig());
        QCOMPARE(Config::value("k"), QString("v"));
    }

    void failedSaveKeepsOldFile()
    {
        // A full disk mid-save: a tiny file system of our own (root only),
        // filled up after a first good save. The second save must fail, say
        // so, and leave the first file intact.
        if (geteuid() != 0)
            LUMAVANE_SKIP("needs root to mount a small file system");
        const QString mnt = m_dir.path() + "/small";
        QDir().mkpath(mnt);
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mnt}) != 0)
            LUMAVANE_SKIP("cannot mount a tmpfs here");
        struct Unmount
        {
            QString path;
            ~Unmount() { QProcess::execute("umount", {path}); }
        } unmount{mnt};
        DataDir = mnt;
        Config::set("LAST_MAC", "old");
        QVERIFY(Config::saveConfig());
        const QByteArray before = readFile(Config::filePath());
        {
            QFile filler(mnt + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray chunk(4096, 'f');
            while (filler.write(chunk) == chunk.size() && filler.flush()) {
            }
        }
        Config::set("LAST_MAC", "new");
        Config::set("big", QString(20000, QChar('x')));
        QTest::ignoreMessage(QtDebugMsg, "ERROR: save config FAILED.");
        const bool saved = Config::saveConfig();
        QVERIFY(!saved);
        QCOMPARE(readFile(Config::filePath()), before);
    }

    void saveIntoMissingDirectoryFails()
    {
        DataDir = m_dir.path() + "/does/not/exist";
        Config::set("k", "v");
        QTest::ignoreMessage(QtDebugMsg, "ERROR: save config FAILED.");
        QVERIFY(!Config::saveConfig());
        QVERIFY(!QFile::exists(Config::filePath()));
    }

    void saveReplacesWholeFileAndLeavesNoTemporaries()
    {
        for (int i = 0; i < 3; ++i) {
            Config::set(QString("key%1").arg(i), QString(1000, QChar('x')));
            QVERIFY(Config::saveConfig());
        }
        Config::clear();
        Config::set("only", "1");
        QVERIFY(Config::saveConfig());
        QCOMPARE(readFile(Config::filePath()), u32(1) + entry("only", "1"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"lumavane.cfg"});
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(ConfigTest)
#include "tst_config.moc"
