/*
 * Checks the program's log handler from formatting to display. Each message type gets a fixed
 * prefix and a timestamp, and lines reach dbgMsgDialog windows through MsgHandlerWapper's
 * signalMsg. A window shows only lines logged after it was built, and caps both each message and
 * its own line count. Lines logged on worker threads arrive whole and in order on the GUI thread.
 * For the fatal case, main reruns this same executable with --fatal-child so qFatal can end a
 * separate process while the test reads that process's output; PeerText::forLog is checked
 * alongside for how it shortens peer bytes for the log.
 */
#include "core/base/msghandlerwapper.h"
#include "core/base/peertext.h"
#include "gui/dialogs/dbgmsgdialog.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <cstring>

// Runs under the QApplication that main builds, since several slots create dbgMsgDialog widgets;
// each slot's windows are locals, so lines from one slot can only show in windows made in that
// slot.
class MsgHandlerTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row pairs a message type with the exact expected line: prefix, the fixed time, two
    // spaces, a colon, the text and a newline. QtWarningMsg takes the plain "Error:" prefix, and
    // QtInfoMsg falls to the catch-all prefix with a space before its colon.
    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("line");
        QTest::newRow("debug") << int(QtDebugMsg) << "Debug: 16:25:01.123  : x\n";
        QTest::newRow("warning") << int(QtWarningMsg) << "Error: 16:25:01.123  : x\n";
        QTest::newRow("critical") << int(QtCriticalMsg) << "Critical Error: 16:25:01.123  : x\n";
        QTest::newRow("fatal") << int(QtFatalMsg) << "Fatal Error: 16:25:01.123  : x\n";
        QTest::newRow("info is not one of ours")
            << int(QtInfoMsg) << "Unknow Msg Type : 16:25:01.123  : x\n";
    }

    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QString, line);
        // formatLine takes the time as a string rather than reading the clock, which is what lets
        // every expected line be compared exactly.
        QCOMPARE(MsgHandlerWapper::formatLine(QtMsgType(type), "x", "16:25:01.123"), line);
    }

    // The message logged before either window exists must show in neither, while both windows get
    // the two later lines; this shows windows do not replay earlier output.
    void windowsShowLinesFromTheirFirstOpening()
    {
        qDebug("logged before any window");
        dbgMsgDialog first;
        dbgMsgDialog second;
        qDebug("hello windows");
        qWarning("a warning");
        // The windows are read only after pending events run, so any line delivered through the
        // event loop has already arrived.
        QCoreApplication::processEvents();
        for (dbgMsgDialog *dialog : {&first, &second}) {
            const QString text = dialog->browser()->toPlainText();
            QVERIFY2(!text.contains("logged before any window"), qPrintable(text));
            // The time must have the HH:MM:SS.mmm shape; MultilineOption makes ^ and $ match at
            // each line of the window text, not only at its two ends.
            QVERIFY(QRegularExpression("^Debug: \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  : hello windows$",
                                       QRegularExpression::MultilineOption)
                        .match(text)
                        .hasMatch());
            QVERIFY(text.contains(QRegularExpression("Error: [0-9:.]+  : a warning")));
        }
        // Title and size are checked on the first window only; both windows are built the same
        // way.
        QCOMPARE(first.windowTitle(), QString("Program log"));
        QCOMPARE(first.size(), QSize(800, 480));
    }

    // forLog keeps at most limit bytes and adds " ... (N bytes)" with the full length only when it
    // cuts: 16 bytes at limit 16 come back whole, 17 give 16 x's plus " ... (17 bytes)", and 60 ×
    // 1024 × 1024 = 62914560 bytes shrink to 1024 x's plus that count.
    void peerTextForLog_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("line");
        QTest::newRow("short") << QByteArray("a reply") << 16 << "a reply";
        QTest::newRow("at the limit") << QByteArray(16, 'x') << 16 << QString(16, 'x');
        QTest::newRow("cut") << QByteArray(17, 'x') << 16 << QString(16, 'x') + " ... (17 bytes)";
        QTest::newRow("60 MiB at the default limit")
            << QByteArray(60 * 1024 * 1024, 'x') << 1024
            << QString(1024, 'x') + " ... (62914560 bytes)";
    }

    void peerTextForLog()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, limit);
        QFETCH(QString, line);
        QCOMPARE(PeerText::forLog(bytes, limit), line);
    }

    // A huge line reaches the window cut, and the window keeps its last lines only.
    void windowBounded()
    {
        // A message of 3 × 1024 × 1024 = 3145728 characters must be cut before display: the window
        // text stays under MaxMessageChars plus 100 for prefix and note, and the note gives the
        // original length in characters.
        dbgMsgDialog dialog;
        const QString huge(3 * 1024 * 1024, QLatin1Char('y'));
        qDebug().noquote() << huge;
        QCoreApplication::processEvents();
        QString text = dialog.browser()->toPlainText();
        QVERIFY2(text.size() < MsgHandlerWapper::MaxMessageChars + 100,
                 qPrintable(QString::number(text.size())));
        QVERIFY(text.contains(QString(MsgHandlerWapper::MaxMessageChars, QLatin1Char('y')) +
                              " ... (3145728 characters)"));
        // MaxLines + 100 more lines push the huge line out; numbered from 0, lines "bounded 0" to
        // "bounded 99" must be gone and the last, numbered MaxLines + 99, kept; the block count
        // may be one over MaxLines.
        for (int i = 0; i < dbgMsgDialog::MaxLines + 100; ++i)
            qDebug("bounded %d", i);
        QCoreApplication::processEvents();
        QVERIFY(dialog.browser()->document()->blockCount() <= dbgMsgDialog::MaxLines + 1);
        text = dialog.browser()->toPlainText();
        QVERIFY(!text.contains(QStringLiteral("yyyy")));
        QVERIFY(!text.contains(
            QRegularExpression("  : bounded 99$", QRegularExpression::MultilineOption)));
        QVERIFY(text.contains(
            QRegularExpression(QStringLiteral("  : bounded %1$").arg(dbgMsgDialog::MaxLines + 99),
                               QRegularExpression::MultilineOption)));
    }

    // Closing the dialog does not stop it from receiving: a line logged afterwards is still in its
    // text.
    void closedWindowKeepsReceiving()
    {
        dbgMsgDialog dialog;
        dialog.show();
        dialog.close();
        qDebug("after close");
        QCoreApplication::processEvents();
        QVERIFY(dialog.browser()->toPlainText().contains("after close"));
    }

    // Four threads log 500 lines each while signalMsg goes to a lambda in this object; the lambda
    // records whether it ever ran off the GUI thread and collects every line for the order check.
    void linesFromManyThreadsArriveWholeOnGuiThread()
    {
        MsgHandlerWapper *handler = MsgHandlerWapper::instance();
        QStringList lines;
        bool offThread = false;
        QThread *gui = QThread::currentThread();
        // The lambda captures locals by reference, so it is disconnected before the slot returns
        // and they go out of scope.
        auto conn = connect(handler, &MsgHandlerWapper::signalMsg, this, [&](const QString &line) {
            offThread |= QThread::currentThread() != gui;
            lines << line;
        });

        const int threads = 4;
        const int perThread = 500;
        QList<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers << QThread::create([t] {
                for (int i = 0; i < perThread; ++i)
                    qDebug("thread %d message %d with some padding text to make lines longer", t,
                           i);
            });
            workers.last()->start();
        }
        for (QThread *w : workers) {
            // Threads from QThread::create are not deleted by Qt, so each is waited for and then
            // deleted; a worker still running after 60 s fails the test.
            QVERIFY(w->wait(60000));
            delete w;
        }
        // Finished workers do not mean delivered lines: lines queued to the GUI thread arrive only
        // as events run, which QTRY_COMPARE_WITH_TIMEOUT does while it polls, for up to 30 s.
        QTRY_COMPARE_WITH_TIMEOUT(lines.size(), threads * perThread, 30000);
        disconnect(conn);

        QVERIFY(!offThread);
        // A line that matches whole, ending in its newline, shows no other thread's text was
        // interleaved into it.
        const QRegularExpression whole(
            "^Debug: \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  : thread (\\d) message "
            "(\\d+) with some padding text to make lines longer\\n$");
        // next[t] counts the lines seen so far from thread t, so each message number must equal
        // it; the single-digit capture is enough for 4 threads.
        QVector<int> next(threads, 0);
        for (const QString &line : lines) {
            const auto m = whole.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const int t = m.captured(1).toInt();
            // Each thread's lines keep their order.
            QCOMPARE(m.captured(2).toInt(), next[t]++);
        }
    }

    // qFatal aborts, so it runs in a child process. A crash exit with "ready" on stdout but no
    // fatal line shows the process ends before the fatal message reaches signalMsg listeners.
    void fatalEndsProcessWithoutShowingItsLine()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--fatal-child"});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QByteArray out = child.readAllStandardOutput();
        QVERIFY(out.contains("ready"));
        QVERIFY2(!out.contains("the fatal line"), out.constData());
    }
};

// Child mode: prints every delivered line, then logs a fatal message.
static int fatalChild(int argc, char **argv)
{
    // A QCoreApplication is enough, as no window is made; each delivered line is flushed at once
    // so "ready" reaches the parent's pipe before the abort.
    QCoreApplication app(argc, argv);
    QObject::connect(MsgHandlerWapper::instance(), &MsgHandlerWapper::signalMsg,
                     [](const QString &line) {
                         std::fputs(line.toUtf8().constData(), stdout);
                         std::fflush(stdout);
                     });
    qDebug("ready");
    // qFatal does not return; the return statement only completes the function.
    qFatal("the fatal line");
    return 0;
}

int main(int argc, char **argv)
{
    // The child argument is checked before any application object exists, so the child builds only
    // a QCoreApplication and runs none of the test slots.
    if (argc > 1 && std::strcmp(argv[1], "--fatal-child") == 0)
        return fatalChild(argc, argv);
    QApplication app(argc, argv);
    MsgHandlerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_msghandler.moc"
