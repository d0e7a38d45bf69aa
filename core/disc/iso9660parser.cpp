#include "core/disc/iso9660parser.h"

#include "core/disc/disclog.h"
#include "core/disc/fileblockinput.h"

#include <QStringList>
#include <QVector>
#include <QtEndian>

namespace {

constexpr int FirstDescriptorSector = 16;
// The descriptor set is short; anything longer than this is a broken image.
constexpr int MaxDescriptors = 64;
// Upper bounds for tables and directories read into memory at once, so that
// no image makes one request read, decode or hold much: a DVD's tables are a
// few sectors, a folder of 4 MiB holds some 90,000 entries.
constexpr quint32 MaxPathTableSize = 1024 * 1024;
constexpr quint32 MaxDirectorySize = 4 * 1024 * 1024;
constexpr int MaxPathParts = 8;

quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(p));
}

quint16 le16(const char *p)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(p));
}

// Joliet supplementary descriptors carry one of the UCS-2 escape sequences.
bool hasJolietEscape(const QByteArray &descriptor)
{
    const QByteArray escapes = descriptor.mid(88, 32);
    return escapes.contains("%/@") || escapes.contains("%/C") || escapes.contains("%/E");
}

} // namespace

Iso9660Parser::Iso9660Parser(const QString &imagePath, const QString &innerPath)
    : mIsoFilename(imagePath), mIsoLocalPath(innerPath),
      mOwnInput(std::make_unique<FileBlockInput>(imagePath)), mInput(mOwnInput.get())
{
    qCDebug(lcDisc, "<Iso9660Parser>    mIsoFilename=%s, mIsoLocalPath%s",
            qUtf8Printable(imagePath), qUtf8Printable(innerPath));
}

Iso9660Parser::Iso9660Parser(BlockInput *input, const QString &innerPath)
    : mIsoFilename(input ? input->path() : QString()), mIsoLocalPath(innerPath), mInput(input)
{
    qCDebug(lcDisc, "<Iso9660Parser>    mIsoFilename=%s, mIsoLocalPath%s",
            qUtf8Printable(mIsoFilename), qUtf8Printable(innerPath));
}

Iso9660Parser::~Iso9660Parser() = default;

QString Iso9660Parser::dateText(const uchar *time)
{
    return QStringLiteral("%1/%2/%3 %4:%5")
        .arg(int(time[0]) + 1900)
        .arg(time[1])
        .arg(time[2])
        .arg(time[3])
        .arg(time[4]);
}

QString Iso9660Parser::decodeName(const char *data, int length, bool joliet) const
{
    QString name;
    if (joliet && length >= 2) {
        QVector<ushort> units(length / 2);
        for (int i = 0; i < units.size(); ++i)
            units[i] = qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(data + 2 * i));
        name = QString::fromUtf16(units.constData(), units.size());
    } else {
        name = QString::fromUtf8(data, int(qstrnlen(data, uint(length))));
        // "." and ".." are single bytes 0 and 1 in both name sets.
        if (length == 1 && data[0] == 1)
            name = QString(QChar(1));
    }
    if (name.endsWith(QLatin1String(";1")))
        name.chop(2);
    return name;
}

// Picks the descriptor whose tree is read: the Joliet supplementary descriptor
// when the set has one, otherwise the primary descriptor. Bootable images put
// a boot record between the two, so the whole set is looked through.
bool Iso9660Parser::readVolume(Volume &volume)
{
    QByteArray primary;
    QByteArray joliet;
    for (int i = 0; i < MaxDescriptors; ++i) {
        const QByteArray d =
            mInput->readAt(qint64(FirstDescriptorSector + i) * SectorSize, SectorSize);
        if (d.size() < SectorSize || d.mid(1, 5) != "CD001")
            break;
        const uchar type = uchar(d[0]);
        if (type == 255)
            break;
        if (type == 1 && primary.isEmpty())
            primary = d;
        else if (type == 2 && joliet.isEmpty() && hasJolietEscape(d))
            joliet = d;
    }
    const QByteArray &chosen = joliet.isEmpty() ? primary : joliet;
    if (chosen.isEmpty())
        return false;
    volume.joliet = !joliet.isEmpty();
    volume.pathTableSize = le32(chosen.constData() + 132);
    volume.pathTableSector = le32(chosen.constData() + 140);
    volume.rootSector = le32(chosen.constData() + 156 + 2);
    return true;
}

qint64 Iso9660Parser::findDirectorySector(const QString &dirPath, bool &isJoliet)
{
    isJoliet = false;
    const QStringList parts = dirPath.split(QLatin1Char('/'));
    if (parts.size() >= MaxPathParts) {
        qCDebug(lcDisc,
                "Error: paths too deep to parse! iso9660 max depth is 8, the path depth is %d.",
                int(parts.size()));
        return -1;
    }
    if (!mInput || !mInput->open())
        return -1;
    Volume volume;
    qint64 sector = -1;
    if (readVolume(volume)) {
        isJoliet = volume.joliet;
        sector = findDirectory(dirPath, volume);
    }
    mInput->close();
    qCDebug(lcDisc, "dirSectorNum=%lld", sector);
    return sector;
}

// Resolves the path through the path table: each part must be a record whose
// parent is the record matched for the part before it.
qint64 Iso9660Parser::findDirectory(const QString &dirPath, const Volume &volume)
{
    const QStringList parts = dirPath.split(QLatin1Char('/'));
    if (parts.size() >= MaxPathParts)
        return -1;
    qCDebug(lcDisc, "seekto path table sector: %u", volume.pathTableSector);
    const quint32 tableSize = qMin(volume.pathTableSize, MaxPathTableSize);
    const QByteArray table =
        mInput->readAt(qint64(volume.pathTableSector) * SectorSize, qint64(tableSize));

    struct Record
    {
        quint32 sector;
        quint16 parent;
        QString name;
    };
    QVector<Record> records;
    int pos = 0;
    while (pos + 8 <= table.size()) {
        const int n = uchar(table[pos]);
        const int size = 8 + n + (n & 1);
        if (n == 0 || pos + size > table.size()) {
            qCDebug(lcDisc, "error: Path table pointer out of bound!");
            break;
        }
        const char *rec = table.constData() + pos;
        records.append({le32(rec + 2), le16(rec + 6), decodeName(rec + 8, n, volume.joliet)});
        pos += size;
    }
    if (records.isEmpty())
        return -1;

    int current = 1; // record numbers count from 1; the first record is the root
    qint64 sector = volume.rootSector;
    for (int level = 1; level < parts.size(); ++level) {
        int match = 0;
        for (int i = current; i < records.size(); ++i) {
            if (records[i].parent == current && records[i].name == parts[level]) {
                match = i + 1;
                break;
            }
        }
        if (match == 0)
            return -1;
        current = match;
        sector = records[match - 1].sector;
    }
    return sector;
}

// The whole extent of a directory, as long as its "." record says, so that
// folders whose records fill several sectors are read completely.
QByteArray Iso9660Parser::readDirectory(quint32 sector)
{
    const qint64 offset = qint64(sector) * SectorSize;
    QByteArray first = mInput->readAt(offset, SectorSize);
    if (first.size() < 34)
        return first;
    quint32 length = SectorSize;
    const int recordLength = uchar(first[0]);
    if (recordLength >= 34 && uchar(first.at(32)) == 1 && first.at(33) == '\0' &&
        le32(first.constData() + 2) == sector)
        length = le32(first.constData() + 10);
    length = qBound<quint32>(SectorSize, length, MaxDirectorySize);
    length = (length + SectorSize - 1) / SectorSize * SectorSize;
    if (length == SectorSize)
        return first;
    return mInput->readAt(offset, length);
}

bool Iso9660Parser::parseRecord(const QByteArray &dir, int pos, bool joliet, IsoEntry &entry,
                                bool &isSelf) const
{
    const char *rec = dir.constData() + pos;
    const int idLength = uchar(rec[32]);
    const int recordLength = uchar(rec[0]);
    if (33 + idLength > recordLength)
        return false;
    isSelf = idLength == 1 && rec[33] == 0;
    entry.extent = le32(rec + 2);
    entry.size = le32(rec + 10);
    entry.date = dateText(reinterpret_cast<const uchar *>(rec + 18));
    entry.flags = uchar(rec[25]);
    entry.name = decodeName(rec + 33, idLength, joliet && idLength > 1);
    return true;
}

// Calls visit for every record of the directory except ".", in disc order,
// until visit answers false; then answers how many records follow (counted,
// not decoded).
int Iso9660Parser::scanDirectory(const QByteArray &dir, bool joliet,
                                 const std::function<bool(const IsoEntry &)> &visit) const
{
    int pos = 0;
    bool counting = false;
    int rest = 0;
    while (pos < dir.size()) {
        const int sectorEnd = qMin((pos / SectorSize + 1) * SectorSize, int(dir.size()));
        const int length = uchar(dir[pos]);
        if (length == 0) {
            // Records never cross a sector; the rest of this one is padding.
            pos = sectorEnd;
            continue;
        }
        if (length < 34 || pos + length > sectorEnd) {
            qCDebug(lcDisc, "error: Path table pointer out of bound!");
            return rest;
        }
        if (counting) {
            const bool isSelf = uchar(dir[pos + 32]) == 1 && dir[pos + 33] == '\0';
            rest += isSelf ? 0 : 1;
            pos += length;
            continue;
        }
        IsoEntry entry;
        bool isSelf = false;
        if (!parseRecord(dir, pos, joliet, entry, isSelf)) {
            qCDebug(lcDisc, "error: Path table pointer out of bound!");
            return rest;
        }
        pos += length;
        if (!isSelf && !visit(entry))
            counting = true;
    }
    return rest;
}

IsoEntry Iso9660Parser::fileInfo(const QString &filePath)
{
    const int slash = filePath.lastIndexOf(QLatin1Char('/'));
    const QString dirPath = slash < 0 ? QString() : filePath.left(slash);
    const QString name = filePath.mid(slash + 1);

    bool joliet = false;
    const qint64 sector = findDirectorySector(dirPath, joliet);
    if (sector < 0 || !mInput->open())
        return IsoEntry();
    const QByteArray dir = readDirectory(quint32(sector));
    mInput->close();

    IsoEntry found;
    scanDirectory(dir, joliet, [&](const IsoEntry &entry) {
        qCDebug(lcDisc, "curr_file_name:%s, fileName:%s", qUtf8Printable(entry.name),
                qUtf8Printable(name));
        if (entry.name != name)
            return true;
        found = entry;
        return false;
    });
    return found;
}

QList<IsoEntry> Iso9660Parser::listDirectory(const QString &dirPath, qint64 *total)
{
    QList<IsoEntry> entries;
    if (total)
        *total = 0;
    bool joliet = false;
    const qint64 sector = findDirectorySector(dirPath, joliet);
    if (sector < 0)
        return entries;
    const bool opened = mInput->open();
    qCDebug(lcDisc, "iso file open:%s", opened ? "true" : "false");
    if (!opened)
        return entries;
    const QByteArray dir = readDirectory(quint32(sector));
    mInput->close();

    const int rest = scanDirectory(dir, joliet, [&](const IsoEntry &entry) {
        entries.append(entry);
        return entries.size() < MaxListedEntries;
    });
    if (total)
        *total = entries.size() + rest;
    return entries;
}

int Iso9660Parser::discType()
{
    if (!listDirectory(QStringLiteral("/BDMV/STREAM")).isEmpty())
        return listDirectory(QStringLiteral("/BDMV/STREAM/SSIF")).isEmpty() ? BluRay : BluRay3d;
    if (!listDirectory(QStringLiteral("/VIDEO_TS")).isEmpty())
        return DvdVideo;
    return NoDisc;
}
