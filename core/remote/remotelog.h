#pragma once

#include <QLoggingCategory>

// Logging category of the remote control: keys, holds, screenshots.
Q_DECLARE_LOGGING_CATEGORY(lcRemote)
