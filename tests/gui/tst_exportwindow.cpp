// The export window against TVs that answer every export with a redirect
// (tvsim --http-redirect-to), on loopback inside a private namespace: to a
// file of this PC, round and round, to another host; and the window while the
// TV's folders are still being listed, which its button cancels.
#include "core/tvfiles/tvfilebrowser.h"
#include "filetree.h"
#include "gui/dialogs/httpdowndialog.h"
#include "scriptedprompt.h"
#include "tests/common/isolation.h"
#include "tests/common/skip.h"
#include "tvsimprocess.h"

#include <QCryptographicHash>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const quint16 FilePort = 11801;  // a TV that redirects every export to a local file
const quint16 LoopPort = 11802;  // ... to the same path below /again, without end
const quint16 AwayPort = 11803;  // ... to the same path on another host
const quint16 PlainPort = 11804; // serves its files

} // namespace

class ExportWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!onlyLoopback())
            LUMAVANE_SKIP("needs the private namespace of run-isolated for fixed ports");
        QVERIFY(QDir().mkpath(m_tv.path() + "/Movies"));
        QFile a(m_tv.path() + "/Movies/a.bin");
        QVERIFY(a.open(QIODevice::WriteOnly));
        for (int i = 0; i < 5000; ++i)
            a.write(QByteArray::number(i * 7919) + ' ');
        a.close();
        const QStringList common{"--udp-port", "0", "--root", m_tv.path()};
        QVERIFY(m_fileTv.start(common + QStringList{"--http-port", QString::number(FilePort),
                                                    "--http-redirect-to", "file:///etc/passwd"}));
        QVERIFY(m_loopTv.start(common + QStringList{"--http-port", QString::number(LoopPort),
                                                    "--http-redirect-to", "/again{path}"}));
        // "localhost" is another host than the TV's 127.0.0.1, as far as names go.
        QVERIFY(m_awayTv.start(
            common + QStringList{"--http-port", QString::number(AwayPort), "--http-redirect-to",
                                 QString("http://localhost:%1{path}").arg(PlainPort)}));
        QVERIFY(m_plainTv.start(common + QStringList{"--http-port", QString::number(PlainPort)}));
    }

    void cleanupTestCase()
    {
        for (TvSimProcess *tv : {&m_fileTv, &m_loopTv, &m_awayTv, &m_plainTv})
            tv->stop();
    }

    // A redirect to file:// is never asked about, even by a user who says yes
    // to everything: nothing of this PC lands in the export folder.
    void redirectToALocalFileIsRefused()
    {
        QTemporaryDir dest;
        ScriptedPrompt prompt;
        prompt.answers = QList<bool>{true, true, true, true};
        exportFiles({{"/Movies/a.bin", "a.bin"}, {"/notes.txt", "passwd"}}, dest.path(), FilePort,
                    &prompt);
        QCOMPARE(prompt.texts("question"), QStringList());
        QCOMPARE(filesBelow(dest.path()), QStringList());
        // One warning for the whole export, naming each file.
        QCOMPARE(prompt.texts("warning"),
                 QStringList{"Not exported, for a redirect that was not followed:\n"
                             "a.bin: the TV redirected it to file:///etc/passwd, which is not a "
                             "web address\n"
                             "passwd: the TV redirected it to file:///etc/passwd, which is not a "
                             "web address"});
    }

    // A redirect loop asks at most five times per file, then the file is given up.
    void redirectLoopEndsAfterFiveHops()
    {
        QTemporaryDir dest;
        ScriptedPrompt prompt;
        for (int i = 0; i < 20; ++i)
            prompt.answers << true;
        m_loopTv.clearEvents();
        exportFiles({{"/Movies/a.bin", "a.bin"}}, dest.path(), LoopPort, &prompt);
        const QStringList asked = prompt.texts("question");
        QCOMPARE(asked.size(), 5);
        QCOMPARE(asked.first(),
                 QString("Redirect to http://127.0.0.1:%1/again/Movies/a.bin ?").arg(LoopPort));
        QCOMPARE(asked.last(), QString("Redirect to http://127.0.0.1:%1/again/again/again/again/"
                                       "again/Movies/a.bin ?")
                                   .arg(LoopPort));
        QCOMPARE(prompt.texts("warning"),
                 QStringList{"Not exported, for a redirect that was not followed:\n"
                             "a.bin: the TV redirected it more than 5 times"});
        QCOMPARE(filesBelow(dest.path()), QStringList());
        QTRY_COMPARE(m_loopTv.count("http"), 6);
    }

    // Another host is asked about by name; yes fetches the file from there.
    void redirectToAnotherHostIsAsked_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void redirectToAnotherHostIsAsked()
    {
        QFETCH(bool, answer);
        QTemporaryDir dest;
        ScriptedPrompt prompt;
        prompt.answers = {answer};
        exportFiles({{"/Movies/a.bin", "a.bin"}}, dest.path(), AwayPort, &prompt);
        QCOMPARE(
            prompt.texts("question"),
            QStringList{QString("Redirect to http://localhost:%1/Movies/a.bin ?").arg(PlainPort)});
        QCOMPARE(prompt.texts("warning"), QStringList());
        if (answer) {
            QCOMPARE(filesBelow(dest.path()), QStringList{"a.bin"});
            QCOMPARE(fileBytes(dest.filePath("a.bin")), fileBytes(m_tv.path() + "/Movies/a.bin"));
        } else {
            QCOMPARE(filesBelow(dest.path()), QStringList());
        }
    }

    // While the folders are listed, the window shows what was found; its
    // button ends the walk: no more listings, nothing fetched, nothing made.
    void listingIsCancelledFromTheWindow()
    {
        QTemporaryDir dest;
        ScriptedPrompt prompt;
        TvFileBrowser browser;
        QSignalSpy requests(&browser, &TvFileBrowser::listRequest);
        auto *dialog = new HttpDownDialog({}, dest.path(), "127.0.0.1", PlainPort, &prompt);
        QPointer<HttpDownDialog> guard(dialog);
        connect(dialog, &HttpDownDialog::collectCancelled, &browser, &TvFileBrowser::cancelWalk);
        QVERIFY(browser.startWalk({{"/wide", "wide", true}}));
        dialog->collect(browser.walk());
        dialog->show();
        QCOMPARE(requests.count(), 1);
        // A TV whose every folder holds 100 folders.
        auto hundred = [] {
            RecordList records;
            for (int i = 0; i < 100; ++i)
                records.append({{"name", QString("d%1").arg(i)}, {"type", "1"}});
            return records;
        };
        for (int i = 0; i < 3; ++i)
            browser.listed(hundred(), true);
        QCOMPARE(requests.count(), 4);
        QCOMPARE(dialog->fileNameText(), QString("Listing the TV's folders..."));
        QCOMPARE(dialog->rateText(), QString("301 folders, 0 files"));

        QTest::mouseClick(dialog->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
        QTRY_VERIFY(guard.isNull() || !dialog->isVisible());
        QVERIFY(!browser.isWalking());
        // The answer still owed is taken and dropped: no further listing.
        browser.listed(hundred(), true);
        QCOMPARE(requests.count(), 4);
        QCOMPARE(QDir(dest.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(prompt.asked.size(), 0);
    }

private:
    void exportFiles(const ExportItems &items, const QString &dest, quint16 port,
                     ScriptedPrompt *prompt)
    {
        auto *dialog = new HttpDownDialog(items, dest, "127.0.0.1", port, prompt);
        QPointer<HttpDownDialog> guard(dialog);
        dialog->show();
        dialog->start();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull() || !dialog->isVisible(), 30000);
    }

    QTemporaryDir m_tv;
    TvSimProcess m_fileTv;
    TvSimProcess m_loopTv;
    TvSimProcess m_awayTv;
    TvSimProcess m_plainTv;
};

QTEST_MAIN(ExportWindowTest)
#include "tst_exportwindow.moc"
