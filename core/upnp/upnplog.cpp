/*
 * Defines the lcUpnp logging category that the header declares.
 */
#include "core/upnp/upnplog.h"

Q_LOGGING_CATEGORY(lcUpnp, "lumavane.upnp")
