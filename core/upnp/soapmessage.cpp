/*
 * Builds SOAP request envelopes and reads replies with Qt's streaming XML classes. request writes
 * the envelope under the "s" prefix and the service type under "u", then one element per argument
 * in the given order. parseReply walks the reply token by token and keeps the element path. It
 * collects text from the children of the first <action>Response element, and picks up errorCode
 * and errorDescription wherever they appear.
 */
#include "core/upnp/soapmessage.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

QByteArray SoapMessage::request(const QString &serviceType, const QString &action,
                                const Arguments &in)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"),
                     QStringLiteral("s"));
    w.writeStartElement(QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"),
                        QStringLiteral("Envelope"));
    w.writeAttribute(QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"),
                     QStringLiteral("encodingStyle"),
                     QStringLiteral("http://schemas.xmlsoap.org/soap/encoding/"));
    w.writeStartElement(QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/"),
                        QStringLiteral("Body"));
    w.writeNamespace(serviceType, QStringLiteral("u"));
    w.writeStartElement(serviceType, action);
    for (const auto &a : in)
        w.writeTextElement(a.first, a.second);
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

QByteArray SoapMessage::soapAction(const QString &serviceType, const QString &action)
{
    return '"' + serviceType.toUtf8() + '#' + action.toUtf8() + '"';
}

SoapMessage::Reply SoapMessage::parseReply(const QByteArray &body, const QString &action)
{
    Reply reply;
    QXmlStreamReader r(body);
    QStringList path;
    bool inResponse = false;
    int responseDepth = 0;
    const QString responseName = action + QStringLiteral("Response");
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        // A document type or entity reference refuses the whole reply with an empty Reply, whose
        // ok is false.
        if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference)
            return Reply();
        if (t == QXmlStreamReader::StartElement) {
            // Depth cap: the 17th nested start element refuses the reply.
            if (path.size() >= 16)
                return Reply();
            path.append(r.name().toString());
            // Only the first Response element opens the out-argument scope; responseDepth holds
            // its depth, e.g. 3 for Envelope/Body/PlayResponse.
            if (path.last() == responseName && !inResponse) {
                inResponse = true;
                responseDepth = path.size();
            }
            continue;
        }
        if (t == QXmlStreamReader::EndElement) {
            if (!path.isEmpty())
                path.removeLast();
            // Leaving the Response element is the only place ok becomes true, so a document that
            // ends inside it keeps ok false.
            if (inResponse && path.size() < responseDepth) {
                inResponse = false;
                reply.ok = true;
            }
            continue;
        }
        if (t != QXmlStreamReader::Characters || path.isEmpty())
            continue;
        // Only text directly inside a child of Response counts: depth responseDepth + 1, e.g. 4
        // for Envelope/Body/GetVolumeResponse/CurrentVolume.
        if (inResponse && path.size() == responseDepth + 1) {
            // The cap is checked before the lookup, so any text token arriving while 256 names are
            // held refuses the reply, even one for a name already present.
            if (reply.out.size() >= 256)
                return Reply();
            QString &value = reply.out[path.last()];
            if (value.size() < 65536)
                value += r.text().left(65536 - value.size());
        } else if (path.last() == QLatin1String("errorCode")) {
            // toInt gives 0 for non-numeric text, so an unreadable errorCode leaves the reply
            // judged by the Response element alone.
            reply.upnpError = r.text().toString().trimmed().toInt();
        } else if (path.last() == QLatin1String("errorDescription")) {
            reply.errorDescription = r.text().toString().trimmed().left(256);
        }
    }
    // A parse error voids ok and the out arguments even after the Response closed, but a fault
    // code and description already read are kept.
    if (r.hasError()) {
        reply.ok = false;
        reply.out.clear();
    }
    // A fault code forces ok false even when a Response element was also read.
    if (reply.upnpError != 0)
        reply.ok = false;
    return reply;
}
