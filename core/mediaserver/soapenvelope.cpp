/*
 * Reads a UPnP SOAP control request into a Request and writes the matching response or fault
 * envelope. parse() walks the XML with a pull reader, tracking element depth to find the single
 * action element inside Envelope/Body and its argument children, and stops at the class's size,
 * depth, count and length limits. response() and fault() both go through envelope(), which wraps
 * whatever their lambda writes in the s-prefixed Envelope and Body.
 */
#include "core/mediaserver/soapenvelope.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const char soapNs[] = "http://schemas.xmlsoap.org/soap/envelope/";

// Envelope and Body around what body() writes.
template <typename Body>
QByteArray envelope(Body body)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.writeStartDocument();
    // The prefix s is declared before Envelope starts, so it is bound on Envelope and reused for
    // Body, Fault and the s:Client fault code.
    w.writeNamespace(QLatin1String(soapNs), QStringLiteral("s"));
    w.writeStartElement(QLatin1String(soapNs), QStringLiteral("Envelope"));
    w.writeAttribute(QLatin1String(soapNs), QStringLiteral("encodingStyle"),
                     QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/"));
    w.writeStartElement(QLatin1String(soapNs), QStringLiteral("Body"));
    body(w);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

} // namespace

bool SoapEnvelope::parse(const QByteArray &body, Request *request, QString *why)
{
    // Every refusal goes through fail. It fills *why only when the caller passed a pointer, and
    // yields false.
    auto fail = [why](const char *reason) {
        if (why)
            *why = QLatin1String(reason);
        return false;
    };
    // Checked before the reader is built, so an oversized body costs no XML work.
    if (body.size() > maxBodyBytes)
        return fail("body too large");
    QXmlStreamReader xml(body);
    // 1 Envelope, 2 Body, 3 action, 4 argument
    int depth = 0;
    bool sawEnvelope = false;
    bool sawBody = false;
    bool sawAction = false;
    QString argName;
    QString argValue;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            return fail("DTD refused");
        case QXmlStreamReader::EntityReference:
            return fail("entity reference refused");
        case QXmlStreamReader::StartElement:
            if (++depth > maxDepth)
                return fail("nested too deep");
            if (depth == 1) {
                if (xml.name() != QLatin1String("Envelope") ||
                    xml.namespaceUri() != QLatin1String(soapNs))
                    return fail("no SOAP envelope");
                sawEnvelope = true;
            } else if (depth == 2) {
                if (xml.name() == QLatin1String("Body") &&
                    xml.namespaceUri() == QLatin1String(soapNs)) {
                    if (sawBody)
                        return fail("two bodies");
                    sawBody = true;
                }
            } else if (depth == 3 && sawBody) {
                if (sawAction)
                    return fail("more than one action");
                sawAction = true;
                // request is not cleared first. Its fields and args are added to whatever the
                // caller's Request already holds, and they stay partly filled when a later check
                // fails.
                request->action = xml.name().toString();
                request->serviceType = xml.namespaceUri().toString();
            } else if (depth == 4 && sawAction) {
                // This counts distinct names: a repeated argument replaces the earlier value in
                // the hash without raising the count.
                if (request->args.size() >= maxArguments)
                    return fail("too many arguments");
                argName = xml.name().toString();
                argValue.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            if (depth == 4) {
                // Text can arrive in several Characters chunks, so the limit is checked against
                // the running total. For example, 10000 characters held plus a 7000-character
                // chunk exceeds 16384 and fails.
                if (argValue.size() + xml.text().size() > maxValueChars)
                    return fail("argument too long");
                argValue.append(xml.text());
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 4 && !argName.isEmpty()) {
                request->args.insert(argName, argValue);
                argName.clear();
            }
            --depth;
            break;
        default:
            break;
        }
    }
    // A reader error ends the loop through atEnd(), so malformed XML is reported here rather than
    // inside the switch.
    if (xml.hasError())
        return fail("not well-formed");
    if (!sawEnvelope || !sawBody || !sawAction || request->action.isEmpty())
        return fail("no action");
    return true;
}

QByteArray SoapEnvelope::response(const QString &serviceType, const QString &action,
                                  const QList<QPair<QString, QString>> &out)
{
    // Writes, for example, u:BrowseResponse in the request's service namespace, with each out pair
    // as an unqualified child in list order.
    return envelope([&](QXmlStreamWriter &w) {
        w.writeNamespace(serviceType, QStringLiteral("u"));
        w.writeStartElement(serviceType, action + QStringLiteral("Response"));
        for (const auto &arg : out)
            w.writeTextElement(arg.first, arg.second);
        w.writeEndElement();
    });
}

// Text for the listed UPnP error codes; any other code gets the generic "Error".
QString SoapEnvelope::errorDescription(int code)
{
    switch (code) {
    case 401:
        return QStringLiteral("Invalid Action");
    case 402:
        return QStringLiteral("Invalid Args");
    case 501:
        return QStringLiteral("Action Failed");
    case 701:
        return QStringLiteral("No such object");
    case 708:
        return QStringLiteral("Unsupported or invalid search criteria");
    case 709:
        return QStringLiteral("Unsupported or invalid sort criteria");
    case 710:
        return QStringLiteral("No such container");
    default:
        return QStringLiteral("Error");
    }
}

QByteArray SoapEnvelope::fault(int code, const QString &description)
{
    return envelope([&](QXmlStreamWriter &w) {
        w.writeStartElement(QLatin1String(soapNs), QStringLiteral("Fault"));
        w.writeTextElement(QStringLiteral("faultcode"), QStringLiteral("s:Client"));
        w.writeTextElement(QStringLiteral("faultstring"), QStringLiteral("UPnPError"));
        w.writeStartElement(QStringLiteral("detail"));
        // From detail down, the control namespace is the default, so UPnPError and its children
        // carry it without a prefix while faultcode and faultstring stay unqualified.
        w.writeDefaultNamespace(QStringLiteral("urn:schemas-upnp-org:control-1-0"));
        w.writeStartElement(QStringLiteral("UPnPError"));
        w.writeTextElement(QStringLiteral("errorCode"), QString::number(code));
        w.writeTextElement(QStringLiteral("errorDescription"),
                           description.isEmpty() ? errorDescription(code) : description);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndElement();
    });
}
