#pragma once

#include "core/mediaserver/cdsobject.h"
#include "core/mediaserver/objectid.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class DiscReader;

// The ContentDirectory's tree, read from the file system on each request:
// the root holds one container per ticked share; folders and disc images are
// containers, the files the push rule takes (and inside images, every video,
// song and picture) are items. A disc image with DVD title sets or Blu-ray
// streams also holds a "Titles" container, longest title first (by the
// probe's durations once it knows them all, by size until then). Items inside
// images are probed through the image like plain files.
//
// Every ID is decoded and checked on every request: its share must be
// ticked, and the path (symbolic links resolved) must lie inside that share
// and exist; anything else is error 701, never a listing. Listings are kept
// for a few seconds per folder (while the folder's time stays the same), so
// that a client paging through a large folder does not list it each time,
// and dropped after that (dropExpired()), so nothing of a browse stays.
// No sockets: tests drive it directly.
class ContentTree
{
public:
    static constexpr int noSuchObject = 701;
    // A folder lists at most this many entries.
    static constexpr int maxEntries = 10000;
    static constexpr int cachedFolders = 32;
    static constexpr int listingTtlMs = 5000;

    struct Share
    {
        int index = -1; // the row of the share list, 0 to 9
        QString path;
    };

    // Media information and thumbnails: what is known now for the file of
    // this size and time (ms since the epoch); the callee may start working
    // on what is not, and must not block.
    using InfoLookup = std::function<bool(const QString &localFile, qint64 size, qint64 mtimeMs,
                                          MediaInfo *info)>;
    using ThumbnailLookup =
        std::function<bool(const QString &localFile, qint64 size, qint64 mtimeMs)>;

    ContentTree();
    ~ContentTree();

    void setShares(const QList<Share> &shares);
    const QList<Share> &shares() const { return m_shares; }
    void setInfoLookup(InfoLookup lookup) { m_info = std::move(lookup); }
    void setThumbnailLookup(ThumbnailLookup lookup) { m_thumb = std::move(lookup); }
    void setRootTitle(const QString &title) { m_rootTitle = title; }
    // Forgets kept listings (all, or one local folder's).
    void invalidate(const QString &localFolder = QString());
    // Forgets the listings kept past listingTtlMs, and the open images once
    // no listing is kept; answers the milliseconds until the next kept one
    // expires, or -1 when none is kept.
    int dropExpired();

    // The object with this ID: 0, or noSuchObject.
    int object(const QString &id, CdsObject *out);
    // The container's children, folders first then by name: 0, or noSuchObject
    // (also for an item).
    int children(const QString &id, QList<CdsObject> *out);
    // The local folder a container ID lists (a share or a folder in it); empty
    // for others. Used to watch browsed folders.
    QString localFolder(const QString &id) const;
    // The local file or image an item ID is served from, checked like a
    // request, and its URL path on the file server; false for others.
    bool resolveItem(const QString &id, CdsObject *out);

private:
    struct Listing
    {
        QList<CdsObject> children;
        qint64 folderMtimeMs = 0;
        QElapsedTimer age;
    };
    struct Target; // a decoded, checked ID

    bool resolve(const ObjectId &id, Target *t) const;
    CdsObject shareObject(const Share &share) const;
    bool describe(const ObjectId &id, const Target &t, CdsObject *out);
    bool list(const ObjectId &id, const Target &t, QList<CdsObject> *out);
    bool listLocal(const Share &share, const QString &rel, const QString &local,
                   QList<CdsObject> *out);
    bool listImage(const Share &share, const QString &imageRel, const QString &inner,
                   const QString &localImage, QList<CdsObject> *out);
    bool listTitles(const Share &share, const QString &imageRel, const QString &localImage,
                    QList<CdsObject> *out);
    DiscReader *reader(const QString &localImage);
    // The image's time as its open reader saw it (else as it is now).
    qint64 imageMtime(const QString &localImage) const;
    void decorate(CdsObject *o) const;
    const Share *shareAt(int index) const;

    QList<Share> m_shares;
    InfoLookup m_info;
    ThumbnailLookup m_thumb;
    QString m_rootTitle;
    QHash<QString, Listing> m_listings; // by local folder (or image + inner path)
    QStringList m_listingOrder;         // least recently used first
    struct OpenImage
    {
        QString path;
        qint64 size = 0;
        qint64 mtimeMs = 0;
        std::unique_ptr<DiscReader> reader;
    };
    QList<std::shared_ptr<OpenImage>> m_images; // most recently used last
};
