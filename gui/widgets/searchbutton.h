#pragma once

#include "gui/widgets/imagebutton.h"

class QLineEdit;

// The magnifier inside a search field: it sits at the field's right end, the
// field's text stops before it, and a click searches for the field's text.
// Pages connect search(QString) (or clicked() when they read the field
// themselves); returnPressed of the field may be connected to clickToSearch().
class SearchButton : public ImageButton
{
    Q_OBJECT
public:
    // The button becomes a child of field; a non-empty placeholder replaces
    // the field's placeholder text.
    SearchButton(const QString &placeholder, QLineEdit *field);

    QString lastSearch() const { return m_lastSearch; }

signals:
    void search(const QString &text);

public slots:
    void clickToSearch();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLineEdit *m_field;
    QString m_lastSearch;
};
