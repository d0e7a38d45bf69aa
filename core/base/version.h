#pragma once

#include <QString>

// The build number yyyyMMddhh, computed once from the compiler's build date
// and time; the update check compares it with the published one.
extern const int BuildNumber;

// "version 1.4.<BuildNumber>", shown in the main window's status line.
QString versionText();
// "1.4.<BuildNumber>", as --version prints it and packages carry it.
QString versionNumber();

// The build number for a date like "Jan 12 2018" and a time like "16:25:01";
// 0 when the date cannot be read.
int buildNumberFrom(const QString &date, const QString &time);
