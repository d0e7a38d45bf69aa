/*
 * Paints the program's larger illustrations: the window background, the connect-page backdrop, the
 * preview guide, the mirror logo and the empty-shelf picture. Each function takes a canvas at the
 * current canvas scale, draws in units with its own QPainter and returns the image. Two helpers
 * are shared: one scales a hill-and-sun landscape into any rectangle, and one draws concentric
 * arcs with one start and span. Colours come from Palette and two local greys.
 */
#include "pictures.h"

#include "canvas.h"
#include "glyphs.h"
#include "palette.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor mist(0xEE, 0xEE, 0xF0);  // shadows and soft shapes on light pages
const QColor stone(0xC9, 0xCA, 0xCD); // quiet outlines

// Takes the colour by value, so the Palette constant passed in is left unchanged.
QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// A small landscape (two hills and a sun) inside `r`, as on a picture file.
void landscape(QPainter &p, const QRectF &r, const QColor &hills, const QColor &sun)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(hills);
    QPainterPath h;
    // All points are fractions of `r`, so the same scene fits any rectangle. Peaks sit at 38% and
    // 72% of the width, with a dip at 60% between them.
    h.moveTo(r.left(), r.bottom());
    h.lineTo(r.left() + r.width() * 0.38, r.top() + r.height() * 0.35);
    h.lineTo(r.left() + r.width() * 0.60, r.top() + r.height() * 0.68);
    h.lineTo(r.left() + r.width() * 0.72, r.top() + r.height() * 0.55);
    h.lineTo(r.right(), r.bottom());
    h.closeSubpath();
    p.drawPath(h);
    p.setBrush(sun);
    // The sun's radius is 14% of the height. For the photo in the backdrop (76 × 66 inset to 60 ×
    // 46) that is about 6.4.
    const qreal s = r.height() * 0.14;
    p.drawEllipse(QPointF(r.left() + r.width() * 0.76, r.top() + r.height() * 0.22), s, s);
    p.restore();
}

// Each radius gets the same start and span, in degrees counter-clockwise from three o'clock. One
// pen is used for all of them, so a caller that needs a different colour per ring passes one
// radius at a time.
void arcs(QPainter &p, const QPointF &c, std::initializer_list<qreal> radii, qreal start,
          qreal span)
{
    for (qreal r : radii) {
        QPainterPath a;
        const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        a.arcMoveTo(box, start);
        a.arcTo(box, start, span);
        p.drawPath(a);
    }
}

} // namespace

QImage paintWindowBackground()
{
    QImage img = canvas(1041, 670);
    QPainter p(&img);
    // The vertical gradient spans exactly the filled area below the band, from y 90 to the bottom
    // edge at 670.
    QLinearGradient body(0, 90, 0, 670);
    body.setColorAt(0, Palette::page);
    body.setColorAt(1, QColor(0xF1, 0xF2, 0xF4));
    p.fillRect(0, 90, 1041, 580, body);
    // The status line at the bottom rests on a hairline.
    p.fillRect(0, 640, 1041, 1, QColor(0xE4, 0xE5, 0xE8));
    p.fillRect(0, 0, 1041, 90, Palette::band);
    return img;
}

QImage paintConnectBackdrop()
{
    // Tiled as the page's window brush: top and bottom rows stay plain so a
    // slightly taller page shows no seam.
    QImage img = canvas(1021, 530, Palette::panel);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The page writes its texts and button in a column on the left; the
    // picture (drawn around (510, 200)) stands in the right half.
    p.translate(700, 262);
    p.scale(0.9, 0.9);
    p.translate(-510, -200);

    // Soft backdrop shapes.
    p.setBrush(withAlpha(Palette::redLight, 0.16));
    p.drawEllipse(QPointF(510, 185), 190, 150);
    p.setBrush(withAlpha(Palette::redLight, 0.45));
    p.drawEllipse(QPointF(300, 95), 9, 9);
    p.drawEllipse(QPointF(770, 60), 6, 6);
    p.setBrush(withAlpha(Palette::grey, 0.18));
    p.drawEllipse(QPointF(735, 330), 7, 7);
    p.drawEllipse(QPointF(250, 250), 5, 5);
    p.setBrush(mist);
    // A flat shadow ellipse at y 312 that both devices stand on.
    p.drawEllipse(QPointF(510, 312), 290, 9);

    // The TV.
    const QRectF tvBody(525, 85, 270, 172);
    p.setBrush(Palette::band);
    p.drawRoundedRect(tvBody, 12, 12);
    // The bottom inset is larger, leaving a chin from y 241 to 257 for the red dot drawn 8 units
    // above the body's bottom edge.
    const QRectF screen = tvBody.adjusted(10, 10, -10, -16);
    QLinearGradient glow(screen.topLeft(), screen.bottomLeft());
    glow.setColorAt(0, Palette::white);
    glow.setColorAt(1, QColor(0xFC, 0xE7, 0xE7));
    p.setBrush(glow);
    p.drawRoundedRect(screen, 4, 4);
    // The screen is (535, 95, 250, 146), so the play disc is centred at (660, 168).
    const QPointF mid = screen.center();
    p.setBrush(Palette::red);
    p.drawEllipse(mid, 34, 34);
    QPainterPath tri;
    tri.moveTo(mid + QPointF(-10, -16));
    tri.lineTo(mid + QPointF(17, 0));
    tri.lineTo(mid + QPointF(-10, 16));
    tri.closeSubpath();
    p.setBrush(Palette::white);
    p.drawPath(tri);
    p.setBrush(Palette::red);
    p.drawEllipse(QPointF(tvBody.center().x(), tvBody.bottom() - 8), 2.5, 2.5);
    p.setPen(QPen(Palette::band, 9, Qt::SolidLine, Qt::RoundCap));
    // Two round-capped legs start just below the body (bottom at 257) and splay outwards to y 300.
    p.drawLine(QPointF(585, 258), QPointF(572, 300));
    p.drawLine(QPointF(735, 258), QPointF(748, 300));
    p.setPen(Qt::NoPen);

    // The PC: an open laptop showing a file list and a picture.
    const QRectF lid(240, 150, 205, 136);
    p.setBrush(Palette::band);
    p.drawRoundedRect(lid, 9, 9);
    // The display is (249, 159, 187, 118). Its red top strip is 15 units high and holds three dots
    // 9 units apart.
    const QRectF display = lid.adjusted(9, 9, -9, -9);
    p.setBrush(Palette::white);
    p.drawRoundedRect(display, 3, 3);
    p.setBrush(Palette::red);
    p.drawRect(QRectF(display.left(), display.top(), display.width(), 15));
    p.setBrush(withAlpha(Palette::white, 0.8));
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(display.left() + 9 + i * 9, display.top() + 7.5), 2.5, 2.5);
    p.setBrush(QColor(0xE4, 0xE5, 0xE8));
    // Bars of different lengths, 20 units apart from display.top + 28, stand for file names.
    const qreal rows[] = {70, 52, 62, 44};
    for (int i = 0; i < 4; ++i)
        p.drawRoundedRect(QRectF(display.left() + 12, display.top() + 28 + i * 20, rows[i], 7), 3.5,
                          3.5);
    // The photo starts 100 units into the display and ends at x 425, inside the display's right
    // edge at 436.
    const QRectF photo(display.left() + 100, display.top() + 28, 76, 66);
    p.setBrush(QColor(0xFD, 0xEC, 0xEC));
    p.drawRoundedRect(photo, 4, 4);
    landscape(p, photo.adjusted(8, 12, -8, -8), Palette::redLight, Palette::red);
    QPainterPath deck;
    // The base starts at the lid's bottom (y 286) and is wider than the lid (215 to 470), with
    // rounded lower corners. The grey bar drawn after it is the touchpad.
    deck.moveTo(215, 286);
    deck.lineTo(470, 286);
    deck.lineTo(462, 300);
    deck.quadTo(460, 304, 455, 304);
    deck.lineTo(230, 304);
    deck.quadTo(225, 304, 223, 300);
    deck.closeSubpath();
    p.setBrush(stone);
    p.drawPath(deck);
    p.setBrush(Palette::grey);
    p.drawRoundedRect(QRectF(315, 286, 55, 5), 2.5, 2.5);

    // Waves from the PC to the TV.
    p.setBrush(Qt::NoBrush);
    // The source sits just right of the lid's edge at x 445. Arcs from −38° spanning 76° open
    // towards the TV on the right.
    const QPointF source(468, 200);
    const qreal alphas[] = {1.0, 0.65, 0.35};
    const qreal radii[] = {14, 28, 42};
    for (int i = 0; i < 3; ++i) {
        // Each ring gets its own pen, fading from full to 35% opacity outwards, which is why arcs
        // is called once per radius.
        p.setPen(QPen(withAlpha(Palette::red, alphas[i]), 5, Qt::SolidLine, Qt::RoundCap));
        arcs(p, source, {radii[i]}, -38, 76);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::red);
    p.drawEllipse(source, 5, 5);
    return img;
}

QImage paintPreviewGuide()
{
    QImage img = canvas(640, 360, QColor(0xF2, 0xF2, 0xF4));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The TV's bottom is at y 235. The stand line uses the same stone pen and sits at y 262, below
    // it.
    const QRectF tv(205, 85, 230, 150);
    p.setPen(QPen(stone, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Palette::white);
    p.drawRoundedRect(tv, 12, 12);
    p.drawLine(QPointF(285, 262), QPointF(355, 262));
    landscape(p, tv.adjusted(55, 35, -55, -25), QColor(0xE4, 0xE5, 0xE8), Palette::redLight);

    // Crop marks around the TV: this is where its picture will appear.
    p.setPen(QPen(Palette::red, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The marks frame lies 26 units outside the TV, at (179, 59, 282, 202), with arms 26 long.
    const QRectF marks = tv.adjusted(-26, -26, 26, 26);
    const qreal l = 26;
    const QPointF tl = marks.topLeft(), tr = marks.topRight();
    const QPointF bl = marks.bottomLeft(), br = marks.bottomRight();
    // Each triple runs from the end of one arm through the corner to the end of the other, so each
    // drawPolyline call draws one L.
    const QPointF corners[4][3] = {
        {tl + QPointF(0, l), tl, tl + QPointF(l, 0)},
        {tr - QPointF(l, 0), tr, tr + QPointF(0, l)},
        {br - QPointF(0, l), br, br - QPointF(l, 0)},
        {bl + QPointF(l, 0), bl, bl - QPointF(0, l)},
    };
    for (const auto &c : corners)
        p.drawPolyline(c, 3);
    return img;
}

QImage paintMirrorLogo()
{
    // Two screens, the PC behind and the TV in front; the TV shows the PC's
    // screen again, small, in the middle of its own.
    QImage img = canvas(200, 200);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::band);
    p.drawRoundedRect(QRectF(16, 28, 118, 84), 14, 14);
    p.drawRoundedRect(QRectF(56, 112, 38, 8), 4, 4);
    const QRectF front(62, 66, 124, 88);
    // The white 7-unit border separates the red front screen from the dark one behind it where
    // they overlap.
    p.setPen(QPen(Palette::white, 7));
    p.setBrush(Palette::red);
    p.drawRoundedRect(front, 14, 14);
    // The front stand keeps the red brush but drops the border.
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(104, 162, 40, 8), 4, 4);
    // The copy is centred on the front screen's centre (124, 110), giving (90, 86, 68, 48). A dark
    // inset inside it repeats the back screen.
    const QRectF copy(front.center().x() - 34, front.center().y() - 24, 68, 48);
    p.setBrush(Palette::white);
    p.drawRoundedRect(copy, 8, 8);
    p.setBrush(Palette::band);
    p.drawRoundedRect(copy.adjusted(8, 8, -8, -8), 4, 4);
    return img;
}

QImage paintEmptyShelf()
{
    // A cloud over an empty tray: nothing pushed from the store yet.
    QImage img = canvas(180, 140);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(mist);
    QPainterPath cloud;
    cloud.addEllipse(QPointF(68, 50), 22, 22);
    cloud.addEllipse(QPointF(96, 38), 28, 28);
    cloud.addEllipse(QPointF(122, 54), 18, 18);
    cloud.addRoundedRect(QRectF(46, 50, 94, 22), 11, 11);
    // simplified() merges the overlapping circles and the rectangle into one outline, so the
    // overlaps fill solid instead of cancelling out under the path's fill rule.
    p.drawPath(cloud.simplified());

    p.setPen(QPen(Palette::red, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The arrow runs from inside the cloud down to a head whose tip is at y 61, above the tray's
    // top at 80.
    p.drawLine(QPointF(94, 30), QPointF(94, 60));
    const QPointF head[] = {{84, 51}, {94, 61}, {104, 51}};
    p.drawPolyline(head, 3);

    QPainterPath tray;
    // Sloped sides rise from the rim at y 102 to y 80, and the box below runs to y 132 with
    // rounded lower corners.
    tray.moveTo(30, 102);
    tray.lineTo(50, 80);
    tray.lineTo(130, 80);
    tray.lineTo(150, 102);
    tray.lineTo(150, 128);
    tray.quadTo(150, 132, 146, 132);
    tray.lineTo(34, 132);
    tray.quadTo(30, 132, 30, 128);
    tray.closeSubpath();
    p.setPen(QPen(stone, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Palette::white);
    p.drawPath(tray);
    // Drawn over the tray with the same pen: the rim line dips 10 units between x 66 and 114 to
    // form the empty slot.
    const QPointF slot[] = {{30, 102}, {66, 102}, {72, 112}, {108, 112}, {114, 102}, {150, 102}};
    p.drawPolyline(slot, 6);
    return img;
}
