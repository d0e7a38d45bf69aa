// The export queue against tvsim's export server, on loopback inside a
// private namespace: files larger than what the queue holds and than the
// disk's writeback windows arrive byte for byte; a file stalled half way is
// written as far as it came but never under its name (the old file stays,
// also after the cancel); a disk that fills up fails the file with the
// system's reason, leaves nothing of it, and the queue goes on.
#include "core/tvfiles/exportfilewriter.h"
#include "core/tvfiles/exportqueue.h"
#include "tests/common/isolation.h"
#include "tests/common/skip.h"
#include "tests/common/tmpfsmount.h"
#include "tests/gui/filetree.h"
#include "tvsimprocess.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

namespace {
const quint16 PlainPort = 11810; // serves its files
const quint16 StallPort = 11811; // stops every body after StallAt bytes
// Past several writeback windows, and many times what the queue holds.
const qint64 BigSize = 5 * ExportFileWriter::Window + 123;
const qint64 StallAt = 3 * ExportFileWriter::Window;

// Sizes of the files this process holds open below dir: a file being
// exported has no name there yet.
QList<qint64> openBelow(const QString &dir)
{
    QList<qint64> sizes;
    const QDir fds("/proc/self/fd");
    for (const QString &fd :
         fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget().startsWith(dir + '/'))
            sizes.append(QFileInfo(fds.filePath(fd)).size());
    }
    return sizes;
}

struct Export
{
    QList<ExportQueue::Outcome> outcomes;
    QStringList errors;
};

} // namespace

class ExportQueueTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!onlyLoopback())
            LUMAVANE_SKIP("needs the private namespace of run-isolated for fixed ports");
        writeRandom(m_tv.path() + "/Big/big.bin", BigSize);
        writeRandom(m_tv.path() + "/Big/one.bin", 1);
        writeRandom(m_tv.path() + "/Big/small.bin", 100 * 1000);
        QFile empty(m_tv.path() + "/Big/empty.bin");
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        const QStringList common{"--udp-port", "0", "--root", m_tv.path()};
        QVERIFY(m_plainTv.start(common + QStringList{"--http-port", QString::number(PlainPort)}));
        QVERIFY(m_stallTv.start(common + QStringList{"--http-port", QString::number(StallPort),
                                                     "--http-stall", QString::number(StallAt)}));
    }

    void cleanupTestCase()
    {
        m_plainTv.stop();
        m_stallTv.stop();
    }

    void wholeFilesByteForByte()
    {
        QTemporaryDir dest;
        const QStringList names{"big.bin", "empty.bin", "one.bin"};
        ExportItems items;
        for (const QString &name : names)
            items.append({"/Big/" + name, name});
        const Export result = run(items, dest.path());
        QCOMPARE(result.outcomes, (QList<ExportQueue::Outcome>{ExportQueue::Done, ExportQueue::Done,
                                                               ExportQueue::Done}));
        QCOMPARE(filesBelow(dest.path()), names);
        for (const QString &name : names)
            QCOMPARE(sha256(dest.filePath(name)), sha256(m_tv.path() + "/Big/" + name));
    }

    void stalledFileNeverTakesItsName()
    {
        QTemporaryDir dest;
        {
            QFile old(dest.filePath("big.bin"));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the old big.bin");
        }
        ExportQueue queue("127.0.0.1", StallPort, dest.path(), {{"/Big/big.bin", "big.bin"}});
        queue.confirmOverwrite = [](const QString &) { return true; };
        QSignalSpy ended(&queue, &ExportQueue::fileFinished);
        QSignalSpy finished(&queue, &ExportQueue::finished);
        queue.start();
        QVERIFY(m_stallTv.waitFor("stall"));
        // All that came is written, to a file that has no name yet (or a
        // temporary one where the file system cannot make such files).
        QTRY_VERIFY_WITH_TIMEOUT(
            !openBelow(dest.path()).isEmpty() && openBelow(dest.path()).first() == StallAt, 20000);
        QCOMPARE(fileBytes(dest.filePath("big.bin")), QByteArray("the old big.bin"));
        QVERIFY(ended.isEmpty());

        queue.cancelCurrent();
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended[0][1].value<ExportQueue::Outcome>(), ExportQueue::Cancelled);
        QCOMPARE(filesBelow(dest.path()), QStringList{"big.bin"});
        QCOMPARE(fileBytes(dest.filePath("big.bin")), QByteArray("the old big.bin"));
        // The disk thread lets go of the file too.
        QTRY_VERIFY(openBelow(dest.path()).isEmpty());
    }

    void fullDiskFailsTheFileAndGoesOn()
    {
        QTemporaryDir dir;
        const QString dest = dir.filePath("small");
        // Room for the small file, not for the big one.
        const TmpfsMount small(dest, "8m");
        if (!small.isMounted())
            LUMAVANE_SKIP("cannot mount a small file system here (needs root)");

        const Export result =
            run({{"/Big/big.bin", "big.bin"}, {"/Big/small.bin", "small.bin"}}, dest);
        QCOMPARE(result.outcomes,
                 (QList<ExportQueue::Outcome>{ExportQueue::SaveFailed, ExportQueue::Done}));
        QCOMPARE(result.errors[0], qt_error_string(ENOSPC));
        QCOMPARE(filesBelow(dest), QStringList{"small.bin"});
        QCOMPARE(sha256(dest + "/small.bin"), sha256(m_tv.path() + "/Big/small.bin"));
    }

private:
    static Export run(const ExportItems &items, const QString &dest)
    {
        Export result;
        ExportQueue queue("127.0.0.1", PlainPort, dest, items);
        connect(&queue, &ExportQueue::fileFinished,
                [&](const QString &, ExportQueue::Outcome outcome, const QString &error) {
                    result.outcomes.append(outcome);
                    result.errors.append(error);
                });
        QSignalSpy finished(&queue, &ExportQueue::finished);
        queue.start();
        [&] { QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000); }();
        return result;
    }

    QTemporaryDir m_tv;
    TvSimProcess m_plainTv;
    TvSimProcess m_stallTv;
};

QTEST_GUILESS_MAIN(ExportQueueTest)
#include "tst_exportqueue.moc"
