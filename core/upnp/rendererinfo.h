#pragma once

#include <QMetaType>
#include <QString>
#include <QUrl>

// One media renderer as its description names it. Every URL lies on the
// description's own host and port (DeviceDescription refuses others).
struct RendererInfo
{
    QString udn;          // "uuid:..."
    QString friendlyName; // each text at most 256 characters
    QString manufacturer;
    QString modelName;
    QUrl location; // the description's URL
    QUrl avTransportControl;
    QString avTransportType; // as declared ("urn:schemas-upnp-org:service:AVTransport:1")
    QUrl renderingControl;   // may be empty: no volume
    QString renderingControlType;
    QUrl avTransportEvents; // eventSubURL; may be empty: no events
    QUrl renderingControlEvents;
    QString userAgent; // the SERVER header of its SSDP answer, when known

    bool isValid() const { return !udn.isEmpty() && avTransportControl.isValid(); }
    // The renderer's address, as a Host or a link names it.
    QString host() const { return location.host(); }
};
Q_DECLARE_METATYPE(RendererInfo)
