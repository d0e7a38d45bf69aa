/*
 * Defines the lcUpdate logging category under the name lumavane.update.
 */
#include "core/update/updatelog.h"

Q_LOGGING_CATEGORY(lcUpdate, "lumavane.update")
