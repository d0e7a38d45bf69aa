// The pieces of the update check that need no server: reading "update.txt",
// the updater's signature, and where the server is.
#include "core/base/config.h"
#include "core/base/settings.h"
#include "core/update/releasekey.h"
#include "core/update/updatecheck.h"
#include "core/update/updatesignature.h"
#include "core/update/updatetext.h"
#include "signingkey.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// UpdateCoreTest covers reading update.txt, version numbers, signature checks, the built-in key's
// size, the choice of server host and the no-server path of UpdateCheck, all without a network.
class UpdateCoreTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs the bytes of an update.txt with the verdict UpdateText::read must give for
    // build 2018011216. The rows cover where the section and key may stand, the forms a number may
    // take and how long lines are cut.
    void readsPublishedVersion_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("verdict");
        // The enum values are kept as ints because the column is int; readsPublishedVersion casts
        // read's result to int in the same way before comparing.
        const int No = UpdateText::NoVersion, Latest = UpdateText::Latest,
                  Newer = UpdateText::Newer;
        // The program's build number in these rows is 2018011216.
        QTest::newRow("newer") << QByteArray("[lumavane]\nrecent_ver=2018011217\n") << Newer;
        QTest::newRow("equal") << QByteArray("[lumavane]\nrecent_ver=2018011216\n") << Latest;
        QTest::newRow("older") << QByteArray("[lumavane]\nrecent_ver=2017010100\n") << Latest;
        // 1.5e9 is 1500000000, below 2018011216, so the verdict is Latest. Blanks, a tab and a CR
        // around the value do not stop it from being read.
        QTest::newRow("1.5e9 with blanks is 1500000000, older")
            << QByteArray("[lumavane]\nrecent_ver= \t1.5e9  \r\n") << Latest;
        // 2.1e9 is 2100000000, above 2018011216, so the verdict is Newer.
        QTest::newRow("2.1e9 with blanks is newer")
            << QByteArray("[lumavane]\nrecent_ver=  2.1e9 \n") << Newer;
        // 2018011216.9 is cut to 2018011216, equal to the build, so Latest; rounding up would have
        // given Newer.
        QTest::newRow("fraction truncated: 2018011216.9 is equal")
            << QByteArray("[lumavane]\nrecent_ver=2018011216.9\n") << Latest;
        // A value that is not a number still gives Latest, not NoVersion, because the key itself
        // was found in the section.
        QTest::newRow("not a number") << QByteArray("[lumavane]\nrecent_ver=soon\n") << Latest;
        // Only a recent_ver after the section marker counts; the section here has none, so
        // NoVersion.
        QTest::newRow("version before the section is ignored")
            << QByteArray("recent_ver=2099010100\n[lumavane]\nother=1\n") << No;
        QTest::newRow("no section") << QByteArray("recent_ver=2099010100\n") << No;
        QTest::newRow("section without version") << QByteArray("[lumavane]\nurl=x\n") << No;
        // The marker line may carry text after the brackets, and the last line may end without a
        // line feed.
        QTest::newRow("other lines around, no final line feed")
            << QByteArray("# notes\n[lumavane] release\nname=x\nrecent_ver=2099010100") << Newer;
        // With two keys the later one decides: 2099010100 alone would be Newer, but the following
        // value 1 ends the check as Latest.
        QTest::newRow("a later older version ends the check as latest")
            << QByteArray("[lumavane]\nrecent_ver=2099010100\nrecent_ver=1\n") << Latest;
        // One leading blank is enough to keep the key from being recognised.
        QTest::newRow("key must start the line")
            << QByteArray("[lumavane]\n recent_ver=2099010100\n") << No;
        // Lines are read 255 characters at a time: the rest of a long line is a line of its own.
        QTest::newRow("version behind 255 characters")
            << (QByteArray("[lumavane]\n") + QByteArray(255, 'x') + "recent_ver=2099010100\n")
            << Newer;
        // The 255 x characters fill exactly one piece, so "[lumavane]" begins the next piece and
        // is read as a marker line.
        QTest::newRow("section marker behind 255 characters")
            << (QByteArray(255, 'x') + "[lumavane]\nrecent_ver=2099010100\n") << Newer;
        // Empty input has no section, so NoVersion.
        QTest::newRow("empty") << QByteArray() << No;
        QTest::newRow("CRLF lines")
            << QByteArray("[lumavane]\r\nrecent_ver=2099010100\r\n") << Newer;
        QTest::newRow("empty lines between")
            << QByteArray("\n\n[lumavane]\n\n\nrecent_ver=2099010100\n\n") << Newer;
        // A line far longer than a piece: still cut into 255-character lines.
        QTest::newRow("version behind 5100 characters")
            << (QByteArray("[lumavane]\n") + QByteArray(5100, 'x') + "recent_ver=2099010100\n")
            << Newer;
        // By the 255-character cut, 65543 characters are 257 full pieces plus 8 x, so the key
        // comes after 8 x and is no line start: NoVersion. In the 5100 row, 5100 is exactly 20 ×
        // 255, so the key began a piece and was read.
        QTest::newRow("a 64 KiB line ends in a key that is no line of its own")
            << (QByteArray("[lumavane]\n") + QByteArray(65536 + 7, 'x') + "recent_ver=2099010100\n")
            << No;
    }

    // Each row is checked twice, on the bytes and on a file, so the two read overloads must give
    // the same verdict.
    void readsPublishedVersion()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, verdict);
        QCOMPARE(int(UpdateText::read(text, 2018011216u)), verdict);
        // The same from a file, as the check reads it.
        QTemporaryDir dir;
        QFile file(dir.filePath("update.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        // The file is reopened read-only so that reading starts at its beginning, after the write
        // has been flushed by close.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(int(UpdateText::read(&file, 2018011216u)), verdict);
    }

    // readVersion returns whether the text is a finite number, and it stores that number clamped
    // to the quint32 range: 1e12 becomes 4294967295 and -5 becomes 0. Text, empty input and inf
    // are refused.
    void versionNumbers_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint32>("version");
        QTest::newRow("1.5e9 with blanks") << " 1.5e9 \r\n" << true << quint32(1500000000);
        QTest::newRow("plain") << "2018011216" << true << quint32(2018011216);
        // 3000000000 is above 2^31 (2147483648), but it fits in 32 unsigned bits and must come
        // through unchanged.
        QTest::newRow("above 2^31 stays unsigned") << "3000000000" << true << quint32(3000000000u);
        QTest::newRow("beyond 32 bits") << "1e12" << true << quint32(4294967295u);
        QTest::newRow("negative") << "-5" << true << quint32(0);
        QTest::newRow("text") << "abc" << false << quint32(0);
        QTest::newRow("empty") << "" << false << quint32(0);
        QTest::newRow("infinite") << "inf" << false << quint32(0);
    }

    void versionNumbers()
    {
        QFETCH(QString, value);
        QFETCH(bool, ok);
        QFETCH(quint32, version);
        quint32 read = 0;
        QCOMPARE(UpdateText::readVersion(value, &read), ok);
        // For refused text only the false return is checked, not what was stored.
        if (ok)
            QCOMPARE(read, version);
    }

    // An updater is signed with two keys. verify must accept only the digest of the exact bytes,
    // signed by the matching key, with a signature and a key of full length.
    void signatureOfTheReleaseKeyOnly()
    {
        QTemporaryDir dir;
        SigningKey key, other;
        QVERIFY(key.make(dir.path(), "release"));
        QVERIFY(other.make(dir.path(), "other"));
        const QString updater = dir.filePath("lumavane_up");
        QFile f(updater);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray program;
        // This gives 100000 bytes of a fixed pattern (i*31 cut to char), so the content can be
        // repeated and byte 5000 exists to be flipped.
        for (int i = 0; i < 100000; ++i)
            program += char(i * 31);
        f.write(program);
        f.close();
        QVERIFY(key.sign(updater, dir.filePath("good.sig")));
        QVERIFY(other.sign(updater, dir.filePath("other.sig")));
        const QByteArray good = readFile(dir.filePath("good.sig"));
        const QByteArray foreign = readFile(dir.filePath("other.sig"));
        QCOMPARE(good.size(), UpdateSignature::SignatureSize);

        // What is signed is the updater's SHA-512 digest.
        auto digest = [](const QByteArray &bytes) {
            return QCryptographicHash::hash(bytes, UpdateSignature::Digest);
        };
        QVERIFY(UpdateSignature::verify(digest(program), good, key.publicKey));
        // The raw bytes are refused with the same signature: verify checks the digest, not the
        // file itself.
        QVERIFY(!UpdateSignature::verify(program, good, key.publicKey));
        QVERIFY(!UpdateSignature::verify(digest(program), foreign, key.publicKey));
        QVERIFY(!UpdateSignature::verify(digest(program), good, other.publicKey));
        QByteArray changed = program;
        // Flipping one low bit changes the digest, so the signature no longer fits.
        changed[5000] = char(changed[5000] ^ 1);
        QVERIFY(!UpdateSignature::verify(digest(changed), good, key.publicKey));
        QVERIFY(!UpdateSignature::verify(digest(program.left(program.size() - 1)), good,
                                         key.publicKey));
        // A signature cut to 63 bytes, one short of the 64 an Ed25519 signature has, or lengthened
        // by one byte, must be refused.
        QVERIFY(!UpdateSignature::verify(digest(program), good.left(63), key.publicKey));
        QVERIFY(!UpdateSignature::verify(digest(program), good + 'x', key.publicKey));
        // An empty signature, an empty key and a 31-byte key are each refused, not taken as a
        // match.
        QVERIFY(!UpdateSignature::verify(digest(program), QByteArray(), key.publicKey));
        QVERIFY(!UpdateSignature::verify(digest(program), good, QByteArray()));
        QVERIFY(!UpdateSignature::verify(digest(program), good, key.publicKey.left(31)));
    }

    void builtInKeyIsAnEd25519Key()
    {
        // An Ed25519 public key has 32 bytes.
        QCOMPARE(releasePublicKey().size(), UpdateSignature::PublicKeySize);
    }

    // The host is chosen in this order: LUMAVANE_UPDATE_HOST when it is set and not empty, then
    // UPDATE_HOST from the configuration, then defaultUpdateHost().
    void serverHostFromEnvironmentThenConfiguration()
    {
        QTemporaryDir dir;
        Config config(dir.filePath("lumavane.cfg"));
        const Settings settings(config);
        // The variable is unset first so that a value from the calling shell cannot decide the
        // first comparison.
        qunsetenv("LUMAVANE_UPDATE_HOST");
        // What the build names; by default nothing.
        QCOMPARE(UpdateCheck::serverHost(settings), defaultUpdateHost());
        config.set("UPDATE_HOST", "updates.example.org");
        QCOMPARE(UpdateCheck::serverHost(settings), QString("updates.example.org"));
        qputenv("LUMAVANE_UPDATE_HOST", "127.0.0.1");
        QCOMPARE(UpdateCheck::serverHost(settings), QString("127.0.0.1"));
        // An empty environment value counts as unset, so the configured host applies again.
        qputenv("LUMAVANE_UPDATE_HOST", "");
        QCOMPARE(UpdateCheck::serverHost(settings), QString("updates.example.org"));
        // The variable is unset again so that later tests in this process do not see it.
        qunsetenv("LUMAVANE_UPDATE_HOST");
        // serverPath puts "/lumavane/update/" in front of the file name.
        QCOMPARE(UpdateCheck::serverPath("update.txt"), QString("/lumavane/update/update.txt"));
    }

    // With no host, start must emit exactly one NoServer notice with its text, leave step at -1
    // and write no file into the directory.
    void withoutAServerNothingIsAsked()
    {
        QTemporaryDir dir;
        UpdateCheck check(QString(), dir.path(), 100, QByteArray(32, 'k'));
        // The spy is connected before start, and its count is read with no waiting, so the notice
        // must be emitted within start itself.
        QSignalSpy notices(&check, &UpdateCheck::notice);
        check.start();
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).value<UpdateCheck::Notice>(), UpdateCheck::NoServer);
        QCOMPARE(notices.at(0).at(1).toString(),
                 QString("No update server is set up for this copy of Lumavane: updates come "
                         "with its packages."));
        QCOMPARE(check.step(), -1);
        // The directory holds no files, so nothing was downloaded or saved.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

private:
    // If the file cannot be opened, an empty array is returned, and the size check that follows
    // then fails.
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(UpdateCoreTest)
#include "tst_updatecore.moc"
