#pragma once

#include "core/base/networkports.h"
#include "core/base/settings.h"
#include "core/http/folderoffer.h"
#include "core/http/peercheck.h"
#include "core/link/tventry.h"
#include "core/tv/tv.h"
#include "core/tv/tvlisting.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class Config;
class DlnaMirror;
class DlnaSource;
class HttpDownServer;
class JsonCommandServer;
class MediaProbe;
class MediaServer;
class MirrorControl;
class MirrorLibrary;
class MirrorLiveStream;
class OneKeyService;
class PushService;
class RemoteService;
class ThumbnailCache;
class RendererDiscovery;
class SendQueue;
class StoreBrowser;
class TvAppsService;
class TvFactory;
class TvFilesService;
class TvFinder;
class UdpConnection;

// The one owner of what the program shares while it drives a TV: finding
// TVs (the finder and its sources), the bound TV behind the Tv interface, the
// command channel of service TVs and the services on it, the file server and
// the folders on offer, the app store, mirroring (with its live stream on the
// file server) and the queue of files sent from outside the window. The entry
// point makes it and hands it to the main window, which hands it to the
// pages; tests build it without any widget.
//
// Each kind of TV plugs in with one factory (registerKind) and one discovery
// source (the finder's addSource) made here: service TVs found by UDP and
// DLNA renderers found by SSDP.
class TvSession : public QObject
{
    Q_OBJECT

public:
    // config is the program's settings, kept alive by the caller.
    explicit TvSession(Config &config, const NetworkPorts &ports = NetworkPorts(),
                       QObject *parent = nullptr);
    ~TvSession() override;

    // Binds the discovery port. False when that fails (see discoveryError()):
    // the program cannot work without it.
    bool bindDiscovery();
    QString discoveryError() const;
    // Lets the command server and the file server listen, starts finding TVs
    // (DLNA renderers too, where Qt runs on GLib's main context) and, with
    // automatic linking on, looks for the last TV.
    void start();

    Config &config() const { return m_config; }
    Settings &settings() { return m_settings; }
    const NetworkPorts &ports() const { return m_ports; }
    TvFinder *finder() const { return m_finder; }
    UdpConnection *discovery() const { return m_discovery; }
    JsonCommandServer *commandServer() const { return m_commandServer; }
    HttpDownServer *fileServer() const { return m_fileServer; }
    // The DLNA renderers on the LAN, and the finder's source of them.
    RendererDiscovery *renderers() const { return m_renderers; }
    DlnaSource *dlnaSource() const { return m_dlnaSource; }
    // The services of a service TV, on the command channel.
    RemoteService *remote() const { return m_remote; }
    TvFilesService *tvFiles() const { return m_tvFiles; }
    TvAppsService *tvApps() const { return m_tvApps; }
    PushService *pushService() const { return m_push; }
    OneKeyService *oneKey() const { return m_oneKey; }
    StoreBrowser *store() const { return m_store; }
    MirrorControl *mirror() const { return m_mirror; }
    // Mirroring to a DLNA TV, over the mirror's live stream.
    DlnaMirror *dlnaMirror() const { return m_dlnaMirror; }
    // The mirrored screen as a live stream, GET /mirror.ts on the file server.
    MirrorLiveStream *mirrorStream() const { return m_mirrorStream; }
    // Files sent from outside the window (command line, other starts).
    SendQueue *sendQueue() const { return m_sendQueue; }
    // The DLNA media server over the ticked shares, and what the media files
    // are (for the media server, DLNA pushes and the file server's DLNA
    // headers; cached in the cache folder).
    MediaServer *mediaServer() const { return m_mediaServer; }
    MediaProbe *mediaProbe() const { return m_probe; }

    // "Share with DLNA TVs": on unless the user switched it off.
    bool dlnaSharing() const;
    void setDlnaSharing(bool on);

    // The bound TV, or null.
    Tv *tv() const { return m_tv; }
    // A TV is bound and can be driven.
    bool isLinked() const { return m_tv && m_tv->isLinked(); }

    // The record of the bound service TV; selected while its ip is non-empty.
    const TvEntry &CurrentTv() const { return m_currentTv; }
    // The folder of the most recently pushed local file.
    QString lastPushDir() const { return m_folders.lastPushDir(); }
    const FolderOffer &folders() const { return m_folders; }

    // The factory of a kind; the session keeps it.
    void registerKind(std::unique_ptr<TvFactory> factory);

signals:
    // A bind request went out to a service TV, now CurrentTv.
    void tvBindRequested(const TvEntry &tv);
    // The bound TV is another one now (null: none).
    void tvChanged(Tv *tv);
    // A TV is bound and reachable, or no longer.
    void linkChanged(bool linked);
    // closeLink() is done: the TV has let go, or there was none.
    void linkClosed();

public slots:
    // Binds the TV of listing through the factory of its kind, in place of
    // the one bound before.
    void bindTo(const TvListing &listing);
    // The user dropped the TV.
    void unbindTv();
    // Lets go of the TV before the program ends: linkClosed comes once the
    // TV has (at most closeWaitMs later).
    void closeLink();
    // Plays a local file on the bound TV, once mirroring has stopped for it
    // (see MirrorControl::stopForPush()).
    void pushMedia(const QString &path);
    // Has the bound TV install a local app package.
    void pushApp(const QString &path);
    void clearCurrentTv();
    // The shared folders changed in the configuration: the media server
    // follows (announced while one is ticked, once start() ran).
    void sharesChanged();

public:
    static constexpr int closeWaitMs = 2000;

private:
    void onBindRequested(const TvEntry &entry);
    void onTvLinkChanged(bool linked);
    void setTv(Tv *tv);
    void updateMediaServer();

    Config &m_config;
    Settings m_settings;
    NetworkPorts m_ports;
    TvEntry m_currentTv;
    FolderOffer m_folders;
    PeerCheck m_peers; // whom the file server answers
    TvFinder *m_finder;
    UdpConnection *m_discovery;
    JsonCommandServer *m_commandServer;
    HttpDownServer *m_fileServer;
    MediaProbe *m_probe;
    RendererDiscovery *m_renderers;
    DlnaSource *m_dlnaSource;
    RemoteService *m_remote;
    TvFilesService *m_tvFiles;
    TvAppsService *m_tvApps;
    PushService *m_push;
    OneKeyService *m_oneKey;
    StoreBrowser *m_store;
    MirrorLiveStream *m_mirrorStream;
    MirrorLibrary *m_mirrorLibrary;
    MirrorControl *m_mirror;
    DlnaMirror *m_dlnaMirror;
    SendQueue *m_sendQueue;
    std::vector<std::unique_ptr<TvFactory>> m_factories;
    QPointer<Tv> m_tv; // a child of the session
    bool m_closing = false;
    ThumbnailCache *m_thumbs;
    MediaServer *m_mediaServer;
    bool m_started = false;
};
