/*
 * Builds the log window: a read-only plain text view fed every line the shared message handler
 * emits, with one trailing newline dropped. Only the newest MaxLines lines are kept.
 */
#include "gui/dialogs/dbgmsgdialog.h"

#include "core/base/msghandlerwapper.h"
#include "gui/widgets/controlname.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>

dbgMsgDialog::dbgMsgDialog(QWidget *parent) : QDialog(parent), m_browser(new QPlainTextEdit(this))
{
    // Lines carry what peers sent: plain text only, never markup, and only
    // the latest ones are kept.
    m_browser->setReadOnly(true);
    // Once the view holds MaxLines blocks, each new line drops the oldest, so memory stays bounded
    // however long the program logs.
    m_browser->setMaximumBlockCount(MaxLines);
    setWindowTitle(QObject::tr("Program log"));
    resize(800, 480);
    auto *layout = new QHBoxLayout(this);
    auto *buttons = new QDialogButtonBox(Qt::Vertical, this);
    QPushButton *close = buttons->addButton(QObject::tr("Close"), QDialogButtonBox::RejectRole);
    nameControl(close, QString(), QObject::tr("Hide the log; it keeps collecting lines"));
    nameControl(m_browser, QObject::tr("Program log"),
                QObject::tr("What Lumavane did, newest at the bottom"));
    layout->addWidget(m_browser);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    // The lambda's context object is m_browser, so the connection ends when the view is destroyed.
    // Lines arrive whether or not the window is shown.
    connect(MsgHandlerWapper::instance(), &MsgHandlerWapper::signalMsg, m_browser,
            [this](const QString &line) {
                // appendPlainText starts a new block itself, so a line that still ended in "\n"
                // would leave an empty line after it.
                m_browser->appendPlainText(line.endsWith(QLatin1Char('\n')) ? line.chopped(1)
                                                                            : line);
            });
}
