/*
 * Builds the transport panel's controls, lays them out and wires them to a TransportController.
 * Button clicks and slider releases become controller calls. The controller's changed and
 * errorChanged signals redraw the panel through refresh and showError. Refresh reads every shown
 * value back from the controller instead of keeping its own copy, and leaves alone any slider the
 * user is holding. The text accessors read the labels back exactly as they are shown.
 */
#include "gui/widgets/transportpanelwidget.h"

#include "core/remote/transportcontroller.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Makes a flat, fixed-size media button with a standard style icon. Because of NoFocus, a click
// leaves the keyboard focus where it was.
QToolButton *transportButton(QWidget *parent, QStyle::StandardPixmap icon, const QString &name,
                             const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setIconSize(QSize(22, 22));
    b->setFixedSize(44, 40);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(name);
    b->setToolTip(tip);
    return b;
}

QSlider *panelSlider(QWidget *parent, const QString &name, const QString &tip)
{
    auto *s = new QSlider(Qt::Horizontal, parent);
    // Like the buttons, the slider never takes focus, so keys keep going to whatever widget holds
    // it.
    s->setFocusPolicy(Qt::NoFocus);
    // The TV is told where to go once the handle is let go, not on every step.
    s->setTracking(false);
    s->setAccessibleName(name);
    s->setToolTip(tip);
    return s;
}
} // namespace

TransportPanelWidget::TransportPanelWidget(TransportController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_title(new QLabel(this)),
      m_state(new QLabel(this)), m_position(new QLabel(this)), m_duration(new QLabel(this)),
      m_volumeValue(new QLabel(this)), m_error(new QLabel(this))
{
    // The object name lets the style sheet below target this widget alone. WA_StyledBackground
    // makes a plain QWidget paint the sheet's background and border.
    setObjectName(QStringLiteral("transportWgt"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "#transportWgt{background:#FFFFFF; border:1px solid #E1E1E1; border-radius:12px;}"
        "QLabel{font-family:\"微软雅黑\",\"Microsoft YaHei\",\"WenQuanYi Micro Hei\"; "
        "color:#313541; font-size:13px;}"
        "#transportTitle{font-size:15px; font-weight:bold;}"
        "#transportState,#transportTime,#transportKeys{color:#6F6F73; font-size:12px;}"
        "#transportError{color:#C64141;}"
        "QToolButton{border:none; border-radius:6px;} QToolButton:hover{background:#F3E1E1;}"
        "QToolButton:disabled{background:transparent;}"
        // The program's red accent, as on its progress bars.
        "QSlider::groove:horizontal{height:4px; background:#E1E1E1; border-radius:2px;}"
        "QSlider::sub-page:horizontal{background:#E84F4F; border-radius:2px;}"
        "QSlider::handle:horizontal{background:#FFFFFF; border:2px solid #E84F4F; width:10px; "
        "margin:-5px 0; border-radius:7px;}"
        "QSlider::sub-page:horizontal:disabled{background:#C8C8CA;}"
        "QSlider::handle:horizontal:disabled{border-color:#C8C8CA;}"));

    m_title->setObjectName(QStringLiteral("transportTitle"));
    // Plain text keeps a file name that looks like markup from being drawn as rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_state->setObjectName(QStringLiteral("transportState"));
    for (QLabel *l : {m_position, m_duration})
        l->setObjectName(QStringLiteral("transportTime"));
    m_error->setObjectName(QStringLiteral("transportError"));
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    // The label stays hidden until showError receives non-empty text.
    m_error->hide();

    m_seek = panelSlider(this, QObject::tr("Position"),
                         QObject::tr("Position in the file (← and → seek 10 seconds)"));
    // A click on the groove moves the handle by the controller's seek step.
    m_seek->setPageStep(int(TransportController::seekStepMs));
    m_previous = transportButton(this, QStyle::SP_MediaSkipBackward, QObject::tr("Previous"),
                                 QObject::tr("Previous file in the folder (Page Up)"));
    m_play = transportButton(this, QStyle::SP_MediaPlay, QObject::tr("Play"),
                             QObject::tr("Play or pause (Space)"));
    m_stop =
        transportButton(this, QStyle::SP_MediaStop, QObject::tr("Stop"), QObject::tr("Stop (S)"));
    m_next = transportButton(this, QStyle::SP_MediaSkipForward, QObject::tr("Next"),
                             QObject::tr("Next file in the folder (Page Down)"));
    m_mute = transportButton(this, QStyle::SP_MediaVolume, QObject::tr("Mute"),
                             QObject::tr("Mute or unmute (M)"));
    m_volume = panelSlider(this, QObject::tr("Volume"), QObject::tr("Volume (↑ and ↓)"));
    m_volume->setRange(0, 100);
    // Each groove click moves the volume by twice the controller's volume step, within the 0 to
    // 100 range.
    m_volume->setPageStep(TransportController::volumeStep * 2);
    // This label shares the time labels' object name, so it gets their grey, smaller style.
    m_volumeValue->setObjectName(QStringLiteral("transportTime"));
    m_volumeValue->setMinimumWidth(26);
    m_volumeValue->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // A line per group: wrapped anywhere, a key would part from its action.
    auto *keys = new QLabel(QObject::tr("Keys:\nSpace play/pause, S stop\n← → seek, M mute\n"
                                        "Page Up/Down previous/next\n↑ ↓ volume"),
                            this);
    keys->setObjectName(QStringLiteral("transportKeys"));
    keys->setWordWrap(true);

    auto *times = new QHBoxLayout;
    times->addWidget(m_position);
    times->addStretch();
    times->addWidget(m_duration);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    buttons->addStretch();
    // Stretches on both sides keep the four buttons centred.
    for (QToolButton *b : {m_previous, m_play, m_stop, m_next})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *volume = new QHBoxLayout;
    volume->addWidget(m_mute);
    // Stretch factor 1 gives the volume slider all of the row's spare width.
    volume->addWidget(m_volume, 1);
    volume->addWidget(m_volumeValue);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(6);
    layout->addWidget(m_title);
    layout->addWidget(m_state);
    layout->addSpacing(8);
    layout->addWidget(m_seek);
    layout->addLayout(times);
    layout->addLayout(buttons);
    layout->addSpacing(4);
    layout->addLayout(volume);
    layout->addWidget(m_error);
    layout->addStretch();
    layout->addWidget(keys);

    connect(m_previous, &QToolButton::clicked, controller, &TransportController::previous);
    connect(m_play, &QToolButton::clicked, controller, &TransportController::playPause);
    connect(m_stop, &QToolButton::clicked, controller, &TransportController::stop);
    connect(m_next, &QToolButton::clicked, controller, &TransportController::next);
    connect(m_mute, &QToolButton::clicked, controller, &TransportController::toggleMute);
    // With tracking off, valueChanged fires only when the handle is released or the groove is
    // clicked, so each drag sends one seek.
    connect(m_seek, &QSlider::valueChanged, controller,
            [controller](int ms) { controller->seekTo(ms); });
    // While the handle is dragged the time shows where it would go.
    connect(m_seek, &QSlider::sliderMoved, this,
            [this](int ms) { m_position->setText(TransportController::timeText(ms)); });
    connect(m_volume, &QSlider::valueChanged, controller, &TransportController::setVolume);
    // Volume works the same way: the number follows the drag, and the controller gets the value on
    // release.
    connect(m_volume, &QSlider::sliderMoved, this,
            [this](int v) { m_volumeValue->setText(QString::number(v)); });
    connect(controller, &TransportController::changed, this, &TransportPanelWidget::refresh);
    connect(controller, &TransportController::errorChanged, this, &TransportPanelWidget::showError);
    // Filling the panel from the controller's current state here means it does not wait for the
    // controller's first signal.
    refresh();
    showError(controller->errorText());
}

QString TransportPanelWidget::titleText() const
{
    return m_title->text();
}

QString TransportPanelWidget::stateText() const
{
    return m_state->text();
}

QString TransportPanelWidget::timeText() const
{
    // Joins the two labels as shown, with a slash between them.
    return m_position->text() + QStringLiteral(" / ") + m_duration->text();
}

QString TransportPanelWidget::errorText() const
{
    // Reports an error only while the error label is shown.
    return m_error->isHidden() ? QString() : m_error->text();
}

void TransportPanelWidget::refresh()
{
    // Every value is read from the controller each time, so it does not matter which change raised
    // the signal.
    const TransportController *c = m_controller;
    const bool available = c->isAvailable();
    const QString path = c->currentPath();
    m_title->setText(path.isEmpty()
                         ? QObject::tr("Push a video, song or picture from the media page.")
                         : QFileInfo(path).fileName());
    // When the controller is not available, the state line is blanked rather than left stale.
    m_state->setText(available ? TransportController::stateText(c->state()) : QString());

    // Transitioning counts as playing, so the button already offers pause while playback is
    // starting.
    const bool playing = c->state() == Tv::TransportState::Playing ||
                         c->state() == Tv::TransportState::Transitioning;
    m_play->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    m_play->setAccessibleName(playing ? QObject::tr("Pause") : QObject::tr("Play"));
    m_play->setEnabled(available);
    m_stop->setEnabled(available);
    // Previous and next also need a neighbouring file, reported by hasPrevious and hasNext.
    m_previous->setEnabled(available && c->hasPrevious());
    m_next->setEnabled(available && c->hasNext());

    const qint64 duration = c->durationMs();
    // An unknown or zero duration leaves nothing to seek within, so the bar is disabled.
    const bool seekable = available && duration > 0;
    m_seek->setEnabled(seekable);
    // While the user holds the handle, the reported position would yank it back. So the range,
    // value and position text wait until release.
    if (!m_seek->isSliderDown()) {
        // Blocking signals keeps setValue from emitting valueChanged, which would send the shown
        // position back to the controller as a seek.
        const QSignalBlocker quiet(m_seek);
        // Milliseconds are clamped into int for QSlider. For example, an hour (3,600,000 ms) fits
        // unchanged, and anything past INT_MAX, about 24.8 days, stops at the end.
        m_seek->setRange(0, int(qBound<qint64>(0, duration, INT_MAX)));
        m_seek->setValue(int(qBound<qint64>(0, c->positionMs(), INT_MAX)));
        m_position->setText(TransportController::timeText(c->positionMs()));
    }
    m_duration->setText(TransportController::timeText(duration));

    // A negative volume counts as having none: it disables the slider and mute button and blanks
    // the number.
    const bool volume = c->hasVolume() && c->volume() >= 0;
    m_volume->setEnabled(volume);
    m_mute->setEnabled(volume);
    m_mute->setIcon(
        style()->standardIcon(c->isMuted() ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
    m_mute->setAccessibleName(c->isMuted() ? QObject::tr("Unmute") : QObject::tr("Mute"));
    if (!m_volume->isSliderDown()) {
        const QSignalBlocker quiet(m_volume);
        // qMax shows a negative volume as 0.
        m_volume->setValue(qMax(0, c->volume()));
    }
    m_volumeValue->setText(volume ? QString::number(c->volume()) : QString());
}

void TransportPanelWidget::showError(const QString &text)
{
    m_error->setText(text);
    // Empty text hides the line, so showing and clearing an error use the same call.
    m_error->setVisible(!text.isEmpty());
}
