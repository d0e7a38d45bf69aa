#pragma once

#include "core/mediaserver/contentdirectory.h"
#include "core/mediaserver/contenttree.h"
#include "core/mediaserver/lannetworks.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class EventPublisher;
class MediaProbe;
class QFileSystemWatcher;
class QHttpRequest;
class QHttpResponse;
class QHttpServer;
class QTimer;
class SsdpResponder;
class ThumbnailCache;

// The UPnP MediaServer:1 device over the shared folders: SSDP (SsdpResponder),
// its description and SCPDs, the ContentDirectory, ConnectionManager and
// X_MS_MediaReceiverRegistrar actions and GENA events, all on an HTTP server
// of its own; resources are served by the file server under the same URLs as
// pushes. It runs while it is enabled and at least one share is ticked.
//
// Bounds on what the LAN may send: requests are answered only from the LAN
// interfaces' subnets and with a Host naming this machine; SOAP bodies
// are refused past SoapEnvelope::maxBodyBytes (by Content-Length before a byte
// of the body is read, else as the bytes arrive) and parsed without DTDs; the
// browsed folders it watches for changes are at most maxWatched, and
// ContainerUpdateIDs are evented at most every eventModerationMs.
class MediaServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxWatched = 64;
    static constexpr int eventModerationMs = 2000;

    // probe and thumbnails may be null (then items go without them); both
    // outlive the server.
    MediaServer(MediaProbe *probe, ThumbnailCache *thumbnails, QObject *parent = nullptr);
    ~MediaServer() override;

    // "Lumavane on <host name>".
    static QString defaultFriendlyName();
    // A new "uuid:..." for a server that has none yet.
    static QString newUdn();

    void setFriendlyName(const QString &name) { m_friendlyName = name; }
    void setUdn(const QString &udn) { m_udn = udn; }
    QString udn() const { return m_udn; }
    // The file server's port, named in resource URLs.
    void setFilePort(quint16 port) { m_filePort = port; }
    // Where to listen: the HTTP port (taken if free, else any free one) and SSDP's.
    void setPorts(quint16 httpPort, quint16 ssdpPort);

    // The ticked shares; a change is evented.
    void setShares(const QList<ContentTree::Share> &shares);
    // Off until enabled; it serves while enabled with a share ticked.
    void setEnabled(bool enabled);
    bool isRunning() const { return m_http != nullptr; }
    quint16 httpPort() const;

    ContentTree *tree() { return &m_tree; }
    ContentDirectory *directory() { return &m_directory; }
    SsdpResponder *ssdp() const { return m_ssdp; }

    // What the control point sends a renderer at address for an item of ours:
    // its URL on the file server and its DIDL-Lite; false for an ID that is
    // no item of a ticked share.
    bool itemFor(const QString &objectId, const QHostAddress &renderer, QString *url,
                 QString *didl);

Q_SIGNALS:
    void runningChanged(bool running);

private:
    void update();
    bool startServing();
    void stopServing();
    void onRequest(QHttpRequest *req, QHttpResponse *rsp);
    void handleControl(const QString &service, QHttpRequest *req, QHttpResponse *rsp);
    void dispatch(const QString &service, const QByteArray &body, QHttpRequest *req,
                  QHttpResponse *rsp);
    void handleEvent(const QString &service, QHttpRequest *req, QHttpResponse *rsp);
    void serveThumbnail(const QString &id, QHttpResponse *rsp);
    void watch(const QString &id);
    void folderChanged(const QString &folder);
    void sendModeratedEvents();
    DidlWriter::Bases basesFor(const QString &local) const;
    // Drops expired listings and hands freed heap back, in ms at the latest.
    void scheduleRelease(int ms);
    void releaseMemory();

    MediaProbe *m_probe;
    ThumbnailCache *m_thumbs;
    ContentTree m_tree;
    ContentDirectory m_directory{&m_tree};
    QString m_friendlyName;
    QString m_udn;
    quint16 m_filePort = 11008;
    quint16 m_httpPort = 0;
    quint16 m_ssdpPort = 1900;
    bool m_enabled = false;
    QList<ContentTree::Share> m_shares;
    LanNetworks m_lan;

    QHttpServer *m_http = nullptr;
    SsdpResponder *m_ssdp;
    EventPublisher *m_events;
    QFileSystemWatcher *m_watcher;
    QStringList m_watchOrder;           // local folders, least recently browsed first
    QHash<QString, QString> m_watchIds; // local folder to container ID
    QStringList m_changedIds;           // "id,updateID" pairs not yet evented
    QTimer *m_moderation;
    QTimer *m_lanTimer;
    QTimer *m_trimTimer;
};
