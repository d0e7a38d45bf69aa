/*
 * Defines the settings logging category under the name lumavane.settings.
 */
#include "core/settings/settingslog.h"

Q_LOGGING_CATEGORY(lcSettings, "lumavane.settings")
