/*
 * Defines the TV apps logging category the header declares.
 */
#include "core/tvapps/tvappslog.h"

Q_LOGGING_CATEGORY(lcTvApps, "lumavane.tvapps")
