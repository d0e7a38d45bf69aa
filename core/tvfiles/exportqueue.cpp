#include "core/tvfiles/exportqueue.h"

#include "core/base/networkerrortext.h"
#include "core/base/peertext.h"
#include "core/tvfiles/exportfilewriter.h"
#include "core/tvfiles/tvfileslog.h"
#include "core/tvfiles/tvpath.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRunnable>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

ExportQueue::ExportQueue(const QString &host, quint16 port, const QString &destination,
                         const ExportItems &items, QObject *parent)
    : QObject(parent), m_net(new QNetworkAccessManager(this)), m_host(host), m_port(port),
      m_destination(destination), m_items(items), m_total(items.size())
{
    qRegisterMetaType<ExportQueue::Outcome>("ExportQueue::Outcome");
    // The TV is on the LAN: never through a proxy from the environment.
    m_net->setProxy(QNetworkProxy::NoProxy);
    // One thread: a file's chunks are written in order.
    m_disk.setMaxThreadCount(1);
    m_progressPace.setSingleShot(true);
    m_progressPace.setInterval(100);
    connect(&m_progressPace, &QTimer::timeout, this, [this] {
        if (m_progressDue)
            reportProgress();
    });
}

void ExportQueue::reportProgress()
{
    m_progressDue = false;
    m_progressPace.start();
    emit progress(m_received, m_length);
}

ExportQueue::~ExportQueue()
{
    // Queued writes are dropped; the one in progress gives up at its next piece.
    if (m_writer)
        m_writer->stop();
    m_disk.clear();
    m_disk.waitForDone();
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
    // An uncommitted save file removes its temporary file.
    delete m_file;
}

QUrl ExportQueue::urlFor(const QString &host, quint16 port, const QString &tvPath)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    // The TV path is taken as it is: "%", "?" and "#" in names are encoded.
    url.setPath(tvPath, QUrl::DecodedMode);
    return url;
}

void ExportQueue::setItems(const ExportItems &items)
{
    m_items = items;
    m_total = items.size();
}

void ExportQueue::start()
{
    makeFolders();
}

void ExportQueue::makeFolders()
{
    // A batch at a time, and never long: the loop also serves the TV.
    QElapsedTimer clock;
    clock.start();
    const int end = qMin(m_folders.size(), m_nextFolder + FolderBatch);
    while (m_nextFolder < end && clock.elapsed() < 20) {
        const QString &folder = m_folders.at(m_nextFolder++);
        const QStringList parts = folder.split(QLatin1Char('/'));
        if (std::all_of(parts.begin(), parts.end(), TvPath::isSafeName))
            QDir().mkpath(m_destination + QLatin1Char('/') + folder);
    }
    if (m_nextFolder < m_folders.size()) {
        QTimer::singleShot(0, this, &ExportQueue::makeFolders);
        return;
    }
    next();
}

void ExportQueue::cancelCurrent()
{
    if (!isTransferring())
        return;
    m_cancelled = true;
    if (m_reply && m_reply->isRunning()) {
        // finished() comes at once and moves the queue on.
        m_reply->abort();
        return;
    }
    // All of it came; it was still being written.
    endFile(Cancelled);
    next();
}

void ExportQueue::stop()
{
    m_items.clear();
    m_nextFolder = m_folders.size();
    if (isTransferring())
        cancelCurrent();
    else
        next();
}

void ExportQueue::next()
{
    // A question asked while starting a file runs an event loop: a stop()
    // from there ends up here again and must not start a second file.
    if (m_inNext || m_finished)
        return;
    m_inNext = true;
    while (!m_reply) {
        if (m_items.isEmpty()) {
            m_finished = true;
            m_inNext = false;
            qCDebug(lcTvFiles, "export queue done.");
            emit finished();
            return;
        }
        ++m_number;
        begin(m_items.takeFirst());
    }
    m_inNext = false;
}

bool ExportQueue::begin(const ExportItem &item)
{
    m_fileName = item.target.section(QLatin1Char('/'), -1);
    const QUrl url = urlFor(m_host, m_port, item.tvPath);
    qCDebug(lcTvFiles).noquote() << "export" << PeerText::forLog(url.toString());
    emit fileStarted(m_number, m_total, m_fileName);
    if (m_fileName.isEmpty()) {
        qCDebug(lcTvFiles, "download file name is empty");
        endFile(Refused);
        return false;
    }
    const QStringList parts = item.target.split(QLatin1Char('/'));
    if (!std::all_of(parts.begin(), parts.end(), TvPath::isSafeName)) {
        qCDebug(lcTvFiles).noquote() << "refused to write" << PeerText::forLog(item.target);
        endFile(Refused);
        return false;
    }
    m_target = m_destination + QLatin1Char('/') + item.target;
    const QFileInfo info(m_target);
    if (info.exists() || info.isSymLink()) {
        if (!confirmOverwrite || !confirmOverwrite(m_fileName)) {
            endFile(Skipped);
            return false;
        }
        if (info.isDir()) {
            endFile(SaveFailed, qt_error_string(EISDIR));
            return false;
        }
    }
    QDir().mkpath(info.absolutePath());
    if (!openTarget())
        return false;
    m_cancelled = false;
    m_redirects = 0;
    get(url);
    return true;
}

// A fresh temporary file for the target, and its writer.
bool ExportQueue::openTarget()
{
    if (m_writer)
        m_writer->stop();
    ++m_fileId;
    m_queuedBytes = 0;
    delete m_file;
    m_file = new QSaveFile(m_target);
    if (!m_file->open(QIODevice::WriteOnly)) {
        endFile(SaveFailed, m_file->errorString());
        return false;
    }
    m_writer = std::make_shared<ExportFileWriter>(m_file->handle());
    if (!m_writer->isOpen()) {
        endFile(SaveFailed, m_writer->errorString());
        return false;
    }
    return true;
}

void ExportQueue::get(const QUrl &url)
{
    QNetworkRequest request(url);
    // Redirects are followed only when the user agrees.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_net->get(request);
    // The TV is not read faster than the file is written: memory stays near
    // this much and MaxQueuedBytes however large the file.
    m_reply->setReadBufferSize(4 * 1024 * 1024);
    connect(m_reply, &QNetworkReply::readyRead, this, &ExportQueue::readReply);
    connect(m_reply, &QNetworkReply::finished, this, &ExportQueue::onFinished);
    m_received = 0;
    m_length = -1;
    m_replyDone = false;
}

bool ExportQueue::isRedirect() const
{
    return m_reply && m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
}

// Hands what came to the disk thread while it has room; the rest waits in
// the reply (and the TV, once the reply's buffer is full), until a write ends.
void ExportQueue::readReply()
{
    if (!m_reply || !m_writer || !m_writeError.isEmpty())
        return;
    // A redirect's own body is not the file.
    if (isRedirect()) {
        m_reply->readAll();
        return;
    }
    const qint64 before = m_received;
    while (m_queuedBytes < MaxQueuedBytes) {
        const qint64 n = qMin(m_reply->bytesAvailable(), ChunkSize);
        if (n <= 0)
            break;
        QByteArray chunk = m_spare.isEmpty() ? QByteArray() : m_spare.takeLast();
        chunk.resize(int(n));
        const qint64 got = m_reply->read(chunk.data(), n);
        if (got <= 0)
            break;
        chunk.truncate(int(got));
        m_received += got;
        m_queuedBytes += got;
        m_disk.start(QRunnable::create(
            [this, writer = m_writer, file = m_fileId, chunk = std::move(chunk)]() mutable {
                const bool ok = writer->write(chunk.constData(), chunk.size());
                const QString error = ok ? QString() : writer->errorString();
                // The destructor waits for this runnable, so this is still alive here.
                QMetaObject::invokeMethod(
                    this,
                    [this, file, chunk = std::move(chunk), error]() mutable {
                        written(file, std::move(chunk), error);
                    },
                    Qt::QueuedConnection);
            }));
    }
    if (m_received != before) {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        m_length = length.isValid() ? length.toLongLong() : -1;
        if (m_progressPace.isActive())
            m_progressDue = true;
        else
            reportProgress();
    }
    if (!m_replyDone || m_reply->bytesAvailable() > 0)
        return;
    // All of it is with the disk thread: committed once it is on the disk.
    m_reply->deleteLater();
    m_reply = nullptr;
    m_syncing = true;
    m_disk.start(QRunnable::create([this, writer = m_writer, file = m_fileId] {
        const QString error = writer->sync() ? QString() : writer->errorString();
        QMetaObject::invokeMethod(
            this, [this, file, error] { synced(file, error); }, Qt::QueuedConnection);
    }));
}

void ExportQueue::written(quint64 file, QByteArray chunk, const QString &error)
{
    if (file != m_fileId)
        return;
    m_queuedBytes -= chunk.size();
    if (m_spare.size() < MaxQueuedBytes / ChunkSize)
        m_spare.append(std::move(chunk));
    if (!error.isEmpty())
        failWrite(error);
    else
        readReply();
}

void ExportQueue::synced(quint64 file, const QString &error)
{
    if (file != m_fileId)
        return;
    if (!error.isEmpty())
        endFile(SaveFailed, error);
    else if (!m_file->commit())
        endFile(SaveFailed, m_file->errorString());
    else
        endFile(Done);
    next();
}

void ExportQueue::failWrite(const QString &error)
{
    if (!m_writeError.isEmpty())
        return;
    m_writeError = error;
    if (m_reply && m_reply->isRunning()) {
        // finished() comes at once and ends the file.
        m_reply->abort();
        return;
    }
    endFile(SaveFailed, error);
    next();
}

void ExportQueue::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;

    const QVariant redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!m_cancelled && m_writeError.isEmpty() && reply->error() == QNetworkReply::NoError &&
        !redirect.isValid()) {
        m_replyDone = true;
        readReply();
        return;
    }
    m_reply = nullptr;
    reply->deleteLater();
    if (m_cancelled) {
        endFile(Cancelled);
    } else if (!m_writeError.isEmpty()) {
        endFile(SaveFailed, m_writeError);
    } else if (reply->error() != QNetworkReply::NoError) {
        qCDebug(lcTvFiles).noquote() << "export transfer failed:" << reply->errorString();
        endFile(TransferFailed, NetworkErrorText::forReply(reply));
    } else {
        const QUrl url = reply->url().resolved(redirect.toUrl());
        const QString scheme = url.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            // Never asked about: a yes would copy a file of this PC into the export.
            endFile(RedirectRefused,
                    QObject::tr("the TV redirected it to %1, which is not a web address")
                        .arg(url.toDisplayString().left(200)));
        } else if (++m_redirects > MaxRedirects) {
            endFile(RedirectRefused,
                    QObject::tr("the TV redirected it more than %1 times").arg(MaxRedirects));
        } else if (confirmRedirect && confirmRedirect(url)) {
            // The redirected transfer starts the target afresh.
            if (openTarget()) {
                get(url);
                return;
            }
        } else {
            endFile(RedirectDeclined);
        }
    }
    next();
}

void ExportQueue::endFile(Outcome outcome, QString error)
{
    // error may be m_writeError, which is cleared below.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    // Its writes still queued are dropped, and their answers no longer count.
    if (m_writer)
        m_writer->stop();
    m_writer.reset();
    ++m_fileId;
    m_queuedBytes = 0;
    m_syncing = false;
    m_replyDone = false;
    // Deleting an uncommitted save file removes its temporary file.
    delete m_file;
    m_file = nullptr;
    m_writeError.clear();
    m_progressDue = false;
    qCDebug(lcTvFiles).noquote() << "export of" << PeerText::forLog(m_fileName)
                                 << "ended:" << outcome << error;
    emit fileFinished(m_fileName, outcome, error);
}

#include "moc_exportqueue.cpp"
