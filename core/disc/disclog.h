#pragma once

#include <QLoggingCategory>

// Logging category of the disc image readers (ISO 9660 and UDF).
Q_DECLARE_LOGGING_CATEGORY(lcDisc)
