/*
 * Defines the mirroring logging category that the header declares.
 */
#include "core/mirror/mirrorlog.h"

Q_LOGGING_CATEGORY(lcMirror, "lumavane.mirror")
