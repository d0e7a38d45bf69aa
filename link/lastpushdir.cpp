/*
 * Defines the program-wide lastPushDir string, empty until code assigns it.
 */
#include "link/lastpushdir.h"

QString lastPushDir;
