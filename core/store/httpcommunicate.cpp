#include "core/store/httpcommunicate.h"

#include "core/base/peertext.h"
#include "core/store/storeendpoint.h"
#include "core/store/storelog.h"
#include "core/store/storereply.h"
#include "core/store/storerequest.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

HttpCommunicate::HttpCommunicate(const QUrl &baseUrl, QObject *parent)
    : QObject(parent), m_baseUrl(baseUrl), m_network(new QNetworkAccessManager(this))
{
    qRegisterMetaType<AppInfo>("AppInfo");
}

int HttpCommunicate::getRankApps(int start)
{
    return post(StoreRequest::RankPath, StoreRequest::rankBody(start), StoreRequest::RankCount);
}

int HttpCommunicate::searchApps(const QString &title)
{
    return post(StoreRequest::SearchPath, StoreRequest::searchBody(title),
                StoreRequest::SearchCount);
}

QList<AppInfo> HttpCommunicate::parseApps(const QByteArray &body)
{
    return StoreReply::parse(body).apps;
}

bool HttpCommunicate::isIdentity(const QByteArray &contentEncoding)
{
    const QByteArray e = contentEncoding.trimmed().toLower();
    return e.isEmpty() || e == "identity";
}

int HttpCommunicate::post(const char *path, const QByteArray &body, int maxApps)
{
    QNetworkRequest request(StoreEndpoint::join(m_baseUrl, QLatin1String(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    // Qt unpacks gzip and deflate on its own, and counting the unpacked bytes
    // would come too late: a small packed reply can unpack to gigabytes. A
    // page of apps is a few KiB of JSON, so nothing is worth packing: with the
    // encoding asked for here Qt unpacks nothing, and the bytes counted are
    // the bytes that came.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *reply = m_network->post(request, body);
    reply->setReadBufferSize(ReadBufferBytes);

    Pending pending;
    pending.id = ++m_lastId;
    pending.maxApps = maxApps;
    pending.timer = new QTimer(reply);
    pending.timer->setSingleShot(true);
    pending.timer->setInterval(m_timeoutMs);
    connect(pending.timer, &QTimer::timeout, this, [this, reply] {
        giveUp(
            reply,
            QObject::tr("The store did not answer within %1 s.").arg((m_timeoutMs + 999) / 1000));
    });
    pending.timer->start();
    pending.deadline = new QTimer(reply);
    pending.deadline->setSingleShot(true);
    connect(pending.deadline, &QTimer::timeout, this, [this, reply] {
        giveUp(reply, QObject::tr("The store did not finish its reply within %1 s.")
                          .arg((m_deadlineMs + 999) / 1000));
    });
    pending.deadline->start(m_deadlineMs);
    m_pending.insert(reply, pending);

    connect(reply, &QNetworkReply::errorOccurred, this, &HttpCommunicate::onError);
    connect(reply, &QNetworkReply::uploadProgress, this, &HttpCommunicate::onUploadProgress);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { checkHead(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { read(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    return pending.id;
}

void HttpCommunicate::checkHead(QNetworkReply *reply)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding");
    if (!isIdentity(encoding)) {
        giveUp(reply, QObject::tr("The store's reply came compressed (%1); only uncompressed "
                                  "replies are accepted.")
                          .arg(PeerText::forLog(encoding, 32)));
        return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > MaxReplyBytes)
        giveUp(reply, QObject::tr("The store's reply is larger than %1 MiB.")
                          .arg(MaxReplyBytes / (1024 * 1024)));
}

void HttpCommunicate::read(QNetworkReply *reply)
{
    auto it = m_pending.find(reply);
    if (it == m_pending.end() || it->cancelled || !it->failure.isEmpty())
        return;
    it->timer->start();
    it->body += reply->read(MaxReplyBytes + 1 - it->body.size());
    if (it->body.size() > MaxReplyBytes)
        giveUp(reply, QObject::tr("The store's reply is larger than %1 MiB.")
                          .arg(MaxReplyBytes / (1024 * 1024)));
}

void HttpCommunicate::giveUp(QNetworkReply *reply, const QString &failure)
{
    auto it = m_pending.find(reply);
    if (it == m_pending.end() || !it->failure.isEmpty())
        return;
    it->failure = failure;
    it->body.clear();
    reply->abort();
}

void HttpCommunicate::abortAll()
{
    const QList<QNetworkReply *> replies = m_pending.keys();
    for (QNetworkReply *reply : replies) {
        auto it = m_pending.find(reply);
        if (it == m_pending.end())
            continue;
        it->cancelled = true;
        reply->abort();
    }
}

void HttpCommunicate::finish(QNetworkReply *reply)
{
    reply->deleteLater();
    const auto it = m_pending.find(reply);
    if (it == m_pending.end())
        return;
    read(reply);
    const Pending pending = *it;
    m_pending.erase(it);
    pending.timer->stop();
    pending.deadline->stop();
    if (pending.cancelled)
        return;

    QString failure = pending.failure;
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    if (!failure.isEmpty()) {
        emit requestFailed(pending.id, failure);
        return;
    }
    const StoreReply::Result result = StoreReply::parse(pending.body, pending.maxApps);
    if (result.ok)
        emit appsArrived(pending.id, result.apps);
    else
        emit requestFailed(pending.id, result.error);
}

void HttpCommunicate::onError(QNetworkReply::NetworkError errorCode)
{
    qCDebug(lcStore).noquote() << "httpError  errorCode: " << int(errorCode);
}

void HttpCommunicate::onUploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    qCDebug(lcStore).noquote() << "bytesSent:" << bytesSent << "/" << bytesTotal;
}
