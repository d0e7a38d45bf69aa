/*
 * Takes the LastChange value out of a GENA property set with a depth-bounded XML reader, then
 * hands the event document inside it to gupnp-av's LastChange parser for transport state, track
 * duration, volume and mute.
 */
#include "core/upnp/lastchange.h"

#include "core/upnp/renderercontrol.h"

#include <QXmlStreamReader>
#include <libgupnp-av/gupnp-av.h>

namespace {

// The LastChange text of a GENA propertyset.
QString lastChangeText(const QByteArray &body)
{
    QXmlStreamReader r(body);
    int depth = 0;
    while (!r.atEnd()) {
        const QXmlStreamReader::TokenType t = r.readNext();
        if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference)
            return QString();
        if (t == QXmlStreamReader::StartElement) {
            if (++depth > 8)
                return QString();
            // The event document comes as the element's escaped text; child elements are skipped.
            if (r.name() == QLatin1String("LastChange"))
                return r.readElementText(QXmlStreamReader::SkipChildElements);
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return QString();
}

} // namespace

LastChange LastChange::parse(const QByteArray &body)
{
    LastChange out;
    const QString event = lastChangeText(body);
    // The event document is a peer's too: no document types, no entities.
    if (event.isEmpty() || event.contains(QLatin1String("<!")))
        return out;
    GUPnPLastChangeParser *parser = gupnp_last_change_parser_new();
    char *state = nullptr;
    char *duration = nullptr;
    // G_MAXUINT marks a Volume the event did not report, which becomes -1.
    guint volume = G_MAXUINT;
    char *muteText = nullptr;
    GError *error = nullptr;
    const QByteArray xml = event.toUtf8();
    // Values are read for instance 0 only.
    if (gupnp_last_change_parser_parse_last_change(
            parser, 0, xml.constData(), &error, "TransportState", G_TYPE_STRING, &state,
            "CurrentTrackDuration", G_TYPE_STRING, &duration, "Volume", G_TYPE_UINT, &volume,
            "Mute", G_TYPE_STRING, &muteText, nullptr)) {
        out.transportState = QString::fromUtf8(state).left(64);
        out.durationMs = duration ? RendererControl::parseTime(QString::fromUtf8(duration)) : -1;
        // Reported volumes are capped at 100: 150 gives 100.
        out.volume = volume == G_MAXUINT ? -1 : int(qMin<guint>(volume, 100));
        // Mute is 1 for "1" or "true", 0 for any other value, and left as it was when absent.
        if (muteText)
            out.mute = (qstrcmp(muteText, "1") == 0 || qstrcmp(muteText, "true") == 0) ? 1 : 0;
    }
    // Runs whether or not parsing succeeded; g_free ignores null pointers.
    g_clear_error(&error);
    g_free(state);
    g_free(duration);
    g_free(muteText);
    g_object_unref(parser);
    return out;
}
