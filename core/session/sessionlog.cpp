/*
 * Defines the logging category lcSession that the session's files log through.
 */
#include "core/session/sessionlog.h"

Q_LOGGING_CATEGORY(lcSession, "lumavane.session")
