#include "core/remote/remotelog.h"

// Defines the remote-control logging category that the header declares.
Q_LOGGING_CATEGORY(lcRemote, "lumavane.remote")
