/*
 * Defines the lcStore category, named lumavane.store, that store code logs to.
 */
#include "core/store/storelog.h"

Q_LOGGING_CATEGORY(lcStore, "lumavane.store")
