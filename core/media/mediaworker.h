#pragma once

#include <QByteArray>
#include <QObject>
#include <QQueue>
#include <QString>

#include <functional>

class QProcess;
class QTimer;

// The media worker process (lumavane-mediaworker) seen from the program: it
// reads media files with libavformat and libavcodec (MediaFileProbe,
// Thumbnailer) so that the program itself never maps those libraries, and a
// file that makes a decoder crash, hang or eat memory costs only the worker.
// Requests (MediaWorkerWire lines) go to it one at a time; each gets its
// answer line, or none when the worker stopped, said too much, or gave no
// answer in time (it is then killed, and the next request starts a new one).
// The worker is started for the first request and ends a second after the
// last, so an idle program keeps none of its memory.
class MediaWorker : public QObject
{
    Q_OBJECT

public:
    static constexpr int idleExitMs = 1000;

    enum class Outcome {
        Answered,   // the line holds the answer
        Failed,     // the worker stopped, said too much or took too long on it
        NotStarted, // there is no worker to ask (logged once)
    };
    // Called on the event loop, never within submit().
    using Answer = std::function<void(Outcome outcome, const QByteArray &line)>;

    explicit MediaWorker(QObject *parent = nullptr);
    ~MediaWorker() override;

    void submit(const QByteArray &request, int timeoutMs, Answer answer);
    // Requests not answered yet, the one at the worker included.
    int pending() const { return m_queue.size(); }
    bool isRunning() const { return m_process != nullptr; }

    // LUMAVANE_MEDIAWORKER when set, else lumavane-mediaworker beside the
    // program, else in ../libexec/lumavane (an installed tree).
    static QString program();

private:
    struct Job
    {
        QByteArray request;
        int timeoutMs = 0;
        Answer answer;
    };
    void dispatch();
    void readAnswers();
    void finishJob(Outcome outcome, const QByteArray &line = QByteArray());
    void giveUp(const char *why);
    void dropProcess(bool kill);

    QProcess *m_process = nullptr;
    QQueue<Job> m_queue;
    bool m_busy = false; // the head of the queue is at the worker
    QByteArray m_buffer;
    QTimer *m_jobTimer;
    QTimer *m_idleTimer;
    bool m_startFailureLogged = false;
};
