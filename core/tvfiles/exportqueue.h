#pragma once

#include "core/tvfiles/exportitem.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

class ExportFileWriter;
class QNetworkAccessManager;
class QSaveFile;

// Fetches files from the TV's HTTP server, one after another, into a folder
// on the PC. Each file is written to a temporary file beside its target
// (QSaveFile) that takes the target's name only once it arrived whole and is
// on the disk: a cancelled or failed transfer leaves no partial file, and an
// existing file is replaced only by a complete one. The bytes go to the disk
// on a thread of their own (ExportFileWriter), so neither the disk nor the
// final sync holds the event loop; what came from the TV waits in the reply
// while MaxQueuedBytes are not yet written. Questions (overwrite, follow a
// redirect) go to the two callbacks, which answer "no" while unset. Only
// redirects to http and https are asked about (any other scheme, file://
// above all, is refused outright), at most MaxRedirects per file. Folders are
// made a small batch per turn of the event loop, which also serves the TV its
// files.
class ExportQueue : public QObject
{
    Q_OBJECT
public:
    enum Outcome
    {
        Done,
        Skipped,          // the target exists and was not to be overwritten
        Refused,          // a name that must not be written on the PC
        SaveFailed,       // the target could not be written
        TransferFailed,   // the TV's answer was an error
        Cancelled,        // ended by the user
        RedirectDeclined, // the user did not follow a redirect
        RedirectRefused,  // a redirect to another scheme, or one too many
    };
    Q_ENUM(Outcome)

    static constexpr int MaxRedirects = 5;
    // Folders made per turn of the event loop.
    static constexpr int FolderBatch = 32;
    // Bytes read from the TV and not yet written: beyond them the TV waits.
    static constexpr qint64 MaxQueuedBytes = 4 * 1024 * 1024;
    // Bytes handed to the disk thread at a time.
    static constexpr qint64 ChunkSize = 512 * 1024;

    // host and port: the TV's export server (port 11800 on a real TV).
    ExportQueue(const QString &host, quint16 port, const QString &destination,
                const ExportItems &items, QObject *parent = nullptr);
    ~ExportQueue() override;

    // Folders (relative to the destination) made before the first file, so
    // an exported folder keeps its empty subfolders too.
    void setFolders(const QStringList &folders) { m_folders = folders; }
    // The files to fetch, when they were not known at construction.
    void setItems(const ExportItems &items);

    std::function<bool(const QString &fileName)> confirmOverwrite;
    std::function<bool(const QUrl &url)> confirmRedirect;

    // The URL of a TV path on the TV's export server.
    static QUrl urlFor(const QString &host, quint16 port, const QString &tvPath);

    void start();
    // Ends the file in progress (its partial data is removed); the queue goes on.
    void cancelCurrent();
    // Ends the file in progress and drops the files still queued.
    void stop();

    // 1-based number of the file in progress, and the number of files.
    int number() const { return m_number; }
    int total() const { return m_total; }
    bool isFinished() const { return m_finished; }
    // A file is being fetched or written.
    bool isTransferring() const { return m_reply || m_syncing; }
    QString destination() const { return m_destination; }

signals:
    void fileStarted(int number, int total, const QString &fileName);
    // Bytes of the file in progress, at most every 100 ms (the latest count
    // always follows); length is -1 while the TV has not said how long it is.
    void progress(qint64 received, qint64 length);
    void fileFinished(const QString &fileName, ExportQueue::Outcome outcome, const QString &error);
    void finished();

private:
    void makeFolders();
    void next();
    bool begin(const ExportItem &item);
    bool openTarget();
    void get(const QUrl &url);
    void readReply();
    void onFinished();
    void written(quint64 file, QByteArray chunk, const QString &error);
    void synced(quint64 file, const QString &error);
    void failWrite(const QString &error);
    void endFile(Outcome outcome, QString error = QString());
    bool isRedirect() const;
    void reportProgress();

    QNetworkAccessManager *m_net;
    QString m_host;
    quint16 m_port;
    QString m_destination;
    ExportItems m_items;
    QStringList m_folders;
    int m_nextFolder = 0;
    int m_redirects = 0;
    int m_number = 0;
    int m_total = 0;
    bool m_finished = false;
    bool m_inNext = false;
    bool m_cancelled = false;
    QString m_fileName;
    QString m_target;
    QPointer<QNetworkReply> m_reply;
    QSaveFile *m_file = nullptr;
    std::shared_ptr<ExportFileWriter> m_writer;
    quint64 m_fileId = 0;      // tells a write of this file from one of an ended file
    qint64 m_queuedBytes = 0;  // handed to the disk thread, not yet written
    QList<QByteArray> m_spare; // chunks back from the disk thread, for the next reads
    bool m_replyDone = false;  // the TV sent all of it; what is left to read is in m_reply
    bool m_syncing = false;    // all of it written; waiting for the disk
    QString m_writeError;
    QThreadPool m_disk;
    qint64 m_received = 0;
    qint64 m_length = -1;
    QTimer m_progressPace;
    bool m_progressDue = false;
};
