// The connect page when no TV answers: after the quiet spell it says what to
// check (network, service, the ports, what was found of a firewall) and
// offers to add a TV by its address in the chooser.
#include "core/base/config.h"
#include "core/session/tvsession.h"
#include "core/tv/tvfinder.h"
#include "gui/dialogs/tvlistdialog.h"
#include "gui/pages/connectpagewidget.h"
#include "gui/widgets/textbutton.h"

#include <QHostAddress>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

class TstConnectPage : public QObject
{
    Q_OBJECT
private slots:
    void helpAfterQuietSpell()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Stand-ins for the firewall tools, found first on PATH: only
        // firewalld says it runs.
        for (const char *name : {"nft", "ufw", "firewall-cmd"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(qstrcmp(name, "firewall-cmd") == 0 ? "#!/bin/sh\necho running\n"
                                                       : "#!/bin/sh\nexit 1\n");
            f.close();
            f.setPermissions(f.permissions() | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(dir.path()) + ":" + qgetenv("PATH"));

        Config config(dir.filePath("lumavane.cfg"));
        // Never started: nothing is bound, nothing goes on the network.
        TvSession session(config);
        ConnectPageWidget page(&session);
        page.firewallProbe()->setUfwConf(dir.filePath("no-ufw.conf"));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(page.helpLines().isEmpty());

        session.finder()->setQuietInterval(50);
        session.finder()->start();
        QTRY_VERIFY(session.finder()->isQuiet());
        QTRY_COMPARE(page.helpLines().size(), 4);
        const QStringList lines = page.helpLines();
        QVERIFY2(lines.at(0).contains("same network"), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).contains("DLNA TV"), qPrintable(lines.at(1)));
        QVERIFY2(lines.at(2).contains("UDP port 11006") && lines.at(2).contains("11007") &&
                     lines.at(2).contains("11008"),
                 qPrintable(lines.at(2)));
        QVERIFY2(lines.at(3).contains("firewall is active") && lines.at(3).contains("firewalld"),
                 qPrintable(lines.at(3)));

        // Add by address: the chooser, its address row.
        TextButton *add = page.addByAddressButton();
        QVERIFY(add->isVisible());
        QTest::mouseClick(add, Qt::LeftButton);
        TvlistDialog *chooser = page.chooser();
        QTRY_VERIFY(chooser->isVisible());
        QList<QHostAddress> asked;
        connect(chooser, &TvlistDialog::addressEntered, this,
                [&asked](const QHostAddress &a) { asked << a; });
        QLineEdit *field = chooser->addressEdit();
        QStringList dlnaAsked;
        connect(chooser, &TvlistDialog::addByAddress, this,
                [&dlnaAsked](const QString &text) { dlnaAsked << text; });
        // An IPv4 address asks both kinds of TV, a description URL a DLNA TV.
        const struct
        {
            const char *typed;
            bool taken;
            bool dlna;
            const char *note;
        } cases[] = {
            {"tv.local", false, false, "not an IPv4"},
            {"256.1.1.1", false, false, "not an IPv4"},
            {"::1", false, false, "not an IPv4"},
            {"255.255.255.255", false, false, "not an IPv4"},
            {"224.0.0.1", false, false, "not an IPv4"},
            {"0.0.0.0", false, false, "not an IPv4"},
            {"file:///etc/passwd", false, false, "not an IPv4"},
            {"http://127.0.0.9:49152/description.xml", false, true, "Looking for a DLNA TV"},
            {" 127.0.0.2 ", true, true, "Asked 127.0.0.2"},
        };
        for (const auto &c : cases) {
            const int before = dlnaAsked.count();
            field->setText(c.typed);
            QTest::mouseClick(chooser->addButton(), Qt::LeftButton);
            QCOMPARE(asked.count(), c.taken ? 1 : 0);
            QCOMPARE(dlnaAsked.count() - before, c.dlna ? 1 : 0);
            QVERIFY2(chooser->addressNote().contains(c.note),
                     qPrintable(QString(c.typed) + ": " + chooser->addressNote()));
        }
        QCOMPARE(asked.at(0), QHostAddress("127.0.0.2"));
        // Enter in the field asks too.
        field->setText("127.0.0.3");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(asked.count(), 2);
        chooser->close();
    }
};

QTEST_MAIN(TstConnectPage)
#include "tst_connectpage.moc"
