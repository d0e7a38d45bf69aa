#include "catalogue.h"

#include "canvas.h"
#include "glyphs.h"
#include "palette.h"
#include "pictures.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <functional>

namespace {

// Tab strip: a light line icon, 38 × 38. The tab button centres it above its
// middle at its own size and writes its text below.
QImage tabIcon(const QString &glyph)
{
    QImage img = canvas(38, 38);
    QPainter p(&img);
    drawGlyph(p, glyph, 19, 19, 38, 2.4, Palette::white);
    return img;
}

// Title buttons, 30 × 30 on the dark strip (red under the pointer).
QImage titleIcon(const QString &glyph)
{
    QImage img = canvas(30, 30);
    QPainter p(&img);
    drawGlyph(p, glyph, 15, 15, 18, 1.8, Palette::white);
    return img;
}

// The close cross also sits on white rows of the shared-folder table, so the
// white strokes carry a thin dark rim that melts into the dark strip.
QImage closeIcon()
{
    QImage img = canvas(30, 30);
    QPainter p(&img);
    QColor rim = Palette::band;
    rim.setAlphaF(0.55);
    drawGlyph(p, "close", 15, 15, 18, 3.6, rim);
    drawGlyph(p, "close", 15, 15, 18, 1.8, Palette::white);
    return img;
}

enum class KeyState
{
    Idle,
    Select,
    Press
};

// Remote-control keys: flat round keys, 60 × 60. Idle keys are white with a
// light rim, the key under the pointer turns its rim and glyph red, a pressed
// key is solid red with a white glyph. Power keeps its red glyph when idle.
QImage remoteKey(const QString &glyph, KeyState state)
{
    QImage img = canvas(60, 60);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(30, 30);
    QColor fill = Palette::white, rim = Palette::line, ink = Palette::band;
    if (glyph == QLatin1String("power"))
        ink = Palette::red;
    if (state == KeyState::Select) {
        rim = Palette::red;
        ink = Palette::red;
    } else if (state == KeyState::Press) {
        fill = Palette::red;
        rim = Palette::redPress;
        ink = Palette::white;
    }
    p.setPen(QPen(rim, 1.5));
    p.setBrush(fill);
    p.drawEllipse(c, 28.5, 28.5);
    drawGlyph(p, glyph, 30, 30, 28, 2.5, ink);
    return img;
}

// Small round tool buttons beside lists (refresh, paging, one folder up):
// grey on white, darker under the pointer.
QImage roundTool(const QString &glyph, bool dark)
{
    QImage img = canvas(30, 30);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(dark ? Palette::grey : Palette::line, 1));
    p.setBrush(Palette::white);
    p.drawEllipse(QPointF(15, 15), 14, 14);
    drawGlyph(p, glyph, 15, 15, 16, 1.8, dark ? Palette::band : Palette::grey);
    return img;
}

// The magnifier at the right end of search fields.
QImage searchIcon(const QColor &ink)
{
    QImage img = canvas(24, 24);
    QPainter p(&img);
    drawGlyph(p, "search", 12, 12, 16, 2, ink);
    return img;
}

// Install buttons of the store grid: solid red discs like the red text buttons.
QImage installButton(const QColor &fill)
{
    QImage img = canvas(30, 30);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QPointF(15, 15), 14.5, 14.5);
    drawGlyph(p, "install", 15, 15, 16, 2, Palette::white);
    return img;
}

enum class Box
{
    Idle,
    Red,
    Checked
};

// Check-box indicators, 14 × 14.
QImage checkBox(Box kind)
{
    QImage img = canvas(14, 14);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, 13, 13);
    p.setPen(QPen(kind == Box::Idle ? Palette::grey : Palette::red, 1));
    p.setBrush(kind == Box::Checked ? Palette::red : Palette::white);
    p.drawRoundedRect(r, 2, 2);
    if (kind == Box::Checked) {
        p.setPen(QPen(Palette::white, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF tick[] = {{3.6, 7.2}, {6, 9.6}, {10.5, 4.6}};
        p.drawPolyline(tick, 3);
    }
    return img;
}

// A flat two-tone folder, 20 × 20: grey at rest, red under the pointer. It
// also marks folder rows in the TV file table.
QImage folder(bool hover)
{
    QImage img = canvas(20, 20);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QPainterPath back;
    back.moveTo(1.5, 5);
    back.quadTo(1.5, 3, 3.5, 3);
    back.lineTo(7.5, 3);
    back.lineTo(9.5, 5);
    back.lineTo(16.5, 5);
    back.quadTo(18.5, 5, 18.5, 7);
    back.lineTo(18.5, 10);
    back.lineTo(1.5, 10);
    back.closeSubpath();
    p.setBrush(hover ? Palette::redLight : QColor(0xC9, 0xCA, 0xCD));
    p.drawPath(back);
    p.setBrush(hover ? Palette::red : Palette::grey);
    p.drawRoundedRect(QRectF(1.5, 7, 17, 10), 2, 2);
    return img;
}

// A TV in the chooser's rows on the dark dialog: white frame, red screen.
QImage chooserTv()
{
    QImage img = canvas(40, 40);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Palette::white, 2.2));
    p.setBrush(Palette::red);
    p.drawRoundedRect(QRectF(4, 7, 32, 22), 3, 3);
    p.setPen(QPen(Palette::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(13, 34), QPointF(27, 34));
    // A small signal on the screen: a TV that can be linked.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Palette::white, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c(20, 23.5);
    for (qreal r : {4.5, 9.0}) {
        QPainterPath arc;
        const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
        arc.arcMoveTo(box, 50);
        arc.arcTo(box, 50, 80);
        p.drawPath(arc);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::white);
    p.drawEllipse(c, 1.6, 1.6);
    return img;
}

// Placeholder for an app whose icon has not arrived: a neutral tile with a
// package, drawn large enough for the 48-pixel store cells.
QImage appPlaceholder()
{
    QImage img = canvas(96, 96);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC9, 0xCA, 0xCD));
    p.drawRoundedRect(QRectF(4, 4, 88, 88), 20, 20);
    drawGlyph(p, "package", 48, 48, 54, 5, Palette::white);
    return img;
}

// The program's icon (window, notification area, desktop menus): the TV-link
// mark on a red tile, drawn on a square of 128 units.
constexpr int appIconUnits = 128;

void drawAppIcon(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::red);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 28, 28);
    drawGlyph(p, "tv_signal", 64, 64, 88, 9, Palette::white);
}

QImage appIcon(int size)
{
    QImage img = canvas(size, size);
    QPainter p(&img);
    p.scale(qreal(size) / appIconUnits, qreal(size) / appIconUnits);
    drawAppIcon(p);
    return img;
}

// The sizes of the desktop's icon theme (hicolor) the program's icon comes in.
const int hicolorSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
const char scalableAppIcon[] = "hicolor/scalable/apps/lumavane.svg";

using Painter = std::function<QImage()>;

QHash<QString, Painter> buildCatalogue()
{
    QHash<QString, Painter> c;
    const auto add = [&c](const QString &file, Painter painter) { c.insert(file, painter); };

    const struct
    {
        const char *file;
        const char *glyph;
    } tabs[] = {
        {"images/connect/orvanta.png", "tv_signal"},
        {"images/connect/eject.png", "eject"},
        {"images/connect/play.png", "play"},
        {"images/connect/folder.png", "app"},
        {"images/connect/cut.png", "screenshot"},
        {"images/connect/file.png", "file"},
        {"images/shareing.png", "share"},
        {"images/connect/mirror.png", "cast"},
    };
    for (const auto &t : tabs)
        add(t.file, [g = QString(t.glyph)] { return tabIcon(g); });

    add("images/connect/setting.png", [] { return titleIcon("gear"); });
    add("images/connect/minimum.png", [] { return titleIcon("minimum"); });
    add("images/connect/close.png", closeIcon);
    add("images/connect/tv.png", chooserTv);
    add("images/connect/tv_nb.png", paintConnectBackdrop);

    add("images/manage/rect_idle.png", [] { return checkBox(Box::Idle); });
    add("images/manage/rect_red.png", [] { return checkBox(Box::Red); });
    add("images/manage/rect_check.png", [] { return checkBox(Box::Checked); });

    const struct
    {
        const char *key;
        const char *glyph;
    } keys[] = {
        {"power", "power"}, {"u", "u"},       {"app", "app"},      {"tv", "tv_input"},
        {"up", "up"},       {"down", "down"}, {"left", "left"},    {"right", "right"},
        {"ok", "ok"},       {"back", "back"}, {"setting", "gear"}, {"home", "home"},
        {"vdec", "vdec"},   {"vinc", "vinc"},
    };
    const struct
    {
        const char *folder;
        KeyState state;
    } states[] = {{"rc_idle", KeyState::Idle},
                  {"rc_select", KeyState::Select},
                  {"rc_press", KeyState::Press}};
    for (const auto &k : keys)
        for (const auto &s : states)
            add(QString("images/capture/%1/%2.png").arg(s.folder, k.key),
                [g = QString(k.glyph), st = s.state] { return remoteKey(g, st); });
    add("images/capture/guide.png", paintPreviewGuide);
    add("images/capture/folder.png", [] { return folder(false); });
    add("images/capture/folder_press.png", [] { return folder(true); });

    add("images/app/search_gray.png", [] { return searchIcon(Palette::grey); });
    add("images/app/search_red.png", [] { return searchIcon(Palette::red); });
    add("images/app/circle.png", [] { return roundTool("refresh", false); });
    add("images/app/circle_dark.png", [] { return roundTool("refresh", true); });
    add("images/app/left.png", [] { return roundTool("left", false); });
    add("images/app/left_dark.png", [] { return roundTool("left", true); });
    add("images/app/right.png", [] { return roundTool("right", false); });
    add("images/app/right_dark.png", [] { return roundTool("right", true); });
    add("images/file/up.png", [] { return roundTool("arrow_up", false); });
    add("images/file/up_dark.png", [] { return roundTool("arrow_up", true); });
    add("images/app/empty.png", paintEmptyShelf);
    add("images/app/apk_b.png", appPlaceholder);
    add("images/app/inst_btn_normal.png", [] { return installButton(Palette::red); });
    add("images/app/inst_btn_hover.png", [] { return installButton(Palette::redHover); });
    add("images/app/inst_btn_press.png", [] { return installButton(Palette::redPress); });

    add("images/pc.png", [] { return appIcon(appIconUnits); });
    for (int size : hicolorSizes)
        add(QString("hicolor/%1x%1/apps/lumavane.png").arg(size), [size] { return appIcon(size); });
    add("images/bg.png", paintWindowBackground);
    add("images/tessarologo.png", paintMirrorLogo);
    return c;
}

} // namespace

bool paintScalable(const QString &file, const QString &path)
{
    if (file != QLatin1String(scalableAppIcon))
        return false;
    // The same drawing as the pictures, recorded as vector paths.
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(appIconUnits, appIconUnits));
    svg.setViewBox(QRect(0, 0, appIconUnits, appIconUnits));
    svg.setTitle(QStringLiteral("Lumavane"));
    svg.setDescription(QStringLiteral("The Lumavane program icon"));
    QPainter p;
    if (!p.begin(&svg))
        return false;
    drawAppIcon(p);
    return p.end();
}

QImage paintResource(const QString &file)
{
    static const QHash<QString, Painter> catalogue = buildCatalogue();
    const auto it = catalogue.constFind(file);
    return it == catalogue.constEnd() ? QImage() : (*it)();
}
