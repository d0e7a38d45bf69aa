/*
 * Works out the build number once, at program start, from the compiler's build date and time, and
 * builds the version strings around it.
 */
#include "core/base/version.h"

#include <QStringList>

int buildNumberFrom(const QString &date, const QString &time)
{
    static const QStringList months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // simplified() folds the double space the compiler puts before a one-digit day ("Jan  2
    // 2018"), so the split still gives three parts.
    const QStringList parts = date.simplified().split(QLatin1Char(' '));
    if (parts.size() != 3)
        return 0;
    const int month = months.indexOf(parts.at(0)) + 1;
    // Example: "Jan 12 2018" and "16:25:01" give "2018" + "01" + "12" + "16", so 2018011216; a
    // month name not in the list gives month 0.
    const QString text = QStringLiteral("%1%2%3%4")
                             .arg(parts.at(2))
                             .arg(month, 2, 10, QLatin1Char('0'))
                             .arg(parts.at(1), 2, QLatin1Char('0'))
                             .arg(time.left(2));
    return text.toInt();
}

const int BuildNumber = buildNumberFrom(QStringLiteral(__DATE__), QStringLiteral(__TIME__));

QString versionNumber()
{
    return QStringLiteral("%1.%2.%3").arg(1).arg(4).arg(BuildNumber);
}

QString versionText()
{
    return QStringLiteral("version ") + versionNumber();
}
