#pragma once

#include "core/upnp/rendererinfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QString>
#include <memory>

class QNetworkAccessManager;
class QTimer;

// Finds the UPnP media renderers on the LAN: one SSDP search per network
// interface (GUPnP's context manager follows interfaces as they come and go),
// then each renderer's description, fetched and read with bounds
// (DeviceDescription). Renderers can also be added by address, for networks
// that block multicast.
//
// Anyone on the LAN may announce: at most maxRenderers renderers are known or
// being fetched at once (announcements beyond that are dropped and counted),
// at most maxFetches descriptions are fetched at a time, each at most
// maxDescriptionBytes within fetchTimeoutMs.
//
// Everything runs on the GUI thread: GUPnP works on GLib's main context, which
// is Qt's event loop where Qt runs on GLib (Debian's Qt does). Where it does
// not, start() says so in the log and DLNA stays off.
class RendererDiscovery : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxRenderers = 64;
    static constexpr int maxFetches = 4;
    static constexpr qint64 maxDescriptionBytes = 256 * 1024;
    static constexpr int fetchTimeoutMs = 5000;

    explicit RendererDiscovery(QObject *parent = nullptr);
    ~RendererDiscovery() override;

    // True when Qt's event loop is GLib's main context.
    static bool glibEventLoop();
    // Starts searching. False (and a log line) when DLNA cannot run here.
    bool start();
    bool isRunning() const { return m_running; }
    // Searches again on every interface.
    void rescan();
    // An IPv4 address (asked by unicast M-SEARCH) or a description URL.
    void addByAddress(const QString &text);

    QList<RendererInfo> renderers() const;
    RendererInfo renderer(const QString &udn) const;
    // Announcements dropped because the list was full.
    int dropped() const { return m_dropped; }
    QNetworkAccessManager *network() const { return m_nam; }

    // Called by the GLib side.
    void announce(const QString &usn, const QString &location, const QString &interfaceName);
    void withdraw(const QString &usn);
    void interfaceGone(const QString &interfaceName);

Q_SIGNALS:
    void rendererFound(const RendererInfo &renderer);
    void rendererLost(const QString &udn);
    // The renderer at text (as the user typed it) is known now, found before
    // or just now (after its rendererFound).
    void addedByAddress(const QString &text, const QString &udn);
    // text as the user typed it; why in words.
    void addFailed(const QString &text, const QString &why);

private:
    struct Pending
    {
        QString udn; // empty for one added by address
        QUrl location;
        QString interfaceName;
        QString server;
        QString typed; // what the user typed, for one added by address
    };
    struct Known
    {
        RendererInfo info;
        QString interfaceName;
        bool manual = false;
    };
    struct Glib;

    void fetchNext();
    void described(const Pending &p, int outcome, const QByteArray &body);

    std::unique_ptr<Glib> m_glib;
    QNetworkAccessManager *m_nam;
    QHash<QString, Known> m_known; // by UDN
    QQueue<Pending> m_queue;
    QSet<QString> m_pendingUdns; // announced, description not yet read
    int m_fetching = 0;
    int m_dropped = 0;
    bool m_running = false;
    QTimer *m_dropLog;
};
