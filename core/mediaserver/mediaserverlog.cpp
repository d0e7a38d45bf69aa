/*
 * Defines the logging category that the media server's code logs under.
 */
#include "core/mediaserver/mediaserverlog.h"

Q_LOGGING_CATEGORY(lcMediaServer, "lumavane.mediaserver")
