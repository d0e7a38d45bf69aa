#pragma once

#include <QString>

// The folder of cached app icons: the user's cache location + "/icons",
// created (with its parents) when missing.
QString IconDir();
