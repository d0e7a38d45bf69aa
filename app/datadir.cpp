/*
 * Defines the one global DataDir string, default-constructed at program start.
 */
#include "app/datadir.h"

QString DataDir;
