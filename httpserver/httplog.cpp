/*
 * Defines the logging category lcHttp, named lumavane.http, for Qt's categorized logging.
 */
#include "httpserver/httplog.h"

Q_LOGGING_CATEGORY(lcHttp, "lumavane.http")
