#pragma once

#include <QLoggingCategory>

// Logging category of the application shell (start-up, window, configuration).
Q_DECLARE_LOGGING_CATEGORY(lcApp)
