#pragma once

#include <QFlags>
#include <QObject>
#include <QString>

// A bound TV, whatever it speaks: what it is, what it can do and the doing
// of what every kind can be asked. The session owns the one bound TV and
// hands it out; pages ask it what it can do, enable that, and say with
// whyNot() why the rest is off.
//
// Each kind implements what its capabilities promise; a call for a
// capability the TV lacks does nothing and answers false. Features only the
// Lumavane TV service has (files, apps, keys, screenshots, one-key actions,
// store installs) are driven through the session's services and only
// gated here.
class Tv : public QObject
{
    Q_OBJECT

public:
    enum class Kind
    {
        ServiceTv,    // runs the Lumavane TV service: command channel, UDP discovery
        DlnaRenderer, // a DLNA/UPnP MediaRenderer: SSDP and SOAP
    };
    Q_ENUM(Kind)

    enum Capability
    {
        PushMedia = 1 << 0,    // plays a local video, song or picture
        PushApp = 1 << 1,      // installs a local Android package
        RemoteKeys = 1 << 2,   // takes the remote control's key codes
        Screenshots = 1 << 3,  // sends pictures of its screen
        TvFiles = 1 << 4,      // lists, exports and deletes its own files
        TvApps = 1 << 5,       // lists and uninstalls its apps
        OneKey = 1 << 6,       // runs the one-key maintenance actions
        StoreInstall = 1 << 7, // installs apps of the online store
        Mirroring = 1 << 8,    // shows the PC's screen
        Transport = 1 << 9,    // play, pause, stop, seek, and reports its position
        Volume = 1 << 10,      // sets and reports its volume and muting
    };
    Q_DECLARE_FLAGS(Capabilities, Capability)
    Q_FLAG(Capabilities)
    static const QList<Capability> &allCapabilities();

    enum class TransportState
    {
        Stopped,
        Playing,
        Paused,
        Transitioning,
        NoMedia,
    };
    Q_ENUM(TransportState)

    using QObject::QObject;

    virtual Kind kind() const = 0;
    // Stays the same for the same TV across runs: what automatic linking
    // remembers (a service TV's MAC, a renderer's UDN).
    virtual QString id() const = 0;
    virtual QString name() const = 0;
    virtual QString address() const = 0;
    // Empty for service TVs, which do not say.
    virtual QString maker() const { return QString(); }
    virtual QString model() const { return QString(); }

    virtual Capabilities capabilities() const = 0;
    bool can(Capability capability) const { return capabilities().testFlag(capability); }
    // One translated line on why the TV lacks capability; empty when it has it.
    virtual QString whyNot(Capability capability) const = 0;

    // True while the TV can be driven: for a service TV while its command
    // connection stands.
    virtual bool isLinked() const = 0;

    // Starts binding: whatever the kind needs before isLinked() can come true.
    virtual void bind() = 0;
    // Lets go of the TV (the user disconnected or the program closes).
    virtual void unbind() = 0;

    // Has the TV play or install a local file. path is an absolute local path;
    // each kind names it to the TV its own way. Kinds that hear whether the
    // TV took a media file say so with pushFinished.
    virtual bool pushMedia(const QString &path) = 0;
    virtual bool pushApp(const QString &path) = 0;

    // Transport control, for TVs with Transport. Results and changes come
    // as transportStateChanged and positionChanged.
    virtual bool play() { return false; }
    virtual bool pause() { return false; }
    virtual bool stop() { return false; }
    virtual bool seek(qint64 positionMs)
    {
        Q_UNUSED(positionMs)
        return false;
    }
    virtual bool requestPosition() { return false; }

    // Volume, for TVs with Volume (0 to 100). Changes come as volumeChanged.
    virtual bool setVolume(int volume)
    {
        Q_UNUSED(volume)
        return false;
    }
    virtual bool setMuted(bool muted)
    {
        Q_UNUSED(muted)
        return false;
    }
    virtual bool requestVolume() { return false; }

    // The line for a TV without the Lumavane TV service: what of capability
    // needs it. Empty for capabilities any kind may have.
    static QString withoutServiceReason(Capability capability);

signals:
    // isLinked() changed.
    void linkChanged(bool linked);
    void transportStateChanged(Tv::TransportState state);
    // durationMs is -1 when the TV does not know it.
    void positionChanged(qint64 positionMs, qint64 durationMs);
    void volumeChanged(int volume, bool muted);
    // The TV took the media file at path and plays it (error empty), or
    // refused it: error is a line for the user.
    void pushFinished(const QString &path, const QString &error);
    // A transport or volume request failed: a line for the user, never a code.
    void actionFailed(const QString &error);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Tv::Capabilities)
