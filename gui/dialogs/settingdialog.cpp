/*
 * Lays out the settings window by hand at fixed positions: a dark title strip, a grey column with
 * two switches, and a stacked widget holding the basic and one-key pages. Each switch releases the
 * other and shows its own page. The one-key page's commands go out through the dialog's own signal
 * to the session's one-key service, and the basic page's quit request is passed on. Mouse events
 * feed a WindowDragger that moves the frameless window, and closing through the button or Escape
 * goes through closeEvent, which emits closing first.
 */
#include "gui/dialogs/settingdialog.h"

#include "core/onekey/onekeyservice.h"
#include "core/session/tvsession.h"

#include "gui/pages/basicsettingwidget.h"
#include "gui/pages/onekeysettingwidget.h"
#include "gui/widgets/controlname.h"
#include "gui/widgets/imagebutton.h"
#include "gui/widgets/switchbutton.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStackedWidget>

namespace {
const QSize DialogSize(600, 420);
const int TitleHeight = 40;
const int LeftWidth = 120;
} // namespace

SettingDialog::SettingDialog(TvSession *session, QWidget *parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    // Application-modal, so the program's other windows take no input while the settings are open.
    setWindowModality(Qt::ApplicationModal);
    // Closing the settings never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QObject::tr("Settings"));
    setFixedSize(DialogSize);
    setObjectName(QStringLiteral("SettingDialog"));
    setStyleSheet(QStringLiteral("#SettingDialog{background-color:#FFFFFF;}"));

    auto *title = new QWidget(this);
    title->setObjectName(QStringLiteral("titleWidget"));
    // Every child is placed in absolute coordinates derived from DialogSize, TitleHeight and
    // LeftWidth, with no layout, so changing a size means changing these constants.
    title->setGeometry(0, 0, DialogSize.width(), TitleHeight);
    title->setAttribute(Qt::WA_StyledBackground);
    title->setStyleSheet(QStringLiteral("#titleWidget{background-color:#313541;}"));
    auto *titleLabel = new QLabel(QObject::tr("Settings"), title);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setGeometry(16, 0, 200, TitleHeight);
    titleLabel->setStyleSheet(QStringLiteral("color:#FFFFFF; font-size:14px;"));
    // Presses on the strip reach the dialog, which moves itself.
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_closeButton = new ImageButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    // Worked: the close button is the 40-by-40 square at x = 560, the right end of the 600-pixel
    // strip.
    m_closeButton->setGeometry(DialogSize.width() - TitleHeight, 0, TitleHeight, TitleHeight);
    const QString close = QStringLiteral(":/images/connect/close.png");
    m_closeButton->setImages(close, close, close);
    m_closeButton->setBackgroundColors(QColor(0x31, 0x35, 0x41), QColor(0xE8, 0x4F, 0x4F),
                                       QColor(0xE8, 0x4F, 0x4F));
    m_closeButton->describe(QObject::tr("Close"));

    m_leftWidget = new QWidget(this);
    m_leftWidget->setObjectName(QStringLiteral("leftWidget"));
    // The column starts below the strip, at y = 40, and runs 380 pixels down to the dialog's
    // bottom.
    m_leftWidget->setGeometry(0, TitleHeight, LeftWidth, DialogSize.height() - TitleHeight);
    m_leftWidget->setAttribute(Qt::WA_StyledBackground);
    m_leftWidget->setStyleSheet(QStringLiteral("#leftWidget{background-color:#E1E1E1;}"));
    m_basicButton = navigationButton("basicButton", QObject::tr("General"), 20);
    m_onekeyButton = navigationButton("onekeyButton", QObject::tr("TV maintenance"), 64);
    nameControl(m_basicButton, QString(),
                QObject::tr("Connection, start, updates, app store and language"));
    nameControl(m_onekeyButton, QString(),
                QObject::tr("Check, speed up or reset the TV; remote assistance"));

    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("widget"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setGeometry(LeftWidth, TitleHeight, DialogSize.width() - LeftWidth,
                       DialogSize.height() - TitleHeight);
    frame->setStyleSheet(
        QStringLiteral("#widget{\nbackground-color:transparent; border: 1px solid #9F9FA0;\n}"));
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("backStackedWidget"));
    // The stack sits one pixel inside the frame on each side, so the frame's 1-pixel border stays
    // visible. Worked: the frame's 480 by 380 at (120, 40) becomes 478 by 378 at (121, 41).
    m_stack->setGeometry(frame->geometry().adjusted(1, 1, -1, -1));
    // Created without a parent; addWidget below gives both pages to the stack.
    m_basic = new BasicSettingWidget(session);
    m_onekey = new OnekeySettingWidget;
    // Without a linked TV nothing is known of its abilities, so the one-key page stays usable.
    // Only a linked TV that lacks OneKey marks it unavailable, with the TV's own reason.
    const Tv *tv = session->isLinked() ? session->tv() : nullptr;
    if (tv && !tv->can(Tv::OneKey))
        m_onekey->setUnavailable(tv->whyNot(Tv::OneKey));
    m_stack->addWidget(m_basic);
    m_stack->addWidget(m_onekey);
    m_stack->setCurrentWidget(m_basic);
    // The General switch starts pressed, to match the page shown first.
    m_basicButton->pressButton();

    connect(m_closeButton, &QPushButton::clicked, this, &SettingDialog::on_closeButton_clicked);
    connect(m_basicButton, &QPushButton::clicked, this, &SettingDialog::on_basicButton_clicked);
    connect(m_onekeyButton, &QPushButton::clicked, this, &SettingDialog::on_onekeyButton_clicked);
    // Each switch releases the other when clicked, so the two act as a pair.
    connect(m_basicButton, &QPushButton::clicked, m_onekeyButton, &SwitchButton::releaseButton);
    connect(m_onekeyButton, &QPushButton::clicked, m_basicButton, &SwitchButton::releaseButton);
    // The page's command is re-emitted by the dialog and forwarded to the session's one-key
    // service, so the session must outlive the dialog.
    connect(m_onekey, &OnekeySettingWidget::sendFastCmdToTv, this, &SettingDialog::sendFastCmdToTv);
    connect(this, &SettingDialog::sendFastCmdToTv, session->oneKey(),
            &OneKeyService::sendFastCmdCodeToTv);
    connect(m_basic, &BasicSettingWidget::quitApp, this, &SettingDialog::quitApp);
}

// Makes one 40-pixel-high switch across the left column at height y. Only the name, label and y
// differ between the two; colours and text size are shared.
SwitchButton *SettingDialog::navigationButton(const char *name, const QString &text, int y)
{
    auto *button = new SwitchButton(m_leftWidget);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setGeometry(0, y, LeftWidth, 40);
    button->setCursor(Qt::PointingHandCursor);
    button->setBackgroundColors(QColor(0xE1, 0xE1, 0xE1), Qt::white, Qt::white);
    const QColor text_(0x7C, 0x3D, 0x3D);
    button->setTextSize(12, text_, text_, text_);
    return button;
}

void SettingDialog::on_closeButton_clicked()
{
    close();
}

void SettingDialog::on_basicButton_clicked()
{
    m_stack->setCurrentWidget(m_basic);
}

void SettingDialog::on_onekeyButton_clicked()
{
    m_stack->setCurrentWidget(m_onekey);
}

void SettingDialog::closeEvent(QCloseEvent *event)
{
    // Emitted before the base handles the event, so listeners hear of the close while the dialog
    // is still open.
    emit closing();
    QDialog::closeEvent(event);
}

void SettingDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape closes like the close button, so the main window's cover goes too.
    if (event->key() == Qt::Key_Escape) {
        // QDialog's default would reject the dialog instead. close() goes through closeEvent, so
        // closing is emitted here as well.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SettingDialog::mousePressEvent(QMouseEvent *event)
{
    // The dragger records the press; later moves and the release decide whether the pointer has
    // gone far enough to move the window.
    m_dragger.press(event->globalPos());
    QDialog::mousePressEvent(event);
}

void SettingDialog::mouseMoveEvent(QMouseEvent *event)
{
    m_dragger.move(this, event->globalPos());
    // The base handler still runs after each dragger call.
    QDialog::mouseMoveEvent(event);
}

void SettingDialog::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragger.release(this, event->globalPos());
    QDialog::mouseReleaseEvent(event);
}
