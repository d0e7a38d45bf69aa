/*
 * Draws a set of named line icons designed on a 24-unit grid. glyphNamed looks a name up in a
 * static table of drawing functions, and drawGlyph sets the antialiasing, the transform and a
 * round-capped pen before it calls one. Each drawing function strokes its outlines with whatever
 * pen the painter holds, and uses `ink` only for filled parts. Functions that change the brush
 * save and restore the painter, so the pen and the empty brush that drawGlyph set still hold for
 * their later strokes. onCircle and circleBox turn a centre and radius into points and arc boxes
 * in these screen coordinates.
 */
#include "glyphs.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// Points on a circle in screen coordinates (y grows downwards, angles in
// degrees counter-clockwise from three o'clock as on a clock face).
QPointF onCircle(const QPointF &c, qreal r, qreal degrees)
{
    // Subtracting the sine flips the angle into y-down coordinates. For example, c=(12,12), r=10
    // and 90° give (12,2), straight above the centre.
    const qreal a = qDegreesToRadians(degrees);
    return {c.x() + r * qCos(a), c.y() - r * qSin(a)};
}

// arcMoveTo and arcTo need the circle's bounding square. For example, r=7.5 around (12,13) gives
// the rectangle (4.5, 5.5, 15, 15).
QRectF circleBox(const QPointF &c, qreal r)
{
    return {c.x() - r, c.y() - r, 2 * r, 2 * r};
}

// Draws an open stroke through the points with no closing segment, reading the list's contiguous
// storage directly.
void polyline(QPainter &p, std::initializer_list<QPointF> points)
{
    p.drawPolyline(points.begin(), int(points.size()));
}

// save and restore keep NoPen and the ink brush from leaking into the glyph's later outline
// strokes.
void solidDot(QPainter &p, const QColor &ink, const QPointF &c, qreal r)
{
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(c, r, r);
    p.restore();
}

void chevronUp(QPainter &p, const QColor &)
{
    polyline(p, {{5.5, 15.5}, {12, 9}, {18.5, 15.5}});
}

void chevronDown(QPainter &p, const QColor &)
{
    polyline(p, {{5.5, 8.5}, {12, 15}, {18.5, 8.5}});
}

void chevronLeft(QPainter &p, const QColor &)
{
    polyline(p, {{15.5, 5.5}, {9, 12}, {15.5, 18.5}});
}

void chevronRight(QPainter &p, const QColor &)
{
    polyline(p, {{8.5, 5.5}, {15, 12}, {8.5, 18.5}});
}

void arrowUp(QPainter &p, const QColor &)
{
    p.drawLine(QPointF(12, 19), QPointF(12, 5.5));
    polyline(p, {{6.5, 11}, {12, 5.5}, {17.5, 11}});
}

void cross(QPainter &p, const QColor &)
{
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void minus(QPainter &p, const QColor &)
{
    p.drawLine(QPointF(5.5, 12), QPointF(18.5, 12));
}

void gear(QPainter &p, const QColor &)
{
    // Eight flat-topped teeth around a ring, a hole in the middle.
    const QPointF c(12, 12);
    const int teeth = 8;
    const qreal outer = 10, inner = 7.6;
    QPainterPath path;
    for (int i = 0; i < teeth; ++i) {
        // Tooth 0 is centred at 90° (the top), and each following tooth turns 45°
        // counter-clockwise.
        const qreal mid = 90 + i * 360.0 / teeth;
        // Each tooth climbs from the ring at mid−18.5° to flat tips at mid±11° and falls back at
        // mid+18.5°. For tooth 0 that is 71.5°, 79°, 101° and 108.5°, so neighbouring teeth are
        // joined across an 8° stretch of the inner radius.
        const QPointF pts[] = {onCircle(c, inner, mid - 22.5 + 4), onCircle(c, outer, mid - 11),
                               onCircle(c, outer, mid + 11), onCircle(c, inner, mid + 22.5 - 4)};
        // Only the first tooth uses moveTo, so all eight teeth form one outline, which
        // closeSubpath closes from the last tooth back to the first.
        if (i == 0)
            path.moveTo(pts[0]);
        else
            path.lineTo(pts[0]);
        path.lineTo(pts[1]);
        path.lineTo(pts[2]);
        path.lineTo(pts[3]);
    }
    path.closeSubpath();
    p.drawPath(path);
    // The hole is a stroked outline only, because drawGlyph left the brush empty.
    p.drawEllipse(c, 3.2, 3.2);
}

void power(QPainter &p, const QColor &)
{
    const QPointF c(12, 13);
    const qreal r = 7.5;
    QPainterPath arc;
    arc.arcMoveTo(circleBox(c, r), 125);
    // The arc runs 290° counter-clockwise from 125° and ends at 415° (55°). This leaves a 70° gap
    // centred on the top, where the stem from y 3.5 to 11.5 crosses the circle's top at y 5.5.
    arc.arcTo(circleBox(c, r), 125, 290);
    p.drawPath(arc);
    p.drawLine(QPointF(12, 3.5), QPointF(12, 11.5));
}

void letterU(QPainter &p, const QColor &)
{
    QPainterPath u;
    u.moveTo(7, 5);
    u.lineTo(7, 13.5);
    // Both control points sit at y 20.5, so the bottom of the curve reaches y 18.75, three
    // quarters of the way down to them.
    u.cubicTo(7, 20.5, 17, 20.5, 17, 13.5);
    u.lineTo(17, 5);
    p.drawPath(u);
}

void letterOk(QPainter &p, const QColor &)
{
    // The O is an ellipse. The K is a stem, an upper arm, and a leg that starts at (16.6, 10.4), a
    // point on that arm, so the two strokes meet without a gap.
    p.drawEllipse(QPointF(7.6, 12), 4.4, 6);
    p.drawLine(QPointF(14.5, 6), QPointF(14.5, 18));
    p.drawLine(QPointF(20, 6), QPointF(15, 12.4));
    p.drawLine(QPointF(16.6, 10.4), QPointF(20.3, 18));
}

void appGrid(QPainter &p, const QColor &)
{
    // Four 7-unit squares with a 3-unit gap between them cover x and y from 3.5 to 20.5.
    for (qreal x : {3.5, 13.5})
        for (qreal y : {3.5, 13.5})
            p.drawRoundedRect(QRectF(x, y, 7, 7), 2, 2);
}

void tvInput(QPainter &p, const QColor &)
{
    // A screen with an arrow coming in from the left: switch the input.
    QPainterPath frame;
    // The frame starts and ends on its left side, at y 8.5 and 15.5. This leaves an opening where
    // the arrow at y 12 comes in from x 2.5.
    frame.moveTo(8, 8.5);
    frame.lineTo(8, 6);
    frame.quadTo(8, 4, 10, 4);
    frame.lineTo(19, 4);
    frame.quadTo(21, 4, 21, 6);
    frame.lineTo(21, 18);
    frame.quadTo(21, 20, 19, 20);
    frame.lineTo(10, 20);
    frame.quadTo(8, 20, 8, 18);
    frame.lineTo(8, 15.5);
    p.drawPath(frame);
    p.drawLine(QPointF(2.5, 12), QPointF(14.5, 12));
    polyline(p, {{11, 8.5}, {14.5, 12}, {11, 15.5}});
}

void home(QPainter &p, const QColor &)
{
    // Roof, walls and door are three separate open strokes, so no segment joins them.
    polyline(p, {{3.5, 11.5}, {12, 4}, {20.5, 11.5}});
    polyline(p, {{6, 9.5}, {6, 20}, {18, 20}, {18, 9.5}});
    polyline(p, {{10, 20}, {10, 15}, {14, 15}, {14, 20}});
}

void back(QPainter &p, const QColor &)
{
    // The head's tip (4, 9.5) is also where the curved shaft begins. The shaft runs right, then a
    // cubic turns it back to y 19.5.
    polyline(p, {{8.5, 5}, {4, 9.5}, {8.5, 14}});
    QPainterPath turn;
    turn.moveTo(4, 9.5);
    turn.lineTo(14.5, 9.5);
    turn.cubicTo(21.5, 9.5, 21.5, 19.5, 14.5, 19.5);
    turn.lineTo(10, 19.5);
    p.drawPath(turn);
}

// This is not a Glyph itself. volumeDown and volumeUp share it, and it is drawn as a closed
// outline because the brush is empty.
void speaker(QPainter &p)
{
    QPainterPath s;
    s.moveTo(3, 9.5);
    s.lineTo(6.5, 9.5);
    s.lineTo(11.5, 5);
    s.lineTo(11.5, 19);
    s.lineTo(6.5, 14.5);
    s.lineTo(3, 14.5);
    s.closeSubpath();
    p.drawPath(s);
}

void volumeDown(QPainter &p, const QColor &)
{
    speaker(p);
    p.drawLine(QPointF(15, 12), QPointF(21, 12));
}

void volumeUp(QPainter &p, const QColor &)
{
    speaker(p);
    p.drawLine(QPointF(15, 12), QPointF(21, 12));
    p.drawLine(QPointF(18, 9), QPointF(18, 15));
}

void magnifier(QPainter &p, const QColor &)
{
    p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
    p.drawLine(QPointF(15, 15), QPointF(20, 20));
}

void refresh(QPainter &p, const QColor &)
{
    // An open ring turning clockwise, the arrow head at its end.
    const QPointF c(12, 12);
    // A negative sweep runs clockwise in Qt's angle convention. Going from 10° through −270° ends
    // the ring at the top (90°) and leaves the 80° upper-right quarter open.
    const qreal r = 7.5, start = 10, sweep = -280;
    QPainterPath arc;
    arc.arcMoveTo(circleBox(c, r), start);
    arc.arcTo(circleBox(c, r), start, sweep);
    p.drawPath(arc);
    // Clockwise travel on screen at angle a heads along (sin a, cos a).
    const qreal end = qDegreesToRadians(start + sweep);
    const QPointF tip = onCircle(c, r, start + sweep);
    // Here end is −270°, so ahead = (1, 0) and side = (0, 1). With tip = (12, 4.5), the head
    // points are (8.4, 7.9), (12.4, 4.5) and (8.4, 1.1), a chevron pointing right.
    const QPointF ahead(qSin(end), qCos(end));
    const QPointF side(-ahead.y(), ahead.x());
    polyline(p,
             {tip - 3.6 * ahead + 3.4 * side, tip + 0.4 * ahead, tip - 3.6 * ahead - 3.4 * side});
}

void install(QPainter &p, const QColor &)
{
    p.drawLine(QPointF(12, 4.5), QPointF(12, 14.5));
    // A down arrow whose tip at y 15 drops into the open tray drawn below it.
    polyline(p, {{7.5, 10.5}, {12, 15}, {16.5, 10.5}});
    polyline(p, {{4.5, 15}, {4.5, 19.5}, {19.5, 19.5}, {19.5, 15}});
}

void tvSignal(QPainter &p, const QColor &ink)
{
    // A television with a network signal on its screen: the link to a TV.
    p.drawRoundedRect(QRectF(2.5, 4, 19, 14), 2.5, 2.5);
    p.drawLine(QPointF(8, 21.5), QPointF(16, 21.5));
    const QPointF c(12, 15);
    // Two concentric arcs from 50° to 130° centred on straight up, above the dot at (12, 15).
    for (qreal r : {3.2, 6.2}) {
        QPainterPath arc;
        arc.arcMoveTo(circleBox(c, r), 50);
        arc.arcTo(circleBox(c, r), 50, 80);
        p.drawPath(arc);
    }
    // The pen cannot fill, so the dot takes the ink colour through solidDot.
    solidDot(p, ink, c, 1.3);
}

void eject(QPainter &p, const QColor &)
{
    QPainterPath t;
    t.moveTo(12, 4);
    t.lineTo(20, 13);
    t.lineTo(4, 13);
    t.closeSubpath();
    p.drawPath(t);
    p.drawRoundedRect(QRectF(4, 17, 16, 3), 1, 1);
}

void play(QPainter &p, const QColor &ink)
{
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    QPainterPath t;
    t.moveTo(10, 8.2);
    t.lineTo(16, 12);
    t.lineTo(10, 15.8);
    t.closeSubpath();
    // Saving first means the empty brush comes back after the triangle, so the circle above and
    // any later strokes stay unfilled.
    p.save();
    p.setBrush(ink);
    p.drawPath(t);
    p.restore();
}

void screenshot(QPainter &p, const QColor &ink)
{
    // Four corner brackets, then a mountain line and a dot for the sun inside them.
    polyline(p, {{3, 8}, {3, 3}, {8, 3}});
    polyline(p, {{16, 3}, {21, 3}, {21, 8}});
    polyline(p, {{21, 16}, {21, 21}, {16, 21}});
    polyline(p, {{8, 21}, {3, 21}, {3, 16}});
    polyline(p, {{6.5, 17}, {10.5, 12}, {13, 14.5}, {14.5, 13}, {17.5, 17}});
    solidDot(p, ink, QPointF(15.2, 8.3), 1.5);
}

void file(QPainter &p, const QColor &)
{
    QPainterPath doc;
    // The outline starts at the top end of the folded corner. closeSubpath draws the diagonal from
    // (19, 8) back to (14, 3) as the cut edge, and the polyline below adds the fold.
    doc.moveTo(14, 3);
    doc.lineTo(6.5, 3);
    doc.quadTo(5, 3, 5, 4.5);
    doc.lineTo(5, 19.5);
    doc.quadTo(5, 21, 6.5, 21);
    doc.lineTo(17.5, 21);
    doc.quadTo(19, 21, 19, 19.5);
    doc.lineTo(19, 8);
    doc.closeSubpath();
    p.drawPath(doc);
    polyline(p, {{14, 3}, {14, 8}, {19, 8}});
    p.drawLine(QPointF(8.5, 13), QPointF(15.5, 13));
    p.drawLine(QPointF(8.5, 17), QPointF(15.5, 17));
}

// Returns the path rather than drawing it, so sharedFolder can stroke it with the current pen.
QPainterPath folderOutline()
{
    QPainterPath f;
    f.moveTo(3, 7);
    f.quadTo(3, 5, 5, 5);
    f.lineTo(9.5, 5);
    f.lineTo(11.5, 7);
    f.lineTo(19, 7);
    f.quadTo(21, 7, 21, 9);
    f.lineTo(21, 18);
    f.quadTo(21, 20, 19, 20);
    f.lineTo(5, 20);
    f.quadTo(3, 20, 3, 18);
    f.closeSubpath();
    return f;
}

void sharedFolder(QPainter &p, const QColor &)
{
    p.drawPath(folderOutline());
    // An arrow leaving the folder: its contents are offered to the TV.
    QPainterPath out;
    out.moveTo(8, 17);
    // The curve leaves from inside the folder at (8, 17) and ends at the arrow head's tip (15.5,
    // 12).
    out.cubicTo(8, 13.5, 10, 12, 15.5, 12);
    p.drawPath(out);
    polyline(p, {{13, 9.5}, {15.5, 12}, {13, 14.5}});
}

void cast(QPainter &p, const QColor &ink)
{
    // A screen whose lower-left corner sends waves: the PC shown on the TV.
    QPainterPath frame;
    frame.moveTo(3, 9);
    frame.lineTo(3, 6);
    frame.quadTo(3, 4, 5, 4);
    frame.lineTo(19, 4);
    frame.quadTo(21, 4, 21, 6);
    frame.lineTo(21, 17);
    frame.quadTo(21, 19, 19, 19);
    frame.lineTo(13, 19);
    p.drawPath(frame);
    // Arcs around the open lower-left corner sweep −90° (clockwise) from 90° to 0°. The larger
    // one, radius 8.5, reaches y 10.5 and x 11.5, inside the frame's opening, which starts at y 9
    // and x 13.
    const QPointF c(3, 19);
    for (qreal r : {4.5, 8.5}) {
        QPainterPath arc;
        arc.arcMoveTo(circleBox(c, r), 90);
        arc.arcTo(circleBox(c, r), 90, -90);
        p.drawPath(arc);
    }
    // The offset moves the dot slightly into the screen so it is not clipped at the frame corner.
    solidDot(p, ink, c + QPointF(0.6, -0.6), 1.5);
}

void tv(QPainter &p, const QColor &)
{
    p.drawRoundedRect(QRectF(2.5, 4.5, 19, 13.5), 2.5, 2.5);
    p.drawLine(QPointF(8, 21), QPointF(16, 21));
}

void package(QPainter &p, const QColor &)
{
    QPainterPath cube;
    cube.moveTo(12, 3);
    cube.lineTo(20, 7.5);
    cube.lineTo(20, 16.5);
    cube.lineTo(12, 21);
    cube.lineTo(4, 16.5);
    cube.lineTo(4, 7.5);
    cube.closeSubpath();
    // A hexagon outline. The polyline and line below draw the inner edges meeting at (12, 12),
    // which make it read as a box.
    p.drawPath(cube);
    polyline(p, {{4, 7.5}, {12, 12}, {20, 7.5}});
    p.drawLine(QPointF(12, 12), QPointF(12, 21));
}

} // namespace

Glyph glyphNamed(const QString &name)
{
    // Built once on the first call, then shared by all later lookups.
    static const QHash<QString, Glyph> glyphs = {
        {"up", chevronUp},       {"down", chevronDown},
        {"left", chevronLeft},   {"right", chevronRight},
        {"arrow_up", arrowUp},   {"close", cross},
        {"minimum", minus},      {"gear", gear},
        {"power", power},        {"u", letterU},
        {"ok", letterOk},        {"app", appGrid},
        {"tv_input", tvInput},   {"home", home},
        {"back", back},          {"vdec", volumeDown},
        {"vinc", volumeUp},      {"search", magnifier},
        {"refresh", refresh},    {"install", install},
        {"tv_signal", tvSignal}, {"eject", eject},
        {"play", play},          {"screenshot", screenshot},
        {"file", file},          {"share", sharedFolder},
        {"cast", cast},          {"tv", tv},
        {"package", package},
    };
    // An unknown name returns nullptr.
    return glyphs.value(name, nullptr);
}

void drawGlyph(QPainter &p, const QString &name, qreal cx, qreal cy, qreal box, qreal stroke,
               const QColor &ink)
{
    const Glyph glyph = glyphNamed(name);
    Q_ASSERT(glyph);
    // Maps the 24-unit grid onto the box. For example, box 38 gives a scale of about 1.583, so the
    // grid runs from (cx−19, cy−19) to (cx+19, cy+19).
    const qreal scale = box / 24;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(cx - box / 2, cy - box / 2);
    p.scale(scale, scale);
    // The width is divided by the scale so that after scaling it measures `stroke` pixels. For
    // example, 2.4 at box 38 becomes about 1.516 grid units.
    QPen pen(ink, stroke / scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    // Outlines stay unfilled, and glyphs that need solid parts set the ink brush themselves.
    p.setBrush(Qt::NoBrush);
    glyph(p, ink);
    // Undoes the transform, pen, brush and hint, so the caller's painter is left as it was.
    p.restore();
}
