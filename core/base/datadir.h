#pragma once

#include <QString>

// The per-user writable data directory (Qt's app-data location), set once at
// start by the entry point. The configuration file lives here.
extern QString DataDir;
