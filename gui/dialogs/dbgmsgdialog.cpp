#include "gui/dialogs/dbgmsgdialog.h"

#include "core/base/msghandlerwapper.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QTextBrowser>

dbgMsgDialog::dbgMsgDialog(QWidget *parent) : QDialog(parent), m_browser(new QTextBrowser(this))
{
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
            &QTextBrowser::append);
}
