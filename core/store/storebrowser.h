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
// is linked (open) and shows the empty state otherwise.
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

    // The one-based position where the next page starts.
    int nextStart() const { return m_nextStart; }
    bool isSearchMode() const { return m_searchMode; }
    // A page or search is on its way.
    bool isLoading() const { return m_request != 0; }

public slots:
    // The bound TV installs from the store: the grid loads the ranked list.
    void open();
    // No such TV (any more): the empty state.
    void close();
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
    // The grid is shown (true) or the empty state (false).
    void gridShown(bool shown);
    // The grid empties: what it held and what it asked for go.
    void gridCleared();
    // apps go to the grid from the one-based position start.
    void appsArrived(int start, const QList<AppInfo> &apps);
    // The store could not answer: the empty state, and error for the user.
    void failed(const QString &error);

private:
    void clear();
    void onApps(int request, const QList<AppInfo> &apps);
    void onFailed(int request, const QString &error);

    Config &m_config;
    HttpCommunicate *m_client;
    StoreIcons *m_icons;
    int m_nextStart = 1;
    bool m_searchMode = false;
    int m_request = 0;      // the request whose answer the grid waits for; 0 none
    int m_requestStart = 1; // where its apps go
};
