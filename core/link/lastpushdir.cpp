/*
 * The one definition of the shared push folder, empty until written.
 */
#include "core/link/lastpushdir.h"

QString lastPushDir;
