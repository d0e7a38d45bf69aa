/*
 * Turns presses and releases into sendKey codes with one timer. press arms it for a hold key,
 * onHoldTimeout marks the hold and repeats volume keys, and release sends the final code.
 */
#include "core/remote/remotekeypad.h"

#include "core/remote/remotelog.h"

RemoteKeyPad::RemoteKeyPad(QObject *parent) : QObject(parent)
{
    // A precise timer keeps the one-second long press and the 300 ms repeats close to their
    // values.
    m_hold.setTimerType(Qt::PreciseTimer);
    connect(&m_hold, &QTimer::timeout, this, &RemoteKeyPad::onHoldTimeout);
}

bool RemoteKeyPad::isHoldKey(int code)
{
    return code == Home || code == VolumeUp || code == VolumeDown;
}

void RemoteKeyPad::press(int code)
{
    if (!isHoldKey(code)) {
        click(code);
        return;
    }
    // One key is held at a time: a new press takes the timer over.
    m_pressed = code;
    m_held = false;
    // Home needs only one timeout, to mark a long press; the volume keys keep firing to repeat.
    m_hold.setSingleShot(code == Home);
    m_hold.start(code == Home ? LongPressMs : RepeatDelayMs);
}

void RemoteKeyPad::release(int code)
{
    // The release of a key that a newer press replaced is ignored.
    if (code != m_pressed)
        return;
    m_hold.stop();
    m_pressed = 0;
    if (code == Home)
        emit sendKey(m_held ? HomeLong : Home);
    else
        emit sendKey(code);
    m_held = false;
}

void RemoteKeyPad::cancel()
{
    m_hold.stop();
    m_pressed = 0;
    m_held = false;
}

void RemoteKeyPad::click(int code)
{
    emit sendKey(code);
}

void RemoteKeyPad::onHoldTimeout()
{
    // Home's timeout sends nothing: it only makes the release send HomeLong.
    const int repeat = m_pressed == Home ? 0 : m_pressed;
    qCDebug(lcRemote).noquote() << "key hold : " << repeat;
    // E.g. a volume key held for 1.7 s fires at 1000, 1300 and 1600 ms, sending three repeats, and
    // its release sends one more.
    if (!m_held)
        m_hold.setInterval(RepeatIntervalMs);
    m_held = true;
    if (repeat > 0)
        emit sendKey(repeat);
}

int RemoteKeyPad::keyCodeFor(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Up:
        return Up;
    case Qt::Key_Down:
        return Down;
    case Qt::Key_Left:
        return Left;
    case Qt::Key_Right:
        return Right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Ok;
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
        return Back;
    case Qt::Key_Home:
        return Home;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_PageUp:
        return VolumeUp;
    case Qt::Key_Minus:
    case Qt::Key_PageDown:
        return VolumeDown;
    }
    // 0 means the key is not a remote key.
    return 0;
}

#include "moc_remotekeypad.cpp"
