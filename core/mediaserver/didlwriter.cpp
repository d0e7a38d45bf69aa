/*
 * Turns a list of content objects into a DIDL-Lite XML string, asking a Filter built from the
 * client's filter text before each optional attribute or element. The Filter keeps either an
 * "everything" flag or a set of names, where a name such as "res@size" also adds "res" so that the
 * asked-for attribute still gets its element. has() also matches a bare "@attr" against
 * "container@attr" or "item@attr". write() emits one container or item element per object in input
 * order, with resource URLs built from bases.files and thumbnail URLs from bases.server plus
 * thumbnailPath().
 */
#include "core/mediaserver/didlwriter.h"

#include "core/http/httppath.h"
#include "core/media/dlnafeatures.h"
#include "core/media/mediatypes.h"

#include <QStringList>
#include <QXmlStreamWriter>

// Blank text leaves the flag off and the set empty, so has() is false for everything and only id,
// parentID, restricted, title and class are written; the default argument "*" turns everything on.
DidlWriter::Filter::Filter(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return;
    if (t == QLatin1String("*")) {
        m_all = true;
        return;
    }
    // Names are split on commas with empty parts dropped and each trimmed, so "dc:title,,
    // res@size" yields "dc:title" and "res@size".
    const QStringList parts = t.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        const QString name = p.trimmed();
        // A "*" among other names also turns everything on, just as a lone "*" does.
        if (name == QLatin1String("*"))
            m_all = true;
        m_names.insert(name);
        // "res@size" implies res, as clients mean it.
        const int at = name.indexOf(QLatin1Char('@'));
        // at > 0 skips names that begin with '@': "res@duration" also adds "res", while
        // "@childCount" adds nothing more.
        if (at > 0)
            m_names.insert(name.left(at));
    }
}

// For example, with the filter "container@childCount", has("@childCount") is true through the
// prefix check below and has("dc:date") is false.
bool DidlWriter::Filter::has(const QString &property) const
{
    if (m_all || m_names.contains(property))
        return true;
    // Attributes of the object element: "@childCount" or "container@childCount".
    if (property.startsWith(QLatin1Char('@')))
        return m_names.contains(QStringLiteral("container") + property) ||
               m_names.contains(QStringLiteral("item") + property);
    return false;
}

// The ID goes in without encoding; MediaServer::onRequest strips the same 12-character prefix and
// 4-character suffix to get it back.
QString DidlWriter::thumbnailPath(const QString &id)
{
    return QStringLiteral("/upnp/thumb/") + id + QStringLiteral(".jpg");
}

QString DidlWriter::write(const QList<CdsObject> &objects, const Filter &filter, const Bases &bases)
{
    QString out;
    // A rough guess of 700 characters per object, so that large listings do not grow the string
    // many times over.
    out.reserve(256 + objects.size() * 700);
    QXmlStreamWriter w(&out);
    w.writeStartElement(QStringLiteral("DIDL-Lite"));
    w.writeDefaultNamespace(QStringLiteral("urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/"));
    w.writeNamespace(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("dc"));
    w.writeNamespace(QStringLiteral("urn:schemas-upnp-org:metadata-1-0/upnp/"),
                     QStringLiteral("upnp"));
    w.writeNamespace(QStringLiteral("urn:schemas-dlna-org:metadata-1-0/"), QStringLiteral("dlna"));
    // These URIs match the namespaces declared on the root, so the elements written with them get
    // the dc, upnp and dlna prefixes rather than new declarations.
    const QString dc = QStringLiteral("http://purl.org/dc/elements/1.1/");
    const QString upnp = QStringLiteral("urn:schemas-upnp-org:metadata-1-0/upnp/");
    const QString dlna = QStringLiteral("urn:schemas-dlna-org:metadata-1-0/");

    for (const CdsObject &o : objects) {
        w.writeStartElement(o.container ? QStringLiteral("container") : QStringLiteral("item"));
        w.writeAttribute(QStringLiteral("id"), o.id);
        w.writeAttribute(QStringLiteral("parentID"), o.parentId);
        w.writeAttribute(QStringLiteral("restricted"), QStringLiteral("1"));
        if (o.container) {
            // A negative childCount means the count is not known, and it is left out even when the
            // filter asks for it.
            if (o.childCount >= 0 && filter.has(QStringLiteral("@childCount")))
                w.writeAttribute(QStringLiteral("childCount"), QString::number(o.childCount));
            if (filter.has(QStringLiteral("@searchable")))
                w.writeAttribute(QStringLiteral("searchable"), QStringLiteral("1"));
        }
        w.writeTextElement(dc, QStringLiteral("title"), o.title);
        w.writeTextElement(upnp, QStringLiteral("class"), o.upnpClass);
        // The date is written without a time zone, in the object's own time.
        if (o.date.isValid() && filter.has(QStringLiteral("dc:date")))
            w.writeTextElement(dc, QStringLiteral("date"),
                               o.date.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
        if (o.hasThumbnail && filter.has(QStringLiteral("upnp:albumArtURI"))) {
            w.writeStartElement(upnp, QStringLiteral("albumArtURI"));
            w.writeAttribute(dlna, QStringLiteral("profileID"), QStringLiteral("JPEG_TN"));
            w.writeCharacters(bases.server + thumbnailPath(o.id));
            w.writeEndElement();
        }
        // Only items with a resource path get a res element; containers never do.
        if (!o.container && !o.resPath.isEmpty() && filter.has(QStringLiteral("res"))) {
            const QString mime = MediaTypes::mimeType(o.resPath);
            // Without probe information the DLNA profile is empty, and protocolInfo rests on the
            // MIME type alone.
            const QString profile = o.hasInfo ? o.info.dlnaProfile : QString();
            w.writeStartElement(QStringLiteral("res"));
            w.writeAttribute(QStringLiteral("protocolInfo"),
                             DlnaFeatures::protocolInfo(mime, profile));
            // A negative size is left out.
            if (o.size >= 0 && filter.has(QStringLiteral("res@size")))
                w.writeAttribute(QStringLiteral("size"), QString::number(o.size));
            if (o.hasInfo) {
                const QString duration = o.info.durationText();
                if (!duration.isEmpty() && filter.has(QStringLiteral("res@duration")))
                    w.writeAttribute(QStringLiteral("duration"), duration);
                if (o.info.width > 0 && o.info.height > 0 &&
                    filter.has(QStringLiteral("res@resolution")))
                    w.writeAttribute(QStringLiteral("resolution"),
                                     QStringLiteral("%1x%2").arg(o.info.width).arg(o.info.height));
                // res@bitrate is in bytes per second.
                if (o.info.bitrate > 0 && filter.has(QStringLiteral("res@bitrate")))
                    w.writeAttribute(QStringLiteral("bitrate"),
                                     QString::number(o.info.bitrate / 8));
            }
            w.writeCharacters(bases.files + HttpPath::encode(o.resPath));
            w.writeEndElement();
        }
        w.writeEndElement();
    }
    // No start of document is written, so the result has no XML declaration.
    w.writeEndElement();
    return out;
}
