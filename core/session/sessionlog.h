#pragma once

#include <QLoggingCategory>

// Logging category of the session: starting the servers, binding a TV.
Q_DECLARE_LOGGING_CATEGORY(lcSession)
