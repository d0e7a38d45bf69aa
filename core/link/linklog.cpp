/*
 * Defines the link's logging category once; other files only declare it.
 */
#include "core/link/linklog.h"

Q_LOGGING_CATEGORY(lcLink, "lumavane.link")
