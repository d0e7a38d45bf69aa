#pragma once

#include "core/base/picturelimits.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class HttpDownIcon;

// The store's app icons for whoever shows them: each URL is fetched into the
// icon cache once (see HttpDownIcon), however many cells ask for it at once,
// and never again once cached.
class StoreIcons : public QObject
{
    Q_OBJECT

public:
    // An icon is shown a few dozen pixels wide; a picture beyond these is no
    // icon and is not decoded.
    static constexpr PictureLimits IconLimits{1024, 4 * 1024 * 1024};

    // Icons go to IconDir(), made again if it went.
    explicit StoreIcons(QObject *parent = nullptr);

    // Where the icon of url is cached (it may not be there yet).
    QString cachePath(const QString &url) const;
    // Fetches the icon of url unless it is cached or on its way; iconFinished
    // follows, at once for a cached one.
    void request(const QString &url);
    // Drops every download on its way (the grid that asked went); nothing is
    // left in the cache of them.
    void abortAll();
    int pending() const { return m_pending.size(); }
    // How long one icon may take in all (HttpDownIcon::DefaultDeadlineMs).
    void setDeadline(int ms) { m_deadlineMs = ms; }

signals:
    // The download of url ended; its cache file holds the icon if it arrived whole.
    void iconFinished(const QString &url);

private:
    QHash<QString, QPointer<HttpDownIcon>> m_pending;
    int m_deadlineMs;
};
