// The shared-folder page: rows as the configuration holds them, adding by the
// folder chooser and by dropping one folder, the limit, ticking, deleting; and
// tvsim (on loopback) fetching "/" from the real file server sees exactly the
// ticked folders; the switch "Share with DLNA TVs".
#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/pushservice.h"
#include "core/mediaserver/mediaserver.h"
#include "core/session/tvsession.h"
#include "gui/pages/sharemanagewidget.h"
#include "modalanswer.h"
#include "tvsimprocess.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

// init gives each test a new temporary directory, config and session. stored() rereads the config
// file, so checks see what was written to disk, not only in-memory values.
class SharePageTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Each test starts with an empty config file in its own directory.
        m_dir.reset(new QTemporaryDir);
        m_cfgPath = m_dir->filePath("lumavane.cfg");
        m_config.reset(new Config(m_cfgPath));
        m_session.reset(new TvSession(*m_config));
    }

    void cleanup()
    {
        // The session goes first because it was built from *m_config.
        m_session.reset();
        m_config.reset();
    }

    void rowsFromTheConfiguration()
    {
        // A stored value is a tick flag followed by the path: "1/srv/films" is /srv/films ticked,
        // "0/srv/music" is /srv/music unticked.
        m_config->set("SHARE_FOLDER0", "1/srv/films");
        m_config->set("SHARE_FOLDER1", "0/srv/music");
        ShareManageWidget page(m_session.data());
        QCOMPARE(page.table()->rowCount(), 2);
        QVERIFY(!page.isHintShown());
        // Column 2 holds the path text; columns 0 and 1 hold the cell widgets that tick() and
        // deleteButton() look into.
        QCOMPARE(page.table()->item(0, 2)->text(), QString("/srv/films"));
        QVERIFY(tick(page, 0)->isChecked());
        QVERIFY(!tick(page, 1)->isChecked());
        QCOMPARE(page.table()->columnWidth(0), 20);
        QCOMPARE(page.table()->columnWidth(1), 20);
        QCOMPARE(page.table()->rowHeight(1), 20);

        // With the keys cleared, a new page has no rows and shows the hint instead.
        m_config->clear();
        ShareManageWidget none(m_session.data());
        QVERIFY(none.isHintShown());
        QCOMPARE(none.table()->rowCount(), 0);
    }

    void addingByChooserAndByDrop()
    {
        ShareManageWidget page(m_session.data());
        page.resize(1021, 520);
        const QString films = folder("Films"), music = folder("Music"), shows = folder("Shows");

        // The chooser is answered with films. The new row starts unticked and is saved under the
        // next key as "0" plus the path.
        FolderChooserAnswer chooser(films);
        QTest::mouseClick(button(page, "localDirBtn"), Qt::LeftButton);
        QVERIFY(chooser.answered());
        QCOMPARE(chooser.title(), QString("Add shared directory."));
        QCOMPARE(page.table()->rowCount(), 1);
        QVERIFY(!page.isHintShown());
        QVERIFY(!tick(page, 0)->isChecked());
        QCOMPARE(stored("SHARE_FOLDER0"), "0" + films);

        // Exactly one folder may be dropped.
        QVERIFY(drop(page, {music}));
        QCOMPARE(stored("SHARE_FOLDER1"), "0" + music);
        // Two folders are refused at drag-enter even though one is new, and so are a plain file
        // and an empty list.
        QVERIFY(!drop(page, {shows, music}));
        QVERIFY(!drop(page, {m_dir->filePath("lumavane.cfg")}));
        QVERIFY(!drop(page, {}));
        QCOMPARE(page.table()->rowCount(), 2);
        // A folder listed already is ignored; another letter case is another folder.
        QVERIFY(drop(page, {films}));
        QCOMPARE(page.table()->rowCount(), 2);
        const QString upper = folder("FILMS");
        QVERIFY(drop(page, {upper}));
        QCOMPARE(page.table()->rowCount(), 3);

        // Cancelling the chooser adds nothing.
        FolderChooserAnswer cancel{QString()};
        QTest::mouseClick(button(page, "localDirBtn"), Qt::LeftButton);
        QVERIFY(cancel.answered());
        QCOMPARE(page.table()->rowCount(), 3);
    }

    void eleventhFolderIsRefusedWithAWarning()
    {
        ShareManageWidget page(m_session.data());
        // addFolder returns the new row's index, 0 through 9.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(page.addFolder(folder(QString("d%1").arg(i))), i);
        // A snapshot of the config file proves the refused folder writes nothing.
        const QByteArray before = readFile(m_cfgPath);
        MessageBoxAnswer answer(QMessageBox::Ok);
        // The drag itself is valid and accepted; the limit is reported afterwards in a warning
        // box.
        QVERIFY(drop(page, {folder("eleventh")}));
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen()[0].title, QString("failed."));
        QCOMPARE(answer.seen()[0].text,
                 QString("Unable to add more shared directories.Try to cancel some shared "
                         "directories that are no longer in use!"));
        QCOMPARE(answer.seen()[0].icon, QMessageBox::Warning);
        QCOMPARE(page.table()->rowCount(), 10);
        QCOMPARE(readFile(m_cfgPath), before);
    }

    void tickingAllNoneAndDeleting()
    {
        ShareManageWidget page(m_session.data());
        for (const char *name : {"a", "b", "c", "d"})
            page.addFolder(folder(name));
        // A tick click is saved at once, turning "0" into "1" for that key.
        QTest::mouseClick(tick(page, 2), Qt::LeftButton);
        QCOMPARE(stored("SHARE_FOLDER2"), "1" + folder("c"));
        QTest::mouseClick(button(page, "allButton"), Qt::LeftButton);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(tick(page, i)->isChecked());
            QVERIFY(stored(QString("SHARE_FOLDER%1").arg(i)).startsWith("1"));
        }
        QTest::mouseClick(button(page, "noneButton"), Qt::LeftButton);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(!tick(page, i)->isChecked());
            QVERIFY(stored(QString("SHARE_FOLDER%1").arg(i)).startsWith("0"));
        }
        // Row d is ticked so its flag can be followed through the deletion.
        QTest::mouseClick(tick(page, 3), Qt::LeftButton);

        // Deleting the second row moves the rows below up one key.
        QTest::mouseClick(deleteButton(page, 1), Qt::LeftButton);
        QCOMPARE(page.table()->rowCount(), 3);
        QCOMPARE(stored("SHARE_FOLDER0"), "0" + folder("a"));
        QCOMPARE(stored("SHARE_FOLDER1"), "0" + folder("c"));
        QCOMPARE(stored("SHARE_FOLDER2"), "1" + folder("d"));
        // Keys 3 and up are gone, so the old SHARE_FOLDER3 does not linger after the shift.
        for (int i = 3; i < 10; ++i)
            QCOMPARE(stored(QString("SHARE_FOLDER%1").arg(i)), QString("<absent>"));
        // The moved row's tick still saves under its new key.
        QTest::mouseClick(tick(page, 1), Qt::LeftButton);
        QCOMPARE(stored("SHARE_FOLDER1"), "1" + folder("c"));

        for (int i = 0; i < 3; ++i) {
            // Row 0 is deleted each time, and pending events get a turn between clicks.
            QTest::mouseClick(deleteButton(page, 0), Qt::LeftButton);
            QApplication::processEvents();
        }
        QCOMPARE(page.table()->rowCount(), 0);
        QVERIFY(page.isHintShown());
        QCOMPARE(stored("SHARE_FOLDER0"), QString("<absent>"));
    }

    void dlnaSwitch()
    {
        // One configured folder, so tick(page, 0) has a row to act on.
        m_config->set("SHARE_FOLDER0", "0" + m_dir->path());
        ShareManageWidget page(m_session.data());
        QCheckBox *sharing = page.dlnaSwitch();
        QVERIFY(sharing);
        QCOMPARE(sharing->text(), QString("Share with DLNA TVs"));
        QVERIFY(sharing->isChecked()); // on unless switched off
        // Ticking a folder before the program started its servers announces nothing.
        tick(page, 0)->setChecked(true);
        // The media server has not been started in this test.
        QVERIFY(!m_session->mediaServer()->isRunning());
        sharing->setChecked(false);
        // Switching off sets DLNA_SHARE_OFF to "true" in memory, and the reread below shows it was
        // saved to the file.
        QCOMPARE(m_config->value("DLNA_SHARE_OFF"), QString("true"));
        Config saved(m_cfgPath);
        QVERIFY(saved.loadConfig());
        QCOMPARE(saved.value("DLNA_SHARE_OFF"), QString("true"));
        ShareManageWidget again(m_session.data());
        // A new page reads the stored switch and starts unchecked.
        QVERIFY(!again.dlnaSwitch()->isChecked());
        again.dlnaSwitch()->setChecked(true);
        // Switching back on clears the value to empty, and the session reports DLNA sharing on.
        QCOMPARE(m_config->value("DLNA_SHARE_OFF"), QString());
        QVERIFY(m_session->dlnaSharing());
    }

    void theTvSeesTickedFoldersOnly()
    {
        // Port 0 lets the system choose; the real port is read back through serverPort().
        QVERIFY(m_session->fileServer()->listen(QHostAddress::LocalHost, 0));
        TvEntry tv;
        tv.ip = "127.0.0.1";
        // The command server is bound to a TV entry at loopback, and pushes go out through it.
        JsonCommandServer commands(&tv);
        PushService push(&commands);
        QVERIFY(commands.listen(QHostAddress::LocalHost, 0));
        QSignalSpy connected(&commands, &JsonCommandServer::signalClientConnected);
        TvSimProcess sim;
        // tvsim connects to the command server's chosen port and picks its own UDP and HTTP ports;
        // on failure its error output is printed.
        QVERIFY2(sim.start({"--connect", "127.0.0.1", "--pc-port",
                            QString::number(commands.serverPort()), "--udp-port", "0",
                            "--http-port", "0"}),
                 sim.errorOutput().constData());
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);
        const QString root =
            QString("http://127.0.0.1:%1/").arg(m_session->fileServer()->serverPort());
        // The TV asks for "/" as its browser does; each answer lists the links it found.
        const auto browse = [&] {
            // The fetch count is taken before pushing and the lambda waits for one more, so an
            // earlier fetch is never reused. "<no fetch>" and "<status>" make a failure show up in
            // the comparison.
            const int before = sim.count("fetch");
            push.pushAppUriToClient(root);
            if (!sim.waitFor("fetch", {}, before + 1))
                return QStringList{"<no fetch>"};
            const QJsonObject fetch = sim.events("fetch").last();
            QStringList links;
            for (const QJsonValue &v : fetch["links"].toArray())
                links << v.toString();
            return fetch["status"].toInt() == 200 ? links : QStringList{"<status>"};
        };

        ShareManageWidget page(m_session.data());
        const QString films = folder("Films"), music = folder("Music");
        // Dropped folders start unticked, so "/" lists nothing at first.
        QVERIFY(drop(page, {films}));
        QVERIFY(drop(page, {music}));
        QCOMPARE(browse(), QStringList());
        QTest::mouseClick(tick(page, 1), Qt::LeftButton);
        QCOMPARE(browse(), QStringList{music});
        QTest::mouseClick(button(page, "allButton"), Qt::LeftButton);
        // Both folders are listed in row order, films before music.
        QCOMPARE(browse(), (QStringList{films, music}));
        QTest::mouseClick(deleteButton(page, 0), Qt::LeftButton);
        // Deleting the films row leaves only music listed.
        QCOMPARE(browse(), QStringList{music});
        QTest::mouseClick(button(page, "noneButton"), Qt::LeftButton);
        QCOMPARE(browse(), QStringList());
        sim.stop();
    }

private:
    QString folder(const QString &name)
    {
        const QString path = m_dir->filePath(name);
        // mkpath also succeeds when the folder already exists, so a name may be reused.
        QDir().mkpath(path);
        return path;
    }

    QString stored(const QString &key) const
    {
        // A fresh Config is read from the file on each call; "<absent>" marks a missing key.
        Config reread(m_cfgPath);
        reread.loadConfig();
        return reread.value(key, "<absent>");
    }

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        // Gives an empty array when the file cannot be opened.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Drags paths onto the page and, when the drag is accepted, drops them.
    static bool drop(QWidget *page, const QStringList &paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        const QPoint at(100, 100);
        // The events are sent directly, with no real drag. If drag-enter is rejected, the drop is
        // never sent and the result is false.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &dropped);
        // The result is whether the page accepted the drop, not whether a row was added.
        return dropped.isAccepted();
    }
    static bool drop(ShareManageWidget &page, const QStringList &paths)
    {
        // Without the cast this call would resolve to this same overload.
        return drop(static_cast<QWidget *>(&page), paths);
    }

    static QCheckBox *tick(ShareManageWidget &page, int row)
    {
        // The tick box is a child of the cell widget in column 0.
        return page.table()->cellWidget(row, 0)->findChild<QCheckBox *>();
    }

    static QPushButton *deleteButton(ShareManageWidget &page, int row)
    {
        // The delete button is a child of the cell widget in column 1.
        return page.table()->cellWidget(row, 1)->findChild<QPushButton *>();
    }

    static QPushButton *button(ShareManageWidget &page, const char *name)
    {
        return page.findChild<QPushButton *>(name);
    }

    // Holds the config file and every folder the tests create, so init replaces all of it per
    // test.
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_cfgPath;
    QScopedPointer<Config> m_config;
    QScopedPointer<TvSession> m_session;
};

QTEST_MAIN(SharePageTest)
#include "tst_sharepage.moc"
