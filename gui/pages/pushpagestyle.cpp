/*
 * Gives a page and its content area their own window colours, and styles the arrow, refresh and
 * local-file buttons. Each function changes only the widgets it is handed.
 */
#include "gui/pages/pushpagestyle.h"

#include "gui/widgets/textbutton.h"

#include <QPalette>

namespace PushPageStyle {

void paintBackgrounds(QWidget *page, QWidget *content)
{
    const struct
    {
        QWidget *widget;
        QColor colour;
    } areas[] = {{page, QColor(0xF8, 0xF8, 0xF8)}, {content, QColor(0xFC, 0xFC, 0xFC)}};
    for (const auto &a : areas) {
        QPalette pal = a.widget->palette();
        pal.setColor(QPalette::Window, a.colour);
        a.widget->setPalette(pal);
        // Without auto-fill, the Window colour set above is not painted behind the widget.
        a.widget->setAutoFillBackground(true);
    }
}

void styleArrows(ImageButton *left, ImageButton *right, ImageButton *refresh)
{
    // Each button gets three images; the middle one is the dark variant and the other two are the
    // same.
    left->setImages(":/images/app/left", ":/images/app/left_dark", ":/images/app/left");
    right->setImages(":/images/app/right", ":/images/app/right_dark", ":/images/app/right");
    refresh->setImages(":/images/app/circle", ":/images/app/circle_dark", ":/images/app/circle");
    left->describe(QObject::tr("Previous page"));
    right->describe(QObject::tr("Next page"));
    refresh->describe(QObject::tr("Refresh"));
}

void styleLocalButton(TextButton *button)
{
    const QColor white(0xFF, 0xFF, 0xFF), grey(0x9F, 0x9F, 0xA1), red(0xE8, 0x4F, 0x4F),
        dark(0x31, 0x35, 0x41);
    button->setBackgroundColors(white, QColor(0xF3, 0xA7, 0xA7), white);
    button->setBorderColors(grey, grey, red);
    button->setTextSize(12, dark, dark, red);
}

} // namespace PushPageStyle
