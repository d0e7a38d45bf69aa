/*
 * Buffers a live MPEG-TS stream handed over from another thread and sends it to HTTP readers. push
 * appends sequence-numbered chunks under m_lock, drops the oldest once they pass MaxBufferedBytes,
 * and queues one deliver on this object's thread. deliver takes a snapshot of the chunks, drops
 * finished readers and feeds each of the others from its own sequence number. serve admits readers
 * between begin and end, and end closes every answer and empties the buffer.
 */
#include "core/mirror/mirrorlivestream.h"

#include "core/http/qhttprequest.h"
#include "core/http/qhttpresponse.h"
#include "core/mirror/mirrorlog.h"

#include <QHostAddress>

MirrorLiveStream::MirrorLiveStream(QObject *parent) : QObject(parent) {}

MirrorLiveStream::~MirrorLiveStream()
{
    // Ends the answers still open and clears the buffer before the object goes.
    end();
}

void MirrorLiveStream::begin(std::function<void(int)> readersChanged,
                             std::function<MirrorLiveFormat()> format, const QString &onlyReader)
{
    // A new begin first ends any earlier session, so readers of the old stream never receive the
    // new one.
    end();
    m_readersChanged = std::move(readersChanged);
    m_format = std::move(format);
    m_onlyReader = onlyReader;
    m_live = true;
}

MirrorLiveFormat MirrorLiveStream::format() const
{
    // Outside a session, or with no format callback, the default format is returned: no profile,
    // size 0x0.
    return m_live && m_format ? m_format() : MirrorLiveFormat();
}

void MirrorLiveStream::end()
{
    m_live = false;
    m_readersChanged = nullptr;
    m_format = nullptr;
    m_onlyReader.clear();
    // m_readers is emptied before any answer ends, and the loop walks a copy.
    const QList<Reader> readers = m_readers;
    m_readers.clear();
    for (const Reader &r : readers) {
        if (r.response)
            r.response->end();
    }
    // Only the buffer fields are shared with push's thread, so only they need the lock.
    QMutexLocker lock(&m_lock);
    m_chunks.clear();
    m_bufferedBytes = 0;
}

void MirrorLiveStream::push(const char *data, int length, bool key)
{
    // m_live is atomic because push runs on the session's thread; pushes after end are dropped
    // here.
    if (length <= 0 || !m_live)
        return;
    {
        QMutexLocker lock(&m_lock);
        m_chunks.push_back({m_nextSeq++, QByteArray(data, length), key});
        m_bufferedBytes += length;
        // At least one chunk stays, even one larger than the cap; e.g. 4 MiB held plus a new 100
        // KiB chunk drops oldest chunks until the total is at most 4 MiB again.
        while (m_bufferedBytes > MaxBufferedBytes && m_chunks.size() > 1) {
            m_bufferedBytes -= m_chunks.front().data.size();
            m_chunks.pop_front();
        }
    }
    // Only the first push since the last deliver queues a call; later pushes are sent by that same
    // pass.
    if (!m_deliverQueued.exchange(true))
        QMetaObject::invokeMethod(this, &MirrorLiveStream::deliver, Qt::QueuedConnection);
}

void MirrorLiveStream::serve(QHttpRequest *request, QHttpResponse *response)
{
    // A HEAD gets the same headers as a GET but never joins as a reader.
    const bool head = request->method() == QHttpRequest::HTTP_HEAD;
    // Mirroring to one TV does not show the screen to everyone else on the network.
    const bool offered =
        m_live && (m_onlyReader.isEmpty() ||
                   QHostAddress(request->remoteAddress())
                       .isEqual(QHostAddress(m_onlyReader), QHostAddress::TolerantConversion));
    // Outside a session, or to any address other than onlyReader, the answer is 404; other methods
    // on an offered stream get 405.
    if (!offered || (request->method() != QHttpRequest::HTTP_GET && !head)) {
        response->setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
        response->writeHead(offered ? 405 : 404);
        response->end();
        return;
    }
    // HEAD is not counted against MaxReaders, since it never stays connected.
    if (!head && m_readers.size() >= MaxReaders) {
        response->setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
        response->setHeader(QStringLiteral("Retry-After"), QStringLiteral("10"));
        response->writeHead(503);
        response->end();
        return;
    }
    response->setHeader(QStringLiteral("Content-Type"), QStringLiteral("video/mp2t"));
    response->setHeader(QStringLiteral("Cache-Control"), QStringLiteral("no-store"));
    // A live stream has no length: it ends when the connection closes.
    response->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
    response->setHeader(QStringLiteral("transferMode.dlna.org"), QStringLiteral("Streaming"));
    // The DLNA description is added only when the request asks for it with the value 1.
    if (request->header(QStringLiteral("getcontentFeatures.dlna.org")).trimmed() ==
        QLatin1String("1"))
        response->setHeader(QStringLiteral("contentFeatures.dlna.org"), format().contentFeatures());
    response->writeHead(200);
    if (head) {
        response->end();
        return;
    }
    // A new reader starts at the next chunk to be pushed, and waitKey keeps it silent until a key
    // chunk comes.
    qint64 next;
    {
        QMutexLocker lock(&m_lock);
        next = m_nextSeq;
    }
    m_readers.append({response, next, true});
    // When a throttled reader's socket drains, a new deliver pass resumes it and every other
    // reader.
    connect(response, &QHttpResponse::allBytesWritten, this, &MirrorLiveStream::deliver);
    qCInfo(lcMirror) << "A player reads the stream from" << request->remoteAddress() << "("
                     << m_readers.size() << "readers)";
    if (m_readersChanged)
        m_readersChanged(m_readers.size());
}

void MirrorLiveStream::feed(Reader &reader, const std::deque<Chunk> &chunks)
{
    if (chunks.empty())
        return;
    // E.g. buffered chunks 10 to 19 and next 7: chunks 7 to 9 are gone, so next becomes 10 and the
    // reader waits for a key chunk; a reader already waiting is counted in m_lagged only once.
    if (reader.next < chunks.front().seq) {
        // Too slow: what it missed is gone; it goes on at the next key frame.
        if (!reader.waitKey)
            ++m_lagged;
        reader.next = chunks.front().seq;
        reader.waitKey = true;
    }
    // The reader's position in the deque is next minus the first chunk's sequence number.
    for (auto it = chunks.begin() + (reader.next - chunks.front().seq); it != chunks.end(); ++it) {
        // The check comes before each write, so the socket can hold up to one chunk past
        // MaxReaderBytes; notifyWhenWritable arranges the allBytesWritten that resumes it.
        if (reader.response->pendingBytes() >= MaxReaderBytes) {
            reader.response->notifyWhenWritable();
            return;
        }
        // Skipped chunks still advance next, so the wait for a key chunk never goes backwards.
        reader.next = it->seq + 1;
        if (reader.waitKey && !it->key)
            continue;
        reader.waitKey = false;
        reader.response->write(it->data);
    }
}

void MirrorLiveStream::deliver()
{
    // The flag is cleared before the snapshot, so a push that arrives during this pass queues
    // another pass.
    m_deliverQueued = false;
    std::deque<Chunk> chunks;
    {
        QMutexLocker lock(&m_lock);
        chunks = m_chunks; // the bytes are shared, not copied
    }
    // Walking backwards lets removeAt drop a reader without skipping the next one.
    for (int i = m_readers.size() - 1; i >= 0; --i) {
        if (!m_readers[i].response || m_readers[i].response->isFinished()) {
            m_readers.removeAt(i);
            qCInfo(lcMirror) << "A player stopped reading the stream (" << m_readers.size()
                             << "readers)";
            if (m_readersChanged)
                m_readersChanged(m_readers.size());
            continue;
        }
        feed(m_readers[i], chunks);
    }
}

#include "moc_mirrorlivestream.cpp"
