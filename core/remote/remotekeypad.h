#pragma once

#include <QObject>
#include <QTimer>

// Turns presses and releases of the remote's keys into the key codes the TV
// gets. Home sends 4124 when let go within a second and -4124 (a long press)
// when held longer; nothing goes out at the press itself. A volume key sends
// its code when let go, and while held once after a second and then every
// 300 ms. Every other key is a plain click. On-screen buttons and keyboard
// keys (whose system auto-repeat is ignored) both end up here, so they follow
// the same rules; the keypad is the one source of repeats.
class RemoteKeyPad : public QObject
{
    Q_OBJECT
public:
    enum Key : int
    {
        Power = 26,
        U = 4148,
        App = 4121,
        TvAv = 2001,
        Up = 19,
        Down = 20,
        Left = 21,
        Right = 22,
        Ok = 23,
        Back = 4,
        Setting = 82,
        Home = 4124,
        HomeLong = -4124,
        VolumeUp = 24,
        VolumeDown = 25
    };
    static constexpr int LongPressMs = 1000;
    static constexpr int RepeatDelayMs = 1000;
    static constexpr int RepeatIntervalMs = 300;

    explicit RemoteKeyPad(QObject *parent = nullptr);

    // Home and the volume keys have hold rules; any other code is sent at once.
    static bool isHoldKey(int code);
    // The TV key code of a keyboard key (a Qt::Key), 0 for keys the remote
    // does not use.
    static int keyCodeFor(int qtKey);
    void press(int code);
    void release(int code);
    void click(int code);
    // Forgets the key held, sending nothing (its release will not come).
    void cancel();

    // The key held down now (0 when none), and whether it has been held past
    // its first second.
    int pressedKey() const { return m_pressed; }
    bool isHeld() const { return m_held; }

signals:
    void sendKey(int code);

private:
    void onHoldTimeout();

    QTimer m_hold;
    int m_pressed = 0;
    bool m_held = false;
};
