#pragma once

// Tests that bind fixed ports (80, 118xx) run only where nothing but loopback
// exists: the private namespace of run-isolated.

#include <QNetworkInterface>

inline bool onlyLoopback()
{
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsLoopBack))
            return false;
    }
    return true;
}
