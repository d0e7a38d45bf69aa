/*
 * Creates DlnaTv objects for renderer listings, looking each renderer up in discovery by its UDN.
 * The factory owns the shared EventListener: it ignores any listener passed in, opens its own when
 * the first TV is created, and deletes it when destroyed.
 */
#include "core/tv/dlnatvfactory.h"

#include "core/upnp/eventlistener.h"
#include "core/upnp/rendererdiscovery.h"
#include "core/upnp/upnplog.h"

DlnaTvFactory::DlnaTvFactory(const DlnaTv::Services &services) : m_services(services)
{
    // Whatever events the caller passed is dropped, so the destructor deletes only a listener of
    // the factory's own.
    m_services.events = nullptr;
}

DlnaTvFactory::~DlnaTvFactory()
{
    delete m_services.events;
}

std::unique_ptr<Tv> DlnaTvFactory::create(const TvListing &listing)
{
    if (listing.kind != Tv::Kind::DlnaRenderer)
        return nullptr;
    const RendererInfo renderer = m_services.discovery->renderer(listing.id);
    if (!renderer.isValid()) {
        qCWarning(lcUpnp, "the renderer %s is no longer known", qPrintable(listing.id.left(64)));
        return nullptr;
    }
    // Only bound renderers are subscribed to, so the port opens with the first.
    if (!m_listenerTried) {
        // Tried once only: a failed listen is not retried, and every later TV is polled.
        m_listenerTried = true;
        auto *listener = new EventListener;
        if (listener->listen())
            m_services.events = listener;
        else {
            qCWarning(lcUpnp, "no port for renderer events: renderers are polled instead");
            delete listener;
        }
    }
    return std::make_unique<DlnaTv>(renderer, m_services);
}
