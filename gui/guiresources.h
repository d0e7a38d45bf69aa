#pragma once

// Registers the images and the style sheet (":/images/...", ":/qss/...") that
// are linked into the program from a static library. Call it before any widget
// loads one of them; calling it again is harmless.
void initGuiResources();
