#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// What a session is asked for besides address, sound, quality and encoder.
struct MirrorStartOptions
{
    int frameRate = 30;       // 30, or 60 for content that moves
    bool mainProfile = false; // H.264 main profile (TVs' DLNA profiles) instead of baseline
    bool offerStream = false; // the stream is also offered to players over HTTP (/mirror.ts)
    // The one address the offered stream is served to (empty: anyone); for a session without a
    // TV, the DLNA TV that plays it.
    QString streamReader;
};

// What MirrorControl needs of a mirroring library: start a session for a TV's address,
// stop it, and the status codes it reports. The status signal may be emitted on any thread;
// receivers connect with a queued connection to act on their own thread.
class MirrorLibrary : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // A non-zero handle for a running session, 0 when it could not start. address is a
    // dotted IPv4 address, or empty for a session without a TV whose stream goes over HTTP
    // alone (to a DLNA TV); audio, quality and encoder as the library defines them.
    virtual quintptr startMirror(const QByteArray &address, int audio, int quality, int encoder,
                                 const MirrorStartOptions &options) = 0;
    // Ends the session of handle; returns once it has stopped.
    virtual void stopMirror(quintptr handle) = 0;

signals:
    void status(int code, int kind, int value);
};
