/*
 * Defines the logging category lcApp under the name lumavane.app for shell messages.
 */
#include "core/base/applog.h"

Q_LOGGING_CATEGORY(lcApp, "lumavane.app")
