#pragma once

#include <QDialog>

class QPlainTextEdit;

// A plain window that shows every formatted log line from the moment the
// first one is opened, as plain text, the last MaxLines of them. Closing
// hides it; it keeps receiving lines.
class dbgMsgDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 5000;

    explicit dbgMsgDialog(QWidget *parent = nullptr);

    QPlainTextEdit *browser() const { return m_browser; }

private:
    QPlainTextEdit *m_browser;
};
