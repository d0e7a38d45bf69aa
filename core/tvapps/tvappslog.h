#pragma once

#include <QLoggingCategory>

// Logging category of the TV's apps: listing and uninstalling.
Q_DECLARE_LOGGING_CATEGORY(lcTvApps)
