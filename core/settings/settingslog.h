#pragma once

#include <QLoggingCategory>

// Logging category of the settings: start at log-on, shared folders.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
