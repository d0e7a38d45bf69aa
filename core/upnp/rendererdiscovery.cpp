/*
 * Discovers UPnP MediaRenderer:1 devices and keeps the list of known ones by UDN. GUPnP's context
 * manager reports each network context, and the Glib callbacks give each one a resource browser.
 * Announcements go to announce, byebyes to withdraw and lost contexts to interfaceGone. announce
 * filters and caps them, marks the UDN in m_pendingUdns and queues a Pending. addByAddress queues
 * Pendings from a unicast SsdpSearch or straight from a URL. fetchNext runs up to maxFetches
 * description fetches, and described validates each result, fills m_known and emits the signals.
 * The GLib callbacks receive this object as their user data, and start() must succeed before any
 * arrive.
 */
#include "core/upnp/rendererdiscovery.h"

#include "core/upnp/boundedfetch.h"
#include "core/upnp/devicedescription.h"
#include "core/upnp/ssdpsearch.h"
#include "core/upnp/upnplog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QThread>
#include <QTimer>

#include <libgssdp/gssdp.h>
#include <libgupnp/gupnp.h>

namespace {

const char rendererTarget[] = "urn:schemas-upnp-org:device:MediaRenderer:1";

// "uuid:abc::urn:schemas-upnp-org:device:MediaRenderer:1" gives "uuid:abc"; with no "::" indexOf
// returns -1 and left(-1) keeps the whole USN, then capped at 128 characters.
QString udnOf(const QString &usn)
{
    return usn.left(usn.indexOf(QLatin1String("::"))).left(128);
}

QString interfaceOf(GSSDPClient *client)
{
    return QString::fromUtf8(gssdp_client_get_interface(client));
}

} // namespace

// The GLib objects: the context manager and one resource browser per context.
struct RendererDiscovery::Glib
{
    // Owned here and unreferenced in the destructor; each browsers key holds a context reference
    // taken in contextAvailable.
    GUPnPContextManager *manager = nullptr;
    QHash<GUPnPContext *, GSSDPResourceBrowser *> browsers;

    static void contextAvailable(GUPnPContextManager *, GUPnPContext *context, gpointer self);
    static void contextUnavailable(GUPnPContextManager *, GUPnPContext *context, gpointer self);
    static void resourceAvailable(GSSDPResourceBrowser *browser, const char *usn, GList *locations,
                                  gpointer self);
    static void resourceUnavailable(GSSDPResourceBrowser *, const char *usn, gpointer self);

    void drop(GUPnPContext *context, gpointer self)
    {
        // take() makes a second drop of the same context a no-op, so contextUnavailable followed
        // by the destructor releases each reference once.
        GSSDPResourceBrowser *browser = browsers.take(context);
        if (!browser)
            return;
        // Disconnected before deactivating and unreferencing, so no later browser signal reaches
        // self.
        g_signal_handlers_disconnect_by_data(browser, self);
        gssdp_resource_browser_set_active(browser, FALSE);
        g_object_unref(browser);
        g_object_unref(context);
    }
};

void RendererDiscovery::Glib::contextAvailable(GUPnPContextManager *, GUPnPContext *context,
                                               gpointer self)
{
    auto *d = static_cast<RendererDiscovery *>(self);
    GSSDPResourceBrowser *browser =
        gssdp_resource_browser_new(GSSDP_CLIENT(context), rendererTarget);
    // self is the RendererDiscovery passed to g_signal_connect in start().
    g_signal_connect(browser, "resource-available", G_CALLBACK(resourceAvailable), self);
    g_signal_connect(browser, "resource-unavailable", G_CALLBACK(resourceUnavailable), self);
    // The extra reference keeps the context alive as a hash key for as long as its browser exists;
    // drop() releases it.
    d->m_glib->browsers.insert(GUPNP_CONTEXT(g_object_ref(context)), browser);
    gssdp_resource_browser_set_active(browser, TRUE);
    qCInfo(lcUpnp, "searching for DLNA renderers on %s (%s)",
           qPrintable(interfaceOf(GSSDP_CLIENT(context))),
           gssdp_client_get_host_ip(GSSDP_CLIENT(context)));
}

void RendererDiscovery::Glib::contextUnavailable(GUPnPContextManager *, GUPnPContext *context,
                                                 gpointer self)
{
    auto *d = static_cast<RendererDiscovery *>(self);
    const QString name = interfaceOf(GSSDP_CLIENT(context));
    d->m_glib->drop(context, self);
    d->interfaceGone(name);
}

void RendererDiscovery::Glib::resourceAvailable(GSSDPResourceBrowser *browser, const char *usn,
                                                GList *locations, gpointer self)
{
    // Only the first announced location is used.
    if (!locations || !usn)
        return;
    auto *d = static_cast<RendererDiscovery *>(self);
    // Both strings are capped before parsing: USN at 512 characters, location at 1024.
    d->announce(QString::fromUtf8(usn).left(512),
                QString::fromUtf8(static_cast<const char *>(locations->data)).left(1024),
                interfaceOf(gssdp_resource_browser_get_client(browser)));
}

void RendererDiscovery::Glib::resourceUnavailable(GSSDPResourceBrowser *, const char *usn,
                                                  gpointer self)
{
    if (usn)
        static_cast<RendererDiscovery *>(self)->withdraw(QString::fromUtf8(usn).left(512));
}

RendererDiscovery::RendererDiscovery(QObject *parent)
    : QObject(parent), m_glib(new Glib), m_nam(new QNetworkAccessManager(this)),
      m_dropLog(new QTimer(this))
{
    // Descriptions live on LAN hosts, so requests bypass any configured proxy.
    m_nam->setProxy(QNetworkProxy::NoProxy);
    m_dropLog->setSingleShot(true);
    // Single-shot and only started when idle: a burst of drops yields one warning per 5 s with the
    // running total.
    m_dropLog->setInterval(5000);
    connect(m_dropLog, &QTimer::timeout, this, [this]() {
        qCWarning(lcUpnp, "renderer list full: %d announcements dropped so far", m_dropped);
    });
}

RendererDiscovery::~RendererDiscovery()
{
    // Keys are copied first because drop() removes entries from the hash.
    const QList<GUPnPContext *> contexts = m_glib->browsers.keys();
    for (GUPnPContext *c : contexts)
        m_glib->drop(c, this);
    if (m_glib->manager) {
        // Disconnected before the unref so the manager cannot call back into this object while it
        // is being destroyed.
        g_signal_handlers_disconnect_by_data(m_glib->manager, this);
        g_object_unref(m_glib->manager);
    }
}

bool RendererDiscovery::glibEventLoop()
{
    // Looks at the dispatcher of the application's thread (or the current one when no application
    // exists); GUPnP needs it to be GLib-based and the caller to be on that thread.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(
        QCoreApplication::instance() ? QCoreApplication::instance()->thread()
                                     : QThread::currentThread());
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib") &&
           QThread::currentThread() == dispatcher->thread();
}

bool RendererDiscovery::start()
{
    // Repeated calls do nothing; after a failure m_running stays false, so start() can be tried
    // again.
    if (m_running)
        return true;
    if (!glibEventLoop()) {
        qCWarning(lcUpnp, "DLNA off: Qt's event loop does not run on GLib's main context "
                          "(QT_NO_GLIB set, or a Qt built without GLib), so GUPnP cannot run");
        return false;
    }
    m_glib->manager =
        gupnp_context_manager_create_full(GSSDP_UDA_VERSION_1_0, G_SOCKET_FAMILY_IPV4, 0);
    if (!m_glib->manager) {
        qCWarning(lcUpnp, "DLNA off: GUPnP cannot follow the network interfaces");
        return false;
    }
    g_signal_connect(m_glib->manager, "context-available", G_CALLBACK(Glib::contextAvailable),
                     this);
    g_signal_connect(m_glib->manager, "context-unavailable", G_CALLBACK(Glib::contextUnavailable),
                     this);
    m_running = true;
    return true;
}

void RendererDiscovery::rescan()
{
    for (GSSDPResourceBrowser *b : qAsConst(m_glib->browsers))
        gssdp_resource_browser_rescan(b);
}

void RendererDiscovery::announce(const QString &usn, const QString &location,
                                 const QString &interfaceName)
{
    const QString udn = udnOf(usn);
    // Only "uuid:" UDNs are taken, and a device already known or being fetched is ignored, which
    // absorbs the repeated announcements SSDP sends.
    if (!udn.startsWith(QLatin1String("uuid:")) || m_known.contains(udn) ||
        m_pendingUdns.contains(udn))
        return;
    // QHostAddress of a host name has no IPv4 protocol, so only literal addresses pass.
    const QUrl url(location, QUrl::StrictMode);
    // A description on a plain address: no names to resolve, nothing but http.
    if (!url.isValid() || url.scheme() != QLatin1String("http") ||
        QHostAddress(url.host()).protocol() != QAbstractSocket::IPv4Protocol) {
        qCDebug(lcUpnp, "ignored renderer %s with location %s", qPrintable(udn.left(64)),
                qPrintable(location.left(128)));
        return;
    }
    // Counts pending as well as known: with 60 known and 4 pending, the next new UDN is dropped.
    if (m_known.size() + m_pendingUdns.size() >= maxRenderers) {
        ++m_dropped;
        if (!m_dropLog->isActive())
            m_dropLog->start();
        return;
    }
    // Marked before fetching, so further announcements of this device are ignored until
    // described() removes the mark.
    m_pendingUdns.insert(udn);
    m_queue.enqueue({udn, url, interfaceName, QString(), QString()});
    fetchNext();
}

void RendererDiscovery::withdraw(const QString &usn)
{
    const QString udn = udnOf(usn);
    const auto it = m_known.find(udn);
    // Renderers added by address did not come from multicast and are kept.
    if (it == m_known.end() || it->manual)
        return;
    m_known.erase(it);
    qCInfo(lcUpnp, "renderer %s left", qPrintable(udn));
    Q_EMIT rendererLost(udn);
}

void RendererDiscovery::interfaceGone(const QString &interfaceName)
{
    qCInfo(lcUpnp, "interface %s went away", qPrintable(interfaceName));
    // Keys are copied because entries are removed inside the loop.
    const QList<QString> udns = m_known.keys();
    for (const QString &udn : udns) {
        if (m_known[udn].interfaceName == interfaceName && !m_known[udn].manual) {
            m_known.remove(udn);
            Q_EMIT rendererLost(udn);
        }
    }
}

void RendererDiscovery::addByAddress(const QString &text)
{
    const QString typed = text.trimmed().left(1024);
    // Not an address when typed is a URL; its protocol is then not IPv4 and the URL branch below
    // handles it.
    const QHostAddress address(typed);
    // One renderer's address: a broadcast or group address would make the
    // unicast search a search of the whole network.
    const bool oneHost = !address.isMulticast() && !address.isBroadcast() &&
                         address != QHostAddress(QHostAddress::AnyIPv4);
    if (address.protocol() == QAbstractSocket::IPv4Protocol && oneHost) {
        auto *search = new SsdpSearch(address, this);
        connect(search, &SsdpSearch::found, this,
                [this, typed](const QUrl &url, const QString &server) {
                    // Queued without a UDN, so the UDN check in described() and the pending set do
                    // not apply; server becomes the renderer's userAgent.
                    m_queue.enqueue({QString(), url, QString(), server, typed});
                    fetchNext();
                });
        connect(search, &SsdpSearch::failed, this, [this, typed]() {
            Q_EMIT addFailed(typed, tr("No DLNA TV answered at %1.").arg(typed));
        });
        search->start();
        return;
    }
    const QUrl url(typed, QUrl::StrictMode);
    // Unlike announcements, a typed URL may name a host; only http is accepted.
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        // Deferred to the event loop so addFailed, like the search and fetch outcomes, arrives
        // after addByAddress returns.
        QTimer::singleShot(0, this, [this, typed]() {
            Q_EMIT addFailed(typed, tr("Enter an IP address or the http:// address of the TV's "
                                       "description."));
        });
        return;
    }
    m_queue.enqueue({QString(), url, QString(), QString(), typed});
    fetchNext();
}

void RendererDiscovery::fetchNext()
{
    // Starts fetches until maxFetches run; each finished fetch frees a slot and calls fetchNext
    // again to refill it.
    while (m_fetching < maxFetches && !m_queue.isEmpty()) {
        const Pending p = m_queue.dequeue();
        ++m_fetching;
        auto *fetch =
            new BoundedFetch(m_nam, p.location, maxDescriptionBytes, fetchTimeoutMs, this);
        connect(fetch, &BoundedFetch::finished, this,
                [this, p](BoundedFetch::Outcome outcome, int status, const QByteArray &body) {
                    --m_fetching;
                    // Any status other than 200 is treated as Failed, so a 404 page is reported as
                    // "could not be fetched".
                    described(p, status == 200 ? int(outcome) : int(BoundedFetch::Failed), body);
                    fetchNext();
                });
        fetch->start();
    }
}

void RendererDiscovery::described(const Pending &p, int outcome, const QByteArray &body)
{
    // Removed first, so a device whose description failed can be tried again on its next
    // announcement.
    m_pendingUdns.remove(p.udn);
    QString why;
    RendererInfo info;
    if (outcome == BoundedFetch::Ok)
        info = DeviceDescription::parse(body, p.location, &why);
    else if (outcome == BoundedFetch::TooLarge)
        why = QStringLiteral("the description is larger than %1 bytes").arg(maxDescriptionBytes);
    else if (outcome == BoundedFetch::TimedOut)
        why = QStringLiteral("the description did not arrive in time");
    else
        why = QStringLiteral("the description could not be fetched");
    // An announcement must describe the device it named.
    if (info.isValid() && !p.udn.isEmpty() && info.udn != p.udn) {
        why = QStringLiteral("the description names another device");
        info = RendererInfo();
    }
    if (!info.isValid()) {
        qCWarning(lcUpnp, "renderer at %s refused: %s", qPrintable(p.location.toString().left(128)),
                  qPrintable(why));
        if (!p.typed.isEmpty())
            Q_EMIT addFailed(p.typed, tr("No DLNA TV answered at %1.").arg(p.typed));
        return;
    }
    if (m_known.contains(info.udn)) {
        // Already known still counts as success for one typed by the user.
        if (!p.typed.isEmpty())
            Q_EMIT addedByAddress(p.typed, info.udn);
        return;
    }
    // Checked again because address-added fetches are not counted by announce's cap.
    if (m_known.size() >= maxRenderers) {
        ++m_dropped;
        if (!p.typed.isEmpty())
            Q_EMIT addFailed(p.typed, tr("The list of TVs is full."));
        return;
    }
    info.userAgent = p.server;
    // manual is true for address-added renderers, which withdraw and interfaceGone leave alone;
    // their interfaceName is empty.
    m_known.insert(info.udn, {info, p.interfaceName, !p.typed.isEmpty()});
    qCInfo(lcUpnp, "renderer \"%s\" (%s %s) at %s", qPrintable(info.friendlyName),
           qPrintable(info.manufacturer), qPrintable(info.modelName),
           qPrintable(info.location.toString()));
    Q_EMIT rendererFound(info);
    // Emitted after rendererFound, so listeners already hold the new RendererInfo.
    if (!p.typed.isEmpty())
        Q_EMIT addedByAddress(p.typed, info.udn);
}

QList<RendererInfo> RendererDiscovery::renderers() const
{
    QList<RendererInfo> out;
    for (const Known &k : m_known)
        out.append(k.info);
    return out;
}

RendererInfo RendererDiscovery::renderer(const QString &udn) const
{
    // An unknown UDN yields a default-constructed RendererInfo.
    return m_known.value(udn).info;
}

#include "moc_rendererdiscovery.cpp"
