#pragma once

#include <QString>

// A byte count as short text: the plain number below 1024, else two decimals
// and one of the units k, M, G, T, P ("1.50k", "1.00M").
QString formatSize(quint64 bytes);
