#pragma once

#include <QCoreApplication>
#include <QString>

// How the mirroring page answers one status code of the mirroring library: the text and colour
// of its status line and what it does with the session. Pure, so the whole table is tested
// without a page.
struct MirrorStatusEffect
{
    // Its texts are shared with other pages.
    Q_DECLARE_TR_FUNCTIONS(QObject)

public:
    enum Colour
    {
        Black,
        Poor, // RGB (255, 179, 142)
        Red
    };
    enum Action
    {
        None,
        Stop,
        StopThenStart
    };

    bool changesLine = true; // false: the status line keeps its text and colour
    QString message;         // empty clears the line
    Colour colour = Black;
    Action action = None;
    bool setConnected = false;
    bool startAlarm = false; // the red network message is held for 3 s
    bool log = false;        // the message also goes to the log

    // connected: the library said the transmission succeeded; alarmHeld: the red network
    // message is still within its hold.
    static MirrorStatusEffect of(int code, int kind, quint32 value, bool connected, bool alarmHeld);
};
