#pragma once

#include "core/tv/tv.h"
#include "core/tv/tvlisting.h"

class JsonCommandServer;
class PushService;
class QTimer;
class UdpConnection;
struct TvEntry;

// A TV that runs the Lumavane TV service. Binding sends the bind datagram
// and repeats it every 2 s until the TV connects back to the command server;
// it is linked while that connection stands. Its name, MAC and capability
// number are those of the bound TV's record (CurrentTv), which the session
// keeps: a TV that sent no name is named by its port, and one that sent no
// capability keeps the one known before.
class ServiceTv : public Tv
{
    Q_OBJECT

public:
    static constexpr int repeatBindMs = 2000;

    // record is the session's CurrentTv; discovery, link and push are the
    // session's and outlive the TV. discovery may be null: bind() then only
    // waits for the TV to connect.
    ServiceTv(const TvListing &listing, const TvEntry *record, UdpConnection *discovery,
              JsonCommandServer *link, PushService *push, QObject *parent = nullptr);

    // What a service TV announcing capability can do: everything but
    // transport control and volume, the store only for newer TVs.
    static Capabilities capabilitiesFor(const QString &capability);

    const TvListing &listing() const { return m_listing; }
    QTimer *repeatBindTimer() const { return m_repeat; }

    Kind kind() const override { return Kind::ServiceTv; }
    QString id() const override;
    QString name() const override;
    QString address() const override;
    Capabilities capabilities() const override;
    QString whyNot(Capability capability) const override;
    bool isLinked() const override;
    void bind() override;
    void unbind() override;
    bool pushMedia(const QString &path) override;
    bool pushApp(const QString &path) override;

private:
    TvListing m_listing;
    const TvEntry *m_record;
    UdpConnection *m_discovery;
    JsonCommandServer *m_link;
    PushService *m_push;
    QTimer *m_repeat;
    bool m_linked = false; // the command connection is this TV's and stands
};
