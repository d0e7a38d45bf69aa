#pragma once

#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;
class TransportController;

// The transport panel of the remote page for TVs without the Lumavane
// service (DLNA renderers): the file playing, its state, a seek bar with
// position and duration, previous, play/pause, stop and next, volume and
// mute, and a line for what went wrong. It only shows the controller's state
// and hands it the user's clicks; the keyboard reaches the controller through
// the page. Nothing here takes the focus, so the page keeps the keys.
class TransportPanelWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TransportPanelWidget(TransportController *controller, QWidget *parent = nullptr);

    TransportController *controller() const { return m_controller; }
    QToolButton *playButton() const { return m_play; }
    QToolButton *stopButton() const { return m_stop; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *muteButton() const { return m_mute; }
    QSlider *seekSlider() const { return m_seek; }
    QSlider *volumeSlider() const { return m_volume; }
    QString titleText() const;
    QString stateText() const;
    QString timeText() const;
    QString errorText() const;

private:
    void refresh();
    void showError(const QString &text);

    TransportController *m_controller;
    QLabel *m_title;
    QLabel *m_state;
    QSlider *m_seek;
    QLabel *m_position;
    QLabel *m_duration;
    QToolButton *m_previous;
    QToolButton *m_play;
    QToolButton *m_stop;
    QToolButton *m_next;
    QToolButton *m_mute;
    QSlider *m_volume;
    QLabel *m_volumeValue;
    QLabel *m_error;
};
