#pragma once

#include "core/mirror/mirrorliveformat.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <deque>
#include <functional>

class QHttpRequest;
class QHttpResponse;

// The mirrored screen as a live MPEG-TS over HTTP (GET /mirror.ts on the file server), for any
// player and for DLNA renderers: while a session that offers it runs, each reader gets the
// stream from the next key frame on (the session hears of each reader that joins or leaves, and
// sends a key frame for one that joins), with no Content-Length and Cache-Control: no-store,
// until the session ends.
//
// The session hands its stream over on its own thread (push); readers are written to on this
// object's thread. Memory is bounded: the last MaxBufferedBytes of stream are kept, and each
// reader gets at most MaxReaderBytes into its socket; a reader that falls further behind loses
// what it missed and goes on at the next key frame. The sender never waits for a reader.
class MirrorLiveStream : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MaxBufferedBytes = 4 * 1024 * 1024;
    static constexpr qint64 MaxReaderBytes = 512 * 1024;
    static constexpr int MaxReaders = 8;

    explicit MirrorLiveStream(QObject *parent = nullptr);
    ~MirrorLiveStream() override;

    // A session that offers the stream began; readersChanged is called here with the number of
    // readers whenever one joins or leaves, format when the stream is described (to DLNA
    // renderers). onlyReader, when not empty, is the one address served (a DLNA TV mirrored to
    // while the stream is not offered to players); others get 404 as if no session ran.
    void begin(std::function<void(int)> readersChanged, std::function<MirrorLiveFormat()> format,
               const QString &onlyReader = QString());
    // The session ended: the readers' answers end, the buffer is emptied.
    void end();
    bool isLive() const { return m_live; }

    // From the session's thread: whole TS packets; key when they start with the tables and a
    // key frame.
    void push(const char *data, int length, bool key);

    // Answers a request for the stream: 200 with the stream while a session offers it (HEAD:
    // the headers only), 404 when none does, 503 when MaxReaders read already.
    void serve(QHttpRequest *request, QHttpResponse *response);

    int readerCount() const { return m_readers.size(); }
    // Readers that lost part of the stream for being too slow, so far.
    int lagged() const { return m_lagged; }

    // The stream of the session that offers it (an empty format when none does).
    MirrorLiveFormat format() const;

private:
    struct Chunk
    {
        qint64 seq;
        QByteArray data;
        bool key;
    };
    struct Reader
    {
        QPointer<QHttpResponse> response;
        qint64 next;  // sequence number of the next chunk it gets
        bool waitKey; // skips chunks up to the next key frame
    };

    void deliver();
    void feed(Reader &reader, const std::deque<Chunk> &chunks);

    QMutex m_lock; // guards m_chunks, m_bufferedBytes, m_nextSeq
    std::deque<Chunk> m_chunks;
    qint64 m_bufferedBytes = 0;
    qint64 m_nextSeq = 0;
    std::atomic<bool> m_deliverQueued{false};

    QList<Reader> m_readers;
    std::function<void(int)> m_readersChanged;
    std::function<MirrorLiveFormat()> m_format;
    QString m_onlyReader;
    std::atomic<bool> m_live{false};
    int m_lagged = 0;
};
