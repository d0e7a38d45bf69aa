#pragma once

#include <QLoggingCategory>

// Logging category of the UPnP AV control point (discovery, descriptions, SOAP).
Q_DECLARE_LOGGING_CATEGORY(lcUpnp)
