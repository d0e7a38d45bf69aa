#include "core/store/httpcommunicate.h"

#include "core/base/networkerrortext.h"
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
    return post(StoreRequest::RankPath, StoreRequest::rankBody(start));
}

int HttpCommunicate::searchApps(const QString &title)
{
    return post(StoreRequest::SearchPath, StoreRequest::searchBody(title));
}

QList<AppInfo> HttpCommunicate::parseApps(const QByteArray &body)
{
    return StoreReply::parse(body).apps;
}

int HttpCommunicate::post(const char *path, const QByteArray &body)
{
    QNetworkRequest request(StoreEndpoint::join(m_baseUrl, QLatin1String(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    QNetworkReply *reply = m_network->post(request, body);

    Pending pending;
    pending.id = ++m_lastId;
    pending.timer = new QTimer(reply);
    pending.timer->setSingleShot(true);
    pending.timer->setInterval(m_timeoutMs);
    connect(pending.timer, &QTimer::timeout, this, [this, reply] {
        giveUp(
            reply,
            QObject::tr("The store did not answer within %1 s.").arg((m_timeoutMs + 999) / 1000));
    });
    pending.timer->start();
    m_pending.insert(reply, pending);

    connect(reply, &QNetworkReply::errorOccurred, this, &HttpCommunicate::onError);
    connect(reply, &QNetworkReply::uploadProgress, this, &HttpCommunicate::onUploadProgress);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MaxReplyBytes)
            giveUp(reply, QObject::tr("The store's reply is larger than %1 MiB.")
                              .arg(MaxReplyBytes / (1024 * 1024)));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { read(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    return pending.id;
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
    if (pending.cancelled)
        return;

    QString failure = pending.failure;
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError) {
        qCDebug(lcStore).noquote() << "store request failed:" << reply->errorString();
        failure = NetworkErrorText::forReply(reply);
    }
    if (!failure.isEmpty()) {
        emit requestFailed(pending.id, failure);
        return;
    }
    const StoreReply::Result result = StoreReply::parse(pending.body);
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
