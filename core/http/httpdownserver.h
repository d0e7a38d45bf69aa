#pragma once

#include "core/http/qhttpserver.h"

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <functional>

class FolderOffer;
class MediaProbe;
class PeerCheck;
struct HttpTransfer;
class QFileInfo;
class QHttpRequest;
class QHttpResponse;

// The server the TV fetches pushed files, shared folders and their listings
// from. The URL path is the local path; only paths inside a folder on offer
// (FolderOffer, asked on every request; AccessCheck) are answered. Files go out
// with single byte ranges for seeking. Every response has its own transfer, so
// a player may read a file's head and its index over two connections at once.
//
// Bodies go straight from the file to the socket (sendfile) as far as the
// socket takes them, at most sliceBytes per transfer and turn of the event
// loop, so that many transfers neither hold memory nor keep the loop from
// other requests. Bytes that do not lie in a file as they are (sparse or
// metadata-mapped parts of a disc image) are copied, copyBlock at a time, the
// next block only once the connection confirmed the last.
//
// Disc images plug in at three places:
//  - newRequest() hands a path naming "<folder>/x.iso" or something inside it
//    to parseIsoFile() once the path was admitted;
//  - a transfer of a file inside an image carries the image's DiscReader, and
//    readBlock() is the one place that reads the next block of either kind;
//  - answerFile() writes the headers of a file answer (range, 206/416, HEAD)
//    and starts its transfer, queuing the first block, whatever the source.
//    onWriteBufferHunger() only serves the drains of a running transfer's
//    connection. ListingPage::entryKind() and ListingPage::imageFolderPage()
//    do the pages.
class HttpDownServer : public QHttpServer
{
    Q_OBJECT

public:
    // 2 MiB: a turn then holds the loop for under a millisecond even at
    // loopback speed, and costs 9-13 % less CPU per GiB than 512 KiB did
    // (fewer turns and fewer short sends; bench/http).
    static constexpr qint64 sliceBytes = 2 * 1024 * 1024;
    static constexpr qint64 copyBlock = 256 * 1024;

    // folders says what may be served; the caller keeps it alive as long as the server.
    explicit HttpDownServer(const FolderOffer *folders, QObject *parent = nullptr);
    ~HttpDownServer() override;

    // Answers requests for exactly path (any method) with handler instead of a file, for
    // streams that are not files (the mirrored screen). The handler answers, or leaves the
    // request to the files when it returns false.
    using Route = std::function<bool(QHttpRequest *, QHttpResponse *)>;
    void addRoute(const QString &path, Route handler);

    const QString &sortKey() const { return m_sortKey; }

    // Answers only requests whose Host names this machine (HostCheck); 403 for others.
    void setHostCheck(bool on) { m_hostCheck = on; }
    // Answers only the peers check allows (it outlives the server; may be
    // null: every peer); the connection of any other is closed unanswered.
    void setPeerCheck(PeerCheck *check) { m_peers = check; }
    // Where the DLNA profile of a file is looked up (cached results only; a
    // file not yet probed goes without a profile). May be null.
    void setMediaProbe(MediaProbe *probe) { m_probe = probe; }
    int activeTransfers() const { return m_transfers.size(); }

signals:
    void updateProgressBar(int written, int total);
    // A request for path (absolute, normalized) was admitted and is being answered.
    void pathRequested(const QString &path);
    // A file body ended: source is the local file (or the path inside a disc
    // image), first its first byte, sent the bytes that went out, complete
    // whether the whole answer did.
    void transferEnded(const QString &source, qint64 first, qint64 sent, bool complete);

public slots:
    void slotUpdateWriteProgress(qint64 writtenBytes);
    void newRequest(QHttpRequest *req, QHttpResponse *rsp);
    // Queues the next block of the transfer whose response has drained.
    void onWriteBufferHunger();

protected:
    // Answers a path that names a disc image or a path inside one: imagePath
    // as requested, localImage as admitted, inner the path inside the image.
    void parseIsoFile(const QString &imagePath, const QString &localImage, const QString &inner,
                      QHttpResponse *rsp, QHttpRequest *req);

    void servePlainFile(const QString &path, const QString &localPath, QHttpResponse *rsp,
                        QHttpRequest *req);
    // Writes the headers of a file answer (200, 206 or 416) for a body of
    // totalSize bytes and starts the transfer t, which it takes over.
    void answerFile(QHttpResponse *rsp, HttpTransfer *t, qint64 totalSize,
                    const QString &lastModified, const QString &fileName,
                    const QString &rangeHeader);
    // Reads the next n bytes of t at its logical position rangeStart + sent.
    qint64 readBlock(HttpTransfer *t, char *into, qint64 n);
    static void answerEmpty(QHttpResponse *rsp, int status);
    // The DLNA headers of a file answer: transferMode.dlna.org,
    // contentFeatures.dlna.org when asked for, and CaptionInfo.sec for a
    // video with a subtitle file beside it. typeName gives the kind (by its
    // suffix); localFile is the plain file, empty inside a disc image.
    void addDlnaHeaders(QHttpResponse *rsp, const QHttpRequest *req, const QString &typeName,
                        const QString &localFile, const QString &requestPath);

private:
    void pump(HttpTransfer *t);
    // One turn of a transfer: slices while the socket takes them, or one copied block.
    void pumpSlices(HttpTransfer *t, QHttpResponse *rsp);
    void failTransfer(HttpTransfer *t);
    void dropTransfer(HttpTransfer *t);

    const FolderOffer *m_folders;
    MediaProbe *m_probe = nullptr;
    bool m_hostCheck = false;
    PeerCheck *m_peers = nullptr;
    QHash<QHttpResponse *, HttpTransfer *> m_transfers;
    QHash<QString, Route> m_routes;
    qint64 m_totalWritten = 0;
    qint64 m_rangeStart = 0;
    QString m_sortKey;
};
