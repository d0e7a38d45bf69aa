/*
 * Defines the lcHttp logging category under the name lumavane.http.
 */
#include "core/http/httplog.h"

Q_LOGGING_CATEGORY(lcHttp, "lumavane.http")
