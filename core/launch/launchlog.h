#pragma once

#include <QLoggingCategory>

// Logging category of launching: the command line and the single-instance socket.
Q_DECLARE_LOGGING_CATEGORY(lcLaunch)
