#pragma once

#include "gui/widgets/windowdragger.h"

#include <QByteArray>
#include <QDialog>

class BasicSettingWidget;
class ImageButton;
class OnekeySettingWidget;
class QStackedWidget;
class SwitchButton;
class TvSession;

// The frameless, application-modal settings window: a title strip with a
// close button, two navigation switches on the left and the two pages
// (basic settings and one-key maintenance) on the right. Dragging it moves
// it once the pointer has gone more than 20 pixels.
class SettingDialog : public QDialog
{
    Q_OBJECT
public:
    // session is kept alive by the caller for the dialog's whole life.
    explicit SettingDialog(TvSession *session, QWidget *parent = nullptr);

    BasicSettingWidget *basicPage() const { return m_basic; }
    OnekeySettingWidget *onekeyPage() const { return m_onekey; }
    QStackedWidget *stack() const { return m_stack; }
    SwitchButton *basicButton() const { return m_basicButton; }
    SwitchButton *onekeyButton() const { return m_onekeyButton; }

signals:
    // Emitted from the close event, before the dialog closes.
    void closing();
    void sendFastCmdToTv(QByteArray cmd);
    void quitApp();

public slots:
    void on_closeButton_clicked();
    void on_basicButton_clicked();
    void on_onekeyButton_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    SwitchButton *navigationButton(const char *name, const QString &text, int y);

    QWidget *m_leftWidget;
    SwitchButton *m_basicButton;
    SwitchButton *m_onekeyButton;
    ImageButton *m_closeButton;
    QStackedWidget *m_stack;
    BasicSettingWidget *m_basic;
    OnekeySettingWidget *m_onekey;
    WindowDragger m_dragger;
};
