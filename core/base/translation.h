#pragma once

class QTranslator;

// Loads the embedded Chinese translation ":/cn.qm" into translator and installs
// it on the application. Returns false when the resource cannot be loaded.
bool installTranslation(QTranslator *translator);

// Makes the embedded resources of the core library available (static linking
// drops them otherwise). Called by installTranslation and by tests.
void initCoreResources();
