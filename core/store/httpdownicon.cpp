/*
 * Downloads one icon into its cache file and then deletes itself. start checks the URL, returns
 * early on a cache hit or a scheme other than http or https, opens a QSaveFile, starts the clock
 * and calls get. get creates one StoreExchange per hop, limited by the time left of the deadline.
 * onHead replaces the exchange when a redirect arrives, writeToFile receives the body pieces, and
 * onFinished decides whether the icon arrived whole. finish runs once: it commits or discards the
 * file, drops the exchange and emits iconDownloadFinished.
 */
#include "core/store/httpdownicon.h"

#include "core/base/peertext.h"
#include "core/store/storeexchange.h"
#include "core/store/storelog.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

HttpDownIcon::HttpDownIcon(const QString &cacheDir, QObject *parent)
    : QObject(parent), m_cacheDir(cacheDir)
{
}

HttpDownIcon::~HttpDownIcon()
{
    // Going away mid-download (the grid was cleared): drop the transfer; the
    // unfinished temporary file goes with the QSaveFile.
    delete m_exchange;
    delete m_file;
}

QString HttpDownIcon::cachePath(const QString &cacheDir, const QString &url)
{
    // The SHA-256 of the whole URL, as 64 hex characters, keeps different URLs apart and keeps
    // anything the URL contains out of the file name.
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
    // This exit emits no iconDownloadFinished, unlike the early exits that follow it.
    if (m_url.isEmpty()) {
        qCDebug(lcStore, "icon url not available");
        deleteLater();
        return;
    }
    const QString path = localPath();
    // A cached file counts as finished without any network traffic.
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
    // The clock starts once, so the deadline covers every redirect hop.
    m_clock.start();
    get(url);
}

void HttpDownIcon::get(const QUrl &url)
{
    // With the default 15000 ms deadline and 4000 ms already used by redirects, this hop gets
    // 11000 ms; qMax keeps the limit at least 1 ms once time has run out.
    m_exchange = new StoreExchange("GET", url, {}, QByteArray(), MaxIconBytes, this);
    // The deadline holds for the icon, however many redirects lead to it.
    m_exchange->setTimeouts(TimeoutMs, int(qMax<qint64>(1, m_deadlineMs - m_clock.elapsed())));
    connect(m_exchange, &StoreExchange::headReceived, this, &HttpDownIcon::onHead);
    connect(m_exchange, &StoreExchange::bodyData, this, &HttpDownIcon::writeToFile);
    connect(m_exchange, &StoreExchange::finished, this, &HttpDownIcon::onFinished);
    m_exchange->start();
}

void HttpDownIcon::onHead()
{
    const int status = m_exchange->status();
    // Only these five codes are followed; any other status, 304 included, is judged in onFinished.
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
        // What a redirect answer carries is not the icon: the next URL is asked
        // for at once.
        const QUrl next = redirectTarget();
        // The old exchange is detached before the abort so that m_exchange can take the next hop's
        // exchange or be null when finish runs.
        StoreExchange *done = m_exchange;
        m_exchange = nullptr;
        done->abort();
        done->deleteLater();
        if (next.isValid())
            get(next);
        else
            finish(false);
    }
}

// The next URL of a redirect answer: http or https only, never from https
// down to http, at most MaxRedirects; else invalid.
QUrl HttpDownIcon::redirectTarget()
{
    const QUrl from = m_exchange->url();
    const QUrl next = from.resolved(QUrl::fromEncoded(m_exchange->header("Location")));
    const QString scheme = next.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool down = from.scheme() == QLatin1String("https") && scheme == QLatin1String("http");
    // The counter grows only for acceptable schemes; with MaxRedirects at 5, the sixth such
    // redirect raises it to 6 and is refused.
    if (!web || down || ++m_redirects > MaxRedirects) {
        qCDebug(lcStore).noquote() << "icon redirect not followed:" << PeerText::forLog(m_url)
                                   << "to" << PeerText::forLog(next.toString());
        return QUrl();
    }
    return next;
}

void HttpDownIcon::writeToFile(const QByteArray &bytes)
{
    // A short write counts as a failure; finish then discards the partial file and aborts the
    // transfer.
    if (m_file->write(bytes) != bytes.size()) {
        qCDebug(lcStore).noquote()
            << "cannot write icon" << m_file->fileName() << m_file->errorString();
        finish(false);
    }
}

void HttpDownIcon::onFinished()
{
    const int status = m_exchange->status();
    // Only a whole icon takes its place in the cache.
    const bool whole = m_exchange->failure() == StoreExchange::Failure::None && status == 200 &&
                       m_exchange->bodyBytes() > 0;
    if (!whole) {
        qCDebug(lcStore).noquote()
            << "icon download failed:" << PeerText::forLog(m_url) << "status" << status
            << int(m_exchange->failure()) << m_exchange->errorString();
    }
    finish(whole);
}

void HttpDownIcon::finish(bool whole)
{
    // Guards against a second call, for example a write error followed by the exchange's own
    // finished signal.
    if (m_finished)
        return;
    m_finished = true;
    // A failed commit downgrades the result, so the temporary file is discarded as well.
    if (whole && !m_file->commit()) {
        qCDebug(lcStore).noquote()
            << "cannot keep icon" << m_file->fileName() << m_file->errorString();
        whole = false;
    }
    if (!whole)
        m_file->cancelWriting();
    delete m_file;
    m_file = nullptr;
    // m_exchange is null here when a refused redirect led to this call from onHead.
    if (m_exchange) {
        m_exchange->abort();
        m_exchange->deleteLater();
        m_exchange = nullptr;
    }
    // Emitted on every path through finish, whether the icon was kept or not.
    emit iconDownloadFinished();
    deleteLater();
}

#include "moc_httpdownicon.cpp"
