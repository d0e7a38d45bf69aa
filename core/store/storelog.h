#pragma once

#include <QLoggingCategory>

// Logging category of the app store client (requests, replies, icons).
Q_DECLARE_LOGGING_CATEGORY(lcStore)
