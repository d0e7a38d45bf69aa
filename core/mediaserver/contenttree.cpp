/*
 * Maps object IDs onto shared folders, their files, disc images, and the folders and titles inside
 * those images, producing the CdsObjects the ContentDirectory serves. Each request decodes an
 * ObjectId, and resolve checks it against the shares and the access check, splitting off any disc
 * image part. describe then builds the object itself and list builds its children. Plain folder
 * listings are cached by folder path, checked against the folder's time and a TTL and evicted
 * oldest first, while opened disc readers stay in a short most-recent list keyed by path, size and
 * time. decorate finally attaches probe results and thumbnail flags through the m_info and m_thumb
 * callbacks.
 */
#include "core/mediaserver/contenttree.h"

#include "core/disc/discreader.h"
#include "core/disc/dvdtitlereader.h"
#include "core/http/accesscheck.h"
#include "core/http/httppath.h"
#include "core/link/pushrule.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// Shares, folders, disc images, folders inside images and the "Titles" container all take this
// class.
const char folderClass[] = "object.container.storageFolder";

QString upnpClassOf(MediaTypes::Kind kind)
{
    switch (kind) {
    case MediaTypes::Video:
        return QStringLiteral("object.item.videoItem");
    case MediaTypes::Audio:
        return QStringLiteral("object.item.audioItem.musicTrack");
    case MediaTypes::Picture:
        return QStringLiteral("object.item.imageItem.photo");
    default:
        return QStringLiteral("object.item");
    }
}

// Files outside images: what the push rule takes (exact suffixes).
MediaTypes::Kind localItemKind(const QString &name)
{
    // Local files are shown only when the push rule takes their suffix; MediaTypes then decides
    // the kind reported.
    switch (PushRule::kindOf(name)) {
    case PushRule::Kind::Movie:
    case PushRule::Kind::Music:
    case PushRule::Kind::Image:
        return MediaTypes::kind(name);
    default:
        return MediaTypes::Other;
    }
}

// Files inside images: every video, song and picture (VOB, M2TS in capitals).
MediaTypes::Kind imageItemKind(const QString &name)
{
    // Inside images the push rule is not consulted, so any video, audio or picture suffix counts.
    const MediaTypes::Kind k = MediaTypes::kind(name);
    return k == MediaTypes::Video || k == MediaTypes::Audio || k == MediaTypes::Picture
               ? k
               : MediaTypes::Other;
}

// A name a disc may carry that can be a path segment of an ID.
bool usableName(const QString &name)
{
    // Rejects names that would break the slash-separated path in an ID or step out of it: empty,
    // ".", "..", any slash or backslash, and control characters below 0x20.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    for (QChar c : name) {
        if (c.unicode() < 0x20)
            return false;
    }
    return true;
}

// "year/month/day hour:minute" of the disc readers.
QDateTime discTime(const QString &text)
{
    // The unpadded pattern is tried first, then the zero-padded one. If neither parses, the time
    // is invalid, which CdsObject treats as having no date.
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy/M/d H:m"));
    if (!t.isValid())
        t = QDateTime::fromString(text, QStringLiteral("yyyy/MM/dd HH:mm"));
    return t;
}

QString join(const QString &rel, const QString &name)
{
    // The share root has an empty rel, so join("", "a") gives "a" and join("x", "a") gives "x/a",
    // with no leading slash.
    return rel.isEmpty() ? name : rel + QLatin1Char('/') + name;
}

QString parentRel(const QString &rel)
{
    // "x/y/a" gives "x/y", and "a" gives "", which is the share itself.
    const int slash = rel.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : rel.left(slash);
}

void sortByName(QList<CdsObject> *list)
{
    // Containers come before items, then titles in numeric, case-insensitive order, so "Disc 2"
    // precedes "Disc 10". The stable sort keeps the reading order for equal titles.
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list->begin(), list->end(), [&](const CdsObject &a, const CdsObject &b) {
        if (a.container != b.container)
            return a.container;
        return collator.compare(a.title, b.title) < 0;
    });
}

} // namespace

// What resolve learns about an ID and hands to describe and list.
struct ContentTree::Target
{
    const Share *share = nullptr;
    QString local; // the resolved plain file or folder, or the resolved image
    bool inImage = false;
    QString imageRel; // the image, relative to the share
    QString inner;    // inside the image: "" for its root, else "/..."
    DiscEntry entry;  // inside the image: the entry at inner
    bool isFolder = false;
    QFileInfo info; // plain files and folders
};

ContentTree::ContentTree() : m_rootTitle(QStringLiteral("Lumavane")) {}

ContentTree::~ContentTree() = default;

void ContentTree::setShares(const QList<Share> &shares)
{
    m_shares.clear();
    // Paths are normalized. A share with an empty path or an index outside 0–9 is dropped, and all
    // caches are cleared because a cached listing may belong to a removed share.
    for (Share s : shares) {
        s.path = HttpPath::normalize(s.path);
        if (!s.path.isEmpty() && s.index >= 0 && s.index <= 9)
            m_shares.append(s);
    }
    invalidate();
}

void ContentTree::invalidate(const QString &localFolder)
{
    // An empty argument drops every listing and closes the disc readers. A folder path drops only
    // that folder's listing.
    if (localFolder.isEmpty()) {
        m_listings.clear();
        m_listingOrder.clear();
        m_images.clear();
        return;
    }
    m_listings.remove(localFolder);
    m_listingOrder.removeAll(localFolder);
}

// Removes listings past listingTtlMs and returns the milliseconds until the next one expires, or
// -1 when none remain. For example, listings with 3000 and 800 ms left give 800. The readers are
// closed once no listing is left.
int ContentTree::dropExpired()
{
    qint64 next = -1;
    for (auto it = m_listings.begin(); it != m_listings.end();) {
        const qint64 left = listingTtlMs - it->age.elapsed();
        if (left <= 0) {
            m_listingOrder.removeAll(it.key());
            it = m_listings.erase(it);
            continue;
        }
        next = next < 0 ? left : std::min(next, left);
        ++it;
    }
    if (m_listings.isEmpty())
        m_images.clear();
    return int(next);
}

// Answers a pointer into m_shares, which stays valid until setShares rebuilds the list.
const ContentTree::Share *ContentTree::shareAt(int index) const
{
    for (const Share &s : m_shares) {
        if (s.index == index)
            return &s;
    }
    return nullptr;
}

// A reader is reused only if the image's size and time still match; a reused reader moves to the
// end as the most recent. If the image changed, its entry is dropped and the image reopened. The
// returned pointer is held through the list entry's shared_ptr.
DiscReader *ContentTree::reader(const QString &localImage)
{
    const QFileInfo info(localImage);
    const qint64 mtime = info.lastModified().toMSecsSinceEpoch();
    for (int i = 0; i < m_images.size(); ++i) {
        const std::shared_ptr<OpenImage> &open = m_images.at(i);
        if (open->path == localImage) {
            if (open->size == info.size() && open->mtimeMs == mtime) {
                m_images.move(i, m_images.size() - 1);
                return open->reader.get();
            }
            m_images.removeAt(i);
            break;
        }
    }
    auto open = std::make_shared<OpenImage>();
    open->path = localImage;
    open->size = info.size();
    open->mtimeMs = mtime;
    open->reader = DvdTitleReader::wrap(DiscReader::open(localImage));
    // A failed open is not remembered, so the next call tries again.
    if (!open->reader)
        return nullptr;
    m_images.append(open);
    // A few images stay open: a client browses one image at a time.
    while (m_images.size() > 4)
        m_images.removeFirst();
    return m_images.last()->reader.get();
}

bool ContentTree::resolve(const ObjectId &id, Target *t) const
{
    // The root needs no share. Every other ID must name a configured share and pass the path
    // safety check.
    if (id.kind == ObjectId::Root)
        return true;
    t->share = shareAt(id.share);
    if (!t->share || !ObjectId::isSafeRelativePath(id.path))
        return false;
    const QStringList within{t->share->path};
    QString imagePart;
    QString inner;
    const bool split = !id.path.isEmpty() &&
                       DiscReader::splitImagePath(QLatin1Char('/') + id.path, &imagePart, &inner);
    // The image part counts only if it passes the access check and is a regular file. Otherwise
    // the whole path is looked up as a plain path.
    if (split) {
        const QString localImage =
            AccessCheck::admit(HttpPath::normalize(t->share->path + imagePart), within);
        if (!localImage.isEmpty() && QFileInfo(localImage).isFile()) {
            t->inImage = true;
            t->local = localImage;
            t->imageRel = imagePart.mid(1);
            t->inner = inner;
        }
    }
    // Titles, DVD title and BD title IDs exist only inside an image.
    if (id.kind != ObjectId::Path && !t->inImage)
        return false;
    if (!t->inImage) {
        // Plain paths must pass the access check within the share. Folders always resolve, and
        // files only when a listing would show them.
        t->local = AccessCheck::admit(
            HttpPath::normalize(id.path.isEmpty() ? t->share->path
                                                  : t->share->path + QLatin1Char('/') + id.path),
            within);
        if (t->local.isEmpty())
            return false;
        t->info = QFileInfo(t->local);
        if (t->info.isDir()) {
            t->isFolder = true;
            return true;
        }
        // Only what a listing shows can be named.
        return t->info.isFile() && localItemKind(t->info.fileName()) != MediaTypes::Other;
    }
    // A Path with an empty inner is the image root. Titles and DVD titles must name the image
    // itself, and a BD title must be exactly "/BDMV/STREAM/<name>", as in
    // "/BDMV/STREAM/00001.m2ts" with three slashes.
    switch (id.kind) {
    case ObjectId::Path:
        t->isFolder = t->inner.isEmpty();
        return true; // the entry is looked up by describe() and list()
    case ObjectId::Titles:
    case ObjectId::DvdTitle:
        return t->inner.isEmpty();
    case ObjectId::BdTitle:
        return t->inner.startsWith(QLatin1String("/BDMV/STREAM/"), Qt::CaseInsensitive) &&
               t->inner.count(QLatin1Char('/')) == 3;
    default:
        return false;
    }
}

CdsObject ContentTree::shareObject(const Share &share) const
{
    // The share's ID has an empty path and its parent is the root "0". When the path has no last
    // segment, as with a root path, the whole path is the title.
    CdsObject o;
    o.id = ObjectId::forPath(share.index, QString()).toString();
    o.parentId = QStringLiteral("0");
    const QString name = QFileInfo(share.path).fileName();
    o.title = name.isEmpty() ? share.path : name;
    o.container = true;
    o.upnpClass = QLatin1String(folderClass);
    return o;
}

void ContentTree::decorate(CdsObject *o) const
{
    // Containers are never probed.
    if (o->container)
        return;
    // Items inside an image are probed by their image path and stamped with the image's time; they
    // get no thumbnail.
    if (o->localFile.isEmpty()) {
        // Inside an image: read through the image on the probe's worker.
        if (m_info && !o->imageFile.isEmpty())
            o->hasInfo = m_info(o->imageFile, o->size, o->imageMtimeMs, &o->info);
        return;
    }
    // The size and time come from the listing (or the lookup) just made.
    const qint64 mtime = o->date.toMSecsSinceEpoch();
    // Plain files are probed and thumbnailed keyed by path, size and modification time. Only
    // videos and pictures ask for a thumbnail.
    if (m_info)
        o->hasInfo = m_info(o->localFile, o->size, mtime, &o->info);
    if (m_thumb && (o->kind == MediaTypes::Video || o->kind == MediaTypes::Picture))
        o->hasThumbnail = m_thumb(o->localFile, o->size, mtime);
}

int ContentTree::object(const QString &idText, CdsObject *out)
{
    const ObjectId id = ObjectId::decode(idText);
    Target t;
    // A failure to decode, resolve or describe is answered as no such object.
    if (!id.isValid() || !resolve(id, &t) || !describe(id, t, out))
        return noSuchObject;
    // A container's child count is the size of a full listing; if listing fails it stays -1 (not
    // counted).
    if (out->container) {
        QList<CdsObject> kids;
        if (list(id, t, &kids))
            out->childCount = kids.size();
    }
    decorate(out);
    return 0;
}

int ContentTree::children(const QString &idText, QList<CdsObject> *out)
{
    const ObjectId id = ObjectId::decode(idText);
    Target t;
    if (!id.isValid() || !resolve(id, &t) || !list(id, t, out))
        return noSuchObject;
    // Every child is decorated on every call, so listing a folder runs the probe and thumbnail
    // callbacks once per item.
    for (CdsObject &o : *out)
        decorate(&o);
    return 0;
}

QString ContentTree::localFolder(const QString &idText) const
{
    const ObjectId id = ObjectId::decode(idText);
    Target t;
    // Only plain folders have a local folder. Shares count, while images and anything inside them
    // answer empty.
    if (id.kind != ObjectId::Path || !resolve(id, &t) || t.inImage || !t.isFolder)
        return QString();
    return t.local;
}

bool ContentTree::resolveItem(const QString &idText, CdsObject *out)
{
    return object(idText, out) == 0 && !out->container;
}

// Fills out only on success; on false, out is left as it was.
bool ContentTree::describe(const ObjectId &id, const Target &t, CdsObject *out)
{
    CdsObject o;
    o.id = id.toString();
    switch (id.kind) {
    case ObjectId::Root:
        o.id = QStringLiteral("0");
        o.parentId = QStringLiteral("-1");
        o.title = m_rootTitle;
        o.container = true;
        o.upnpClass = QStringLiteral("object.container");
        *out = o;
        return true;
    case ObjectId::Path:
        break;
    // The Titles container exists only if the image has at least one title.
    case ObjectId::Titles: {
        QList<CdsObject> titles;
        if (!listTitles(*t.share, t.imageRel, t.local, &titles) || titles.isEmpty())
            return false;
        o.parentId = ObjectId::forPath(id.share, t.imageRel).toString();
        o.title = QStringLiteral("Titles");
        o.container = true;
        o.upnpClass = QLatin1String(folderClass);
        *out = o;
        return true;
    }
    // A title is found by rebuilding the image's title list and matching its ID.
    case ObjectId::BdTitle:
    case ObjectId::DvdTitle: {
        QList<CdsObject> titles;
        if (!listTitles(*t.share, t.imageRel, t.local, &titles))
            return false;
        for (const CdsObject &title : qAsConst(titles)) {
            if (title.id == o.id) {
                *out = title;
                return true;
            }
        }
        return false;
    }
    default:
        return false;
    }

    // A share, a folder, a file, an image or a path inside one.
    if (id.path.isEmpty()) {
        *out = shareObject(*t.share);
        return true;
    }
    // The title is the last path segment, and the parent is the path one level up, which may be
    // the share.
    const QString rel = id.path;
    const int slash = rel.lastIndexOf(QLatin1Char('/'));
    o.title = rel.mid(slash + 1);
    o.parentId = ObjectId::forPath(id.share, parentRel(rel)).toString();
    // Plain paths take their size and time from the QFileInfo made by resolve.
    if (!t.inImage) {
        o.date = t.info.lastModified();
        if (t.isFolder) {
            o.container = true;
            o.upnpClass = QLatin1String(folderClass);
        } else {
            o.kind = localItemKind(o.title);
            o.upnpClass = upnpClassOf(o.kind);
            o.size = t.info.size();
            o.resPath = t.share->path + QLatin1Char('/') + rel;
            o.localFile = t.local;
        }
        *out = o;
        return true;
    }
    // The image itself is a container, but only if a reader can open it.
    if (t.inner.isEmpty()) { // the image itself
        o.date = QFileInfo(t.local).lastModified();
        o.container = true;
        o.upnpClass = QLatin1String(folderClass);
        *out = o;
        return reader(t.local) != nullptr;
    }
    DiscReader *r = reader(t.local);
    if (!r)
        return false;
    // Entries inside an image are looked up again here. Files of other kinds are refused, just as
    // listImage leaves them out.
    const DiscEntry e = r->entryInfo(t.inner);
    if (!e.found)
        return false;
    o.date = discTime(e.timeText);
    if (e.isDirectory) {
        o.container = true;
        o.upnpClass = QLatin1String(folderClass);
    } else {
        o.kind = imageItemKind(o.title);
        if (o.kind == MediaTypes::Other)
            return false;
        o.upnpClass = upnpClassOf(o.kind);
        o.size = e.size;
        o.resPath = t.share->path + QLatin1Char('/') + rel;
        o.imageFile = t.local + t.inner;
        // imageMtime prefers the open reader's stamp, so the probe key matches the image as it was
        // read.
        o.imageMtimeMs = imageMtime(t.local);
    }
    *out = o;
    return true;
}

bool ContentTree::list(const ObjectId &id, const Target &t, QList<CdsObject> *out)
{
    out->clear();
    switch (id.kind) {
    case ObjectId::Root:
        for (const Share &s : qAsConst(m_shares))
            out->append(shareObject(s));
        return true;
    case ObjectId::Titles:
        // An image without titles has no Titles container, so listing it fails.
        return listTitles(*t.share, t.imageRel, t.local, out) && !out->isEmpty();
    case ObjectId::Path:
        if (t.inImage)
            return listImage(*t.share, t.imageRel, t.inner, t.local, out);
        // Listing a plain file fails; only folders and shares list.
        return t.isFolder && listLocal(*t.share, id.path, t.local, out);
    default:
        return false;
    }
}

// The cache stores children before decoration, so decorate still runs on cached entries.
bool ContentTree::listLocal(const Share &share, const QString &rel, const QString &local,
                            QList<CdsObject> *out)
{
    const QFileInfo folder(local);
    // Adding, removing or renaming an entry changes the folder's time and misses the cache. A
    // change inside a file does not, so it waits for the TTL.
    const qint64 mtime = folder.lastModified().toMSecsSinceEpoch();
    auto kept = m_listings.find(local);
    if (kept != m_listings.end() && kept->folderMtimeMs == mtime &&
        !kept->age.hasExpired(listingTtlMs)) {
        // A hit moves the folder to the most recent end of m_listingOrder.
        m_listingOrder.removeAll(local);
        m_listingOrder.append(local);
        *out = kept->children;
        return true;
    }
    const QStringList within{share.path};
    const QFileInfoList entries =
        QDir(local).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    const QString parentId = ObjectId::forPath(share.index, rel).toString();
    for (const QFileInfo &e : entries) {
        // maxEntries counts only entries kept, not skipped ones.
        if (out->size() >= maxEntries)
            break;
        const QString name = e.fileName();
        // A link that leads out of the share is not shown (nor served).
        if (e.isSymLink() &&
            AccessCheck::admit(HttpPath::normalize(e.absoluteFilePath()), within).isEmpty())
            continue;
        CdsObject o;
        o.title = name;
        o.parentId = parentId;
        o.date = e.lastModified();
        const QString childRel = join(rel, name);
        o.id = ObjectId::forPath(share.index, childRel).toString();
        // A disc image file is listed as a folder so it can be browsed like one.
        if (e.isDir() || (e.isFile() && DiscReader::isImageName(name))) {
            o.container = true;
            o.upnpClass = QLatin1String(folderClass);
        } else if (e.isFile()) {
            o.kind = localItemKind(name);
            if (o.kind == MediaTypes::Other)
                continue;
            o.upnpClass = upnpClassOf(o.kind);
            o.size = e.size();
            o.resPath = share.path + QLatin1Char('/') + childRel;
            o.localFile = e.absoluteFilePath();
        } else {
            // Entries that are neither folders nor regular files are not shown.
            continue;
        }
        out->append(o);
    }
    sortByName(out);

    Listing listing;
    listing.children = *out;
    listing.folderMtimeMs = mtime;
    listing.age.start();
    m_listings.insert(local, listing);
    m_listingOrder.removeAll(local);
    m_listingOrder.append(local);
    // Beyond cachedFolders, the least recently used listings are dropped first.
    while (m_listingOrder.size() > cachedFolders)
        m_listings.remove(m_listingOrder.takeFirst());
    return true;
}

bool ContentTree::listImage(const Share &share, const QString &imageRel, const QString &inner,
                            const QString &localImage, QList<CdsObject> *out)
{
    DiscReader *r = reader(localImage);
    if (!r)
        return false;
    // A non-empty inner must name a directory inside the image.
    if (!inner.isEmpty()) {
        const DiscEntry self = r->entryInfo(inner);
        if (!self.found || !self.isDirectory)
            return false;
    }
    const QString rel = imageRel + inner;
    const QString parentId = ObjectId::forPath(share.index, rel).toString();
    const qint64 mtime = imageMtime(localImage);
    // At the image root, the Titles container comes first when there are titles, with its child
    // count already set.
    if (inner.isEmpty()) {
        QList<CdsObject> titles;
        if (listTitles(share, imageRel, localImage, &titles) && !titles.isEmpty()) {
            CdsObject o;
            o.id = ObjectId::titles(share.index, imageRel).toString();
            o.parentId = parentId;
            o.title = QStringLiteral("Titles");
            o.container = true;
            o.upnpClass = QLatin1String(folderClass);
            o.childCount = titles.size();
            out->append(o);
        }
    }
    QList<CdsObject> entries;
    for (const DiscEntry &e : r->listFolder(inner)) {
        // Unusable names and entries past maxEntries are skipped. Items of other kinds are dropped
        // later and do not count toward the cap.
        if (!usableName(e.name) || entries.size() >= maxEntries)
            continue;
        CdsObject o;
        o.title = e.name;
        o.parentId = parentId;
        o.date = discTime(e.timeText);
        const QString childRel = rel + QLatin1Char('/') + e.name;
        o.id = ObjectId::forPath(share.index, childRel).toString();
        if (e.isDirectory) {
            o.container = true;
            o.upnpClass = QLatin1String(folderClass);
        } else {
            o.kind = imageItemKind(e.name);
            if (o.kind == MediaTypes::Other)
                continue;
            o.upnpClass = upnpClassOf(o.kind);
            o.size = e.size;
            o.resPath = share.path + QLatin1Char('/') + childRel;
            o.imageFile = localImage + inner + QLatin1Char('/') + e.name;
            o.imageMtimeMs = mtime;
        }
        entries.append(o);
    }
    // Only the image's own entries are sorted, so the Titles container stays first.
    sortByName(&entries);
    out->append(entries);
    return true;
}

bool ContentTree::listTitles(const Share &share, const QString &imageRel, const QString &localImage,
                             QList<CdsObject> *out)
{
    DiscReader *r = reader(localImage);
    if (!r)
        return false;
    const QString parentId = ObjectId::titles(share.index, imageRel).toString();
    const QString imageUrl = share.path + QLatin1Char('/') + imageRel;
    const qint64 mtime = imageMtime(localImage);
    QList<CdsObject> titles;
    // Each DVD title set becomes a video named "Title <set>". Its date is taken from the first
    // part's entry.
    for (const DvdTitleReader::Title &dvd : DvdTitleReader::titles(*r)) {
        CdsObject o;
        o.id = ObjectId::dvdTitle(share.index, imageRel, dvd.set).toString();
        o.parentId = parentId;
        o.title = QStringLiteral("Title %1").arg(dvd.set);
        o.kind = MediaTypes::Video;
        o.upnpClass = upnpClassOf(o.kind);
        o.size = dvd.size;
        o.date = discTime(r->entryInfo(dvd.parts.first()).timeText);
        o.resPath = imageUrl + DvdTitleReader::titlePath(dvd.set);
        o.imageFile = localImage + DvdTitleReader::titlePath(dvd.set);
        o.imageMtimeMs = mtime;
        titles.append(o);
    }
    // Every .m2ts file in /BDMV/STREAM becomes a title, in any letter case.
    for (const DiscEntry &e : r->listFolder(QStringLiteral("/BDMV/STREAM"))) {
        if (e.isDirectory || !usableName(e.name) ||
            !e.name.endsWith(QLatin1String(".m2ts"), Qt::CaseInsensitive))
            continue;
        CdsObject o;
        const QString inner = QStringLiteral("/BDMV/STREAM/") + e.name;
        o.id = ObjectId::bdTitle(share.index, imageRel + inner).toString();
        o.parentId = parentId;
        o.title = e.name;
        o.kind = MediaTypes::Video;
        o.upnpClass = upnpClassOf(o.kind);
        o.size = e.size;
        o.date = discTime(e.timeText);
        o.resPath = imageUrl + inner;
        o.imageFile = localImage + inner;
        o.imageMtimeMs = mtime;
        titles.append(o);
    }
    // Longest first: the main feature, then extras. Once the probe knows
    // every title's duration, by duration; until then the size stands for
    // the length (a disc's streams mostly share one bit rate).
    bool durations = true;
    // Decorating runs the probe for every title. Durations are used only if all titles have one.
    for (CdsObject &o : titles) {
        decorate(&o);
        durations = durations && o.hasInfo && o.info.durationMs > 0;
    }
    // Without full durations, size decides, so streams of 25 GB, 1 GB and 300 MB come in that
    // order. Equal keys keep DVD titles before BD streams.
    std::stable_sort(titles.begin(), titles.end(),
                     [durations](const CdsObject &a, const CdsObject &b) {
                         if (durations && a.info.durationMs != b.info.durationMs)
                             return a.info.durationMs > b.info.durationMs;
                         return a.size > b.size;
                     });
    *out = titles;
    return true;
}

qint64 ContentTree::imageMtime(const QString &localImage) const
{
    // An open reader's time is used so that item stamps match the image as it was opened.
    // Otherwise the file is asked.
    for (const std::shared_ptr<OpenImage> &open : m_images) {
        if (open->path == localImage)
            return open->mtimeMs;
    }
    return QFileInfo(localImage).lastModified().toMSecsSinceEpoch();
}
