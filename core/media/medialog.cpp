/*
 * Defines the lcMedia logging category under the name "lumavane.media".
 */
#include "core/media/medialog.h"

Q_LOGGING_CATEGORY(lcMedia, "lumavane.media")
