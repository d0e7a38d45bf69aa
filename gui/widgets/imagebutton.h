#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

// A push button drawn from images and background colours by state. Until
// images or colours are set it paints as a plain push button (state 0);
// afterwards it follows the pointer: 1 normal, 2 hover, 3 pressed.
class ImageButton : public QPushButton
{
    Q_OBJECT
public:
    enum PaintState
    {
        Plain = 0,
        Normal = 1,
        Hover = 2,
        Pressed = 3
    };

    explicit ImageButton(QWidget *parent = nullptr);

    void setImages(const QString &normal, const QString &hover, const QString &pressed);
    // A colour of value 0 (black) means no fill in that state.
    void setBackgroundColors(const QColor &normal, const QColor &hover, const QColor &pressed);

    // What a button that shows only a picture is called, for screen readers
    // and as its tool tip (tip, when given, says more than the name).
    void describe(const QString &name, const QString &tip = QString());
    // The ring drawn while the button has the keyboard focus: its colour, and
    // round (a key of the remote control) or a rounded box.
    void setFocusRing(const QColor &color, bool round = false);

    int paintState() const { return m_state; }
    QString image(int state) const { return m_images[qBound(0, state, 3)]; }
    QColor backgroundColor(int state) const { return m_background[qBound(0, state, 3)]; }

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    void setPaintState(int state);
    void fillBackground(QPainter &painter, int state);
    void drawStretchedImage(QPainter &painter, int state);
    // The ring in its colour at the edge, or in color inset by inset pixels.
    void drawFocusRing(QPainter &painter, const QColor &color = QColor(), qreal inset = 1);

    int m_state = Plain;
    QString m_images[4];
    QColor m_background[4];
    QColor m_focusColor = QColor(0xE8, 0x4F, 0x4F);
    bool m_focusRound = false;
};
