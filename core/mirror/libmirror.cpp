#include "core/mirror/libmirror.h"

#include "core/base/datadir.h"
#include "core/mirror/mirrorlog.h"
#include "mirror.h"

#include <QFile>
#include <QMutex>

namespace {
// The receiver of the library's callbacks, which come on the library's threads.
QMutex receiverLock;
LibMirror *receiver = nullptr;
} // namespace

LibMirror::LibMirror(QObject *parent) : MirrorLibrary(parent)
{
    // On Wayland the desktop's portal asks which screen to share once; its answer is kept here.
    SetMirrorRestoreFile(QFile::encodeName(DataDir() + QStringLiteral("/screencast-token")));
    QMutexLocker lock(&receiverLock);
    receiver = this;
}

LibMirror::~LibMirror()
{
    for (quintptr handle : qAsConst(m_running))
        StopMirror(reinterpret_cast<MirrorSession *>(handle));
    QMutexLocker lock(&receiverLock);
    if (receiver == this)
        receiver = nullptr;
}

void LibMirror::onStatus(int32_t code, int32_t kind, int32_t value)
{
    QMutexLocker lock(&receiverLock);
    if (receiver != nullptr)
        emit receiver->status(code, kind, value);
}

quintptr LibMirror::startMirror(const QByteArray &address, int audio, int quality, int encoder)
{
    MirrorSession *session = StartMirror(address.constData(), audio, quality, encoder, onStatus);
    qCInfo(lcMirror) << "StartMirror" << address << audio << quality << encoder << "->"
                     << (session != nullptr);
    const auto handle = reinterpret_cast<quintptr>(session);
    if (handle != 0)
        m_running.insert(handle);
    return handle;
}

void LibMirror::stopMirror(quintptr handle)
{
    if (!m_running.remove(handle))
        return;
    StopMirror(reinterpret_cast<MirrorSession *>(handle));
    qCInfo(lcMirror) << "StopMirror done";
}
