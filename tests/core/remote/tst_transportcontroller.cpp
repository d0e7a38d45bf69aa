// The transport panel's logic without a TV: its keyboard keys, its times and
// the folder order that previous and next follow.
#include "core/remote/transportcontroller.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Action = TransportController::Action;

// Checks TransportController's static rules as plain functions of their inputs, plus one
// controller that has no TV, so no network or simulator is needed.
class TransportControllerTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a Qt key and modifier mask as ints with the expected Action: several keys for
    // one action, modifiers that leave the action alone, and Ctrl or Alt combinations that must
    // give None.
    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<Action>("action");
        const int none = Qt::NoModifier;
        QTest::newRow("Space") << int(Qt::Key_Space) << none << Action::PlayPause;
        QTest::newRow("media play/pause")
            << int(Qt::Key_MediaTogglePlayPause) << none << Action::PlayPause;
        QTest::newRow("S") << int(Qt::Key_S) << none << Action::Stop;
        QTest::newRow("media stop") << int(Qt::Key_MediaStop) << none << Action::Stop;
        QTest::newRow("Left") << int(Qt::Key_Left) << none << Action::SeekBack;
        QTest::newRow("Right") << int(Qt::Key_Right) << none << Action::SeekForward;
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << none << Action::Previous;
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << none << Action::Next;
        QTest::newRow("media next") << int(Qt::Key_MediaNext) << none << Action::Next;
        QTest::newRow("Up") << int(Qt::Key_Up) << none << Action::VolumeUp;
        // The keypad plus carries KeypadModifier; unlike Ctrl or Alt, that modifier must not turn
        // the key into None.
        QTest::newRow("+ on the keypad")
            << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << Action::VolumeUp;
        QTest::newRow("=") << int(Qt::Key_Equal) << none << Action::VolumeUp;
        QTest::newRow("Down") << int(Qt::Key_Down) << none << Action::VolumeDown;
        QTest::newRow("-") << int(Qt::Key_Minus) << none << Action::VolumeDown;
        QTest::newRow("M") << int(Qt::Key_M) << none << Action::Mute;
        // Shift is ignored: Shift+M mutes as M does.
        QTest::newRow("Shift+M") << int(Qt::Key_M) << int(Qt::ShiftModifier) << Action::Mute;
        // With Ctrl or Alt held the controller answers None, leaving the combination to the
        // window.
        QTest::newRow("Ctrl+S is the window's")
            << int(Qt::Key_S) << int(Qt::ControlModifier) << Action::None;
        QTest::newRow("Alt+Left is the window's")
            << int(Qt::Key_Left) << int(Qt::AltModifier) << Action::None;
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << Action::None;
        QTest::newRow("Home") << int(Qt::Key_Home) << none << Action::None;
    }

    // QTEST compares the result with the row's column named action, so that name must match the
    // one given to addColumn.
    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QTEST(TransportController::actionForKey(key, Qt::KeyboardModifiers(modifiers)), "action");
    }

    // The first loop's four seek and volume actions must repeat while held; the second covers
    // every other Action this test names, None included.
    void onlySeekingAndVolumeRepeat()
    {
        for (Action a :
             {Action::SeekBack, Action::SeekForward, Action::VolumeUp, Action::VolumeDown})
            QVERIFY(TransportController::repeats(a));
        for (Action a : {Action::PlayPause, Action::Stop, Action::Previous, Action::Next,
                         Action::Mute, Action::None})
            QVERIFY(!TransportController::repeats(a));
    }

    // Minus one means an unknown time and prints as dashes. Times are cut, not rounded: 999 ms
    // gives 0:00 and 3599999 ms gives 59:59. From an hour up an hours field appears and minutes
    // take two digits: 7384000 ms is 2 h 3 min 4 s, so 2:03:04.
    void times_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown") << qint64(-1) << "--:--";
        QTest::newRow("zero") << qint64(0) << "0:00";
        QTest::newRow("under a second") << qint64(999) << "0:00";
        QTest::newRow("5 s") << qint64(5000) << "0:05";
        QTest::newRow("59:59") << qint64(3599999) << "59:59";
        QTest::newRow("an hour") << qint64(3600000) << "1:00:00";
        QTest::newRow("a film") << qint64((2 * 3600 + 3 * 60 + 4) * 1000) << "2:03:04";
    }

    void times()
    {
        QFETCH(qint64, ms);
        QTEST(TransportController::timeText(ms), "text");
    }

    // From a video, folderFiles lists the folder's videos in natural order ignoring case, so 2
    // comes before 10; Clip.MP4 is left out because its suffix is upper case, and the folder named
    // like a video is skipped.
    void folderOrder()
    {
        QTemporaryDir dir;
        for (const char *name : {"Episode 10.mp4", "episode 2.mp4", "Episode 1.mkv", "notes.txt",
                                 "song 1.mp3", "Clip.MP4", "cover.jpg", "a.srt"}) {
            // Opening for writing creates the file; its contents play no part in these checks.
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir.path()).mkdir("Episode 3.mp4")); // a folder is no file
        // Videos with videos, as a file manager lists them; the push rule's
        // suffixes letter for letter (Clip.MP4 is not one).
        QCOMPARE(TransportController::folderFiles(dir.filePath("episode 2.mp4")),
                 (QStringList{dir.filePath("Episode 1.mkv"), dir.filePath("episode 2.mp4"),
                              dir.filePath("Episode 10.mp4")}));
        // A kind with one file in the folder gives a list of just that file.
        QCOMPARE(TransportController::folderFiles(dir.filePath("song 1.mp3")),
                 QStringList{dir.filePath("song 1.mp3")});
        QCOMPARE(TransportController::folderFiles(dir.filePath("cover.jpg")),
                 QStringList{dir.filePath("cover.jpg")});
        // A file of a kind the TV does not take gives an empty list, not itself.
        QVERIFY(TransportController::folderFiles(dir.filePath("notes.txt")).isEmpty());
    }

    // A default controller has no TV: even when made active, every listed action is refused and
    // the state stays NoMedia.
    void withoutATvNothingGoes()
    {
        TransportController c;
        QVERIFY(!c.isAvailable());
        c.setActive(true);
        for (Action a : {Action::PlayPause, Action::Stop, Action::SeekForward, Action::Next,
                         Action::VolumeUp, Action::Mute})
            QVERIFY(!c.trigger(a));
        QCOMPARE(c.state(), Tv::TransportState::NoMedia);
    }
};

QTEST_GUILESS_MAIN(TransportControllerTest)
#include "tst_transportcontroller.moc"
