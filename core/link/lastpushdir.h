#pragma once

#include <QString>

// The folder of the most recently pushed local file. The command server writes
// it when it pushes a file; the file server admits paths under it.
extern QString lastPushDir;
