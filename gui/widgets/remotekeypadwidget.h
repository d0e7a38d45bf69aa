#pragma once

#include <QWidget>

class RemoteKeyPad;

namespace Ui {
class RemoteKeyPadWidget;
}

// The remote control's fourteen keys, a panel of its own on the remote page:
// clicks and holds go through a RemoteKeyPad, whose key codes come out as
// keySent.
class RemoteKeyPadWidget : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteKeyPadWidget(QWidget *parent = nullptr);
    ~RemoteKeyPadWidget() override;

    // Also takes the keyboard's keys (see CapturePageWidget).
    RemoteKeyPad *keyPad() const { return m_keyPad; }

signals:
    void keySent(int code);

private slots:
    void on_rcPower_clicked();
    void on_rcU_clicked();
    void on_rcApp_clicked();
    void on_rcTv_clicked();
    void on_rcUp_clicked();
    void on_rcDown_clicked();
    void on_rcLeft_clicked();
    void on_rcRight_clicked();
    void on_rcOk_clicked();
    void on_rcBack_clicked();
    void on_rcSetting_clicked();
    void on_rcHome_pressed();
    void on_rcHome_released();
    void on_rcVdec_pressed();
    void on_rcVdec_released();
    void on_rcVinc_pressed();
    void on_rcVinc_released();

private:
    Ui::RemoteKeyPadWidget *ui;
    RemoteKeyPad *m_keyPad;
};
