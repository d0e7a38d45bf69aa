#pragma once

#include "core/link/appinfo.h"

#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QTimer;

// The app store client: posts the ranked-list and search requests to the
// store's web service and reads the replies into app records. Replies are
// read as they arrive, up to MaxReplyBytes; a request that brings no data for
// the timeout is given up. Each request has an id that its one result signal
// (appsArrived or requestFailed) carries; requests stopped by abortAll()
// report nothing. Errors are only reported: showing them is the caller's job.
class HttpCommunicate : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MaxReplyBytes = 8 * 1024 * 1024;
    static constexpr int DefaultTimeoutMs = 20000;

    explicit HttpCommunicate(const QUrl &baseUrl, QObject *parent = nullptr);

    void setBaseUrl(const QUrl &baseUrl) { m_baseUrl = baseUrl; }
    QUrl baseUrl() const { return m_baseUrl; }
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // Shared with whoever fetches the store's icons.
    QNetworkAccessManager *network() const { return m_network; }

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
    void appsArrived(int request, const QList<AppInfo> &apps);
    void requestFailed(int request, const QString &error);

private slots:
    void onError(QNetworkReply::NetworkError errorCode);
    void onUploadProgress(qint64 bytesSent, qint64 bytesTotal);

private:
    struct Pending
    {
        int id = 0;
        QByteArray body;
        QString failure; // set when we stopped the reply ourselves
        bool cancelled = false;
        QTimer *timer = nullptr;
    };

    int post(const char *path, const QByteArray &body);
    void read(QNetworkReply *reply);
    void giveUp(QNetworkReply *reply, const QString &failure);
    void finish(QNetworkReply *reply);

    QUrl m_baseUrl;
    int m_timeoutMs = DefaultTimeoutMs;
    QNetworkAccessManager *m_network;
    QHash<QNetworkReply *, Pending> m_pending;
    int m_lastId = 0;
};
