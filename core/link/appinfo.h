#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One app of the online store, passed by value from a store cell to the
// command server. The store client fills it from the store's reply.
struct AppInfo
{
    QString title;
    QString apkpkgname;
    QString apkvername;
    int apkvercode = 0;
    QString appid; // what the install command sends
    int downloadcnt = 0;
    QString fileurl;
    QString icon;
    qint64 size = 0; // kilobytes
    QJsonObject json;
};

Q_DECLARE_METATYPE(AppInfo)
