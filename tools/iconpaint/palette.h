#pragma once

#include <QColor>

// The program's colours; every picture is drawn from these.
namespace Palette {
inline const QColor band(0x31, 0x35, 0x41); // title and tab strip, dark text
inline const QColor red(0xE8, 0x4F, 0x4F);  // accent, with its hover, pressed and light tints
inline const QColor redHover(0xF4, 0x79, 0x79);
inline const QColor redPress(0xC6, 0x41, 0x41);
inline const QColor redLight(0xF3, 0xA7, 0xA7);
inline const QColor grey(0x9F, 0x9F, 0xA1); // secondary text, idle outlines
inline const QColor line(0xD5, 0xD6, 0xDA); // light borders on white
inline const QColor page(0xF8, 0xF8, 0xF8); // page backgrounds
inline const QColor panel(0xFC, 0xFC, 0xFC);
inline const QColor white(0xFF, 0xFF, 0xFF);
} // namespace Palette
