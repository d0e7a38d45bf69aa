#pragma once

#include "core/link/appinfo.h"

#include <QList>
#include <QObject>

class Config;
class HttpCommunicate;
class StoreIcons;

// What the store grid shows and asks for, without the widgets: the ranked
// list, twenty apps a page, each page asked for once and only when the one
// before has arrived; a search (ten apps, no paging); and which answer
// belongs to the grid: an answer to a request that a refresh or a search
// replaced is dropped. The store is offered while a TV that installs from it
// is linked (offer), but nothing is asked of it until the grid is in view
// (show): a store that cannot be reached is told where the user looks for
// it, not over another page. Without a store configured nothing is asked.
class StoreBrowser : public QObject
{
    Q_OBJECT

public:
    static constexpr int pageSize = 20;

    // config names the store (STORE_URL), read at every request; the caller
    // keeps it alive.
    explicit StoreBrowser(Config &config, QObject *parent = nullptr);

    HttpCommunicate *client() const { return m_client; }
    StoreIcons *icons() const { return m_icons; }

    enum class State
    {
        Closed,  // no TV that installs from the store: the empty state
        NoStore, // offered, but no store is configured
        Waiting, // offered; asked for nothing until the grid is in view
        Grid,    // the grid shows what came and what is on its way
        Failed,  // the store could not answer the first page or a search
    };
    Q_ENUM(State)

    State state() const { return m_state; }
    // Why the last request failed; empty after one that did not.
    QString failure() const { return m_failure; }
    // A store is configured (STORE_URL, LUMAVANE_STORE_URL or the built-in one).
    bool isConfigured() const;

    // The one-based position where the next page starts.
    int nextStart() const { return m_nextStart; }
    bool isSearchMode() const { return m_searchMode; }
    // A page or search is on its way.
    bool isLoading() const { return m_request != 0; }

public slots:
    // The bound TV installs from the store; nothing is asked yet.
    void offer();
    // No such TV (any more): the empty state.
    void close();
    // The grid is in view: the first time since the store was offered (or
    // its address changed) the ranked list is asked for.
    void show();
    // The store's address may have changed: what was shown goes, and the
    // next show() asks the new one.
    void reconfigure();
    // Asks again what failed: the first page, a later one or the search.
    void retry();
    // The ranked list from the one-based position start; 1 starts afresh,
    // another start waits for nothing: it is not asked while a page is on
    // its way.
    void loadRankApps(int start);
    // The grid was scrolled to its end: the next page, unless searching or
    // a page is on its way.
    void loadMore();
    void refresh();
    void search(const QString &title);
    // The search field changed: emptied while searching, the ranked list
    // comes back from the top.
    void searchTextChanged(const QString &text);

signals:
    void stateChanged(StoreBrowser::State state);
    // The grid is shown (true) or the empty state (false).
    void gridShown(bool shown);
    // The grid empties: what it held and what it asked for go.
    void gridCleared();
    // apps go to the grid from the one-based position start.
    void appsArrived(int start, const QList<AppInfo> &apps);
    // The store could not answer: error for the user. After the first page or
    // a search the state is Failed; after a later page the grid stays.
    void failed(const QString &error);

private:
    void setState(State state);
    void clear();
    void onApps(int request, const QList<AppInfo> &apps);
    void onFailed(int request, const QString &error);

    Config &m_config;
    HttpCommunicate *m_client;
    StoreIcons *m_icons;
    State m_state = State::Closed;
    QString m_failure;
    QString m_searchTitle; // what the search mode searched for
    int m_nextStart = 1;
    bool m_searchMode = false;
    int m_request = 0;      // the request whose answer the grid waits for; 0 none
    int m_requestStart = 1; // where its apps go
};
