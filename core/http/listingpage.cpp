/*
 * Builds the HTML directory pages of the file server: the list of shared folders, a local folder
 * with sort links, and a folder inside a disc image. For each page a rows function produces
 * ListingRow values. build() then turns them into one table, capped at maxRows, with a count line
 * for the rest. send() delivers the table as a complete 200 answer that closes the connection.
 * Links are root-relative URLs made from local paths by HttpPath::encode(), with the leading "/"
 * removed by urlPathOf() and restored inside the href.
 */
#include "core/http/listingpage.h"

#include "core/disc/discreader.h"
#include "core/disc/iso9660parser.h"
#include "core/disc/udfparser.h"
#include "core/http/accesscheck.h"
#include "core/http/httppath.h"
#include "core/http/qhttpresponse.h"

#include <QDir>
#include <QLocale>

#include <algorithm>

namespace {
// A local path as it appears in a file server URL after the leading "/".
QString urlPathOf(const QString &localPath)
{
    // Drive paths have no leading slash and are kept as they are; "/home/a" becomes "home/a".
    return localPath.startsWith(QLatin1Char('/')) ? localPath.mid(1) : localPath;
}
} // namespace

QString ListingPage::escapeHtml(const QString &text)
{
    // Escapes the characters that could start markup or end an attribute. Single quotes stay,
    // because every attribute written here uses double quotes.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString ListingPage::linkPath(const QString &path)
{
    return HttpPath::encode(path);
}

QString ListingPage::timeText(const QDateTime &time)
{
    // Converted to local time and written in the system locale's short format, so the text depends
    // on the machine's settings.
    return QLocale::system().toString(time.toLocalTime(), QLocale::ShortFormat);
}

QString ListingPage::plainHeaderRow()
{
    return QStringLiteral("           <tr><th>&nbsp</th><th>Name</th><th>Last modified</th>"
                          "<th>Size</th></tr>\n");
}

QString ListingPage::sortHeaderRow(const QString &sortKey)
{
    const QString key = sortKey.toLower();
    // A column's link asks for its reverse order unless the page is already in that order, in
    // which case it asks for the forward one. For example, the key "nr" makes Name link to "N",
    // and any other key makes it link to "NR".
    return QStringLiteral("           <tr><th>&nbsp</th><th><a href=\"?sort=%1\">Name</a></th>"
                          "<th><a href=\"?sort=%2\">Last modified</a></th>"
                          "<th><a href=\"?sort=%3\">Size</a></th></tr>\n")
        .arg(key.startsWith(QLatin1String("nr")) ? QStringLiteral("N") : QStringLiteral("NR"),
             key.startsWith(QLatin1String("mr")) ? QStringLiteral("M") : QStringLiteral("MR"),
             key.startsWith(QLatin1String("sr")) ? QStringLiteral("S") : QStringLiteral("SR"));
}

QByteArray ListingPage::build(const QString &headerRow, const QVector<ListingRow> &rows,
                              qint64 omitted)
{
    QString page = QStringLiteral("<html><body><table>\n");
    page += headerRow;
    // Rows past maxRows are added to the count the caller has already skipped, so the footer
    // reports both.
    const int shown = qMin(rows.size(), maxRows);
    omitted += rows.size() - shown;
    for (const ListingRow &row : rows.mid(0, shown)) {
        // kind is one of the fixed strings and is inserted as it is. The path is percent-encoded,
        // name and time are HTML-escaped, and size is a number.
        page += QStringLiteral("<tr><td>%1</td><td><a href=\"/%2\">%3</a></td><td>%4</td>"
                               "<td>%5</td></tr>\n")
                    .arg(row.kind, linkPath(row.path), escapeHtml(row.name), escapeHtml(row.time),
                         QString::number(row.size));
    }
    // The footer row appears only when something was left out.
    if (omitted > 0)
        page += QStringLiteral("<tr><td>&nbsp</td><td>%1 more entries not shown</td><td></td>"
                               "<td></td></tr>\n")
                    .arg(omitted);
    page += QStringLiteral("</table></body></html>");
    return page.toUtf8();
}

QVector<ListingRow> ListingPage::sharedFolderRows(const QStringList &sharedFolders)
{
    QVector<ListingRow> rows;
    // folder is a copy, so lowering its case leaves the caller's list untouched.
    for (QString folder : sharedFolders) {
        // Drive-letter paths name folders whatever their case; POSIX paths
        // must stay exactly as they are or they name another folder.
        if (HttpPath::isDrivePath(folder))
            folder = folder.toLower();
        ListingRow row;
        row.kind = QStringLiteral("DIR");
        row.name = folder;
        // The row links to the folder itself through its URL form.
        row.path = urlPathOf(folder);
        rows.append(row);
    }
    return rows;
}

QString ListingPage::entryKind(const QFileInfo &entry)
{
    if (entry.isDir())
        return QStringLiteral("DIR");
    if (!DiscReader::isImageName(entry.fileName()))
        return QStringLiteral("FILE");
    const QString path = entry.absoluteFilePath();
    // Image names are judged by their content: first the UDF check, then an ISO 9660 probe. Each
    // opens the file, which costs one read per image entry on the page.
    if (isUdfIso(path))
        return QStringLiteral("UDF ISO FILE");
    // DVD images are called so too: the TV treats both alike.
    if (Iso9660Parser(path).discType() != Iso9660Parser::NoDisc)
        return QStringLiteral("BD ISO FILE");
    return QStringLiteral("FILE");
}

QVector<ListingRow> ListingPage::localFolderRows(const QString &folderPath, const QString &sortKey,
                                                 const QStringList &offeredFolders, qint64 *omitted)
{
    if (omitted)
        *omitted = 0;
    const QString key = sortKey.toLower();
    // Unsorted, because the comparator below sets the order. "." and ".." come back here and are
    // dropped in the loop.
    QFileInfoList entries = QDir(folderPath).entryInfoList(QDir::AllEntries, QDir::Unsorted);
    const bool byTime = key.startsWith(QLatin1Char('m'));
    const bool bySize = key.startsWith(QLatin1Char('s'));
    // A key starting with "m" sorts by time and one starting with "s" by size; any other key sorts
    // by name. A trailing "r" reverses the order, so "sr" means largest first.
    const bool reverse = key.endsWith(QLatin1Char('r'));
    auto before = [&](const QFileInfo &a, const QFileInfo &b) {
        // Folders always come first, even in reverse order, because reverse is applied only to
        // order below.
        if (a.isDir() != b.isDir())
            return a.isDir();
        int order = 0;
        if (byTime) {
            const qint64 ta = a.lastModified().toMSecsSinceEpoch();
            const qint64 tb = b.lastModified().toMSecsSinceEpoch();
            order = ta < tb ? -1 : (ta > tb ? 1 : 0);
        } else if (bySize) {
            // Folders count as size 0 when sorting by size, so ties among them fall to the name
            // comparison.
            const qint64 sa = a.isDir() ? 0 : a.size();
            const qint64 sb = b.isDir() ? 0 : b.size();
            order = sa < sb ? -1 : (sa > sb ? 1 : 0);
        }
        if (order == 0) {
            // The case-insensitive name decides first. The case-sensitive compare breaks ties such
            // as "a" and "A", so the order is fixed from one request to the next.
            order = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
            if (order == 0)
                order = a.fileName().compare(b.fileName(), Qt::CaseSensitive);
        }
        // Equal entries return false in both directions, which keeps the strict weak ordering that
        // std::sort requires.
        return reverse ? order > 0 : order < 0;
    };
    std::sort(entries.begin(), entries.end(), before);

    QString base = folderPath;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QVector<ListingRow> rows;
    for (const QFileInfo &entry : qAsConst(entries)) {
        const QString name = entry.fileName();
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // Kinds and times of entries past the cap would be worked out for nothing.
        if (rows.size() >= maxRows) {
            // omitted may be null, in which case the skipped entries are only not counted.
            if (omitted)
                ++*omitted;
            continue;
        }
        // The path is built from folderPath as given, not canonicalised, so links keep the
        // folder's own spelling.
        const QString path = base + name;
        // A link that leads out of the offered folders is not shown: its link
        // would be refused anyway, and its details belong to the outside.
        if (entry.isSymLink() &&
            AccessCheck::admit(HttpPath::normalize(path), offeredFolders).isEmpty())
            continue;
        ListingRow row;
        row.kind = entryKind(entry);
        row.path = urlPathOf(path);
        row.name = name;
        row.time = timeText(entry.lastModified());
        // Folders show size 0, the same value used for sorting.
        row.size = entry.isDir() ? 0 : entry.size();
        rows.append(row);
    }
    return rows;
}

QVector<ListingRow> ListingPage::imageFolderRows(const QVector<ImageFolderEntry> &entries,
                                                 const QString &linkBase)
{
    QVector<ListingRow> rows;
    for (const ImageFolderEntry &entry : entries) {
        ListingRow row;
        // Entries inside an image are only DIR or FILE; they are not probed as images themselves.
        row.kind = entry.isDir ? QStringLiteral("DIR") : QStringLiteral("FILE");
        // For example, linkBase "/media/a.iso" and name "VIDEO_TS" give the link path
        // "media/a.iso/VIDEO_TS".
        row.path = urlPathOf(linkBase + QLatin1Char('/') + entry.name);
        row.name = entry.name;
        row.time = entry.time;
        row.size = entry.size;
        rows.append(row);
    }
    return rows;
}

void ListingPage::send(QHttpResponse *rsp, const QByteArray &page, const QString &contentType)
{
    rsp->setHeader(QStringLiteral("Content-Type"), contentType);
    // Content-Length is the UTF-8 byte count, not the character count of the page.
    rsp->setHeader(QStringLiteral("Content-Length"), QString::number(page.size()));
    rsp->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
    // The head is written before end() hands over the body, and the connection closes once it is
    // sent.
    rsp->writeHead(200);
    rsp->end(page);
}

void ListingPage::sharedFolderPage(QHttpResponse *rsp, const QStringList &sharedFolders)
{
    // No omitted count is passed, so only the maxRows cap in build() can hide folders here.
    send(rsp, build(plainHeaderRow(), sharedFolderRows(sharedFolders)),
         QStringLiteral("text/html"));
}

void ListingPage::localFolderPage(QHttpResponse *rsp, const QString &folderPath,
                                  const QString &sortKey, const QStringList &offeredFolders)
{
    qint64 omitted = 0;
    // omitted arrives holding the entries localFolderRows skipped at the cap, and build() adds any
    // overflow of its own.
    const QVector<ListingRow> rows = localFolderRows(folderPath, sortKey, offeredFolders, &omitted);
    send(rsp, build(sortHeaderRow(sortKey), rows, omitted),
         QStringLiteral("text/html;charset=utf-8"));
}

void ListingPage::imageFolderPage(QHttpResponse *rsp, const QVector<ImageFolderEntry> &entries,
                                  const QString &linkBase, qint64 omitted)
{
    // The caller passes omitted because the image listing comes already trimmed.
    send(rsp, build(plainHeaderRow(), imageFolderRows(entries, linkBase), omitted),
         QStringLiteral("text/html"));
}
