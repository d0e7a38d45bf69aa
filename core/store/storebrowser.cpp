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

bool StoreBrowser::isConfigured() const
{
    return StoreEndpoint::baseUrl(Settings(m_config)).isValid();
}

void StoreBrowser::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void StoreBrowser::offer()
{
    // A link that comes back keeps what the grid shows.
    if (m_state == State::Closed || m_state == State::NoStore)
        setState(isConfigured() ? State::Waiting : State::NoStore);
}

void StoreBrowser::close()
{
    clear();
    m_request = 0;
    m_searchMode = false;
    m_failure.clear();
    setState(State::Closed);
    emit gridShown(false);
}

void StoreBrowser::show()
{
    if (m_state == State::Waiting || m_state == State::NoStore)
        loadRankApps(1);
}

void StoreBrowser::reconfigure()
{
    if (m_state == State::Closed) {
        // Nothing to ask, but the empty state tells whether a store is set.
        emit stateChanged(m_state);
        return;
    }
    clear();
    m_request = 0;
    m_searchMode = false;
    m_failure.clear();
    setState(isConfigured() ? State::Waiting : State::NoStore);
    emit gridShown(false);
}

void StoreBrowser::retry()
{
    if (m_searchMode)
        search(m_searchTitle);
    else
        loadRankApps(m_nextStart);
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
    const QUrl base = StoreEndpoint::baseUrl(Settings(m_config));
    if (!base.isValid()) {
        // Nothing to ask: the page says how to name a store.
        setState(State::NoStore);
        emit gridShown(false);
        return;
    }
    setState(State::Grid);
    emit gridShown(true);
    m_searchMode = false;
    if (start <= 1) {
        // A fresh list: whatever was shown or asked for before goes.
        start = 1;
        clear();
    } else if (m_request != 0) {
        return; // a page is on its way; it is not asked for twice
    }
    m_client->setBaseUrl(base);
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
    const QUrl base = StoreEndpoint::baseUrl(Settings(m_config));
    if (!base.isValid()) {
        setState(State::NoStore);
        emit gridShown(false);
        return;
    }
    m_searchMode = true;
    m_searchTitle = title;
    clear();
    setState(State::Grid);
    emit gridShown(true);
    m_client->setBaseUrl(base);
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
    m_failure.clear();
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
    m_failure = error;
    qCDebug(lcStore).noquote() << "finishReadApps: " << error;
    // A later page that fails leaves the pages before it on show.
    if (m_searchMode || m_requestStart <= 1) {
        setState(State::Failed);
        emit gridShown(false);
    }
    emit failed(error);
}

#include "moc_storebrowser.cpp"
