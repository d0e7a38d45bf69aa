#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One row of a type list ("all applications"): a light strip with its text;
// the highlighted row is lighter and carries a red bar on its left edge.
class AppTypeListItem : public QWidget
{
    Q_OBJECT
public:
    enum PaintState
    {
        Normal = 1,
        Hover = 2,
        Highlighted = 3
    };

    AppTypeListItem(const QString &text, QWidget *parent = nullptr);

    void setHighlighted(bool on);
    bool isHighlighted() const { return m_highlighted; }
    QString text() const { return m_text; }
    int paintState() const { return m_state; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    bool m_highlighted = false;
    int m_state = Normal;
    // Indexed by PaintState; 0 is unused.
    QColor m_background[4];
};
