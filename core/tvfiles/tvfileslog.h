#pragma once

#include <QLoggingCategory>

// Logging category of the TV's files: browsing, deleting, exporting.
Q_DECLARE_LOGGING_CATEGORY(lcTvFiles)
