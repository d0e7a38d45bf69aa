#pragma once

#include "core/mirror/mirrorstatus.h"
#include "core/upnp/rendererinfo.h"

#include <QObject>
#include <QPointer>
#include <QString>

class HttpDownServer;
class MirrorControl;
class MirrorLiveStream;
class QTimer;
class RendererControl;
class RendererDiscovery;

// Mirroring to a DLNA TV: a session without a TV whose live stream (/mirror.ts on the file
// server) the renderer is told to play, with the DIDL-Lite of a live source. Both ends stop
// together: stopping the session (the page, a push, failures given up) stops the renderer; the
// renderer stopping by itself, not answering any more or leaving the network, or the user
// letting go of it as the bound TV, stops the session. A session started again after a failure
// is pushed again. What happens is told in the page's status line (statusChanged).
class DlnaMirror : public QObject
{
    Q_OBJECT

public:
    // How often the renderer is asked for its state while it mirrors.
    static constexpr int pollMs = 1000;
    // Polls in a row without an answer before the renderer counts as gone.
    static constexpr int missedPolls = 3;
    // How long Play may take to show the stream before mirroring gives up.
    static constexpr int startLimitMs = 30000;

    // All of them outlive this object.
    DlnaMirror(MirrorControl *control, MirrorLiveStream *stream, RendererDiscovery *renderers,
               HttpDownServer *fileServer, QObject *parent = nullptr);
    ~DlnaMirror() override;

    // The renderer mirrored to (its UDN), empty when none.
    QString rendererId() const { return m_renderer.udn; }
    // The renderer reported PLAYING for the stream pushed last.
    bool isPlaying() const { return m_playing; }

    // The title the TV shows for the stream.
    static QString title();

public slots:
    // Mirrors to the renderer of udn, found by discovery. False (and a status line) when it is
    // not known.
    bool start(const QString &udn);
    // The user let go of the TV udn: mirroring to it ends.
    void tvReleased(const QString &udn);

signals:
    void statusChanged(const QString &text, MirrorStatusEffect::Colour colour);

private:
    void push();
    void poll();
    void onState(const QString &state);
    // Ends the session and forgets the renderer; stopRenderer: tell it to stop too.
    void finish(const QString &text, bool stopRenderer);
    void onRunningChanged(bool running);
    QString name() const;

    MirrorControl *m_control;
    MirrorLiveStream *m_stream;
    RendererDiscovery *m_renderers;
    HttpDownServer *m_fileServer;
    RendererInfo m_renderer; // empty udn: none
    QPointer<RendererControl> m_actions;
    QTimer *m_poll;
    QTimer *m_startLimit;
    bool m_pushed = false;  // Play answered for the current session
    bool m_playing = false; // and PLAYING seen since
    bool m_polling = false; // a poll waits for its answer
    int m_missed = 0;
    bool m_finishing = false;
};
