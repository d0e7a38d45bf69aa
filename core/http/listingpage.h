#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QVector>

class QHttpResponse;

// One row of a listing page.
struct ListingRow
{
    QString kind;
    QString path; // local path the link names (file server URL path without its leading "/")
    QString name;
    QString time;
    qint64 size = 0;
};

// One entry of a folder inside a disc image, as the image folder page shows it.
struct ImageFolderEntry
{
    QString name;
    bool isDir = false;
    QString time;
    qint64 size = 0;
};

// The HTML pages that answer folder requests: the shared-folder page for "/",
// the sortable local folder page, and the page of a folder inside a disc image.
// The TV parses these pages, so their text is fixed to the byte.
class ListingPage
{
public:
    // sharedFolders: the enabled shared folders as configured.
    static void sharedFolderPage(QHttpResponse *rsp, const QStringList &sharedFolders);
    // offeredFolders: every folder on offer; links inside the folder that lead
    // out of them are left out.
    static void localFolderPage(QHttpResponse *rsp, const QString &folderPath,
                                const QString &sortKey, const QStringList &offeredFolders);
    // omitted: entries of the folder that entries leaves out.
    static void imageFolderPage(QHttpResponse *rsp, const QVector<ImageFolderEntry> &entries,
                                const QString &linkBase, qint64 omitted = 0);

    // Most rows on one page; a last row says how many entries were left out.
    static constexpr int maxRows = 10000;

    // The kind column of the local folder page: "DIR", "FILE", and for ".iso"
    // files "UDF ISO FILE" (a UDF image) or "BD ISO FILE" (an ISO 9660 image
    // with a DVD or Blu-ray layout).
    static QString entryKind(const QFileInfo &entry);

    // Building blocks, pure so that they can be checked on their own.
    // The first maxRows rows; when entries are left out (omitted, plus rows
    // past maxRows) a last row without a link says how many.
    static QByteArray build(const QString &headerRow, const QVector<ListingRow> &rows,
                            qint64 omitted = 0);
    static QString plainHeaderRow();
    static QString sortHeaderRow(const QString &sortKey);
    static QVector<ListingRow> sharedFolderRows(const QStringList &sharedFolders);
    // The first maxRows entries in order; *omitted (when given) counts the rest.
    static QVector<ListingRow> localFolderRows(const QString &folderPath, const QString &sortKey,
                                               const QStringList &offeredFolders,
                                               qint64 *omitted = nullptr);
    static QVector<ListingRow> imageFolderRows(const QVector<ImageFolderEntry> &entries,
                                               const QString &linkBase);
    static QString escapeHtml(const QString &text);
    static QString linkPath(const QString &path);
    // A modification time as the pages and the Last-Modified header show it:
    // local time, the system's short date-and-time format.
    static QString timeText(const QDateTime &time);

private:
    static void send(QHttpResponse *rsp, const QByteArray &page, const QString &contentType);
};
