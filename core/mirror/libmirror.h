#pragma once

#include "core/mirror/mirrorlibrary.h"

#include <QSet>

class MirrorLiveStream;

// The mirroring library of libs/mirror. Its status callback has no context argument, so one
// object at a time receives the codes: the one created last. Sessions still running when it is
// destroyed are stopped then, so that no callback can reach a deleted object. A session that
// offers its stream hands it to liveStream (one such session at a time).
class LibMirror : public MirrorLibrary
{
    Q_OBJECT

public:
    // liveStream may be null (no stream is offered then); it must outlive this object.
    explicit LibMirror(MirrorLiveStream *liveStream, QObject *parent = nullptr);
    ~LibMirror() override;

    quintptr startMirror(const QByteArray &address, int audio, int quality, int encoder,
                         const MirrorStartOptions &options) override;
    void stopMirror(quintptr handle) override;

private:
    static void onStatus(int32_t code, int32_t kind, int32_t value);

    MirrorLiveStream *m_liveStream;
    quintptr m_offering = 0; // the session whose stream is offered
    QSet<quintptr> m_running;
};
