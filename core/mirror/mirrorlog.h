#pragma once

#include <QLoggingCategory>

// Logging category of screen mirroring.
Q_DECLARE_LOGGING_CATEGORY(lcMirror)
