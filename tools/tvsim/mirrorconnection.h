#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

struct AVCodecContext;
struct AVFrame;
struct SwsContext;

// What a sink connection does besides decoding, and after how many pictures.
struct MirrorBehaviour
{
    QString fault;           // "", "close", "stall" or "preempt"
    int after = 0;           // pictures decoded before the fault
    QString dumpPath;        // the latest picture as PPM (at most five a second)
    QString audioPath;       // decoded sound, 32-bit float interleaved, appended
    bool wantImages = false; // hand every picture to the window
};

// One sender's stream: a thread reads MPEG-TS from the socket, decodes H.264 and AAC with
// libavformat and libavcodec, and prints one "picture" event per decoded picture (size, frame
// count, the block-code marker when one is at the top left, the monotonic time). Lines for the
// sender go back on the same socket.
class MirrorConnection : public QObject
{
    Q_OBJECT

public:
    MirrorConnection(int fd, int id, const QString &peer, const MirrorBehaviour &behaviour,
                     QObject *parent = nullptr);
    ~MirrorConnection() override;

    void start();
    // Tells the sender that another sender took over, then ends the connection.
    void preempt();
    // Ends the connection now.
    void close();
    int id() const { return m_id; }

signals:
    void finished(MirrorConnection *connection);
    void image(const QImage &picture);

private:
    static int readPacket(void *opaque, uint8_t *buffer, int size);
    void run();
    void decodeLoop();
    void handOff(const char *line);
    void drainUntilSenderCloses();
    void stall();
    void onVideoFrame(const AVFrame *frame);
    void onAudioFrame(const AVFrame *frame);
    QImage toImage(const AVFrame *frame);
    void dump(const QImage &picture);

    const int m_fd;
    const int m_id;
    const QString m_peer;
    const MirrorBehaviour m_behaviour;
    std::thread m_thread;
    std::atomic<bool> m_closing{false};
    std::atomic<bool> m_preempted{false};
    std::mutex m_lock;
    std::condition_variable m_wake;
    qint64 m_pictures = 0;
    qint64 m_audioSamples = 0;
    qint64 m_bytes = 0;
    qint64 m_readUs = 0;
    qint64 m_lastDumpUs = 0;
    SwsContext *m_sws = nullptr;
    QString m_reason = QStringLiteral("sender closed");
};
