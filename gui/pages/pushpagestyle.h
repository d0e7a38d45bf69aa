#pragma once

class ImageButton;
class QLabel;
class QWidget;
class TextButton;

// The look that the app and media pages share: page and content colours,
// the arrow and refresh buttons, the button for local files, the empty state.
namespace PushPageStyle {

void paintBackgrounds(QWidget *page, QWidget *content);
void styleArrows(ImageButton *left, ImageButton *right, ImageButton *refresh);
void styleLocalButton(TextButton *button);

} // namespace PushPageStyle
