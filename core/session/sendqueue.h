#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class HttpDownServer;
class QTimer;
class Tv;

// Files sent to the TV from outside the window: named on the command line or
// handed over by another start of the program. They go in order once a TV
// is linked, each by its kind (PushRule) through the Tv interface, and each
// only after the TV began to
// fetch the one before, or the fetch wait passed: the file server offers only the
// folder of the last pushed file, so pushing a file of another folder at once
// would shut the TV out of the one before. Files that find no linked TV for
// noticeMs are announced (waitingForTv), so the window can come up and say so;
// they still go as soon as a TV is linked.
class SendQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultNoticeMs = 5000;
    static constexpr int defaultFetchWaitMs = 10000;

    // fileServer tells when the TV fetches; it outlives the queue.
    explicit SendQueue(HttpDownServer *fileServer, QObject *parent = nullptr);

    // The bound TV (null: none); whoever owns it tells the queue when its
    // link changes (onLinkChanged).
    void setTv(Tv *tv);

    void setNoticeDelay(int ms);
    // How long a pushed file may wait for the TV's fetch before the next goes.
    void setFetchWait(int ms);

    // Queues the files that can be sent and returns one line per refused
    // file, "path: reason". Paths must be absolute: whoever hands them over
    // knows the folder they were named in.
    QStringList add(const QStringList &paths);
    // Files not pushed yet, in order.
    QStringList waiting() const { return m_waiting; }
    // One sentence on where count files just added are going: to the linked
    // TV, or waiting for one.
    QString stateText(int count) const;

public slots:
    // Drops the files that wait.
    void cancel();
    // The bound TV became reachable, or no longer is.
    void onLinkChanged(bool linked);

signals:
    // files found no linked TV for the notice delay (or more came while they wait).
    void waitingForTv(const QStringList &files);
    // path was pushed to the TV named tvName.
    void sent(const QString &path, const QString &tvName);
    // The list of waiting files changed (sent, cancelled, added).
    void waitingChanged(const QStringList &files);

private:
    bool isLinked() const;
    void onPathRequested(const QString &path);
    void pushNext();

    QPointer<Tv> m_tv;
    QStringList m_waiting;
    // Pushed, and not yet fetched by the TV.
    QString m_inFlight;
    QTimer *m_noticeTimer;
    QTimer *m_fetchTimer;
    bool m_announced = false;
};
