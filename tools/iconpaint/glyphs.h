#pragma once

#include <QString>

class QColor;
class QPainter;

// Line glyphs designed on a 24 × 24 grid. A glyph draws its strokes with the
// painter's pen and fills its solid parts with `ink`; the caller sets the
// transform that maps the grid onto the target box.
using Glyph = void (*)(QPainter &p, const QColor &ink);

// The glyph registered under `name` (for example "power", "gear"), or nullptr.
Glyph glyphNamed(const QString &name);

// Draws the glyph `name` centred in a square of side `box` pixels around
// (cx, cy) with strokes `stroke` pixels wide in `ink`.
void drawGlyph(QPainter &p, const QString &name, qreal cx, qreal cy, qreal box, qreal stroke,
               const QColor &ink);
