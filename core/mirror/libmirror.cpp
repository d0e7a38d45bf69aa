/*
 * Adapts the mirroring library's C functions to MirrorLibrary. startMirror() fills MirrorOptions,
 * starts a session and records its handle. When the session offers its stream, the library's
 * stream callback feeds MirrorLiveStream::push, and begin() gets callbacks for the reader count
 * and the format. stopMirror() and the destructor stop sessions and end the live stream for the
 * offering one. The status callback has no context, so it goes through the file-wide receiver
 * under a mutex.
 */
#include "core/mirror/libmirror.h"

#include "core/base/datadir.h"
#include "core/mirror/mirrorlivestream.h"
#include "core/mirror/mirrorlog.h"
#include "mirror.h"

#include <QFile>
#include <QMutex>

namespace {
// The receiver of the library's callbacks, which come on the library's threads.
QMutex receiverLock;
// Set by each constructor; cleared only by the destructor of the object it names.
LibMirror *receiver = nullptr;

void onStream(void *context, const uint8_t *data, int32_t length, int32_t key)
{
    // Runs on a library thread with the context given in startMirror(); key is passed on as a
    // bool.
    static_cast<MirrorLiveStream *>(context)->push(reinterpret_cast<const char *>(data), length,
                                                   key != 0);
}
} // namespace

LibMirror::LibMirror(MirrorLiveStream *liveStream, QObject *parent)
    : MirrorLibrary(parent), m_liveStream(liveStream)
{
    // On Wayland the desktop's portal asks which screen to share once; its answer is kept here.
    SetMirrorRestoreFile(QFile::encodeName(DataDir() + QStringLiteral("/screencast-token")));
    QMutexLocker lock(&receiverLock);
    receiver = this;
}

LibMirror::~LibMirror()
{
    // Sessions are stopped before the live stream ends, so no stream callback reaches it
    // afterwards.
    for (quintptr handle : qAsConst(m_running))
        StopMirror(reinterpret_cast<MirrorSession *>(handle));
    if (m_offering != 0)
        m_liveStream->end();
    QMutexLocker lock(&receiverLock);
    if (receiver == this)
        receiver = nullptr;
}

void LibMirror::onStatus(int32_t code, int32_t kind, int32_t value)
{
    // Holding the lock across the emit keeps the receiver from being destroyed between the check
    // and the signal.
    QMutexLocker lock(&receiverLock);
    if (receiver != nullptr)
        emit receiver->status(code, kind, value);
}

quintptr LibMirror::startMirror(const QByteArray &address, int audio, int quality, int encoder,
                                const MirrorStartOptions &options)
{
    // Without a TV the stream over HTTP is the session's only reader.
    const bool streamOnly = address.isEmpty();
    // At most one session offers the stream. A second TV session then runs without offering it,
    // while a second session without a TV fails outright.
    const bool offer =
        (options.offerStream || streamOnly) && m_liveStream != nullptr && m_offering == 0;
    if (streamOnly && !offer) {
        qCWarning(lcMirror) << "StartMirror without a TV needs the live stream, which is taken";
        return 0;
    }
    MirrorOptions o{};
    o.frameRate = options.frameRate;
    o.profile = options.mainProfile ? MIRROR_PROFILE_MAIN : MIRROR_PROFILE_BASELINE;
    if (offer) {
        o.stream = onStream;
        o.streamContext = m_liveStream;
    }
    // Without a TV the library gets a null pointer, not an empty string.
    MirrorSession *session = StartMirrorWith(streamOnly ? nullptr : address.constData(), audio,
                                             quality, encoder, &o, onStatus);
    qCInfo(lcMirror) << "StartMirror" << address << audio << quality << encoder << options.frameRate
                     << "pictures/s" << (options.mainProfile ? "main" : "")
                     << (offer ? "offered" : "") << "->" << (session != nullptr);
    const auto handle = reinterpret_cast<quintptr>(session);
    if (handle != 0) {
        m_running.insert(handle);
        if (offer) {
            m_offering = handle;
            // Called on this thread only, while the session runs (stopMirror ends it first).
            const bool main = options.mainProfile;
            m_liveStream->begin([session](int readers) { MirrorSetStreamReaders(session, readers); },
                                [session, main] {
                                    MirrorLiveFormat f;
                                    f.mainProfile = main;
                                    int32_t width = 0, height = 0, sound = 0;
                                    // If the library cannot report the format (a non-zero result),
                                    // the format keeps its defaults.
                                    if (MirrorStreamFormat(session, &width, &height, &sound) == 0) {
                                        f.width = width;
                                        f.height = height;
                                        f.audio = sound != 0;
                                    }
                                    return f;
                                },
                                options.streamReader);
        }
    }
    return handle;
}

void LibMirror::stopMirror(quintptr handle)
{
    // Unknown or already stopped handles are ignored.
    if (!m_running.remove(handle))
        return;
    StopMirror(reinterpret_cast<MirrorSession *>(handle));
    // Once the session's threads are gone no more stream comes.
    if (handle == m_offering) {
        // The stream ends only after StopMirror has returned.
        m_liveStream->end();
        m_offering = 0;
    }
    qCInfo(lcMirror) << "StopMirror done";
}

#include "moc_libmirror.cpp"
