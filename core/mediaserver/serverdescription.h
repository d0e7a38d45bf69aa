#pragma once

#include <QByteArray>
#include <QString>

// The MediaServer:1 device description and the SCPDs of its three services
// (ContentDirectory:1, ConnectionManager:1 and the X_MS_MediaReceiverRegistrar
// stub that some TVs ask for before they browse), and the paths they are
// served under.
class ServerDescription
{
public:
    static constexpr const char *deviceType = "urn:schemas-upnp-org:device:MediaServer:1";
    static constexpr const char *cdsType = "urn:schemas-upnp-org:service:ContentDirectory:1";
    static constexpr const char *cmType = "urn:schemas-upnp-org:service:ConnectionManager:1";
    static constexpr const char *mrrType =
        "urn:microsoft.com:service:X_MS_MediaReceiverRegistrar:1";

    static constexpr const char *descriptionPath = "/upnp/description.xml";

    // friendlyName and udn ("uuid:...") as configured.
    static QByteArray device(const QString &friendlyName, const QString &udn);
    static QByteArray cdsScpd();
    static QByteArray cmScpd();
    static QByteArray mrrScpd();
};
