#include "core/store/httpdownicon.h"

#include "core/base/peertext.h"
#include "core/store/httpcommunicate.h"
#include "core/store/storelog.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

HttpDownIcon::HttpDownIcon(QNetworkAccessManager *network, const QString &cacheDir, QObject *parent)
    : QObject(parent), m_network(network), m_cacheDir(cacheDir)
{
}

HttpDownIcon::~HttpDownIcon()
{
    // Going away mid-download (the grid was cleared): drop the transfer; the
    // unfinished temporary file goes with the QSaveFile.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    delete m_file;
}

QString HttpDownIcon::cachePath(const QString &cacheDir, const QString &url)
{
    const QByteArray hash =
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    // The suffix helps viewers of the cache; only a short plain one is kept.
    const QString section = QUrl(url).path().section(QLatin1Char('/'), -1);
    const int dot = section.lastIndexOf(QLatin1Char('.'));
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    QString suffix;
    if (dot >= 0 && plain.match(section.mid(dot + 1)).hasMatch())
        suffix = section.mid(dot).toLower();
    return cacheDir + QLatin1Char('/') + QString::fromLatin1(hash) + suffix;
}

void HttpDownIcon::start()
{
    if (m_url.isEmpty()) {
        qCDebug(lcStore, "icon url not available");
        deleteLater();
        return;
    }
    const QString path = localPath();
    if (QFileInfo(path).isFile()) {
        emit iconDownloadFinished();
        deleteLater();
        return;
    }
    const QUrl url(m_url);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCDebug(lcStore).noquote() << "icon url not available:" << PeerText::forLog(m_url);
        emit iconDownloadFinished();
        deleteLater();
        return;
    }
    m_file = new QSaveFile(path);
    if (!m_file->open(QIODevice::WriteOnly)) {
        qCDebug(lcStore).noquote() << "cannot write icon" << path << m_file->errorString();
        delete m_file;
        m_file = nullptr;
        emit iconDownloadFinished();
        deleteLater();
        return;
    }
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("no data for %1 ms").arg(TimeoutMs)); });
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("not done within %1 ms").arg(m_deadlineMs)); });
    m_deadline->start(m_deadlineMs);
    get(url);
}

void HttpDownIcon::get(const QUrl &url)
{
    QNetworkRequest request(url);
    // Redirects are followed here, one at a time, so that no more than
    // MaxRedirects requests follow the first.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Unpacked bytes only (see HttpCommunicate): a packed icon could unpack
    // to any size before a byte of it was counted.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(HttpCommunicate::ReadBufferBytes);
    m_timer->start(TimeoutMs);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QByteArray encoding = m_reply->rawHeader("Content-Encoding");
        if (!HttpCommunicate::isIdentity(encoding))
            fail(QStringLiteral("sent compressed (%1)").arg(PeerText::forLog(encoding, 32)));
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpDownIcon::writeToFile);
    connect(m_reply, &QNetworkReply::errorOccurred, this, &HttpDownIcon::onError);
    connect(m_reply, &QNetworkReply::uploadProgress, this, &HttpDownIcon::onUploadProgress);
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownIcon::onFinished);
}

// The next URL of a redirect answer: http or https only, never from https
// down to http, at most MaxRedirects; else empty.
QUrl HttpDownIcon::redirectTarget()
{
    const QVariant target = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!target.isValid() || m_failed || m_reply->error() != QNetworkReply::NoError)
        return QUrl();
    const QUrl from = m_reply->url();
    const QUrl next = from.resolved(target.toUrl());
    const QString scheme = next.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool down = from.scheme() == QLatin1String("https") && scheme == QLatin1String("http");
    if (!web || down || ++m_redirects > MaxRedirects) {
        qCDebug(lcStore).noquote() << "icon redirect not followed:" << PeerText::forLog(m_url)
                                   << "to" << PeerText::forLog(next.toString());
        return QUrl();
    }
    return next;
}

void HttpDownIcon::writeToFile()
{
    if (!m_reply || m_failed)
        return;
    m_timer->start(TimeoutMs);
    const QByteArray bytes = m_reply->readAll();
    // What a redirect answer carries is not the icon.
    if (m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return;
    m_written += bytes.size();
    if (m_written > MaxIconBytes) {
        fail(QStringLiteral("larger than %1 bytes").arg(MaxIconBytes));
        return;
    }
    if (m_file->write(bytes) != bytes.size())
        fail(m_file->errorString());
}

void HttpDownIcon::fail(const QString &why)
{
    if (m_failed)
        return;
    m_failed = true;
    qCDebug(lcStore).noquote() << "icon download failed:" << PeerText::forLog(m_url) << why;
    if (m_reply)
        m_reply->abort();
}

void HttpDownIcon::onFinished()
{
    writeToFile();
    const QUrl next = redirectTarget();
    if (next.isValid()) {
        m_reply->deleteLater();
        get(next);
        return;
    }
    m_timer->stop();
    m_deadline->stop();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Only a whole icon takes its place in the cache.
    bool whole = !m_failed && m_reply->error() == QNetworkReply::NoError && status == 200 &&
                 m_written > 0 && (!length.isValid() || length.toLongLong() == m_written);
    if (whole && !m_file->commit()) {
        qCDebug(lcStore).noquote()
            << "cannot keep icon" << m_file->fileName() << m_file->errorString();
        whole = false;
    }
    if (!whole) {
        m_file->cancelWriting();
        if (!m_failed)
            qCDebug(lcStore).noquote() << "icon download failed:" << PeerText::forLog(m_url)
                                       << "status" << status << m_reply->errorString();
    }
    delete m_file;
    m_file = nullptr;
    m_reply->deleteLater();
    m_reply = nullptr;
    emit iconDownloadFinished();
    deleteLater();
}

void HttpDownIcon::onError(QNetworkReply::NetworkError errorCode)
{
    qCDebug(lcStore).noquote() << "httpError  errorCode: " << int(errorCode);
}

void HttpDownIcon::onUploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    qCDebug(lcStore).noquote() << "bytesSent: " << bytesSent << "  bytesTotal: " << bytesTotal;
}
