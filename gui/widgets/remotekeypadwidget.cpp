/*
 * Builds the remote control panel: one table gives each key's ImageButton its three state
 * pictures, its name and tip, and a round focus ring. Each button's click, or for Home and the
 * volume keys its press and release, goes to the owned RemoteKeyPad, whose sendKey comes back out
 * as keySent. setupUi joins the slots to the buttons by their on_<object>_<signal> names.
 */
#include "gui/widgets/remotekeypadwidget.h"
#include "ui_remotekeypadwidget.h"

#include "core/remote/remotekeypad.h"

#include <QCoreApplication>

RemoteKeyPadWidget::RemoteKeyPadWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::RemoteKeyPadWidget), m_keyPad(new RemoteKeyPad(this))
{
    // Must run before the key table, which reads the button pointers setupUi fills in.
    ui->setupUi(this);
    // Its rounded white panel comes from the page's style sheet.
    setAttribute(Qt::WA_StyledBackground);
    // Each key by its name, and the keyboard's keys that send it while the
    // page has the focus.
    const struct
    {
        ImageButton *button;
        const char *key;
        const char *name;
        // Only shown in the tip text; this widget binds no keyboard keys itself.
        const char *keyboard;
    } keys[] = {
        {ui->rcPower, "power", QT_TRANSLATE_NOOP("QObject", "Power"), nullptr},
        {ui->rcU, "u", QT_TRANSLATE_NOOP("QObject", "U key"), nullptr},
        {ui->rcApp, "app", QT_TRANSLATE_NOOP("QObject", "Apps"), nullptr},
        {ui->rcTv, "tv", QT_TRANSLATE_NOOP("QObject", "TV/AV input"), nullptr},
        {ui->rcUp, "up", QT_TRANSLATE_NOOP("QObject", "Up"), "↑"},
        {ui->rcDown, "down", QT_TRANSLATE_NOOP("QObject", "Down"), "↓"},
        {ui->rcLeft, "left", QT_TRANSLATE_NOOP("QObject", "Left"), "←"},
        {ui->rcRight, "right", QT_TRANSLATE_NOOP("QObject", "Right"), "→"},
        {ui->rcOk, "ok", QT_TRANSLATE_NOOP("QObject", "OK"), "Enter"},
        {ui->rcBack, "back", QT_TRANSLATE_NOOP("QObject", "Back"), "Backspace, Esc"},
        {ui->rcSetting, "setting", nullptr, nullptr},
        {ui->rcHome, "home", QT_TRANSLATE_NOOP("QObject", "Home"), "Home"},
        {ui->rcVdec, "vdec", QT_TRANSLATE_NOOP("QObject", "Volume down"), "-, Page Down"},
        {ui->rcVinc, "vinc", QT_TRANSLATE_NOOP("QObject", "Volume up"), "+, Page Up"},
    };
    for (const auto &k : keys) {
        const QString key = QLatin1String(k.key);
        // The key's token names its picture in each state's folder: "up" gives rc_idle/up,
        // rc_select/up and rc_press/up.
        k.button->setImages(QStringLiteral(":/images/capture/rc_idle/") + key,
                            QStringLiteral(":/images/capture/rc_select/") + key,
                            QStringLiteral(":/images/capture/rc_press/") + key);
        // The settings key keeps the name it has always had on the page.
        const QString name = k.name ? QObject::tr(k.name)
                                    : QCoreApplication::translate("CapturePageWidget", "setting");
        // Keys with keyboard keys get a longer tip, e.g. "Up (keyboard: ↑)"; the others use the
        // name as tip too. fromUtf8 because the arrows are UTF-8 text.
        k.button->describe(
            name, k.keyboard
                      ? QObject::tr("%1 (keyboard: %2)").arg(name, QString::fromUtf8(k.keyboard))
                      : name);
        k.button->setFocusRing(QColor(0xE8, 0x4F, 0x4F), true);
    }
    // Forwarded signal to signal, so the page only listens to this widget.
    connect(m_keyPad, &RemoteKeyPad::sendKey, this, &RemoteKeyPadWidget::keySent);
}

RemoteKeyPadWidget::~RemoteKeyPadWidget()
{
    delete ui;
}

void RemoteKeyPadWidget::on_rcPower_clicked()
{
    m_keyPad->click(RemoteKeyPad::Power);
}

void RemoteKeyPadWidget::on_rcU_clicked()
{
    m_keyPad->click(RemoteKeyPad::U);
}

void RemoteKeyPadWidget::on_rcApp_clicked()
{
    m_keyPad->click(RemoteKeyPad::App);
}

void RemoteKeyPadWidget::on_rcTv_clicked()
{
    m_keyPad->click(RemoteKeyPad::TvAv);
}

void RemoteKeyPadWidget::on_rcUp_clicked()
{
    m_keyPad->click(RemoteKeyPad::Up);
}

void RemoteKeyPadWidget::on_rcDown_clicked()
{
    m_keyPad->click(RemoteKeyPad::Down);
}

void RemoteKeyPadWidget::on_rcLeft_clicked()
{
    m_keyPad->click(RemoteKeyPad::Left);
}

void RemoteKeyPadWidget::on_rcRight_clicked()
{
    m_keyPad->click(RemoteKeyPad::Right);
}

void RemoteKeyPadWidget::on_rcOk_clicked()
{
    m_keyPad->click(RemoteKeyPad::Ok);
}

void RemoteKeyPadWidget::on_rcBack_clicked()
{
    m_keyPad->click(RemoteKeyPad::Back);
}

void RemoteKeyPadWidget::on_rcSetting_clicked()
{
    m_keyPad->click(RemoteKeyPad::Setting);
}

// Home and the volume keys hand over press and release separately, so the key pad sees when a hold
// starts and ends; the other keys send one click.
void RemoteKeyPadWidget::on_rcHome_pressed()
{
    m_keyPad->press(RemoteKeyPad::Home);
}

void RemoteKeyPadWidget::on_rcHome_released()
{
    m_keyPad->release(RemoteKeyPad::Home);
}

void RemoteKeyPadWidget::on_rcVdec_pressed()
{
    m_keyPad->press(RemoteKeyPad::VolumeDown);
}

void RemoteKeyPadWidget::on_rcVdec_released()
{
    m_keyPad->release(RemoteKeyPad::VolumeDown);
}

void RemoteKeyPadWidget::on_rcVinc_pressed()
{
    m_keyPad->press(RemoteKeyPad::VolumeUp);
}

void RemoteKeyPadWidget::on_rcVinc_released()
{
    m_keyPad->release(RemoteKeyPad::VolumeUp);
}
