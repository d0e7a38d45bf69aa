#include "gui/widgets/remotekeypadwidget.h"
#include "ui_remotekeypadwidget.h"

#include "core/remote/remotekeypad.h"

RemoteKeyPadWidget::RemoteKeyPadWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::RemoteKeyPadWidget), m_keyPad(new RemoteKeyPad(this))
{
    ui->setupUi(this);
    // Its rounded white panel comes from the page's style sheet.
    setAttribute(Qt::WA_StyledBackground);
    const struct
    {
        ImageButton *button;
        const char *key;
    } keys[] = {{ui->rcPower, "power"},     {ui->rcU, "u"},
                {ui->rcApp, "app"},         {ui->rcTv, "tv"},
                {ui->rcUp, "up"},           {ui->rcDown, "down"},
                {ui->rcLeft, "left"},       {ui->rcRight, "right"},
                {ui->rcOk, "ok"},           {ui->rcBack, "back"},
                {ui->rcSetting, "setting"}, {ui->rcHome, "home"},
                {ui->rcVdec, "vdec"},       {ui->rcVinc, "vinc"}};
    for (const auto &k : keys) {
        const QString key = QLatin1String(k.key);
        k.button->setImages(QStringLiteral(":/images/capture/rc_idle/") + key,
                            QStringLiteral(":/images/capture/rc_select/") + key,
                            QStringLiteral(":/images/capture/rc_press/") + key);
    }
    ui->rcSetting->setToolTip(QCoreApplication::translate("CapturePageWidget", "setting"));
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
