// What the connect page's help says of a firewall: the rule sets and status
// lines the tools print, read by hand-written fixtures, and the probe running
// stand-in tools found first on PATH (no root, no real firewall touched).
#include "core/link/firewallprobe.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Input has no rules and accepts by policy; only forward drops. The row expecting NoneFound for
// this text shows that a drop on any hook but input does not make the finding Active.
const char OpenRuleset[] = R"(table inet filter {
	chain input {
		type filter hook input priority filter; policy accept;
	}
	chain forward {
		type filter hook forward priority filter; policy drop;
	}
})";

const char DropPolicy[] = R"(table inet filter {
	chain input {
		type filter hook input priority filter; policy drop;
		ct state established,related accept
		iif "lo" accept
	}
})";

// A set in braces inside the chain, then a reject rule.
const char RejectRule[] = R"(table ip firewalld {
	chain filter_INPUT {
		type filter hook input priority filter + 10; policy accept;
		tcp dport { 22, 443 } accept
		reject with icmpx admin-prohibited
	}
})";

// Drops only on output: incoming traffic passes.
const char OutputOnly[] = R"(table inet filter {
	chain output {
		type filter hook output priority filter; policy accept;
		ip daddr 10.9.9.9 drop
	}
})";

// A stand-in tool: a shell script in dir.
bool writeTool(const QTemporaryDir &dir, const char *name, const QByteArray &body)
{
    QFile f(dir.filePath(name));
    // A false result lets the caller's QVERIFY stop the test before it runs without one of its
    // tools.
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The shebang makes the body run under /bin/sh, and the closing newline ends its last command.
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    // The owner execute bit is added to the bits the file already has, since a file without it
    // cannot be started as a program. The result of setPermissions is the result of the whole
    // call.
    return f.setPermissions(f.permissions() | QFile::ExeOwner);
}
} // namespace

// Qt Test runs each private slot as one test. A slot ending in _data fills the rows of the slot
// with the same name, which then runs once per row with QFETCH reading that row.
class TstFirewallProbe : public QObject
{
    Q_OBJECT
private slots:
    void nftRuleset_data()
    {
        QTest::addColumn<QByteArray>("ruleset");
        QTest::addColumn<FirewallProbe::State>("state");
        // An empty ruleset has no tables at all and is expected as NoneFound, not Unknown.
        QTest::newRow("empty") << QByteArray() << FirewallProbe::State::NoneFound;
        QTest::newRow("input accepts")
            << QByteArray(OpenRuleset) << FirewallProbe::State::NoneFound;
        QTest::newRow("input drops by policy")
            << QByteArray(DropPolicy) << FirewallProbe::State::Active;
        QTest::newRow("input rejects by rule")
            << QByteArray(RejectRule) << FirewallProbe::State::Active;
        QTest::newRow("only output drops")
            << QByteArray(OutputOnly) << FirewallProbe::State::NoneFound;
    }

    // The static parser is called on the text directly, with no process started.
    void nftRuleset()
    {
        QFETCH(QByteArray, ruleset);
        QFETCH(FirewallProbe::State, state);
        QCOMPARE(FirewallProbe::fromNftRuleset(ruleset), state);
    }

    // Rows pair what ufw status prints with the expected state.
    void ufwStatus_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<FirewallProbe::State>("state");
        QTest::newRow("active") << QByteArray("Status: active\n\nTo Action From\n")
                                << FirewallProbe::State::Active;
        QTest::newRow("inactive") << QByteArray("Status: inactive\n")
                                  << FirewallProbe::State::NoneFound;
        // The refusal text matches neither status line. It says nothing about the firewall, so it
        // is expected as Unknown rather than NoneFound.
        QTest::newRow("needs root") << QByteArray("ERROR: You need to be root to run this script\n")
                                    << FirewallProbe::State::Unknown;
    }

    void ufwStatus()
    {
        QFETCH(QByteArray, status);
        QFETCH(FirewallProbe::State, state);
        QCOMPARE(FirewallProbe::fromUfwStatus(status), state);
    }

    // ENABLED=yes counts among other lines and with or without double quotes. Because
    // "#ENABLED=yes" contains ENABLED=yes as a substring and must still be false, the match cannot
    // be a plain substring search.
    void ufwConf()
    {
        QVERIFY(FirewallProbe::ufwEnabledIn("# comment\nENABLED=yes\nLOGLEVEL=low\n"));
        QVERIFY(FirewallProbe::ufwEnabledIn("ENABLED=\"yes\"\n"));
        QVERIFY(!FirewallProbe::ufwEnabledIn("ENABLED=no\n"));
        QVERIFY(!FirewallProbe::ufwEnabledIn("#ENABLED=yes\n"));
    }

    // The tools as a user without root meets them: nft and ufw refuse; ufw's
    // file or firewalld's state still tell. Each row: what the stand-ins
    // print and exit with, then the finding.
    void probe_data()
    {
        QTest::addColumn<QString>("nft");
        QTest::addColumn<QString>("ufw");
        QTest::addColumn<QString>("firewalld");
        QTest::addColumn<QByteArray>("ufwConf");
        QTest::addColumn<FirewallProbe::State>("state");
        // The names the finding lists as switched on. They are empty whenever nothing was found to
        // be active.
        QTest::addColumn<QStringList>("active");
        // The message goes to stderr and the exit status is 1, so neither nft nor ufw gives any
        // output to parse.
        const QString refuse = "echo 'Operation not permitted' >&2; exit 1";
        // The ufw file says no and firewall-cmd reports not running, yet the expected finding is
        // Unknown, because the refused nft and ufw leave the answer open.
        QTest::newRow("nothing tells")
            << refuse << refuse << "echo 'not running'; exit 252" << QByteArray("ENABLED=no\n")
            << FirewallProbe::State::Unknown << QStringList();
        // The config file alone is enough for Active, with ufw named, while both tools refuse.
        QTest::newRow("ufw on by its file")
            << refuse << refuse << "echo 'not running'; exit 252" << QByteArray("ENABLED=yes\n")
            << FirewallProbe::State::Active << QStringList{"ufw"};
        // The ufw file is written empty here, so only firewall-cmd printing running can make the
        // finding Active.
        QTest::newRow("firewalld running")
            << refuse << refuse << "echo running" << QByteArray() << FirewallProbe::State::Active
            << QStringList{"firewalld"};
        // The quoted 'EOF' delimiter stops the shell from expanding anything, so the heredoc
        // prints the ruleset exactly as written. nft succeeds here, so its ruleset decides.
        QTest::newRow("root: nft drops")
            << QString("cat <<'EOF'\n%1\nEOF").arg(DropPolicy) << "echo 'Status: inactive'"
            << "exit 252" << QByteArray() << FirewallProbe::State::Active
            << QStringList{"nftables"};
        // Unlike the first row, nft can be read here and shows no drop on input. That lets the
        // probe answer NoneFound instead of Unknown.
        QTest::newRow("root: all open")
            << QString("cat <<'EOF'\n%1\nEOF").arg(OpenRuleset) << "echo 'Status: inactive'"
            << "exit 252" << QByteArray() << FirewallProbe::State::NoneFound << QStringList();
    }

    void probe()
    {
        QFETCH(QString, nft);
        QFETCH(QString, ufw);
        QFETCH(QString, firewalld);
        QFETCH(QByteArray, ufwConf);
        QFETCH(FirewallProbe::State, state);
        QFETCH(QStringList, active);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        QVERIFY(writeTool(bin, "nft", nft.toUtf8()));
        QVERIFY(writeTool(bin, "ufw", ufw.toUtf8()));
        QVERIFY(writeTool(bin, "firewall-cmd", firewalld.toUtf8()));
        // The file is created even when ufwConf is empty, so the probe reads an existing empty
        // file rather than a missing one.
        QFile conf(bin.filePath("ufw.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(ufwConf);
        conf.close();
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);

        FirewallProbe probe;
        probe.setUfwConf(conf.fileName());
        // The spy is attached before start, so no emission of finished can be missed.
        QSignalSpy finished(&probe, &FirewallProbe::finished);
        probe.start();
        // start returns at once with the work still going on. The result comes later through the
        // event loop, which the QTRY macro below keeps spinning.
        QVERIFY(probe.isRunning());
        // The macro processes events while it polls, for up to 10 seconds, and requires exactly
        // one emission.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        qputenv("PATH", path);
        // The Finding is the signal's first argument, read back out of the QVariant the spy
        // stored.
        const auto finding = finished.at(0).at(0).value<FirewallProbe::Finding>();
        QCOMPARE(finding.state, state);
        QCOMPARE(finding.active, active);
        // Once finished has been emitted, the probe no longer reports itself as running.
        QVERIFY(!probe.isRunning());
    }

    // A tool that hangs is ended after its few seconds; the answer still comes.
    void hangingTool()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        // With exec, sleep replaces the shell, so the process the probe started is the one that
        // hangs, and ending it ends the sleep too.
        QVERIFY(writeTool(bin, "nft", "exec sleep 60"));
        // Both of these exit at once, so only nft can hold up the answer.
        QVERIFY(writeTool(bin, "ufw", "exit 1"));
        QVERIFY(writeTool(bin, "firewall-cmd", "exit 1"));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
        FirewallProbe probe;
        // No file by this name is ever created, so the probe finds no ufw config to read.
        probe.setUfwConf(bin.filePath("none"));
        QSignalSpy finished(&probe, &FirewallProbe::finished);
        QElapsedTimer clock;
        clock.start();
        probe.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
        qputenv("PATH", path);
        // The answer came well before the 60-second sleep would have ended, so the probe's own
        // time limit must have stopped nft.
        QVERIFY(clock.elapsed() < 10000);
        // With nft stopped, the others failing and no config file, nothing told, so the state is
        // Unknown.
        QCOMPARE(finished.at(0).at(0).value<FirewallProbe::Finding>().state,
                 FirewallProbe::State::Unknown);
    }
};

// QTEST_GUILESS_MAIN provides a QCoreApplication, whose event loop the asynchronous probe and the
// QTRY macros need.
QTEST_GUILESS_MAIN(TstFirewallProbe)
#include "tst_firewallprobe.moc"
