#pragma once

#include "core/upnp/rendererinfo.h"
#include "core/upnp/soapmessage.h"

#include <QObject>
#include <QQueue>
#include <functional>

class BoundedFetch;
class QNetworkAccessManager;

// The AVTransport and RenderingControl actions of one renderer, over SOAP.
// Actions go out one at a time in the order asked (SetAVTransportURI before
// Play), each bounded (replies of at most maxReplyBytes within
// actionTimeoutMs), and only ever to the renderer's own control URLs, which
// lie on its description's host and port. At most maxQueued wait; more are
// answered at once as failed.
//
// Every callback gets the reply and, when the action failed, a text for the
// user (UpnpError; never a code). Callbacks never run after the object is gone.
class RendererControl : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 maxReplyBytes = 64 * 1024;
    static constexpr int actionTimeoutMs = 8000;
    static constexpr int maxQueued = 32;

    struct Position
    {
        qint64 relMs = -1;      // RelTime
        qint64 durationMs = -1; // TrackDuration
        QString uri;            // TrackURI
    };

    using Done = std::function<void(const SoapMessage::Reply &reply, const QString &error)>;

    RendererControl(const RendererInfo &renderer, QNetworkAccessManager *nam,
                    QObject *parent = nullptr);
    ~RendererControl() override;

    const RendererInfo &renderer() const { return m_renderer; }
    bool hasVolume() const { return m_renderer.renderingControl.isValid(); }
    int queued() const { return m_queue.size() + (m_current ? 1 : 0); }

    void setUri(const QString &url, const QString &metadata, Done done = Done());
    void play(Done done = Done());
    void pause(Done done = Done());
    void stop(Done done = Done());
    void seek(qint64 ms, Done done = Done());
    // out: CurrentTransportState ("PLAYING", "STOPPED", "PAUSED_PLAYBACK", "TRANSITIONING", ...)
    void transportInfo(Done done);
    // out: RelTime, TrackDuration, TrackURI (see position())
    void positionInfo(Done done);
    void getVolume(Done done);
    void setVolume(int volume, Done done = Done());
    void getMute(Done done);
    void setMute(bool mute, Done done = Done());

    // "H:MM:SS" for a seek target; parseTime reads "H:MM:SS[.fff]" (-1 for
    // "NOT_IMPLEMENTED" and anything else).
    static QString timeText(qint64 ms);
    static qint64 parseTime(const QString &text);
    static Position position(const SoapMessage::Reply &reply);

private:
    struct Call
    {
        bool avTransport;
        QString action;
        SoapMessage::Arguments in;
        Done done;
    };
    void enqueue(bool avTransport, const QString &action, const SoapMessage::Arguments &in,
                 Done done);
    void next();

    RendererInfo m_renderer;
    QNetworkAccessManager *m_nam;
    QQueue<Call> m_queue;
    BoundedFetch *m_current = nullptr;
};
