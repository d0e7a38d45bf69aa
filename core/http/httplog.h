#pragma once

#include <QLoggingCategory>

// Logging category of the HTTP media server (core, file server, listing pages).
Q_DECLARE_LOGGING_CATEGORY(lcHttp)
