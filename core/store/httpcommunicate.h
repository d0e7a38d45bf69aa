#pragma once

#include "core/link/appinfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

class StoreExchange;

// The app store client: posts the ranked-list and search requests to the
// store's web service and reads the replies into app records. Replies come
// unpacked (identity encoding is asked for and any other refused), are
// counted as they arrive (StoreExchange) and given up the moment they pass
// MaxReplyBytes; a request that brings no data for the timeout, or has not
// ended by the deadline, is given up too. A reply adds at most the apps asked
// for. Each request has an id that its one result signal (appsArrived or
// requestFailed) carries; requests stopped by abortAll() report nothing.
// Errors are only reported: showing them is the caller's job.
class HttpCommunicate : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MaxReplyBytes = 8 * 1024 * 1024;
    static constexpr int DefaultTimeoutMs = 20000;
    static constexpr int DefaultDeadlineMs = 30000;

    explicit HttpCommunicate(const QUrl &baseUrl, QObject *parent = nullptr);

    void setBaseUrl(const QUrl &baseUrl) { m_baseUrl = baseUrl; }
    QUrl baseUrl() const { return m_baseUrl; }
    // How long a request may bring no data.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // How long a request may take in all.
    void setDeadline(int ms) { m_deadlineMs = ms; }

    // Twenty apps of the ranking from the one-based position start.
    int getRankApps(int start);
    // Up to ten apps whose title matches.
    int searchApps(const QString &title);
    // Stops every request in flight; none of them reports.
    void abortAll();
    int pendingRequests() const { return m_pending.size(); }

    // A reply body to its apps (empty when the reply is not understood).
    static QList<AppInfo> parseApps(const QByteArray &body);

signals:
    // A reply has arrived whole and is about to be read.
    void replyReceived(int request);
    void appsArrived(int request, const QList<AppInfo> &apps);
    void requestFailed(int request, const QString &error);

private:
    struct Pending
    {
        int id = 0;
        int maxApps = 0;
        QByteArray body;
    };

    int post(const char *path, const QByteArray &body, int maxApps);
    void finish(StoreExchange *exchange);
    // Why a request failed, for the user.
    QString failureText(const StoreExchange *exchange) const;

    QUrl m_baseUrl;
    int m_timeoutMs = DefaultTimeoutMs;
    int m_deadlineMs = DefaultDeadlineMs;
    QHash<StoreExchange *, Pending> m_pending;
    int m_lastId = 0;
};
