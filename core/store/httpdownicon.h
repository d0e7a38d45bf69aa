#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>

class QSaveFile;
class StoreExchange;

// Fetches one app icon into the icon cache once. The cache file is named from
// the whole URL (a hash, keeping a plain suffix), so different icons never
// share a file and nothing a store sends can name a file elsewhere. An icon
// is written to a temporary file and takes its cache name only when it
// arrived whole; a download that breaks off leaves no trace in the cache. An
// icon already in the cache is never fetched again. Redirects are followed to
// http and https only (never from https down to http), at most MaxRedirects.
// Icons come unpacked (identity encoding is asked for, any other refused) and
// are counted as they arrive; a download that passes MaxIconBytes, brings no
// data for TimeoutMs or has not ended by its deadline is given up.
class HttpDownIcon : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 MaxIconBytes = 4 * 1024 * 1024;
    static constexpr int TimeoutMs = 10000;
    static constexpr int DefaultDeadlineMs = 15000;
    static constexpr int MaxRedirects = 5;

    // cacheDir is the icon cache.
    explicit HttpDownIcon(const QString &cacheDir, QObject *parent = nullptr);
    ~HttpDownIcon() override;

    void setUrl(const QString &url) { m_url = url; }
    // How long the download may take in all, redirects included.
    void setDeadline(int ms) { m_deadlineMs = ms; }
    QString url() const { return m_url; }
    // Emits iconDownloadFinished() at once when the icon is cached already,
    // else when the download has ended (whether or not it succeeded); then
    // the object deletes itself.
    void start();
    QString localPath() const { return cachePath(m_cacheDir, m_url); }

    // The cache file of url inside cacheDir.
    static QString cachePath(const QString &cacheDir, const QString &url);

signals:
    void iconDownloadFinished();

private:
    void get(const QUrl &url);
    void onHead();
    QUrl redirectTarget();
    void writeToFile(const QByteArray &bytes);
    void onFinished();
    void finish(bool whole);

    QString m_cacheDir;
    QString m_url;
    StoreExchange *m_exchange = nullptr;
    QSaveFile *m_file = nullptr;
    QElapsedTimer m_clock; // since start()
    int m_deadlineMs = DefaultDeadlineMs;
    int m_redirects = 0;
    bool m_finished = false;
};
