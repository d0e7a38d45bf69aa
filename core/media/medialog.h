#pragma once

#include <QLoggingCategory>

// Logging category of the media probe and its cache.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
