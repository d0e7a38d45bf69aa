#pragma once

#include <QLoggingCategory>

// Logging category of the DLNA media server.
Q_DECLARE_LOGGING_CATEGORY(lcMediaServer)
