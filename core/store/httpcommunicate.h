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
// store's web service and reads the replies into app records. Replies come
// unpacked (identity encoding is asked for and any other refused), are
// counted as they arrive and given up the moment they pass MaxReplyBytes; a
// request that brings no data for the timeout, or has not ended by the
// deadline, is given up too. A reply adds at most the apps asked for. Each
// request has an id that its one result signal (appsArrived or
// requestFailed) carries; requests stopped by abortAll() report nothing.
// Errors are only reported: showing them is the caller's job.
class HttpCommunicate : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MaxReplyBytes = 8 * 1024 * 1024;
    static constexpr int DefaultTimeoutMs = 20000;
    static constexpr int DefaultDeadlineMs = 30000;
    // What Qt's network thread may hold of a reply before it is read.
    static constexpr qint64 ReadBufferBytes = 64 * 1024;

    explicit HttpCommunicate(const QUrl &baseUrl, QObject *parent = nullptr);

    void setBaseUrl(const QUrl &baseUrl) { m_baseUrl = baseUrl; }
    QUrl baseUrl() const { return m_baseUrl; }
    // How long a request may bring no data.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    // How long a request may take in all.
    void setDeadline(int ms) { m_deadlineMs = ms; }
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
    // An encoding named by a reply's Content-Encoding that is no encoding
    // (absent, empty or "identity"): the body is the reply as it is.
    static bool isIdentity(const QByteArray &contentEncoding);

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
        int maxApps = 0;
        QByteArray body;
        QString failure; // set when we stopped the reply ourselves
        bool cancelled = false;
        QTimer *timer = nullptr;    // silence
        QTimer *deadline = nullptr; // the whole request
    };

    int post(const char *path, const QByteArray &body, int maxApps);
    void checkHead(QNetworkReply *reply);
    void read(QNetworkReply *reply);
    void giveUp(QNetworkReply *reply, const QString &failure);
    void finish(QNetworkReply *reply);

    QUrl m_baseUrl;
    int m_timeoutMs = DefaultTimeoutMs;
    int m_deadlineMs = DefaultDeadlineMs;
    QNetworkAccessManager *m_network;
    QHash<QNetworkReply *, Pending> m_pending;
    int m_lastId = 0;
};
