#include "core/http/httpdownserver.h"

#include "core/disc/iso9660parser.h"
#include "core/disc/udfparser.h"
#include "core/http/accesscheck.h"
#include "core/http/httplog.h"
#include "core/http/httppath.h"
#include "core/http/httprange.h"
#include "core/http/httptransfer.h"
#include "core/http/listingpage.h"
#include "core/http/qhttprequest.h"
#include "core/http/qhttpresponse.h"

#include <QFileInfo>
#include <QUrlQuery>

HttpDownServer::HttpDownServer(QObject *parent) : QHttpServer(parent)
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

bool HttpDownServer::discImagePath(const QString &path, QString *imagePath)
{
    const bool names = path.indexOf(QLatin1String(".iso/")) > 0 ||
                       path.endsWith(QLatin1String(".iso"), Qt::CaseInsensitive);
    const int at = path.indexOf(QLatin1String(".iso"));
    if (!names || at < 0)
        return false;
    *imagePath = path.left(at + 4);
    return true;
}

void HttpDownServer::newRequest(QHttpRequest *req, QHttpResponse *rsp)
{
    // The answer needs nothing of the request once this slot returns.
    req->deleteLater();

    QString decoded;
    if (!HttpPath::decode(req->path(), &decoded)) {
        answerEmpty(rsp, 404);
        return;
    }
    const QString path = HttpPath::normalize(decoded);
    if (path == QLatin1String("/")) {
        ListingPage::sharedFolderPage(rsp);
        return;
    }
    const QString localPath = path.isEmpty() ? QString() : AccessCheck::admit(path);
    if (localPath.isEmpty()) {
        qCDebug(lcHttp, "refused %s from %s", qPrintable(decoded),
                qPrintable(req->remoteAddress()));
        answerEmpty(rsp, 404);
        return;
    }

    QString imagePath;
    if (discImagePath(path, &imagePath) && QFileInfo(imagePath).isFile()) {
        parseIsoFile(path, rsp, req);
        return;
    }
    servePlainFile(path, localPath, rsp, req);
}

namespace {

// A request for an image, or for any folder inside it, shows the folder that
// holds the disc's streams: the first of these that has entries, else the root.
const char *const streamFolders[] = {"/BDMV/STREAM/SSIF", "/BDMV/STREAM", "/VIDEO_TS"};

// Lists the stream folder with the parser's listDirectory; answers the folder
// (empty for the root) and leaves its entries in entries.
template <typename Parser, typename Entry>
QString listStreamFolder(Parser &parser, QList<Entry> *entries)
{
    for (const char *candidate : streamFolders) {
        *entries = parser.listDirectory(QLatin1String(candidate));
        if (!entries->isEmpty())
            return QLatin1String(candidate);
    }
    *entries = parser.listDirectory(QString());
    return QString();
}

} // namespace

void HttpDownServer::parseIsoFile(const QString &path, QHttpResponse *rsp, QHttpRequest *req)
{
    QString imagePath;
    if (!discImagePath(path, &imagePath)) {
        answerEmpty(rsp, 404);
        return;
    }
    const QString inner = path.mid(imagePath.size());
    qCDebug(lcHttp, "<parseIsoFile>    iso_local_path=%s", qUtf8Printable(inner));
    // The image as the access check resolved it (links followed).
    const QString localImage = AccessCheck::admit(imagePath);
    if (localImage.isEmpty() || !QFileInfo(localImage).isFile()) {
        answerEmpty(rsp, 404);
        return;
    }
    if (isUdfIso(localImage)) {
        qCDebug(lcHttp, "it is a UDF file.");
        serveUdfImage(imagePath, localImage, inner, rsp, req);
    } else {
        serveIsoImage(imagePath, localImage, inner, rsp, req);
    }
}

void HttpDownServer::serveUdfImage(const QString &imagePath, const QString &localImage,
                                   const QString &inner, QHttpResponse *rsp, QHttpRequest *req)
{
    Q_UNUSED(imagePath)
    UdfParser parser(localImage);
    const UdfEntry entry = inner.isEmpty() ? UdfEntry() : parser.fileInfo(inner);
    if (inner.isEmpty() || entry.isDirectory()) {
        qCDebug(lcHttp, "<parseIsoFile>    isDir!");
        QList<UdfEntry> entries;
        const QString folder = listStreamFolder(parser, &entries);
        QVector<ImageFolderEntry> rows;
        for (const UdfEntry &e : qAsConst(entries))
            rows.append({e.name, e.isDirectory(), e.timeText(), qint64(e.size)});
        ListingPage::imageFolderPage(rsp, rows, localImage + folder);
        return;
    }
    if (entry.isEmpty()) {
        // Nothing of that name inside the image.
        answerEmpty(rsp, 404);
        return;
    }
    auto *t = new HttpTransfer;
    t->file.setFileName(localImage);
    if (!t->file.open(QIODevice::ReadOnly)) {
        qCDebug(lcHttp, "forbidden");
        delete t;
        answerEmpty(rsp, 403);
        return;
    }
    t->sourceMode = HttpTransfer::UdfImage;
    t->innerPath = inner;
    t->udf = std::make_shared<UdfParser>(&t->file);
    answerFile(rsp, t, qint64(entry.size), entry.timeText(),
               inner.mid(inner.lastIndexOf(QLatin1Char('/')) + 1),
               req->header(QStringLiteral("Range")));
}

void HttpDownServer::serveIsoImage(const QString &imagePath, const QString &localImage,
                                   const QString &inner, QHttpResponse *rsp, QHttpRequest *req)
{
    Iso9660Parser parser(localImage, inner);
    const IsoEntry entry = inner.isEmpty() ? IsoEntry() : parser.fileInfo();
    if (inner.isEmpty() || entry.isDirectory()) {
        qCDebug(lcHttp, "<parseIsoFile>    isDir!");
        QList<IsoEntry> entries;
        const QString folder = listStreamFolder(parser, &entries);
        QVector<ImageFolderEntry> rows;
        for (const IsoEntry &e : qAsConst(entries))
            rows.append({e.name, e.isDirectory(), e.date, qint64(e.size)});
        ListingPage::imageFolderPage(rsp, rows, imagePath + folder);
        return;
    }
    if (entry.isEmpty()) {
        answerEmpty(rsp, 404);
        return;
    }
    auto *t = new HttpTransfer;
    t->file.setFileName(localImage);
    if (!t->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qCDebug(lcHttp, "forbidden");
        delete t;
        answerEmpty(rsp, 403);
        return;
    }
    t->sourceMode = HttpTransfer::IsoImage;
    t->fileOffset = qint64(entry.extent) * Iso9660Parser::SectorSize;
    const QString rangeHeader = req->header(QStringLiteral("Range"));
    const HttpRange range = HttpRange::parse(rangeHeader, qint64(entry.size));
    const qint64 first = range.kind() == HttpRange::Partial ? range.first() : 0;
    qCDebug(lcHttp, "seek ret:%d", int(t->file.seek(t->fileOffset + first)));
    answerFile(rsp, t, qint64(entry.size), entry.date, entry.name, rangeHeader);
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
        ListingPage::localFolderPage(rsp, path, m_sortKey);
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
    t->sourceMode = HttpTransfer::PlainFile;
    answerFile(rsp, t, info.size(), ListingPage::timeText(info.lastModified()), path,
               req->header(QStringLiteral("Range")));
}

void HttpDownServer::answerFile(QHttpResponse *rsp, HttpTransfer *t, qint64 totalSize,
                                const QString &lastModified, const QString &fileName,
                                const QString &rangeHeader)
{
    const HttpRange range = HttpRange::parse(rangeHeader, totalSize);
    rsp->setHeader(QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream"));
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

void HttpDownServer::onWriteBufferHunger()
{
    auto *rsp = qobject_cast<QHttpResponse *>(sender());
    if (HttpTransfer *t = m_transfers.value(rsp))
        pump(t);
}

qint64 HttpDownServer::readBlock(HttpTransfer *t, char *into, qint64 n)
{
    switch (t->sourceMode) {
    case HttpTransfer::PlainFile:
    case HttpTransfer::IsoImage: {
        if (!t->file.seek(t->fileOffset + t->rangeStart + t->sent))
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
    case HttpTransfer::UdfImage: {
        if (!t->udf)
            return -1;
        return t->udf->readFileData(t->innerPath, t->rangeStart + t->sent, n, into);
    }
    default:
        return -1;
    }
}

void HttpDownServer::pump(HttpTransfer *t)
{
    if (t->remainingBytes <= 0)
        return;
    const qint64 n = qMin(blockSize, t->remainingBytes);
    // The socket keeps its own copy of what it was given, so the block is
    // let go right after writing: one block per transfer stays in memory.
    QByteArray block(int(n), Qt::Uninitialized);
    const qint64 got = readBlock(t, block.data(), n);
    QHttpResponse *rsp = t->response;
    if (got != n) {
        // The promised length can no longer be kept (the file shrank or a
        // read failed): dropping the connection tells the client so.
        qCWarning(lcHttp, "read of %s failed at %lld, transfer dropped",
                  qPrintable(t->file.fileName()), t->rangeStart + t->sent);
        dropTransfer(t);
        if (rsp)
            rsp->abortConnection();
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
    t->file.close();
    delete t;
}
