#include "core/base/datadir.h"

QString DataDir;
