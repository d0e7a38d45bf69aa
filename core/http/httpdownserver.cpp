#include "core/http/httpdownserver.h"

#include "core/disc/discreader.h"
#include "core/disc/dvdtitlereader.h"
#include "core/http/accesscheck.h"
#include "core/http/folderoffer.h"
#include "core/http/hostcheck.h"
#include "core/http/httplog.h"
#include "core/http/httppath.h"
#include "core/http/httprange.h"
#include "core/http/httptransfer.h"
#include "core/http/listingpage.h"
#include "core/http/peercheck.h"
#include "core/http/qhttprequest.h"
#include "core/http/qhttpresponse.h"
#include "core/media/dlnafeatures.h"
#include "core/media/mediaprobe.h"
#include "core/media/mediatypes.h"
#include "core/media/subtitlefile.h"

#include <QFileInfo>
#include <QNetworkInterface>
#include <QUrlQuery>

HttpDownServer::HttpDownServer(const FolderOffer *folders, QObject *parent)
    : QHttpServer(parent), m_folders(folders)
{
    connect(this, &QHttpServer::newRequest, this, &HttpDownServer::newRequest);
    connect(this, &QHttpServer::bytesWritten, this, &HttpDownServer::slotUpdateWriteProgress);
}

HttpDownServer::~HttpDownServer()
{
    for (HttpTransfer *t : qAsConst(m_transfers)) {
        if (t->response)
            disconnect(t->response, nullptr, this, nullptr);
        delete t;
    }
    m_transfers.clear();
}

void HttpDownServer::slotUpdateWriteProgress(qint64 writtenBytes)
{
    if (m_transfers.isEmpty())
        return;
    m_totalWritten += writtenBytes;
    emit updateProgressBar(int(m_rangeStart + m_totalWritten), 0);
}

void HttpDownServer::answerEmpty(QHttpResponse *rsp, int status)
{
    rsp->writeHead(status);
    rsp->end();
}

void HttpDownServer::addRoute(const QString &path, Route handler)
{
    m_routes.insert(path, std::move(handler));
}

void HttpDownServer::newRequest(QHttpRequest *req, QHttpResponse *rsp)
{
    // The answer needs nothing of the request once this slot returns.
    req->deleteLater();

    if (m_peers && !m_peers->allowed(QHostAddress(req->remoteAddress()))) {
        qCDebug(lcHttp, "refused a request from %s: not on our LAN",
                qPrintable(req->remoteAddress()));
        rsp->abortConnection();
        return;
    }
    if (m_hostCheck) {
        const QString host = req->header(QStringLiteral("Host"));
        const QHostAddress local(req->localAddress());
        // The machine's addresses are listed only for a Host that is not
        // simply the address the request came in on.
        if (!HostCheck::allowed(host, local, {}) &&
            !HostCheck::allowed(host, local, QNetworkInterface::allAddresses())) {
            qCWarning(lcHttp, "refused a request for Host \"%s\" from %s",
                      qPrintable(host.left(80)), qPrintable(req->remoteAddress()));
            rsp->setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
            answerEmpty(rsp, 403);
            return;
        }
    }

    // Routes (the mirrored screen's live stream) pass the same Host check as files.
    const auto route = m_routes.constFind(req->path());
    if (route != m_routes.constEnd() && route.value()(req, rsp))
        return;

    if (req->method() != QHttpRequest::HTTP_GET && req->method() != QHttpRequest::HTTP_HEAD) {
        rsp->setHeader(QStringLiteral("Allow"), QStringLiteral("GET, HEAD"));
        rsp->setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
        answerEmpty(rsp, 405);
        return;
    }

    QString decoded;
    if (!HttpPath::decode(req->path(), &decoded)) {
        answerEmpty(rsp, 404);
        return;
    }
    const QString path = HttpPath::normalize(decoded);
    if (path == QLatin1String("/")) {
        ListingPage::sharedFolderPage(rsp, m_folders->sharedFolders());
        return;
    }
    const QStringList offered = m_folders->offeredFolders();
    const QString localPath = path.isEmpty() ? QString() : AccessCheck::admit(path, offered);
    if (localPath.isEmpty()) {
        qCDebug(lcHttp, "refused %s from %s", qPrintable(decoded),
                qPrintable(req->remoteAddress()));
        answerEmpty(rsp, 404);
        return;
    }
    emit pathRequested(path);

    QString imagePath;
    QString inner;
    if (DiscReader::splitImagePath(path, &imagePath, &inner)) {
        // The image as the access check resolved it (links followed).
        const QString localImage = AccessCheck::admit(imagePath, offered);
        if (!localImage.isEmpty() && QFileInfo(localImage).isFile()) {
            parseIsoFile(imagePath, localImage, inner, rsp, req);
            return;
        }
    }
    servePlainFile(path, localPath, rsp, req);
}

namespace {

// A request for an image, or for any folder inside it, shows the folder that
// holds the disc's streams: the first of these that has entries, else the root.
const char *const streamFolders[] = {"/BDMV/STREAM/SSIF", "/BDMV/STREAM", "/VIDEO_TS"};

// Lists the stream folder; answers the folder (empty for the root) and leaves
// its entries in entries, and how many it holds in total.
QString listStreamFolder(DiscReader &reader, QList<DiscEntry> *entries, qint64 *total)
{
    for (const char *candidate : streamFolders) {
        *entries = reader.listFolder(QLatin1String(candidate), total);
        if (!entries->isEmpty())
            return QLatin1String(candidate);
    }
    *entries = reader.listFolder(QString(), total);
    return QString();
}

} // namespace

void HttpDownServer::parseIsoFile(const QString &imagePath, const QString &localImage,
                                  const QString &inner, QHttpResponse *rsp, QHttpRequest *req)
{
    qCDebug(lcHttp, "<parseIsoFile>    iso_local_path=%s", qUtf8Printable(inner));
    // A DVD title set split over several VOBs also reads as one file.
    std::unique_ptr<DiscReader> reader = DvdTitleReader::wrap(DiscReader::open(localImage));
    if (reader && reader->isUdf())
        qCDebug(lcHttp, "it is a UDF file.");
    const DiscEntry entry = reader && !inner.isEmpty() ? reader->entryInfo(inner) : DiscEntry();
    if (inner.isEmpty() || entry.isDirectory) {
        qCDebug(lcHttp, "<parseIsoFile>    isDir!");
        QList<DiscEntry> entries;
        qint64 total = 0;
        // An image that cannot be read shows as an empty folder.
        const QString folder = reader ? listStreamFolder(*reader, &entries, &total) : QString();
        QVector<ImageFolderEntry> rows;
        for (const DiscEntry &e : qAsConst(entries))
            rows.append({e.name, e.isDirectory, e.timeText, e.size});
        // Links name the image as the TV asked for it, so they pass the same check.
        ListingPage::imageFolderPage(rsp, rows, imagePath + folder,
                                     qMax<qint64>(0, total - rows.size()));
        return;
    }
    if (!reader) {
        qCDebug(lcHttp, "forbidden");
        answerEmpty(rsp, 403);
        return;
    }
    if (!entry.found) {
        // Nothing of that name inside the image.
        answerEmpty(rsp, 404);
        return;
    }
    auto *t = new HttpTransfer;
    // The transfer's own handle on the image, for sendfile.
    t->file.setFileName(localImage);
    if (!t->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        delete t;
        qCDebug(lcHttp, "forbidden");
        answerEmpty(rsp, 403);
        return;
    }
    t->disc = std::move(reader);
    t->innerPath = inner;
    addDlnaHeaders(rsp, req, inner, QString(), imagePath + inner);
    answerFile(rsp, t, entry.size, entry.timeText,
               inner.mid(inner.lastIndexOf(QLatin1Char('/')) + 1),
               req->header(QStringLiteral("Range")));
}

void HttpDownServer::servePlainFile(const QString &path, const QString &localPath,
                                    QHttpResponse *rsp, QHttpRequest *req)
{
    const QFileInfo info(localPath);
    if (!info.exists()) {
        answerEmpty(rsp, 404);
        return;
    }
    if (info.isDir()) {
        if (req->url().hasQuery())
            m_sortKey =
                QUrlQuery(req->url()).queryItemValue(QStringLiteral("sort"), QUrl::FullyDecoded);
        ListingPage::localFolderPage(rsp, path, m_sortKey, m_folders->offeredFolders());
        return;
    }
    if (!info.isFile()) {
        answerEmpty(rsp, 403);
        return;
    }
    auto *t = new HttpTransfer;
    t->file.setFileName(localPath);
    if (!t->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qCWarning(lcHttp, "cannot read %s: %s", qPrintable(localPath),
                  qPrintable(t->file.errorString()));
        delete t;
        answerEmpty(rsp, 403);
        return;
    }
    addDlnaHeaders(rsp, req, localPath, localPath, path);
    answerFile(rsp, t, info.size(), ListingPage::timeText(info.lastModified()), path,
               req->header(QStringLiteral("Range")));
}

void HttpDownServer::answerFile(QHttpResponse *rsp, HttpTransfer *t, qint64 totalSize,
                                const QString &lastModified, const QString &fileName,
                                const QString &rangeHeader)
{
    const HttpRange range = HttpRange::parse(rangeHeader, totalSize);
    rsp->setHeader(QStringLiteral("Content-Type"), MediaTypes::mimeType(fileName));
    if (range.kind() == HttpRange::Unsatisfiable) {
        delete t;
        rsp->setHeader(QStringLiteral("Content-Range"), range.contentRange());
        rsp->setHeader(QStringLiteral("Content-Length"), QStringLiteral("0"));
        rsp->writeHead(416);
        rsp->end();
        return;
    }
    const bool partial = range.kind() == HttpRange::Partial;
    t->rangeStart = partial ? range.first() : 0;
    t->remainingBytes = partial ? range.length() : totalSize;
    t->sent = 0;
    if (partial)
        rsp->setHeader(QStringLiteral("Content-Range"), range.contentRange());
    rsp->setHeader(QStringLiteral("Content-Length"), QString::number(t->remainingBytes));
    rsp->setHeader(QStringLiteral("Accept-Ranges"), QStringLiteral("bytes"));
    rsp->setHeader(QStringLiteral("Last-Modified"), lastModified);
    QString quoted = fileName;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""));
    rsp->setHeader(QStringLiteral("Content-Disposition"),
                   QStringLiteral("attachment; filename=\"") + quoted + QStringLiteral("\";"));
    rsp->writeHead(partial ? 206 : 200);

    if (rsp->isHeadOnly() || t->remainingBytes <= 0) {
        delete t;
        rsp->end();
        return;
    }
    // The header block and the body leave in full segments, the header in the first.
    rsp->cork();
    t->response = rsp;
    m_transfers.insert(rsp, t);
    m_rangeStart = t->rangeStart;
    connect(rsp, &QHttpResponse::allBytesWritten, this, &HttpDownServer::onWriteBufferHunger);
    // A transfer whose connection went away stops at once and lets go of its file.
    connect(rsp, &QHttpResponse::done, this, [this, rsp]() {
        if (HttpTransfer *gone = m_transfers.value(rsp))
            dropTransfer(gone);
    });
    pump(t);
}

void HttpDownServer::addDlnaHeaders(QHttpResponse *rsp, const QHttpRequest *req,
                                    const QString &typeName, const QString &localFile,
                                    const QString &requestPath)
{
    // A renderer may ask for a mode; one it names is what it gets.
    const QString askedMode = req->header(QStringLiteral("transferMode.dlna.org"));
    const QString mode = askedMode == QLatin1String("Streaming") ||
                                 askedMode == QLatin1String("Interactive") ||
                                 askedMode == QLatin1String("Background")
                             ? askedMode
                             : MediaTypes::transferMode(typeName);
    if (!mode.isEmpty())
        rsp->setHeader(QStringLiteral("transferMode.dlna.org"), mode);
    if (req->header(QStringLiteral("getcontentFeatures.dlna.org")).trimmed() ==
        QLatin1String("1")) {
        MediaInfo info;
        const QString profile = m_probe && !localFile.isEmpty() && m_probe->lookup(localFile, &info)
                                    ? info.dlnaProfile
                                    : QString();
        rsp->setHeader(QStringLiteral("contentFeatures.dlna.org"),
                       DlnaFeatures::contentFeatures(profile));
    }
    if (localFile.isEmpty())
        return;
    const QString subtitle = SubtitleFile::beside(localFile);
    if (subtitle.isEmpty())
        return;
    // The subtitle lies beside the video, so it passes the same access check
    // under the name the renderer used; the Host was checked (or is ours).
    QString host = req->header(QStringLiteral("Host")).trimmed();
    if (host.isEmpty() || HostCheck::literalAddress(host).isNull())
        host = req->localAddress() + QLatin1Char(':') + QString::number(serverPort());
    const QString folder = requestPath.left(requestPath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = subtitle.mid(subtitle.lastIndexOf(QLatin1Char('/')) + 1);
    rsp->setHeader(QStringLiteral("CaptionInfo.sec"),
                   QStringLiteral("http://") + host + HttpPath::encode(folder + name));
}

void HttpDownServer::onWriteBufferHunger()
{
    auto *rsp = qobject_cast<QHttpResponse *>(sender());
    if (HttpTransfer *t = m_transfers.value(rsp))
        pump(t);
}

qint64 HttpDownServer::readBlock(HttpTransfer *t, char *into, qint64 n)
{
    const qint64 at = t->rangeStart + t->sent;
    if (t->disc)
        return t->disc->read(t->innerPath, at, n, into);
    if (!t->file.seek(at))
        return -1;
    qint64 got = 0;
    while (got < n) {
        const qint64 r = t->file.read(into + got, n - got);
        if (r <= 0)
            break;
        got += r;
    }
    return got;
}

void HttpDownServer::pump(HttpTransfer *t)
{
    QHttpResponse *rsp = t->response;
    if (!rsp) {
        dropTransfer(t);
        return;
    }
    // A drain reported while this transfer is being pumped changes nothing:
    // the running pump goes on from where the transfer stands.
    if (t->pumping)
        return;
    t->pumping = true;
    pumpSlices(t, rsp);
    if (m_transfers.value(rsp) == t)
        t->pumping = false;
}

void HttpDownServer::pumpSlices(HttpTransfer *t, QHttpResponse *rsp)
{
    qint64 budget = sliceBytes;
    while (t->remainingBytes > 0) {
        if (budget <= 0) {
            // The other transfers and requests get their turn first.
            rsp->notifyWhenWritable();
            return;
        }
        const qint64 at = t->rangeStart + t->sent;
        const qint64 want = qMin(budget, t->remainingBytes);
        qint64 position = at;
        qint64 run = want;
        if (t->useSendfile &&
            (!t->disc || t->disc->locate(t->innerPath, at, want, &position, &run))) {
            bool ended = false;
            const qint64 n = rsp->sendFile(t->file.handle(), position, run, &ended);
            if (n < 0) {
                t->useSendfile = false;
                continue;
            }
            t->sent += n;
            t->remainingBytes -= n;
            budget -= n;
            if (ended && t->remainingBytes > 0) {
                failTransfer(t);
                return;
            }
            if (n < run)
                return; // the socket is full: allBytesWritten follows
            continue;
        }
        // A copy, one small block at a time: the next once this one is confirmed.
        const qint64 n = qMin(copyBlock, want);
        QByteArray block(int(n), Qt::Uninitialized);
        if (readBlock(t, block.data(), n) != n) {
            failTransfer(t);
            return;
        }
        t->sent += n;
        t->remainingBytes -= n;
        const bool last = t->remainingBytes == 0;
        if (last)
            dropTransfer(t);
        rsp->write(block);
        if (last)
            rsp->end();
        return;
    }
    dropTransfer(t);
    rsp->end();
}

void HttpDownServer::failTransfer(HttpTransfer *t)
{
    // The promised length can no longer be kept (the file shrank or a read
    // failed): dropping the connection tells the client so.
    qCWarning(lcHttp, "read of %s failed at %lld, transfer dropped", qPrintable(t->sourceName()),
              t->rangeStart + t->sent);
    QHttpResponse *rsp = t->response;
    dropTransfer(t);
    if (rsp)
        rsp->abortConnection();
}

void HttpDownServer::dropTransfer(HttpTransfer *t)
{
    if (t->response) {
        disconnect(t->response, nullptr, this, nullptr);
        m_transfers.remove(t->response);
    } else {
        for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
            if (it.value() == t) {
                m_transfers.erase(it);
                break;
            }
        }
    }
    emit transferEnded(t->sourceName(), t->rangeStart, t->sent, t->remainingBytes == 0);
    t->file.close();
    delete t;
}

#include "moc_httpdownserver.cpp"
