/*
 * Divides by 1024 until below it or at P, keeping the last remainder as hundredths: 1536 gives
 * value 1 and remainder 512, so "1.50k".
 */
#include "core/base/formatsize.h"

QString formatSize(quint64 bytes)
{
    static const char *const units[] = {"", "k", "M", "G", "T", "P"};
    quint64 value = bytes;
    quint64 remainder = 0;
    int unit = 0;
    while (value >= 1024 && unit < 5) {
        remainder = value % 1024;
        value /= 1024;
        ++unit;
    }
    if (unit == 0)
        return QString::number(value);
    return QStringLiteral("%1.%2%3")
        .arg(value)
        .arg(remainder * 100 / 1024, 2, 10, QLatin1Char('0'))
        .arg(QLatin1String(units[unit]));
}
