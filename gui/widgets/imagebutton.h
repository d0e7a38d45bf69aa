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

    int m_state = Plain;
    QString m_images[4];
    QColor m_background[4];
};
