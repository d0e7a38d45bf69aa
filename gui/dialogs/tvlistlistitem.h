#pragma once

#include <QWidget>

class QLabel;
class TextButton;

// One row of the TV chooser: a TV icon, the TV's name over its kind, a line
// with its maker and model when it says them, and a "Connect" button. Texts
// too long for the row end in "…", whole in the tool tip.
class TvlistListItem : public QWidget
{
    Q_OBJECT
public:
    TvlistListItem(const QString &shownText, const QString &kindText,
                   const QString &productText = QString(), QWidget *parent = nullptr);

    QString shownText() const { return m_texts[0]; }
    QString kindText() const { return m_texts[1]; }
    QString productText() const { return m_texts[2]; }
    TextButton *connectButton() const { return m_button; }
    // The look of the chooser's small buttons (a row's connect, the address row's add).
    static void styleButton(TextButton *button);

signals:
    void signalConnReqest(TvlistListItem *item);

public slots:
    void connReqest();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();

    QLabel *m_icon;
    QLabel *m_name;
    QLabel *m_kind;
    QLabel *m_product;
    QString m_texts[3]; // name, kind, product in full
    TextButton *m_button;
};
