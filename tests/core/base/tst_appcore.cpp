/*
 * Checks four small helpers against fixed examples. formatSize() turns a byte count into text in
 * steps of 1024. buildNumberFrom() turns compiler-style date and time strings into a number.
 * versionText() must carry BuildNumber, and IconDir() must create its folder under XDG_CACHE_HOME.
 */
#include "core/base/formatsize.h"
#include "core/base/icondir.h"
#include "core/base/version.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class AppCoreTest : public QObject
{
    Q_OBJECT
private slots:
    void formatSize_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << quint64(0) << "0";
        QTest::newRow("below 1k") << quint64(1023) << "1023";
        QTest::newRow("1k") << quint64(1024) << "1.00k";
        QTest::newRow("1.5k") << quint64(1536) << "1.50k";
        // 1048575 / 1024 = 1023.999…, shown as 1023.99k: the digits are cut off, not rounded up to
        // 1024.00k.
        QTest::newRow("just below 1M") << quint64(1048575) << "1023.99k";
        QTest::newRow("1M") << quint64(1048576) << "1.00M";
        // 9126316 / 1048576 = 8.703…, which gives 8.70M at two decimals.
        QTest::newRow("9126316") << quint64(9126316) << "8.70M";
        QTest::newRow("1T") << (quint64(1) << 40) << "1.00T";
        // 2^60 bytes is 1024 P; no larger unit follows, so the number passes 1023.
        QTest::newRow("stops at P") << (quint64(1) << 60) << "1024.00P";
        // 2^64 - 1 is just under 16384 P and is also cut off, to 16383.99P.
        QTest::newRow("largest") << std::numeric_limits<quint64>::max() << "16383.99P";
    }

    void formatSize()
    {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(::formatSize(bytes), text);
    }

    void buildNumber_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("number");
        // Year, month, day and hour: Jan 12 2018 at 16:25 gives 2018 01 12 16, and minutes and
        // seconds are dropped.
        QTest::newRow("documented example") << "Jan 12 2018"
                                            << "16:25:01" << 2018011216;
        // __DATE__ pads a one-digit day with a space, so "Mar  5" has two spaces.
        QTest::newRow("single-digit day, padded by the compiler") << "Mar  5 2026"
                                                                  << "09:00:00" << 2026030509;
        QTest::newRow("december midnight") << "Dec 31 2026"
                                           << "00:59:59" << 2026123100;
    }

    void buildNumber()
    {
        QFETCH(QString, date);
        QFETCH(QString, time);
        QFETCH(int, number);
        QCOMPARE(buildNumberFrom(date, time), number);
    }

    void versionTextCarriesBuildNumber()
    {
        // In this format, 2000010100 is Jan 1 2000 at hour 00, so any real build number lies above
        // it.
        QVERIFY(BuildNumber > 2000010100);
        QCOMPARE(versionText(), QString("version 1.4.%1").arg(BuildNumber));
    }

    void iconDirIsCreatedUnderCache()
    {
        QTemporaryDir home;
        // Set before the call so that the folder lands under this temporary home.
        qputenv("XDG_CACHE_HOME", home.path().toUtf8());
        const QString dir = IconDir();
        QVERIFY(dir.startsWith(home.path()));
        QVERIFY(dir.endsWith("/icons"));
        QVERIFY(QDir(dir).exists());
    }
};

QTEST_GUILESS_MAIN(AppCoreTest)
#include "tst_appcore.moc"
