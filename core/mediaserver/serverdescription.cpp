/*
 * Builds the UPnP XML documents the media server publishes: the root device description and one
 * service description (SCPD) per service. Each SCPD comes from scpd(), which walks two braced
 * tables (actions with their arguments, and state variables with their allowed values) and writes
 * them in table order. The three public Scpd methods differ only in the tables they pass. device()
 * writes the root description and lists each service through writeService(), which derives that
 * service's three paths from one short name. Every method builds a fresh byte array per call and
 * keeps no state.
 */
#include "core/mediaserver/serverdescription.h"

#include "core/base/version.h"

#include <QXmlStreamWriter>

namespace {

// One action argument. in=true writes direction "in" and false writes "out". variable is written
// verbatim as relatedStateVariable and is not checked against the variable table of the same call.
struct Argument
{
    const char *name;
    bool in;
    const char *variable;
};

// An action and its arguments, in the order they are written. An empty list writes the action with
// no argumentList element at all.
struct Action
{
    const char *name;
    std::initializer_list<Argument> args;
};

// A state variable with its UPnP data type string and its evented flag. When allowed is non-empty,
// its values become an allowedValueList in the given order.
struct Variable
{
    const char *name;
    const char *type;
    bool evented;
    std::initializer_list<const char *> allowed;
};

// Writes one complete SCPD: specVersion 1.0, then the actionList, then the serviceStateTable, each
// in the order given. All names are read as Latin-1 text.
QByteArray scpd(std::initializer_list<Action> actions, std::initializer_list<Variable> variables)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("scpd"));
    // The default namespace declared on scpd puts every element below it in the UPnP service
    // namespace without a prefix.
    w.writeDefaultNamespace(QStringLiteral("urn:schemas-upnp-org:service-1-0"));
    w.writeStartElement(QStringLiteral("specVersion"));
    w.writeTextElement(QStringLiteral("major"), QStringLiteral("1"));
    w.writeTextElement(QStringLiteral("minor"), QStringLiteral("0"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("actionList"));
    for (const Action &a : actions) {
        w.writeStartElement(QStringLiteral("action"));
        w.writeTextElement(QStringLiteral("name"), QLatin1String(a.name));
        if (a.args.size() > 0) {
            w.writeStartElement(QStringLiteral("argumentList"));
            for (const Argument &arg : a.args) {
                w.writeStartElement(QStringLiteral("argument"));
                w.writeTextElement(QStringLiteral("name"), QLatin1String(arg.name));
                w.writeTextElement(QStringLiteral("direction"),
                                   arg.in ? QStringLiteral("in") : QStringLiteral("out"));
                w.writeTextElement(QStringLiteral("relatedStateVariable"),
                                   QLatin1String(arg.variable));
                w.writeEndElement();
            }
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("serviceStateTable"));
    for (const Variable &v : variables) {
        w.writeStartElement(QStringLiteral("stateVariable"));
        // sendEvents is written before any child element because an attribute can only be added
        // while the stateVariable start tag is still open.
        w.writeAttribute(QStringLiteral("sendEvents"),
                         v.evented ? QStringLiteral("yes") : QStringLiteral("no"));
        w.writeTextElement(QStringLiteral("name"), QLatin1String(v.name));
        w.writeTextElement(QStringLiteral("dataType"), QLatin1String(v.type));
        if (v.allowed.size() > 0) {
            w.writeStartElement(QStringLiteral("allowedValueList"));
            for (const char *value : v.allowed)
                w.writeTextElement(QStringLiteral("allowedValue"), QLatin1String(value));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

// Writes one service entry whose three URLs all come from name. For example, "cds" gives
// /upnp/cds.xml, /upnp/control/cds and /upnp/event/cds.
void writeService(QXmlStreamWriter &w, const char *type, const char *id, const char *name)
{
    w.writeStartElement(QStringLiteral("service"));
    w.writeTextElement(QStringLiteral("serviceType"), QLatin1String(type));
    w.writeTextElement(QStringLiteral("serviceId"), QLatin1String(id));
    w.writeTextElement(QStringLiteral("SCPDURL"), QStringLiteral("/upnp/%1.xml").arg(name));
    w.writeTextElement(QStringLiteral("controlURL"), QStringLiteral("/upnp/control/%1").arg(name));
    w.writeTextElement(QStringLiteral("eventSubURL"), QStringLiteral("/upnp/event/%1").arg(name));
    w.writeEndElement();
}

} // namespace

// Writes the root description with friendlyName and udn inserted as given and modelNumber taken
// from versionNumber(). The service list names the three services whose SCPDs the methods below
// build.
QByteArray ServerDescription::device(const QString &friendlyName, const QString &udn)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("root"));
    w.writeDefaultNamespace(QStringLiteral("urn:schemas-upnp-org:device-1-0"));
    // Declaring the dlna prefix on root lets the X_DLNADOC element further down reuse it instead
    // of declaring the namespace again on itself.
    w.writeNamespace(QStringLiteral("urn:schemas-dlna-org:device-1-0"), QStringLiteral("dlna"));
    w.writeStartElement(QStringLiteral("specVersion"));
    w.writeTextElement(QStringLiteral("major"), QStringLiteral("1"));
    w.writeTextElement(QStringLiteral("minor"), QStringLiteral("0"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("device"));
    w.writeTextElement(QStringLiteral("deviceType"), QLatin1String(deviceType));
    w.writeTextElement(QStringLiteral("friendlyName"), friendlyName);
    w.writeTextElement(QStringLiteral("manufacturer"), QStringLiteral("Lumavane"));
    w.writeTextElement(QStringLiteral("manufacturerURL"), QStringLiteral("https://lumavane.net/"));
    w.writeTextElement(QStringLiteral("modelDescription"),
                       QStringLiteral("Shared folders and disc images"));
    w.writeTextElement(QStringLiteral("modelName"), QStringLiteral("Lumavane"));
    w.writeTextElement(QStringLiteral("modelNumber"), versionNumber());
    w.writeTextElement(QStringLiteral("UDN"), udn);
    w.writeTextElement(QStringLiteral("urn:schemas-dlna-org:device-1-0"),
                       QStringLiteral("X_DLNADOC"), QStringLiteral("DMS-1.50"));
    w.writeStartElement(QStringLiteral("serviceList"));
    writeService(w, cdsType, "urn:upnp-org:serviceId:ContentDirectory", "cds");
    writeService(w, cmType, "urn:upnp-org:serviceId:ConnectionManager", "cm");
    writeService(w, mrrType, "urn:microsoft.com:serviceId:X_MS_MediaReceiverRegistrar", "mrr");
    // Closes serviceList; the next two lines close device and then root.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

// ContentDirectory's SCPD. Browse and Search share their argument variables, and A_ARG_TYPE_Count
// alone types RequestedCount, NumberReturned and TotalMatches. BrowseFlag is limited to its two
// listed values. SystemUpdateID and ContainerUpdateIDs are the evented variables, and no action
// argument refers to ContainerUpdateIDs.
QByteArray ServerDescription::cdsScpd()
{
    return scpd(
        {{"GetSearchCapabilities", {{"SearchCaps", false, "SearchCapabilities"}}},
         {"GetSortCapabilities", {{"SortCaps", false, "SortCapabilities"}}},
         {"GetSystemUpdateID", {{"Id", false, "SystemUpdateID"}}},
         {"Browse",
          {{"ObjectID", true, "A_ARG_TYPE_ObjectID"},
           {"BrowseFlag", true, "A_ARG_TYPE_BrowseFlag"},
           {"Filter", true, "A_ARG_TYPE_Filter"},
           {"StartingIndex", true, "A_ARG_TYPE_Index"},
           {"RequestedCount", true, "A_ARG_TYPE_Count"},
           {"SortCriteria", true, "A_ARG_TYPE_SortCriteria"},
           {"Result", false, "A_ARG_TYPE_Result"},
           {"NumberReturned", false, "A_ARG_TYPE_Count"},
           {"TotalMatches", false, "A_ARG_TYPE_Count"},
           {"UpdateID", false, "A_ARG_TYPE_UpdateID"}}},
         {"Search",
          {{"ContainerID", true, "A_ARG_TYPE_ObjectID"},
           {"SearchCriteria", true, "A_ARG_TYPE_SearchCriteria"},
           {"Filter", true, "A_ARG_TYPE_Filter"},
           {"StartingIndex", true, "A_ARG_TYPE_Index"},
           {"RequestedCount", true, "A_ARG_TYPE_Count"},
           {"SortCriteria", true, "A_ARG_TYPE_SortCriteria"},
           {"Result", false, "A_ARG_TYPE_Result"},
           {"NumberReturned", false, "A_ARG_TYPE_Count"},
           {"TotalMatches", false, "A_ARG_TYPE_Count"},
           {"UpdateID", false, "A_ARG_TYPE_UpdateID"}}}},
        {{"SearchCapabilities", "string", false, {}},
         {"SortCapabilities", "string", false, {}},
         {"SystemUpdateID", "ui4", true, {}},
         {"ContainerUpdateIDs", "string", true, {}},
         {"A_ARG_TYPE_ObjectID", "string", false, {}},
         {"A_ARG_TYPE_Result", "string", false, {}},
         {"A_ARG_TYPE_SearchCriteria", "string", false, {}},
         {"A_ARG_TYPE_BrowseFlag", "string", false, {"BrowseMetadata", "BrowseDirectChildren"}},
         {"A_ARG_TYPE_Filter", "string", false, {}},
         {"A_ARG_TYPE_SortCriteria", "string", false, {}},
         {"A_ARG_TYPE_Index", "ui4", false, {}},
         {"A_ARG_TYPE_Count", "ui4", false, {}},
         {"A_ARG_TYPE_UpdateID", "ui4", false, {}}});
}

// ConnectionManager's SCPD. GetCurrentConnectionInfo takes the single input ConnectionID and
// returns seven outputs, and ConnectionID and PeerConnectionID share the i4 variable
// A_ARG_TYPE_ConnectionID. Only the two protocol-info variables and CurrentConnectionIDs are
// evented.
QByteArray ServerDescription::cmScpd()
{
    return scpd(
        {{"GetProtocolInfo",
          {{"Source", false, "SourceProtocolInfo"}, {"Sink", false, "SinkProtocolInfo"}}},
         {"GetCurrentConnectionIDs", {{"ConnectionIDs", false, "CurrentConnectionIDs"}}},
         {"GetCurrentConnectionInfo",
          {{"ConnectionID", true, "A_ARG_TYPE_ConnectionID"},
           {"RcsID", false, "A_ARG_TYPE_RcsID"},
           {"AVTransportID", false, "A_ARG_TYPE_AVTransportID"},
           {"ProtocolInfo", false, "A_ARG_TYPE_ProtocolInfo"},
           {"PeerConnectionManager", false, "A_ARG_TYPE_ConnectionManager"},
           {"PeerConnectionID", false, "A_ARG_TYPE_ConnectionID"},
           {"Direction", false, "A_ARG_TYPE_Direction"},
           {"Status", false, "A_ARG_TYPE_ConnectionStatus"}}}},
        {{"SourceProtocolInfo", "string", true, {}},
         {"SinkProtocolInfo", "string", true, {}},
         {"CurrentConnectionIDs", "string", true, {}},
         {"A_ARG_TYPE_ConnectionStatus",
          "string",
          false,
          {"OK", "ContentFormatMismatch", "InsufficientBandwidth", "UnreliableChannel", "Unknown"}},
         {"A_ARG_TYPE_ConnectionManager", "string", false, {}},
         {"A_ARG_TYPE_Direction", "string", false, {"Input", "Output"}},
         {"A_ARG_TYPE_ProtocolInfo", "string", false, {}},
         {"A_ARG_TYPE_ConnectionID", "i4", false, {}},
         {"A_ARG_TYPE_AVTransportID", "i4", false, {}},
         {"A_ARG_TYPE_RcsID", "i4", false, {}}});
}

// Registrar SCPD. IsAuthorized and IsValidated take the same DeviceID input and return the same
// int Result, and RegisterDevice exchanges bin.base64 messages. The four evented UpdateID counters
// appear only in the state table, with no action referring to them.
QByteArray ServerDescription::mrrScpd()
{
    return scpd(
        {{"IsAuthorized",
          {{"DeviceID", true, "A_ARG_TYPE_DeviceID"}, {"Result", false, "A_ARG_TYPE_Result"}}},
         {"IsValidated",
          {{"DeviceID", true, "A_ARG_TYPE_DeviceID"}, {"Result", false, "A_ARG_TYPE_Result"}}},
         {"RegisterDevice",
          {{"RegistrationReqMsg", true, "A_ARG_TYPE_RegistrationReqMsg"},
           {"RegistrationRespMsg", false, "A_ARG_TYPE_RegistrationRespMsg"}}}},
        {{"A_ARG_TYPE_DeviceID", "string", false, {}},
         {"A_ARG_TYPE_Result", "int", false, {}},
         {"A_ARG_TYPE_RegistrationReqMsg", "bin.base64", false, {}},
         {"A_ARG_TYPE_RegistrationRespMsg", "bin.base64", false, {}},
         {"AuthorizationGrantedUpdateID", "ui4", true, {}},
         {"AuthorizationDeniedUpdateID", "ui4", true, {}},
         {"ValidationSucceededUpdateID", "ui4", true, {}},
         {"ValidationRevokedUpdateID", "ui4", true, {}}});
}
