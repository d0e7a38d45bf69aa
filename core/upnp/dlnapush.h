#pragma once

#include "core/upnp/rendererquirks.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

class MediaProbe;
class RendererControl;
class QTimer;
struct MediaInfo;

// One push of a local file to a renderer: probe the file (cached, at most
// probeWaitMs of waiting), stop what the renderer plays, SetAVTransportURI with
// the file's URL on our file server and its DIDL-Lite metadata (quirks
// applied), then Play. finished() comes once, with an error text when a step
// failed; the object then deletes itself.
class DlnaPush : public QObject
{
    Q_OBJECT

public:
    static constexpr int probeWaitMs = 3000;

    // url: where the renderer fetches the file; subtitleUrl likewise for a
    // subtitle beside a video (empty: none).
    DlnaPush(RendererControl *control, MediaProbe *probe, const RendererQuirks &quirks,
             const QString &localPath, const QString &url, const QString &subtitleUrl,
             QObject *parent = nullptr);
    void start();

    // The address of this machine that reaches renderer (no packet is sent).
    static QHostAddress localAddressFor(const QHostAddress &renderer);
    // The metadata as this renderer gets it.
    static QString metadata(const RendererInfo &renderer, const RendererQuirks &quirks,
                            const QString &localPath, const MediaInfo &info, const QString &url,
                            const QString &subtitleUrl);

Q_SIGNALS:
    void finished(bool ok, const QString &error);

private:
    void probed(const MediaInfo &info);
    void send(const MediaInfo &info);
    void end(bool ok, const QString &error);

    QPointer<RendererControl> m_control;
    MediaProbe *m_probe;
    RendererQuirks m_quirks;
    QString m_path;
    QString m_url;
    QString m_subtitleUrl;
    QTimer *m_probeWait;
    bool m_sent = false;
    bool m_ended = false;
};
