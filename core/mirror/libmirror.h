#pragma once

#include "core/mirror/mirrorlibrary.h"

#include <QSet>

// The mirroring library of libs/mirror. Its status callback has no context argument, so one
// object at a time receives the codes: the one created last. Sessions still running when it is
// destroyed are stopped then, so that no callback can reach a deleted object.
class LibMirror : public MirrorLibrary
{
    Q_OBJECT

public:
    explicit LibMirror(QObject *parent = nullptr);
    ~LibMirror() override;

    quintptr startMirror(const QByteArray &address, int audio, int quality, int encoder) override;
    void stopMirror(quintptr handle) override;

private:
    static void onStatus(int32_t code, int32_t kind, int32_t value);

    QSet<quintptr> m_running;
};
