/*
 * Defines lcLaunch, logged under the name lumavane.launch.
 */
#include "core/launch/launchlog.h"

Q_LOGGING_CATEGORY(lcLaunch, "lumavane.launch")
