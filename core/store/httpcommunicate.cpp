/*
 * Sends store requests as POSTs and turns their outcomes into signals. post creates a
 * StoreExchange as a child, files a Pending record under it with a fresh id, gathers the body
 * pieces into that record, and calls finish when the exchange ends. finish removes the record and
 * emits either requestFailed, or replyReceived followed by appsArrived or requestFailed. m_pending
 * is the shared state: an exchange that has no record when it ends, because abortAll dropped it,
 * reports nothing.
 */
#include "core/store/httpcommunicate.h"

#include "core/base/peertext.h"
#include "core/store/storeendpoint.h"
#include "core/store/storeexchange.h"
#include "core/store/storelog.h"
#include "core/store/storereply.h"
#include "core/store/storerequest.h"

HttpCommunicate::HttpCommunicate(const QUrl &baseUrl, QObject *parent)
    : QObject(parent), m_baseUrl(baseUrl)
{
    // Registers AppInfo with the meta-type system so that the app lists in the signals can also
    // pass through queued connections.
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

int HttpCommunicate::post(const char *path, const QByteArray &body, int maxApps)
{
    // Nothing is unpacked: a small packed reply can unpack to gigabytes, and
    // a page of apps is a few KiB of JSON, so nothing is worth packing.
    auto *exchange =
        new StoreExchange("POST", StoreEndpoint::join(m_baseUrl, QLatin1String(path)),
                          {{"Content-Type", "application/json"}}, body, MaxReplyBytes, this);
    exchange->setTimeouts(m_timeoutMs, m_deadlineMs);
    Pending pending;
    // Ids start at 1 and only grow, so callers such as StoreBrowser can use 0 to mean no request.
    pending.id = ++m_lastId;
    pending.maxApps = maxApps;
    m_pending.insert(exchange, pending);
    connect(exchange, &StoreExchange::bodyData, this, [this, exchange](const QByteArray &piece) {
        // Pieces that arrive for an exchange whose record abortAll already dropped are thrown
        // away.
        const auto it = m_pending.find(exchange);
        if (it != m_pending.end())
            it->body += piece;
    });
    connect(exchange, &StoreExchange::finished, this, [this, exchange] { finish(exchange); });
    exchange->start();
    return pending.id;
}

QString HttpCommunicate::failureText(const StoreExchange *exchange) const
{
    switch (exchange->failure()) {
    case StoreExchange::Failure::None:
        return QObject::tr("The store answered %1 %2.")
            .arg(exchange->status())
            .arg(PeerText::forLog(exchange->reason(), 64));
    case StoreExchange::Failure::Packed:
        return QObject::tr("The store's reply came compressed (%1); only uncompressed replies "
                           "are accepted.")
            .arg(exchange->errorString());
    case StoreExchange::Failure::TooLarge:
        return QObject::tr("The store's reply is larger than %1 MiB.")
            .arg(MaxReplyBytes / (1024 * 1024));
    case StoreExchange::Failure::Silent:
        // The seconds are rounded up: 20000 ms shows as 20 s and 20500 ms as 21 s.
        return QObject::tr("The store did not answer within %1 s.").arg((m_timeoutMs + 999) / 1000);
    case StoreExchange::Failure::Late:
        return QObject::tr("The store did not finish its reply within %1 s.")
            .arg((m_deadlineMs + 999) / 1000);
    case StoreExchange::Failure::Unreachable:
        break;
    }
    return QObject::tr("The store could not be reached: %1").arg(exchange->errorString());
}

void HttpCommunicate::abortAll()
{
    // The keys are copied and the map cleared before any abort, so a finished signal raised by
    // abort finds no record and nothing is reported.
    const QList<StoreExchange *> exchanges = m_pending.keys();
    m_pending.clear();
    for (StoreExchange *exchange : exchanges) {
        exchange->abort();
        exchange->deleteLater();
    }
}

void HttpCommunicate::finish(StoreExchange *exchange)
{
    // Deferred deletion covers every return below and keeps the exchange readable for failureText
    // and status.
    exchange->deleteLater();
    const auto it = m_pending.find(exchange);
    if (it == m_pending.end())
        return;
    // The record is copied out because erasing it invalidates the iterator.
    const Pending pending = *it;
    m_pending.erase(it);
    // Any status other than 200 counts as a failure, so 204 yields "The store answered 204 …".
    if (exchange->failure() != StoreExchange::Failure::None || exchange->status() != 200) {
        const QString failure = failureText(exchange);
        qCDebug(lcStore).noquote() << "store request failed:" << failure;
        emit requestFailed(pending.id, failure);
        return;
    }
    // Emitted before parsing, so exactly one of appsArrived or requestFailed follows it for the
    // same id.
    emit replyReceived(pending.id);
    const StoreReply::Result result = StoreReply::parse(pending.body, pending.maxApps);
    if (result.ok)
        emit appsArrived(pending.id, result.apps);
    else
        emit requestFailed(pending.id, result.error);
}

#include "moc_httpcommunicate.cpp"
