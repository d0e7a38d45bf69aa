/*
 * Parses a UPnP device description with a streaming XML reader into a flat list of devices and
 * their services, then picks the first media renderer and checks its service URLs against the
 * description's own location. During the scan a stack of open device indexes and a stack of
 * element names tell which device and which parent element each text belongs to. One Service value
 * is filled between a service's start and end tags, then appended to the innermost open device.
 * sameOrigin() is the check for URLBase and for each control and event URL; any refusal returns an
 * invalid RendererInfo with the reason in *why.
 */
#include "core/upnp/devicedescription.h"

#include <QVector>
#include <QXmlStreamReader>

namespace {

const char mediaRendererType[] = "urn:schemas-upnp-org:device:MediaRenderer:";
const char avTransportType[] = "urn:schemas-upnp-org:service:AVTransport:";
const char renderingControlType[] = "urn:schemas-upnp-org:service:RenderingControl:";

struct Service
{
    QString type;
    QString controlUrl;
    QString eventUrl;
};

struct Device
{
    QString type;
    QString udn;
    QString friendlyName;
    QString manufacturer;
    QString modelName;
    QVector<Service> services;
};

QString cut(const QString &text)
{
    return text.trimmed().left(256);
}

int defaultPort(const QUrl &url)
{
    // A URL with no port counts as port 80, so it shares an origin with the same host given with
    // port 80.
    return url.port(80);
}

} // namespace

bool DeviceDescription::sameOrigin(const QUrl &url, const QUrl &location)
{
    // Only url must be http and free of user info; location is taken as it is. Host names compare
    // without letter case.
    return url.isValid() && url.scheme() == QLatin1String("http") &&
           url.host().compare(location.host(), Qt::CaseInsensitive) == 0 &&
           defaultPort(url) == defaultPort(location) && url.userInfo().isEmpty();
}

RendererInfo DeviceDescription::parse(const QByteArray &xml, const QUrl &location, QString *why)
{
    QXmlStreamReader r(xml);
    r.setNamespaceProcessing(true);
    QVector<Device> devices;
    QVector<int> open; // indexes into devices of the <device> elements we are inside
    QStringList path;  // local names of the open elements
    Service service;
    QString urlBase;
    int elements = 0;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        // Refused at the first DTD or entity reference, before anything in it is expanded.
        if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference) {
            *why = QStringLiteral("a document type in the description");
            return RendererInfo();
        }
        if (t == QXmlStreamReader::StartElement) {
            // Checked at each start tag: the element limit over the whole document, the depth
            // limit as the number of names already open.
            if (++elements > maxElements || path.size() >= maxDepth) {
                *why = QStringLiteral("the description is too large or too deep");
                return RendererInfo();
            }
            const QString name = r.name().toString();
            path.append(name);
            if (name == QLatin1String("device")) {
                devices.append(Device());
                // Devices are appended in document order, so a root device comes before the ones
                // embedded in it.
                open.append(devices.size() - 1);
            } else if (name == QLatin1String("service")) {
                service = Service();
            }
            continue;
        }
        if (t == QXmlStreamReader::EndElement) {
            // A stray end tag on an empty stack gives an empty name and changes nothing.
            const QString name = path.isEmpty() ? QString() : path.takeLast();
            if (name == QLatin1String("device") && !open.isEmpty())
                open.removeLast();
            else if (name == QLatin1String("service") && !open.isEmpty() &&
                     devices[open.last()].services.size() < 32)
                devices[open.last()].services.append(service);
            continue;
        }
        if (t != QXmlStreamReader::Characters || path.isEmpty())
            continue;
        const QString &name = path.last();
        const QString text = cut(r.text().toString());
        // Only a URLBase directly under the root element counts.
        if (name == QLatin1String("URLBase") && path.size() == 2) {
            urlBase = text;
            continue;
        }
        if (open.isEmpty())
            continue;
        Device &d = devices[open.last()];
        // Text counts only for direct children of a device or service element, so same-named
        // fields deeper inside are not taken.
        const QString &parent = path.size() >= 2 ? path.at(path.size() - 2) : QString();
        if (parent == QLatin1String("device")) {
            if (name == QLatin1String("deviceType"))
                d.type = text;
            else if (name == QLatin1String("UDN"))
                d.udn = text;
            else if (name == QLatin1String("friendlyName"))
                d.friendlyName = text;
            else if (name == QLatin1String("manufacturer"))
                d.manufacturer = text;
            else if (name == QLatin1String("modelName"))
                d.modelName = text;
        } else if (parent == QLatin1String("service")) {
            if (name == QLatin1String("serviceType"))
                service.type = text;
            else if (name == QLatin1String("controlURL"))
                service.controlUrl = text;
            else if (name == QLatin1String("eventSubURL"))
                service.eventUrl = text;
        }
    }
    if (r.hasError()) {
        *why = QStringLiteral("the description is not well-formed XML (%1)").arg(r.errorString());
        return RendererInfo();
    }

    // Relative service URLs resolve against the URLBase when one is given, else against the
    // location.
    QUrl base = location;
    if (!urlBase.isEmpty()) {
        const QUrl declared(urlBase);
        if (!sameOrigin(declared, location)) {
            *why = QStringLiteral("its URLBase points to another host");
            return RendererInfo();
        }
        base = declared;
    }
    // Only the first device whose type has the MediaRenderer prefix is considered; a failure on it
    // returns at once rather than trying another renderer.
    for (const Device &d : qAsConst(devices)) {
        if (!d.type.startsWith(QLatin1String(mediaRendererType)))
            continue;
        RendererInfo info;
        info.udn = d.udn;
        info.friendlyName = d.friendlyName;
        info.manufacturer = d.manufacturer;
        info.modelName = d.modelName;
        info.location = location;
        for (const Service &s : d.services) {
            const QUrl control = base.resolved(QUrl(s.controlUrl));
            const bool av = s.type.startsWith(QLatin1String(avTransportType));
            const bool rc = s.type.startsWith(QLatin1String(renderingControlType));
            // Services of other types are skipped before the origin check, so only AVTransport and
            // RenderingControl URLs can refuse the description.
            if (!av && !rc)
                continue;
            const QUrl events = s.eventUrl.isEmpty() ? QUrl() : base.resolved(QUrl(s.eventUrl));
            if (!sameOrigin(control, location) ||
                (!events.isEmpty() && !sameOrigin(events, location))) {
                *why = QStringLiteral("its control URL points to another host or port");
                return RendererInfo();
            }
            // When such a type appears more than once, the last service of it wins.
            if (av) {
                info.avTransportControl = control;
                info.avTransportType = s.type;
                info.avTransportEvents = events;
            } else {
                info.renderingControl = control;
                info.renderingControlType = s.type;
                info.renderingControlEvents = events;
            }
        }
        // The UDN must start with "uuid:"; an empty one fails the same test.
        if (info.udn.isEmpty() || !info.udn.startsWith(QLatin1String("uuid:"))) {
            *why = QStringLiteral("the renderer has no UDN");
            return RendererInfo();
        }
        if (!info.avTransportControl.isValid()) {
            *why = QStringLiteral("the renderer has no AVTransport service");
            return RendererInfo();
        }
        if (info.friendlyName.isEmpty())
            info.friendlyName = location.host();
        return info;
    }
    *why = QStringLiteral("no media renderer in the description");
    return RendererInfo();
}
