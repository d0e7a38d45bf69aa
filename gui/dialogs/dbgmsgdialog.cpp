#include "gui/dialogs/dbgmsgdialog.h"

#include "core/base/msghandlerwapper.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>

dbgMsgDialog::dbgMsgDialog(QWidget *parent) : QDialog(parent), m_browser(new QPlainTextEdit(this))
{
    // Lines carry what peers sent: plain text only, never markup, and only
    // the latest ones are kept.
    m_browser->setReadOnly(true);
    m_browser->setMaximumBlockCount(MaxLines);
    setWindowTitle(QStringLiteral("Dialog"));
    resize(800, 480);
    auto *layout = new QHBoxLayout(this);
    auto *buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    layout->addWidget(m_browser);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(MsgHandlerWapper::instance(), &MsgHandlerWapper::signalMsg, m_browser,
            [this](const QString &line) {
                m_browser->appendPlainText(line.endsWith(QLatin1Char('\n')) ? line.chopped(1)
                                                                            : line);
            });
}
