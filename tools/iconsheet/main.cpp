// Draws every picture compiled into the program onto one contact sheet, each
// small one on the dark strip, on the red accent and on a light page so that
// all of its backgrounds can be judged at a glance; large pictures follow,
// scaled down. Usage: iconsheet <output.png> [zoom]
#include "gui/guiresources.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cstdio>

namespace {

// Layout is worked out in these sheet-pixel units; the zoom argument only scales the finished
// image, so these numbers never change with it.
const int sheetWidth = 1500;
const int gap = 10;
const int labelHeight = 14;
// Swatch colours in order: dark strip, red accent, light page. A small picture is drawn on all
// three, and a large one only on the last.
const QColor backgrounds[] = {QColor(0x31, 0x35, 0x41), QColor(0xE8, 0x4F, 0x4F),
                              QColor(0xF8, 0xF8, 0xF8)};

struct Entry
{
    QString path;
    QPixmap pixmap;
    QSize cell; // laid-out size in sheet pixels, label included
    bool large;
};

// A large picture that exceeds the 460×300 box shrinks to fit it with its aspect ratio kept; for
// example, 1041×670 becomes 460×296. Small pictures, and large ones that already fit, keep their
// own size.
QSize shownSize(const QPixmap &pm, bool large)
{
    const QSize box(460, 300);
    if (!large || (pm.width() <= box.width() && pm.height() <= box.height()))
        return pm.size();
    return pm.size().scaled(box, Qt::KeepAspectRatio);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: iconsheet <output.png> [zoom]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    initGuiResources();
    const qreal zoom = argc > 2 ? QString(argv[2]).toDouble() : 1.0;

    QVector<Entry> entries;
    QDirIterator it(":/images", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QPixmap pm(path);
        // Anything over 130 pixels on either side counts as large. This threshold is separate from
        // the 460×300 display box.
        const bool large = pm.width() > 130 || pm.height() > 130;
        const QSize shown = shownSize(pm, large);
        const int swatches = large ? 1 : 3;
        // Each swatch is the shown width plus 4 pixels of padding per side, and a cell is at least
        // 150 wide. A 32-pixel icon gives 3×40=120, which is raised to 150.
        const int w = std::max(swatches * (shown.width() + 8), 150);
        entries.append({path, pm, QSize(w, shown.height() + 8 + labelHeight), large});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        // Small entries sort before large ones, and within each group by resource path, so the
        // layout loop sees all small pictures first.
        return a.large != b.large ? b.large : a.path < b.path;
    });

    // Flow layout, small pictures first.
    QVector<QPoint> at;
    int x = gap, y = gap, rowHeight = 0;
    bool largeSeen = false;
    for (const Entry &e : entries) {
        // The first large entry always opens a new row even when room is left, so the large
        // pictures start on a fresh line.
        const bool newSection = e.large && !largeSeen;
        largeSeen = largeSeen || e.large;
        // A cell that would cross the right margin wraps. A cell wider than the whole sheet still
        // gets a row of its own.
        if (newSection || x + e.cell.width() > sheetWidth - gap) {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        at.append(QPoint(x, y));
        x += e.cell.width() + gap;
        rowHeight = std::max(rowHeight, e.cell.height());
    }
    const int height = y + rowHeight + gap;

    // The image is allocated at the zoomed size and the painter is scaled to match, so every later
    // coordinate stays in sheet units.
    QImage sheet(QSize(sheetWidth, height) * zoom, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xE4, 0xE5, 0xE8));
    QPainter p(&sheet);
    p.scale(zoom, zoom);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    for (int i = 0; i < entries.size(); ++i) {
        const Entry &e = entries[i];
        p.setPen(Qt::black);
        p.drawText(QRect(at[i], QSize(e.cell.width(), labelHeight)), Qt::AlignLeft,
                   e.path.mid(QStringLiteral(":/images/").size()));
        // This is recomputed exactly as during layout, so the swatches fill the cell that was
        // reserved for them.
        const QSize shown = shownSize(e.pixmap, e.large);
        const int swatches = e.large ? 1 : 3;
        for (int s = 0; s < swatches; ++s) {
            // Swatches sit side by side below the label, each 8 larger than the picture, which is
            // inset 4 pixels from the box corner.
            const QRect box(at[i] + QPoint(s * (shown.width() + 8), labelHeight),
                            shown + QSize(8, 8));
            p.fillRect(box, e.large ? backgrounds[2] : backgrounds[s]);
            p.drawPixmap(QRect(box.topLeft() + QPoint(4, 4), shown), e.pixmap);
        }
    }
    p.end();
    // QImage picks the file format from the name's suffix. Exit code 1 means the write failed, and
    // 2 means usage.
    if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "iconsheet: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("iconsheet: %d pictures on %s\n", int(entries.size()), argv[1]);
    return 0;
}
