/*
 * Turns UdfParser's entries into DiscEntry values and passes reads and locate on to the parser
 * after checking the arguments. A file with a recorded extent that did not map into the image is
 * reported as not found.
 */
#include "core/disc/udfdiscreader.h"

namespace {
DiscEntry fromUdf(const UdfEntry &e)
{
    DiscEntry entry;
    entry.name = e.name;
    entry.found = !e.isEmpty();
    // A file whose recorded data lies nowhere in the image cannot be served.
    if (!e.isDirectory()) {
        for (const UdfExtent &extent : e.extents) {
            // readAllocation leaves position 0 on an extent whose block could not be mapped.
            if (extent.type == UdfExtent::Recorded && extent.position == 0)
                entry.found = false;
        }
    }
    entry.isDirectory = e.isDirectory();
    entry.timeText = e.timeText();
    entry.size = qint64(e.size);
    return entry;
}
} // namespace

UdfDiscReader::UdfDiscReader(const QString &imagePath) : m_input(imagePath) {}

DiscEntry UdfDiscReader::entryInfo(const QString &path)
{
    return fromUdf(m_parser.fileInfo(path));
}

QList<DiscEntry> UdfDiscReader::listFolder(const QString &path, qint64 *total)
{
    QList<DiscEntry> entries;
    const QList<UdfEntry> found = m_parser.listDirectory(path, total);
    for (const UdfEntry &e : found)
        entries.append(fromUdf(e));
    return entries;
}

qint64 UdfDiscReader::read(const QString &path, qint64 offset, qint64 length, char *into)
{
    if (offset < 0 || length < 0)
        return -1;
    // A zero-length read is answered without opening the image.
    if (length == 0)
        return 0;
    const qint64 got = m_parser.readFileData(path, offset, length, into);
    // The parser answers 0 for a failed read as well as for the end.
    if (got == 0 && offset < qint64(m_parser.currentEntry().size))
        return -1;
    return got;
}

bool UdfDiscReader::locate(const QString &path, qint64 offset, qint64 length, qint64 *imagePosition,
                           qint64 *run)
{
    if (offset < 0 || length <= 0)
        return false;
    return m_parser.locate(path, offset, length, imagePosition, run);
}
