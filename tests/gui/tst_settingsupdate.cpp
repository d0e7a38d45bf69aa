// The version check as the user meets it on the settings page: "查看", the
// boxes it shows and the question it asks, against updatesim on port 80 in a
// private namespace (run-isolated). Test updaters are signed at run time.
#include "core/base/config.h"
#include "core/base/version.h"
#include "core/session/tvsession.h"
#include "gui/dialogs/settingdialog.h"
#include "gui/pages/basicsettingwidget.h"
#include "modalanswer.h"
#include "signingkey.h"
#include "tests/common/isolation.h"
#include "tests/common/skip.h"
#include "updatesimprocess.h"

#include <QTemporaryDir>
#include <QtTest>

// Each test writes update.txt and a signed script into a fresh server root and starts updatesim on
// it. It then opens the settings dialog, clicks the update button and answers every message box
// through MessageBoxAnswer. Finally it checks the recorded boxes, the quitApp signal and the
// marker file the script would write.
class SettingsUpdateTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The tests use the fixed port 80, so they run only where onlyLoopback() holds.
        if (!onlyLoopback())
            LUMAVANE_SKIP("needs the private namespace of run-isolated for port 80");
        QVERIFY(m_home.isValid());
        // Per-user data paths resolve under m_home, so files the dialog stores are removed with
        // the temporary home.
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        // The update host becomes loopback, where each test starts updatesim.
        qputenv("LUMAVANE_UPDATE_HOST", "127.0.0.1");
        // Two keys: m_key is the one the dialog is told to trust through setPublicKey, and m_other
        // signs the updater in the refusal test.
        QVERIFY(m_key.make(m_home.path(), "release"));
        QVERIFY(m_other.make(m_home.path(), "other"));
        m_config.reset(new Config(m_home.filePath("lumavane.cfg")));
        // The session is built from *m_config, so the config must exist first and outlive it.
        m_session.reset(new TvSession(*m_config));
    }

    void cleanupTestCase()
    {
        // Reversed order of construction: the session goes before the config it was built from.
        m_session.reset();
        m_config.reset();
    }

    void init()
    {
        // init runs before every test function and every data row, so no update.txt or marker is
        // left over from a previous run.
        m_server.reset(new QTemporaryDir);
        m_marker = m_server->filePath("updater-ran");
    }

    void sameVersionSaysSo()
    {
        // Publishing the running build's own number is not newer, so the check reports the latest
        // version.
        publish(quint32(BuildNumber), m_key);
        UpdateSimProcess sim;
        QVERIFY(sim.start({"--root", m_server->path(), "--port", "80"}));
        SettingDialog dialog(m_session.data());
        dialog.basicPage()->updateCheck()->setPublicKey(m_key.publicKey);
        MessageBoxAnswer answer(QMessageBox::Ok);
        QTest::mouseClick(dialog.findChild<QPushButton *>("updateButton"), Qt::LeftButton);
        // The check runs asynchronously; count 1 also proves no second box appeared.
        QTRY_COMPARE_WITH_TIMEOUT(answer.count(), 1, 30000);
        QCOMPARE(answer.seen()[0].title, QString("version"));
        QCOMPARE(answer.seen()[0].text, QString("You have installed the latest version"));
    }

    void newerVersionAsksThenRunsTheUpdater_data()
    {
        // Row "yes" accepts the offer and row "no" declines it.
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void newerVersionAsksThenRunsTheUpdater()
    {
        QFETCH(bool, yes);
        // One above the build number is newer: build 120 publishes 121.
        publish(quint32(BuildNumber) + 1, m_key);
        UpdateSimProcess sim;
        QVERIFY(sim.start({"--root", m_server->path(), "--port", "80"}));
        SettingDialog dialog(m_session.data());
        UpdateCheck *check = dialog.basicPage()->updateCheck();
        check->setPublicKey(m_key.publicKey);
        QSignalSpy quit(&dialog, &SettingDialog::quitApp);
        MessageBoxAnswer answer(yes ? QMessageBox::Yes : QMessageBox::No);
        QTest::mouseClick(dialog.findChild<QPushButton *>("updateButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(answer.count(), 1, 30000);
        QCOMPARE(answer.seen()[0].title, QString("update"));
        QCOMPARE(answer.seen()[0].text, QString("Found a new version, whether to upgrade?"));
        QCOMPARE(answer.seen()[0].buttons.size(), 2);
        if (yes) {
            // Accepting makes the dialog emit quitApp, and the downloaded script runs and creates
            // the marker.
            QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, 30000);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_marker), 30000);
        } else {
            // Declining ends with step() at -1 and no downloaded file left in dataDir().
            QTRY_COMPARE(check->step(), -1);
            QCOMPARE(QDir(check->dataDir()).entryList(QDir::Files), QStringList());
            QCOMPARE(quit.count(), 0);
        }
        QCOMPARE(answer.count(), 1);
    }

    void unsignedUpdaterIsRefusedWithAWarning()
    {
        // Signed with m_other while the dialog trusts only m_key's public key.
        publish(quint32(BuildNumber) + 1, m_other);
        UpdateSimProcess sim;
        QVERIFY(sim.start({"--root", m_server->path(), "--port", "80"}));
        SettingDialog dialog(m_session.data());
        UpdateCheck *check = dialog.basicPage()->updateCheck();
        check->setPublicKey(m_key.publicKey);
        QSignalSpy quit(&dialog, &SettingDialog::quitApp);
        MessageBoxAnswer answer(QMessageBox::Yes);
        QTest::mouseClick(dialog.findChild<QPushButton *>("updateButton"), Qt::LeftButton);
        // Two boxes: index 0 is the update question answered Yes, index 1 the warning.
        QTRY_COMPARE_WITH_TIMEOUT(answer.count(), 2, 30000);
        QCOMPARE(answer.seen()[1].icon, QMessageBox::Warning);
        QCOMPARE(answer.seen()[1].text,
                 QString("The downloaded update is not signed correctly and was not run."));
        QCOMPARE(quit.count(), 0);
        // The script never ran, and no downloaded file was kept.
        QVERIFY(!QFile::exists(m_marker));
        QCOMPARE(QDir(check->dataDir()).entryList(QDir::Files), QStringList());
    }

private:
    void publish(quint32 version, const SigningKey &key)
    {
        QFile text(m_server->filePath("update.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        // For version 121 this writes "[lumavane]\nrecent_ver=121\n".
        text.write("[lumavane]\nrecent_ver=" + QByteArray::number(version) + "\n");
        text.close();
        QFile updater(m_server->filePath("lumavane_up"));
        QVERIFY(updater.open(QIODevice::WriteOnly));
        // The marker path is single-quoted so a space in the temporary path does not split the
        // shell argument.
        updater.write("#!/bin/sh\necho ran > '" + m_marker.toUtf8() + "'\n");
        updater.close();
        // The signature is stored next to the script as lumavane_up.sig.
        QVERIFY(key.sign(updater.fileName(), m_server->filePath("lumavane_up.sig")));
    }

    // Lives for the whole run and holds the data directory, the key files and the config.
    QTemporaryDir m_home;
    SigningKey m_key;
    SigningKey m_other;
    QScopedPointer<Config> m_config;
    QScopedPointer<TvSession> m_session;
    QScopedPointer<QTemporaryDir> m_server;
    // Path of the file the published script writes when it runs; it changes with each new server
    // root.
    QString m_marker;
};

QTEST_MAIN(SettingsUpdateTest)
#include "tst_settingsupdate.moc"
