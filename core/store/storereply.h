#pragma once

#include "core/link/appinfo.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <climits>

// Reading the app store's replies: {"state": 0, "appclass": {"app": [...]}},
// one object per app. Pure functions; every problem is logged.
namespace StoreReply {

struct Result
{
    bool ok = false;
    QString error; // for the user when !ok
    QList<AppInfo> apps;
    int dropped = 0; // apps beyond maxApps, not taken
};

// A reply body to its first maxApps apps, in array order (a store that sends
// more than it was asked for adds no more than that). A body that is not
// JSON, a state other than 0 or a missing app list is a failure with no apps;
// an empty app list is a success.
Result parse(const QByteArray &body, int maxApps = INT_MAX);
// One app object to its record; missing keys give empty text or 0.
AppInfo readApp(const QJsonObject &app);

} // namespace StoreReply
