#pragma once

// What a renderer says of itself, asked with a SOAP action of the test's own
// (GetTransportInfo, GetPositionInfo, GetVolume, GetMute), so tests read the
// renderer's state independently of the TV object they drive it through.

#include "core/upnp/renderercontrol.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QTest>

inline QHash<QString, QString> askRenderer(const RendererInfo &renderer, QNetworkAccessManager *nam,
                                           const QString &action)
{
    RendererControl c(renderer, nam);
    bool done = false;
    QHash<QString, QString> out;
    auto take = [&](const SoapMessage::Reply &reply, const QString &) {
        out = reply.out;
        done = true;
    };
    if (action == QLatin1String("GetTransportInfo"))
        c.transportInfo(take);
    else if (action == QLatin1String("GetPositionInfo"))
        c.positionInfo(take);
    else if (action == QLatin1String("GetVolume"))
        c.getVolume(take);
    else if (action == QLatin1String("GetMute"))
        c.getMute(take);
    else
        return out;
    QDeadlineTimer deadline(10000);
    while (!done && !deadline.hasExpired())
        QTest::qWait(20);
    return out;
}
