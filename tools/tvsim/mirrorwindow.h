#pragma once

#include <QImage>
#include <QRasterWindow>

// The TV's screen in the demo: shows the latest mirrored picture, scaled to the window.
class MirrorWindow : public QRasterWindow
{
    Q_OBJECT

public:
    explicit MirrorWindow(const QString &title);

    void showPicture(const QImage &picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};
