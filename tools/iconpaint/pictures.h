#pragma once

#include <QImage>

// The larger pictures: backgrounds, placeholders and the mirroring logo.
QImage paintWindowBackground(); // 1041 × 670, dark band over a calm light body
QImage paintConnectBackdrop();  // connect page: a PC talking to a TV
QImage paintPreviewGuide();     // screenshot preview before the first picture
QImage paintMirrorLogo();       // mirroring page logo
QImage paintEmptyShelf();       // app and media pages with nothing to show
