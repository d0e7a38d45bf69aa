/*
 * Fetches store icons into the icon cache through HttpDownIcon, keeping one download per URL in
 * m_pending until it reports back; abortAll() drops every download still pending.
 */
#include "core/store/storeicons.h"

#include "core/base/icondir.h"
#include "core/store/httpdownicon.h"

StoreIcons::StoreIcons(QObject *parent)
    : QObject(parent), m_deadlineMs(HttpDownIcon::DefaultDeadlineMs)
{
}

QString StoreIcons::cachePath(const QString &url) const
{
    return HttpDownIcon::cachePath(IconDir(), url);
}

void StoreIcons::request(const QString &url)
{
    // An empty URL is ignored and a URL already on its way is not fetched twice; iconFinished is
    // emitted once, when that download ends.
    if (url.isEmpty() || m_pending.contains(url))
        return;
    auto *icon = new HttpDownIcon(IconDir(), this);
    m_pending.insert(url, icon);
    connect(icon, &HttpDownIcon::iconDownloadFinished, this, [this, url] {
        m_pending.remove(url);
        emit iconFinished(url);
    });
    icon->setUrl(url);
    icon->setDeadline(m_deadlineMs);
    icon->start();
}

void StoreIcons::abortAll()
{
    // The loop runs over a copy taken before m_pending is cleared; a download already destroyed
    // leaves a null QPointer, and deleting null does nothing.
    const QHash<QString, QPointer<HttpDownIcon>> pending = m_pending;
    m_pending.clear();
    for (const QPointer<HttpDownIcon> &icon : pending)
        delete icon;
}

#include "moc_storeicons.cpp"
