#pragma once

#include <QLoggingCategory>

// Logging category of the TV link (discovery, command channel, cipher).
Q_DECLARE_LOGGING_CATEGORY(lcLink)
