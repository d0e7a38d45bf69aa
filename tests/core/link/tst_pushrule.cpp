/*
 * Checks PushRule::refusal, which returns an empty string when a local file may be pushed and a
 * reason when it may not. initTestCase fills one temporary directory with plain files, a folder, a
 * FIFO, a live and a dangling symlink, and a file its owner may write but not read. Every later
 * test names entries in that directory through path(). The unreadable case runs inside a
 * NoReadOverride, so the mode bits decide even when the tests run as root.
 */
#include "core/link/pushrule.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// Why a local file cannot be pushed: the file itself, then its kind.
namespace {

// While it lives, this thread reads files by their modes alone, root
// included: the read overrides leave its effective capabilities.
class NoReadOverride
{
public:
    NoReadOverride()
    {
        // Version 3 of the capability header fills two data slots, and pid 0 means the calling
        // thread. m_saved keeps the original sets for the destructor.
        m_ok = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_ok)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Both capabilities are numbered below 32, so they live in slot 0. Only the effective set
        // is lowered, which needs no privilege, and the permitted set is left as it was.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_ok = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~NoReadOverride()
    {
        // Restores only after a successful capset; when capget or capset failed, nothing was
        // changed and nothing is written back.
        if (m_ok)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    bool ok() const { return m_ok; }

private:
    // The header's pid field is 0, so get and set both act on this thread alone.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

} // namespace

class PushRuleTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Each file holds the five bytes "bytes". locked.mp4 is written here while it is still
        // writable; its mode is cut later.
        for (const char *name : {"clip.mp4", "song.mp3", "photo.jpeg", "game.apk", "new\nline.ts",
                                 "notes.txt", "Clip.MP4", "README", "locked.mp4"})
            write(name);
        QVERIFY(QDir(m_dir.path()).mkdir("folder.mkv"));
        // A FIFO with a video suffix, so the "not a regular file" reason has to come before the
        // suffix check.
        QCOMPARE(::mkfifo(QFile::encodeName(path("pipe.mp4")).constData(), 0600), 0);
        QVERIFY(QFile::link(path("clip.mp4"), path("link.mp4")));
        // gone.mp4 is never created, so this link points at nothing.
        QVERIFY(QFile::link(path("gone.mp4"), path("dangling.mp4")));
        // Owner write only, with no read bit: open for reading fails with EACCES unless a read
        // override is in effect.
        QVERIFY(QFile::setPermissions(path("locked.mp4"), QFile::WriteOwner));
    }

    void refusal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        const QString kinds = "cannot be sent to the TV: it takes videos (.mp4 .ts .rmvb .mkv .avi "
                              ".wmv .m2ts), songs (.mp3), pictures (.png .gif .jpg .jpeg .bmp) "
                              "and Android packages (.apk)";
        // An empty reason means the file is accepted.
        QTest::newRow("video") << "clip.mp4"
                               << "";
        QTest::newRow("song") << "song.mp3"
                              << "";
        QTest::newRow("picture") << "photo.jpeg"
                                 << "";
        QTest::newRow("package") << "game.apk"
                                 << "";
        QTest::newRow("newline in the name") << "new\nline.ts"
                                             << "";
        // The link is followed: its target clip.mp4 is a regular file with an accepted suffix.
        QTest::newRow("link to a video") << "link.mp4"
                                         << "";
        QTest::newRow("missing") << "nothing.mp4"
                                 << "no such file";
        QTest::newRow("dangling link") << "dangling.mp4"
                                       << "no such file";
        // The folder's .mkv suffix would be accepted, yet the folder reason wins, so the file's
        // own checks come first.
        QTest::newRow("folder") << "folder.mkv"
                                << "is a folder, not a file";
        QTest::newRow("pipe") << "pipe.mp4"
                              << "is not a regular file";
        QTest::newRow("other kind") << "notes.txt" << kinds;
        QTest::newRow("no suffix") << "README" << kinds;
        // The suffix check is case-sensitive: ".MP4" matches nothing, and the reason gets an extra
        // hint naming the lower-case spelling.
        QTest::newRow("capitals") << "Clip.MP4"
                                  << kinds + "; suffixes count letter for letter, so \"Clip.mp4\" "
                                             "would be sent";
    }

    void refusal()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QCOMPARE(PushRule::refusal(path(name)), reason);
    }

    void unreadableFile()
    {
        NoReadOverride guard;
        // If the capabilities cannot be lowered, the test fails here instead of passing by reading
        // the file as root.
        QVERIFY(guard.ok());
        QCOMPARE(PushRule::refusal(path("locked.mp4")),
                 QString("cannot be read: Permission denied"));
    }

    // An empty path is treated like a missing file.
    void emptyPath() { QCOMPARE(PushRule::refusal(QString()), QString("no such file")); }

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    void write(const QString &name)
    {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("bytes");
    }

    // Removed with its contents when the test object is destroyed, since QTemporaryDir removes
    // itself by default.
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(PushRuleTest)
#include "tst_pushrule.moc"
