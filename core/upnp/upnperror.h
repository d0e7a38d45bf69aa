#pragma once

#include <QCoreApplication>
#include <QString>

// What a failed action means to the user, in words. UPnP error codes (4xx,
// 6xx, 7xx) and transport failures never reach the screen as numbers; the
// code goes to the log.
class UpnpError
{
    Q_DECLARE_TR_FUNCTIONS(UpnpError)

public:
    enum Transport
    {
        NoTransportError,
        TimedOut,
        TooLarge,
        Unreachable,
        BadReply
    };

    // The text for a UPnP error code of an AVTransport or RenderingControl action.
    static QString text(int upnpCode);
    static QString transportText(Transport failure);
};
