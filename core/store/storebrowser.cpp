#include "core/store/storebrowser.h"

#include "core/base/settings.h"
#include "core/store/httpcommunicate.h"
#include "core/store/storeendpoint.h"
#include "core/store/storeicons.h"
#include "core/store/storelog.h"

StoreBrowser::StoreBrowser(Config &config, QObject *parent)
    : QObject(parent), m_config(config),
      m_client(new HttpCommunicate(StoreEndpoint::baseUrl(Settings(config)), this)),
      m_icons(new StoreIcons(this))
{
    connect(m_client, &HttpCommunicate::appsArrived, this, &StoreBrowser::onApps);
    connect(m_client, &HttpCommunicate::requestFailed, this, &StoreBrowser::onFailed);
}

void StoreBrowser::open()
{
    emit gridShown(true);
    loadRankApps(1);
}

void StoreBrowser::close()
{
    emit gridShown(false);
}

void StoreBrowser::clear()
{
    m_client->abortAll();
    m_icons->abortAll();
    m_nextStart = 1;
    emit gridCleared();
}

void StoreBrowser::loadRankApps(int start)
{
    emit gridShown(true);
    m_searchMode = false;
    if (start <= 1) {
        // A fresh list: whatever was shown or asked for before goes.
        start = 1;
        clear();
    } else if (m_request != 0) {
        return; // a page is on its way; it is not asked for twice
    }
    m_client->setBaseUrl(StoreEndpoint::baseUrl(Settings(m_config)));
    m_requestStart = start;
    m_request = m_client->getRankApps(start);
}

void StoreBrowser::loadMore()
{
    if (m_nextStart > 1 && !m_searchMode && m_request == 0)
        loadRankApps(m_nextStart);
}

void StoreBrowser::refresh()
{
    loadRankApps(1);
}

void StoreBrowser::search(const QString &title)
{
    m_searchMode = true;
    clear();
    emit gridShown(true);
    m_client->setBaseUrl(StoreEndpoint::baseUrl(Settings(m_config)));
    m_requestStart = 1;
    m_request = m_client->searchApps(title);
}

void StoreBrowser::searchTextChanged(const QString &text)
{
    if (m_searchMode && text.isEmpty())
        loadRankApps(1);
}

void StoreBrowser::onApps(int request, const QList<AppInfo> &apps)
{
    // Answers to requests that a newer one replaced are not shown.
    if (request != m_request)
        return;
    m_request = 0;
    qCDebug(lcStore, "finishReadApps 1");
    const int start = m_requestStart;
    m_nextStart = start + apps.size();
    emit appsArrived(start, apps);
}

void StoreBrowser::onFailed(int request, const QString &error)
{
    if (request != m_request)
        return;
    m_request = 0;
    qCDebug(lcStore).noquote() << "finishReadApps: " << error;
    emit gridShown(false);
    emit failed(error);
}
