/*
 * Builds the DIDL-Lite text for one item with a gupnp-av writer and returns it as a QString.
 * item() sets id, parent, title and upnp:class on the object, adds one res through addResource()
 * and, when a subtitle URL is set, a second res and a caption element written straight into the
 * libxml2 tree under the sec namespace. The writer, item and resource references are released
 * before returning.
 */
#include "core/upnp/didllite.h"

#include <libgupnp-av/gupnp-av.h>
#include <libxml/tree.h>

namespace {

const xmlChar *x(const QByteArray &bytes)
{
    // The pointer is valid only while bytes lives; each call site passes a QByteArray that
    // outlives the libxml2 call, a temporary lasting to the end of the statement.
    return reinterpret_cast<const xmlChar *>(bytes.constData());
}

// The res element as written, with its protocolInfo exactly as given:
// gupnp-av would rewrite the DLNA fields in its own order.
GUPnPDIDLLiteResource *addResource(GUPnPDIDLLiteObject *object, const QString &url,
                                   const QString &protocolInfo)
{
    GUPnPDIDLLiteResource *res = gupnp_didl_lite_object_add_resource(object);
    gupnp_didl_lite_resource_set_uri(res, url.toUtf8().constData());
    xmlSetProp(gupnp_didl_lite_resource_get_xml_node(res), x("protocolInfo"),
               x(protocolInfo.toUtf8()));
    return res;
}

} // namespace

QString DidlLite::upnpClass(MediaTypes::Kind kind)
{
    // Audio and Picture have their own classes; every other kind is written as a video item.
    switch (kind) {
    case MediaTypes::Audio:
        return QStringLiteral("object.item.audioItem.musicTrack");
    case MediaTypes::Picture:
        return QStringLiteral("object.item.imageItem.photo");
    default:
        break;
    }
    return QStringLiteral("object.item.videoItem");
}

QString DidlLite::item(const Item &item)
{
    GUPnPDIDLLiteWriter *writer = gupnp_didl_lite_writer_new(nullptr);
    GUPnPDIDLLiteItem *entry = gupnp_didl_lite_writer_add_item(writer);
    GUPnPDIDLLiteObject *object = GUPNP_DIDL_LITE_OBJECT(entry);
    gupnp_didl_lite_object_set_id(object, "0");
    gupnp_didl_lite_object_set_parent_id(object, "-1");
    gupnp_didl_lite_object_set_restricted(object, TRUE);
    gupnp_didl_lite_object_set_title(object, item.title.toUtf8().constData());
    gupnp_didl_lite_object_set_upnp_class(object, upnpClass(item.kind).toUtf8().constData());

    GUPnPDIDLLiteResource *res = addResource(object, item.url, item.protocolInfo);
    if (item.size >= 0)
        gupnp_didl_lite_resource_set_size64(res, item.size);
    // The writer takes whole seconds, truncated: 90500 ms becomes 90.
    if (item.durationMs >= 0)
        gupnp_didl_lite_resource_set_duration(res, glong(item.durationMs / 1000));
    // Width and height are written only as a pair, both positive.
    if (item.width > 0 && item.height > 0) {
        gupnp_didl_lite_resource_set_width(res, item.width);
        gupnp_didl_lite_resource_set_height(res, item.height);
    }
    g_object_unref(res);

    if (!item.subtitleUrl.isEmpty()) {
        GUPnPDIDLLiteResource *sub =
            addResource(object, item.subtitleUrl, QStringLiteral("http-get:*:text/srt:*"));
        g_object_unref(sub);
        // Samsung's caption element, which many other TVs read as well.
        xmlNodePtr node = gupnp_didl_lite_object_get_xml_node(object);
        xmlNodePtr root = gupnp_didl_lite_writer_get_xml_node(writer);
        // Reuses the namespace if the document already declares it, else declares it on the root
        // element with the prefix "sec".
        xmlNsPtr sec = xmlSearchNsByHref(root->doc, root, x("http://www.sec.co.kr/"));
        if (!sec)
            sec = xmlNewNs(root, x("http://www.sec.co.kr/"), x("sec"));
        xmlNodePtr caption =
            xmlNewTextChild(node, sec, x("CaptionInfoEx"), x(item.subtitleUrl.toUtf8()));
        xmlSetNsProp(caption, sec, x("type"), x(item.subtitleType.toUtf8()));
    }

    char *text = gupnp_didl_lite_writer_get_string(writer);
    const QString out = QString::fromUtf8(text);
    g_free(text);
    g_object_unref(entry);
    g_object_unref(writer);
    return out;
}
