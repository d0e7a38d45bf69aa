/*
 * Registers the linked-in "images" resource bundle with Qt's resource system.
 */
#include "gui/guiresources.h"

#include <QtGlobal>

void initGuiResources()
{
    Q_INIT_RESOURCE(images);
}
