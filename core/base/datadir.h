#pragma once

#include <QString>

// The per-user writable data directory (Qt's app-data location). The entry
// point creates it at start; the configuration file lives here.
QString DataDir();
