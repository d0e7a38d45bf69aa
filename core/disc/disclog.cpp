/*
 * Defines the disc readers' logging category under the name "lumavane.disc".
 */
#include "core/disc/disclog.h"

Q_LOGGING_CATEGORY(lcDisc, "lumavane.disc")
