#pragma once

#include "core/base/networkports.h"
#include "core/http/folderoffer.h"
#include "core/link/tventry.h"

#include <QObject>

class Config;
class HttpDownServer;
class JsonCommandServer;
class MirrorLiveStream;
class SendQueue;
class UdpConnection;

// The one owner of what the program shares while it drives a TV: discovery,
// the command server, the file server, the bound TV's record (CurrentTv) and
// the folders on offer to it (lastPushDir and the shared folders), the mirrored
// screen's live stream on the file server. The entry
// point makes it and hands it to the main window, which hands it to the
// pages; tests build it without any widget.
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
    // Lets the command server and the file server listen and, with automatic
    // linking on, looks for the last TV.
    void start();

    Config &config() const { return m_config; }
    const NetworkPorts &ports() const { return m_ports; }
    UdpConnection *discovery() const { return m_discovery; }
    JsonCommandServer *commandServer() const { return m_commandServer; }
    HttpDownServer *fileServer() const { return m_fileServer; }
    // Files sent from outside the window (command line, other starts).
    SendQueue *sendQueue() const { return m_sendQueue; }
    // The mirrored screen as a live stream, GET /mirror.ts on the file server.
    MirrorLiveStream *mirrorStream() const { return m_mirrorStream; }

    // The bound TV; selected while its ip is non-empty.
    const TvEntry &CurrentTv() const { return m_currentTv; }
    // The folder of the most recently pushed local file.
    QString lastPushDir() const { return m_folders.lastPushDir(); }
    const FolderOffer &folders() const { return m_folders; }

signals:
    // A bind request went out to tv, now CurrentTv.
    void tvBindRequested(const TvEntry &tv);

public slots:
    // The user dropped the link, or it went away.
    void clearCurrentTv();

private:
    void onBindRequested(const TvEntry &entry);

    Config &m_config;
    NetworkPorts m_ports;
    TvEntry m_currentTv;
    FolderOffer m_folders;
    UdpConnection *m_discovery;
    JsonCommandServer *m_commandServer;
    HttpDownServer *m_fileServer;
    SendQueue *m_sendQueue;
    MirrorLiveStream *m_mirrorStream;
};
