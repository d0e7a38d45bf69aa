/*
 * A maintenance panel laid out by hand with fixed pixel geometry: five rows of label and button,
 * with separator lines between rows. Each visible button emits sendFastCmdToTv with the command
 * text for its action; factory reset asks for confirmation first. The fifth row is hidden, and its
 * place is taken by a note that setUnavailable fills while it disables the five buttons.
 */
#include "gui/pages/onekeysettingwidget.h"

#include "core/onekey/onekeyservice.h"
#include "gui/dialogs/prompt.h"
#include "gui/widgets/controlname.h"
#include "gui/widgets/textbutton.h"

#include <QFrame>
#include <QLabel>

namespace {
// Pixel layout: labels start at x 50, buttons at x 380, and rows are 64 apart starting at y 24.
const int LabelX = 50;
const int ButtonX = 380;
const int RowHeight = 64;
const int FirstRow = 24;
const QSize ButtonSize(64, 28);

// Example: rowY(3) = 24 + 3 × 64 = 216.
int rowY(int row)
{
    return FirstRow + row * RowHeight;
}
} // namespace

OnekeySettingWidget::OnekeySettingWidget(QWidget *parent)
    : QWidget(parent), m_prompt(new Prompt(this))
{
    setWindowTitle(QStringLiteral("Form"));
    addLabel("label", QObject::tr("Diagnosis"), rowY(0));
    addLabel("label_2", QObject::tr("Speed up"), rowY(1));
    addLabel("label_3", QObject::tr("Factory reset"), rowY(2));
    addLabel("label_5", QObject::tr("Remote assistance"), rowY(3));
    QLabel *helloLabel = addLabel("label_4", QObject::tr("Boot picture"), rowY(4));
    // Each separator sits halfway through the gap between rows. Example: for row 1, 88 − 32 + 14 =
    // 70, midway between the end of row 0's button (24 + 28 = 52) and row 1's top (88).
    addLine("line", rowY(1) - RowHeight / 2 + ButtonSize.height() / 2);
    addLine("line_2", rowY(2) - RowHeight / 2 + ButtonSize.height() / 2);
    addLine("line_3", rowY(3) - RowHeight / 2 + ButtonSize.height() / 2);
    QFrame *helloLine = addLine("line_4", rowY(4) - RowHeight / 2 + ButtonSize.height() / 2);

    const QString start = QObject::tr("Start");
    TextButton *health = addButton("healthButton", start, ButtonX, rowY(0));
    TextButton *speed = addButton("speedButton", start, ButtonX, rowY(1));
    TextButton *init = addButton("initButton", start, ButtonX, rowY(2));
    // On sits left of Off: 380 − 64 − 8 = 308, which leaves an 8-pixel gap.
    TextButton *on =
        addButton("debugButton", QObject::tr("On"), ButtonX - ButtonSize.width() - 8, rowY(3));
    TextButton *off = addButton("debugButton_2", QObject::tr("Off"), ButtonX, rowY(3));
    TextButton *hello = addButton("helloButton", start, ButtonX, rowY(4));
    // The buttons' faces repeat "Start": a screen reader hears their rows too.
    const QString named = QObject::tr("%1: %2");
    nameControl(health, named.arg(QObject::tr("Diagnosis"), start),
                QObject::tr("Check the TV for problems"));
    nameControl(speed, named.arg(QObject::tr("Speed up"), start),
                QObject::tr("Free the TV's memory so that it runs faster"));
    nameControl(init, named.arg(QObject::tr("Factory reset"), start),
                QObject::tr("Erase everything on the TV and restore its factory settings"));
    nameControl(on, named.arg(QObject::tr("Remote assistance"), QObject::tr("On")),
                QObject::tr("Let support reach the TV to help"));
    nameControl(off, named.arg(QObject::tr("Remote assistance"), QObject::tr("Off")),
                QObject::tr("Close the TV to remote assistance"));
    // The boot picture is not offered.
    hello->hide();
    helloLabel->hide();
    helloLine->hide();

    // These five are the buttons setUnavailable enables and disables; the hidden one is not among
    // them.
    m_buttons = {health, speed, init, on, off};
    // Where the boot picture row would be: why the TV has no maintenance.
    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("capabilityNote"));
    // The note starts at x 50 and y rowY(4) = 280; it is 380 + 64 − 50 = 394 wide, ending at the
    // buttons' right edge, and two rows (128) high.
    m_note->setGeometry(LabelX, rowY(4), ButtonX + ButtonSize.width() - LabelX, 2 * RowHeight);
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_note->setStyleSheet(QStringLiteral("color:#9F9FA1; font-size:13px;"));
    m_note->hide();

    connect(health, &QPushButton::clicked, this, &OnekeySettingWidget::on_healthButton_clicked);
    connect(speed, &QPushButton::clicked, this, &OnekeySettingWidget::on_speedButton_clicked);
    connect(init, &QPushButton::clicked, this, &OnekeySettingWidget::on_initButton_clicked);
    connect(on, &QPushButton::clicked, this, &OnekeySettingWidget::on_debugButton_clicked);
    connect(off, &QPushButton::clicked, this, &OnekeySettingWidget::on_debugButton_2_clicked);
}

void OnekeySettingWidget::setUnavailable(const QString &why)
{
    // An empty reason hides the note and enables every button; any other text shows the note and
    // disables them all.
    m_note->setText(why);
    m_note->setVisible(!why.isEmpty());
    for (TextButton *button : qAsConst(m_buttons))
        button->setEnabled(why.isEmpty());
}

QString OnekeySettingWidget::unavailableText() const
{
    // As with the other pages, a hidden note reads as empty even if the label keeps text.
    return m_note->isHidden() ? QString() : m_note->text();
}

TextButton *OnekeySettingWidget::addButton(const char *name, const QString &text, int x, int y)
{
    auto *button = new TextButton(this);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    // Every button gets the same fixed size, 64×28, at the given top-left point.
    button->setGeometry(QRect(QPoint(x, y), ButtonSize));
    button->setCursor(Qt::PointingHandCursor);
    button->setBackgroundColors(Qt::white, QColor(0xF3, 0xA7, 0xA7), Qt::white);
    button->setBorderColors(QColor(0x9F, 0x9F, 0xA1), QColor(0x9F, 0x9F, 0xA1),
                            QColor(0xE8, 0x4F, 0x4F));
    button->setTextSize(12, QColor(0x31, 0x35, 0x41), QColor(0x31, 0x35, 0x41),
                        QColor(0xE8, 0x4F, 0x4F));
    return button;
}

QLabel *OnekeySettingWidget::addLabel(const char *name, const QString &text, int y)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    // 200 wide and as tall as a button, so each label lines up with its row's button.
    label->setGeometry(LabelX, y, 200, ButtonSize.height());
    label->setStyleSheet(QStringLiteral("color:#313541; font-size:14px;"));
    return label;
}

QFrame *OnekeySettingWidget::addLine(const char *name, int y)
{
    auto *line = new QFrame(this);
    line->setObjectName(QLatin1String(name));
    // Runs from 20 left of the labels (x 30) to 20 past the buttons' right edge: 394 + 40 = 434
    // wide, ending at x 464, and 1 pixel high.
    line->setGeometry(LabelX - 20, y, ButtonX + ButtonSize.width() - LabelX + 40, 1);
    line->setStyleSheet(QStringLiteral("background-color:#E1E1E1;"));
    return line;
}

void OnekeySettingWidget::on_healthButton_clicked()
{
    // The page only emits the command text; whoever receives sendFastCmdToTv sends it.
    emit sendFastCmdToTv(OneKeyService::commandText(OneKeyService::Action::Health));
}

void OnekeySettingWidget::on_speedButton_clicked()
{
    emit sendFastCmdToTv(OneKeyService::commandText(OneKeyService::Action::Speed));
}

void OnekeySettingWidget::on_initButton_clicked()
{
    // One stray click must not wipe the TV.
    if (m_prompt->question(this, QObject::tr("Factory reset"),
                           QObject::tr("All data on the TV will be erased. Continue?"),
                           QMessageBox::No))
        emit sendFastCmdToTv(OneKeyService::commandText(OneKeyService::Action::Reset));
}

void OnekeySettingWidget::on_debugButton_clicked()
{
    // On and Off each send their own command; the page does not track which one is in effect, so
    // either can be pressed again.
    emit sendFastCmdToTv(OneKeyService::commandText(OneKeyService::Action::AssistOn));
}

void OnekeySettingWidget::on_debugButton_2_clicked()
{
    emit sendFastCmdToTv(OneKeyService::commandText(OneKeyService::Action::AssistOff));
}
