/*
 * Defines the lcTvFiles logging category under the name lumavane.tvfiles.
 */
#include "core/tvfiles/tvfileslog.h"

Q_LOGGING_CATEGORY(lcTvFiles, "lumavane.tvfiles")
