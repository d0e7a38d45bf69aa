#pragma once

#include "core/tv/tv.h"
#include "core/upnp/rendererinfo.h"
#include "core/upnp/rendererquirks.h"

#include <QPointer>

class DlnaPush;
class EventListener;
class FolderOffer;
class HttpDownServer;
class MediaProbe;
class RendererControl;
class RendererDiscovery;
class RendererEvents;

// A DLNA/UPnP media renderer (nearly every smart TV): it plays the local
// videos, songs and pictures pushed to it, fetching them from the file
// server, and is driven over its AVTransport (play, pause, stop, seek,
// position) and RenderingControl (volume, mute) services. Everything the
// Lumavane TV service does besides is off, with Tv::withoutServiceReason().
//
// Binding asks the renderer for its transport state: it is linked once it
// answers, and stays linked until it leaves the network (discovery loses it)
// or is let go. A bind that gets no answer ends with actionFailed (why) and
// linkChanged(false), so the session drops it as it drops a TV that went.
class DlnaTv : public Tv
{
    Q_OBJECT

public:
    // What the TV works with; all of it outlives the TV. events may be null
    // (no LastChange events, polling alone); probe may be null.
    struct Services
    {
        RendererDiscovery *discovery = nullptr;
        EventListener *events = nullptr;
        MediaProbe *probe = nullptr;
        HttpDownServer *fileServer = nullptr;
        FolderOffer *folders = nullptr;
    };

    DlnaTv(const RendererInfo &renderer, const Services &services, QObject *parent = nullptr);
    ~DlnaTv() override;

    static Capabilities capabilitiesFor(const RendererInfo &renderer);
    // A renderer's CurrentTransportState as the interface names it.
    static TransportState stateFrom(const QString &upnpState);

    const RendererInfo &renderer() const { return m_renderer; }
    // Whether LastChange events of the renderer arrive.
    bool hasEvents() const;

    Kind kind() const override { return Kind::DlnaRenderer; }
    QString id() const override { return m_renderer.udn; }
    QString name() const override;
    QString address() const override { return m_renderer.host(); }
    QString maker() const override { return m_renderer.manufacturer; }
    QString model() const override { return m_renderer.modelName; }
    Capabilities capabilities() const override { return capabilitiesFor(m_renderer); }
    QString whyNot(Capability capability) const override;
    bool isLinked() const override { return m_linked; }
    void bind() override;
    void unbind() override;
    bool pushMedia(const QString &path) override;
    bool pushApp(const QString &) override { return false; }

    bool play() override;
    bool pause() override;
    bool stop() override;
    bool seek(qint64 positionMs) override;
    bool requestPosition() override;
    bool setVolume(int volume) override;
    bool setMuted(bool muted) override;
    bool requestVolume() override;

private:
    void setLinked(bool linked);
    // A transport action's answer: the failure told, the state asked anew.
    void afterAction(const QString &error);
    void requestState();
    void onEventState(const QString &upnpState);

    RendererInfo m_renderer;
    Services m_services;
    RendererQuirks m_quirks;
    RendererControl *m_control;
    QPointer<RendererEvents> m_events;
    QPointer<DlnaPush> m_push; // the push under way
    bool m_linked = false;
    bool m_binding = false;
    bool m_positionPending = false;
    bool m_volumePending = false;
    bool m_pollFailed = false; // the last poll failed: its failure was told once
    int m_volume = -1;
    bool m_muted = false;
};
