/*
 * Hands out the log-on start implementation: always an XDG autostart entry.
 */
#include "core/settings/autostart.h"

#include "core/settings/xdgautostart.h"

std::unique_ptr<AutoStart> AutoStart::forPlatform()
{
    return std::make_unique<XdgAutoStart>();
}
