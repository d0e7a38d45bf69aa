#pragma once

#include <QDialog>

class QTextBrowser;

// A plain window that shows every formatted log line from the moment the
// first one is opened. Closing hides it; it keeps receiving lines.
class dbgMsgDialog : public QDialog
{
    Q_OBJECT
public:
    explicit dbgMsgDialog(QWidget *parent = nullptr);

    QTextBrowser *browser() const { return m_browser; }

private:
    QTextBrowser *m_browser;
};
