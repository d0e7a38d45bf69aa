/*
 * Turns Iso9660Parser's entries into DiscEntry values and serves a file's bytes by reading the
 * image at the file's extent. Listings and lookups go straight to the parser. read and locate
 * share a one-entry cache keyed by path, so a file read block by block is looked up once. The
 * parser reads through m_input, the same input that read uses.
 */
#include "core/disc/isodiscreader.h"

namespace {
DiscEntry fromIso(const IsoEntry &e)
{
    DiscEntry entry;
    entry.name = e.name;
    entry.found = !e.isEmpty();
    entry.isDirectory = e.isDirectory();
    entry.timeText = e.date;
    entry.size = qint64(e.size);
    return entry;
}
} // namespace

IsoDiscReader::IsoDiscReader(const QString &imagePath) : m_input(imagePath) {}

DiscEntry IsoDiscReader::entryInfo(const QString &path)
{
    return fromIso(m_parser.fileInfo(path));
}

QList<DiscEntry> IsoDiscReader::listFolder(const QString &path, qint64 *total)
{
    QList<DiscEntry> entries;
    const QList<IsoEntry> found = m_parser.listDirectory(path, total);
    for (const IsoEntry &e : found)
        entries.append(fromIso(e));
    return entries;
}

const IsoEntry &IsoDiscReader::cachedFile(const QString &path)
{
    if (path != m_cachedPath) {
        // A not-found result is cached too, so asking again for the same missing path does not
        // search the image again.
        m_cached = m_parser.fileInfo(path);
        m_cachedPath = path;
    }
    return m_cached;
}

bool IsoDiscReader::locate(const QString &path, qint64 offset, qint64 length, qint64 *imagePosition,
                           qint64 *run)
{
    // Example: extent 20, size 1000, offset 100 and length 4096 give position 20 * 2048 + 100 =
    // 41060 and a run of 900 bytes.
    const IsoEntry &e = cachedFile(path);
    if (e.isEmpty() || e.isDirectory() || offset < 0 || length <= 0 || offset >= qint64(e.size))
        return false;
    *imagePosition = qint64(e.extent) * Iso9660Parser::SectorSize + offset;
    *run = qMin(length, qint64(e.size) - offset);
    return true;
}

qint64 IsoDiscReader::read(const QString &path, qint64 offset, qint64 length, char *into)
{
    cachedFile(path);
    if (m_cached.isEmpty() || m_cached.isDirectory() || offset < 0 || length < 0)
        return -1;
    const qint64 size = qint64(m_cached.size);
    if (offset >= size)
        return 0;
    length = qMin(length, size - offset);
    // The extent is a sector number; the byte position can lie beyond 4 GiB.
    const qint64 start = qint64(m_cached.extent) * Iso9660Parser::SectorSize + offset;
    // The parser closes the image after each of its operations, so it is opened again here before
    // reading.
    if (!m_input.open())
        return -1;
    return m_input.readInto(start, into, length);
}
