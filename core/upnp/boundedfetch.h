#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// One HTTP exchange with a renderer, bounded: the reply body is counted as it
// arrives and the exchange given up past maxBytes or after timeoutMs in all
// (a reply that never ends or drips ends there). No redirects are followed, no
// proxy is used and nothing is decompressed. finished() comes exactly once,
// never before start() returns; the object then deletes itself.
class BoundedFetch : public QObject
{
    Q_OBJECT

public:
    enum Outcome
    {
        Ok,       // a complete reply (any status, see status())
        TooLarge, // more than maxBytes
        TimedOut, // no complete reply within timeoutMs
        Failed    // refused, reset, unreachable
    };

    BoundedFetch(QNetworkAccessManager *nam, const QUrl &url, qint64 maxBytes, int timeoutMs,
                 QObject *parent = nullptr);

    void addHeader(const QByteArray &name, const QByteArray &value);
    // GET without a body, else the method ("POST", "SUBSCRIBE") with body.
    void start(const QByteArray &method = QByteArrayLiteral("GET"),
               const QByteArray &body = QByteArray());
    void abort();

    const QUrl &url() const { return m_url; }
    // A header of the reply (name in any letter case); valid from finished() on.
    QByteArray replyHeader(const QByteArray &name) const;

Q_SIGNALS:
    void finished(BoundedFetch::Outcome outcome, int status, const QByteArray &body);

private:
    void onReadyRead();
    void onFinished();
    void end(Outcome outcome);

    QNetworkAccessManager *m_nam;
    QUrl m_url;
    qint64 m_maxBytes;
    int m_timeoutMs;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_timer;
    QByteArray m_body;
    QList<QPair<QByteArray, QByteArray>> m_replyHeaders;
    bool m_ended = false;
};
