#pragma once

#include <QLoggingCategory>

// Logging category of the update check.
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)
