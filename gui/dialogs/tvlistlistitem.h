#pragma once

#include <QWidget>

class QLabel;
class TextButton;

// One row of the TV chooser: a TV icon, the TV's name over its kind (and
// maker and model when it says them) and a "connect" button.
class TvlistListItem : public QWidget
{
    Q_OBJECT
public:
    TvlistListItem(const QString &shownText, const QString &kindText, QWidget *parent = nullptr);

    QString shownText() const;
    QString kindText() const;
    TextButton *connectButton() const { return m_button; }
    // The look of the chooser's small buttons (a row's connect, the address row's add).
    static void styleButton(TextButton *button);

signals:
    void signalConnReqest(TvlistListItem *item);

public slots:
    void connReqest();

private:
    QLabel *m_icon;
    QLabel *m_name;
    QLabel *m_kind;
    TextButton *m_button;
};
