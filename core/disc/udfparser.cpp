/*
 * Reads UDF images. It checks the volume recognition sequence, then mounts the volume by following
 * the anchor to the volume descriptor sequence, the partition maps and the File Set Descriptor. It
 * then walks paths from the root through File Identifier Descriptors to file entries. Each public
 * operation opens the input, mounts afresh through findEntry unless prepareRead finds the same
 * path's entry still cached, and closes the input before returning. mVolume, mCurrent with
 * mCachedPath, the one-block cache and mDirectoryBudget are shared by all steps. Every block
 * address goes through mapBlock.
 */
#include "core/disc/udfparser.h"

#include "core/disc/blockinput.h"
#include "core/disc/disclog.h"
#include "core/disc/fileblockinput.h"

#include <QSet>
#include <QStringList>
#include <QVector>
#include <QtEndian>

#include <cstring>

namespace {

// Descriptor tag identifiers, compared with the first two bytes of each descriptor. TagInvalid is
// what checkedTag gives for a short or misplaced descriptor.
enum Tag : quint16
{
    TagAnchor = 2,
    TagPartition = 5,
    TagLogicalVolume = 6,
    TagTerminator = 8,
    TagFileSet = 256,
    TagFileIdentifier = 257,
    TagAllocationExtent = 258,
    TagFileEntry = 261,
    TagExtendedFileEntry = 266,
    TagInvalid = 65535,
};

// mount reads the Anchor Volume Descriptor Pointer only at this sector.
constexpr quint32 AnchorSector = 256;
// Bounds that keep broken or hostile images from making a walk run away.
constexpr quint32 MaxSequenceSectors = 512;
// MaxAllocationExtents bounds how many Allocation Extent Descriptors one readAllocation follows.
// MaxExtents bounds the extents gathered for one entry.
constexpr int MaxAllocationExtents = 4096;
constexpr int MaxExtents = 65536;
// The work of one lookup or listing is bounded, so that no image (a folder
// holding itself 350,000 times, a path of hundreds of levels) holds the
// caller for long: a folder is read up to MaxDirectorySize, all folders of one
// operation up to MaxDirectoryBudget, and a path has at most MaxPathParts parts.
constexpr quint64 MaxDirectorySize = 4 * 1024 * 1024;
constexpr quint64 MaxDirectoryBudget = 8 * 1024 * 1024;
// Caps one buffer built by readEntryData or readFileData at 256 MiB, which also keeps its size
// within an int.
constexpr qint64 MaxReadLength = 256 * 1024 * 1024;
constexpr int MaxPathParts = 32;

// No bounds check: the caller makes sure the bytes at at exist.
quint16 le16(const QByteArray &d, int at)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar *>(d.constData() + at));
}

quint32 le32(const QByteArray &d, int at)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(d.constData() + at));
}

quint64 le64(const QByteArray &d, int at)
{
    return qFromLittleEndian<quint64>(reinterpret_cast<const uchar *>(d.constData() + at));
}

// A volume structure descriptor holds structure type 0 in byte 0, the five-byte identifier in
// bytes 1 to 5 and version 1 in byte 6. A read shorter than 7 bytes fails the check.
bool checkStructure(const QByteArray &d, const char *identifier)
{
    return d.size() >= 7 && d[0] == 0 && d.mid(1, 5) == identifier && d[6] == 1;
}

// OSTA compressed unicode: after the compression byte, 8 (or 254) is one
// byte per character, 16 (or 255) two bytes big-endian; a zero character ends
// the name. The length is had without decoding, so that a lookup in a folder
// of many thousand names decodes only those of the right length.
bool isWide(const char *bytes)
{
    return uchar(bytes[0]) == 16 || uchar(bytes[0]) == 255;
}

int identifierLength(const char *bytes, int size)
{
    // The size check comes before isWide, which reads bytes[0].
    if (size < 1)
        return 0;
    if (isWide(bytes)) {
        int units = 0;
        // Example: bytes {16, 0, 'A', 0, 'B'} with size 5 give 2 units. A unit counts only when
        // both its bytes lie inside size, so an odd trailing byte is ignored.
        while (1 + 2 * units + 1 < size && (bytes[1 + 2 * units] || bytes[2 + 2 * units]))
            ++units;
        return units;
    }
    // Example: {8, 'A', 'B', 0} gives 2. Without a zero byte, every byte after the compression
    // byte counts.
    const void *end = memchr(bytes + 1, 0, size_t(size - 1));
    return end ? int(static_cast<const char *>(end) - (bytes + 1)) : size - 1;
}

QString decodeIdentifier(const char *bytes, int size)
{
    const int length = identifierLength(bytes, size);
    // Any compression byte other than 16 or 255 is read as one Latin-1 byte per character.
    if (!isWide(bytes))
        return QString::fromLatin1(bytes + 1, length);
    QString name(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        name[i] = QChar(ushort(uchar(bytes[1 + 2 * i]) << 8 | uchar(bytes[2 + 2 * i])));
    return name;
}

} // namespace

UdfParser::UdfParser(const QString &imagePath)
    : mOwnInput(std::make_unique<FileBlockInput>(imagePath)), mInput(mOwnInput.get())
{
}

// The first two constructors own a FileBlockInput; the BlockInput one borrows the caller's input,
// which must outlive the parser.
UdfParser::UdfParser(QFile *imageDevice)
    : mOwnInput(std::make_unique<FileBlockInput>(imageDevice)), mInput(mOwnInput.get())
{
}

UdfParser::UdfParser(BlockInput *input) : mInput(input) {}

UdfParser::~UdfParser()
{
    // Only an owned input is closed here; a borrowed one is left as the caller has it.
    if (mOwnInput)
        mOwnInput->close();
}

bool UdfParser::open()
{
    return mInput && mInput->open();
}

void UdfParser::close()
{
    if (mInput)
        mInput->close();
}

QString UdfParser::imagePath() const
{
    return mInput ? mInput->path() : QString();
}

bool UdfParser::recognize(BlockInput &input)
{
    // The input must already be open. Only sectors 16 and 17 are checked, each for its own
    // identifier.
    if (!checkStructure(input.readAt(16 * SectorSize, 16), "BEA01")) {
        qCDebug(lcDisc, "ERROR: BEA not found.");
        return false;
    }
    if (!checkStructure(input.readAt(17 * SectorSize, 16), "NSR03")) {
        qCDebug(lcDisc, "ERROR: NSR not found.");
        return false;
    }
    return true;
}

bool isUdfIso(BlockInput &input)
{
    // Opens the input itself and closes it again whatever the result.
    if (!input.open()) {
        qCDebug(lcDisc, "isUdfIso: file open failed!");
        return false;
    }
    const bool udf = UdfParser::recognize(input);
    input.close();
    return udf;
}

bool isUdfIso(const QString &imagePath)
{
    FileBlockInput input(imagePath);
    return isUdfIso(input);
}

// The tag identifier, or TagInvalid when the tag was not recorded where it
// was read.
int UdfParser::checkedTag(const QByteArray &descriptor, quint32 expectedLocation) const
{
    if (descriptor.size() < 16)
        return TagInvalid;
    // The tag records the descriptor's own location: a sector for volume descriptors, a block
    // within the partition for file structures. This is why readIcb and scanFids pass block
    // numbers.
    const quint32 location = le32(descriptor, 12);
    if (location != expectedLocation) {
        qCDebug(lcDisc, "ERROR: tag location dismatch: %u but wanted %u", location,
                expectedLocation);
        return TagInvalid;
    }
    return le16(descriptor, 0);
}

qint64 UdfParser::mapBlock(quint16 partition, quint32 block) const
{
    // Example: start sector 257, block 10, block size 2048 give 257 * 2048 + 20480 = 546816. The
    // arithmetic is done in 64 bits, so positions past 4 GiB come out right.
    if (partition >= mVolume.maps.size())
        return -1;
    const PartitionMap &map = mVolume.maps[partition];
    const quint64 offset = quint64(block) * mVolume.blockSize;
    if (!map.metadata)
        return qint64(quint64(map.start) * SectorSize + offset);
    quint64 logical = 0;
    // On the metadata partition, block * blockSize is an offset into the metadata file. Example:
    // extents of 4096 and 8192 bytes, block 3 of 2048 give offset 6144, which lies 2048 bytes into
    // the second extent.
    for (const UdfExtent &extent : map.fileExtents) {
        if (offset < logical + extent.length)
            return extent.type == UdfExtent::Recorded && extent.position
                       ? qint64(extent.position + (offset - logical))
                       : -1;
        logical += extent.length;
    }
    return -1;
}

QByteArray UdfParser::readBlock(Address address)
{
    const qint64 position = mapBlock(address.partition, address.block);
    if (position < 0)
        return QByteArray();
    // The entries of a folder may all name one entry block (a hostile image's
    // thousands of names for the folder itself): it is read once.
    if (position == mLastBlockAt && !mLastBlock.isEmpty())
        return mLastBlock;
    const QByteArray data = mInput->readAt(position, mVolume.blockSize);
    // A short read at the end of the image gives nothing rather than a partial block.
    if (data.size() != int(mVolume.blockSize))
        return QByteArray();
    mLastBlockAt = position;
    mLastBlock = data;
    return data;
}

// length bytes from offset within the extent that starts at block. Physical
// partitions are contiguous; the metadata partition is split where the
// metadata file's own extents are.
QByteArray UdfParser::readMapped(quint16 partition, quint32 block, quint64 offset, quint64 length)
{
    if (partition >= mVolume.maps.size())
        return QByteArray();
    const quint64 bs = mVolume.blockSize;
    // A physical partition is one contiguous run, so a single read serves any length.
    if (!mVolume.maps[partition].metadata) {
        const qint64 position = mapBlock(partition, block);
        return position < 0 ? QByteArray()
                            : mInput->readAt(position + qint64(offset), qint64(length));
    }
    QByteArray data;
    while (length > 0) {
        // The metadata file is walked block by block. Example: block size 2048, offset 3000 and
        // length 2000 read 1096 bytes from the second block, then 904 from the start of the third.
        const quint64 firstBlock = block + offset / bs;
        if (firstBlock > 0xffffffffu)
            break;
        const qint64 position = mapBlock(partition, quint32(firstBlock));
        if (position < 0)
            break;
        const quint64 inBlock = offset % bs;
        const quint64 n = qMin(length, bs - inBlock);
        const QByteArray piece = mInput->readAt(position + qint64(inBlock), qint64(n));
        data.append(piece);
        // A short piece ends the loop; what was gathered so far is returned.
        if (quint64(piece.size()) < n)
            break;
        offset += n;
        length -= n;
    }
    return data;
}

bool UdfParser::readDescriptorSequence(quint32 location, quint32 length,
                                       QList<QByteArray> &partitions, QByteArray &logicalVolume)
{
    // Example: a sequence length of 32768 gives 16 sectors. The count is capped at 512 sectors
    // whatever the anchor records.
    const quint32 sectors = qMin(length / SectorSize, MaxSequenceSectors);
    for (quint32 i = 0; i < sectors; ++i) {
        const quint64 sector = quint64(location) + i;
        if (sector > 0xffffffffu)
            break;
        const QByteArray d = mInput->readAt(qint64(sector) * SectorSize, SectorSize);
        if (d.size() < SectorSize)
            break;
        // A descriptor whose recorded location does not match comes back as TagInvalid and is
        // skipped, like any tag not handled here.
        const int tag = checkedTag(d, quint32(sector));
        if (tag == TagPartition) {
            // Byte 25 starts the partition contents identifier. A partition descriptor of another
            // kind ends the sequence.
            if (!d.mid(25).startsWith("+NSR03")) {
                qCDebug(lcDisc, "ERROR: Not NSR03 volume!");
                break;
            }
            partitions.append(d);
        } else if (tag == TagLogicalVolume && logicalVolume.isEmpty()) {
            logicalVolume = d;
        } else if (tag == TagTerminator) {
            break;
        }
    }
    // Succeeds only when at least one partition descriptor and a logical volume descriptor were
    // both found.
    return !partitions.isEmpty() && !logicalVolume.isEmpty();
}

// Builds the logical-to-image mapping from the Logical Volume Descriptor's
// partition maps. Type 1 maps (and sparable maps, whose sparing does not
// matter for a read-only image) address a physical partition directly; the
// metadata partition of UDF 2.50 is addressed through the metadata file.
bool UdfParser::setUpPartitionMaps(const QList<QByteArray> &partitions,
                                   const QByteArray &logicalVolume)
{
    // Matches the partition number in bytes 22 to 23 and returns the starting sector in bytes 188
    // to 191. The first match wins; ok is false when no descriptor has that number.
    auto startOf = [&](quint16 number, bool &ok) {
        for (const QByteArray &pd : partitions) {
            if (le16(pd, 22) == number) {
                ok = true;
                return le32(pd, 188);
            }
        }
        ok = false;
        return 0u;
    };

    // Metadata maps are finished only after all maps exist, because their metadata file is read
    // through a physical map.
    struct Pending
    {
        int index;
        quint16 partition;
        quint32 mainFile;
        quint32 mirrorFile;
    };
    QList<Pending> metadataMaps;
    // The map count is at 268 and the table length at 264. The table starts at 440 and is clamped
    // to the 2048-byte descriptor. Example: a table length of 6 gives one type 1 map ending at
    // 446.
    const quint32 mapCount = le32(logicalVolume, 268);
    const int tableEnd = int(qMin<quint64>(440 + quint64(le32(logicalVolume, 264)), SectorSize));
    int pos = 440;
    for (quint32 i = 0; i < mapCount && pos + 2 <= tableEnd; ++i) {
        const int type = uchar(logicalVolume[pos]);
        const int length = uchar(logicalVolume[pos + 1]);
        // A map that is too short or runs past the table stops the reading. The maps read so far
        // are kept.
        if (length < 6 || pos + length > tableEnd)
            break;
        PartitionMap map;
        bool ok = false;
        if (type == 1) {
            map.start = startOf(le16(logicalVolume, pos + 4), ok);
        } else if (type == 2 && length >= 64) {
            const QByteArray identifier = logicalVolume.mid(pos + 5, 23);
            const quint16 number = le16(logicalVolume, pos + 38);
            if (identifier.startsWith("*UDF Sparable Partition")) {
                map.start = startOf(number, ok);
            } else if (identifier.startsWith("*UDF Metadata Partition")) {
                // A metadata map's start stays 0, because mapBlock never uses the start for
                // metadata maps; only the partition's existence is checked.
                startOf(number, ok);
                map.metadata = true;
                // The index is taken before the append, so it is this map's own position. The
                // partition reference number is an index into maps.
                metadataMaps.append({mVolume.maps.size(), number, le32(logicalVolume, pos + 40),
                                     le32(logicalVolume, pos + 44)});
            }
        }
        if (!ok) {
            qCDebug(lcDisc, "ERROR: unsupported partition map %u.", i);
            return false;
        }
        mVolume.maps.append(map);
        pos += length;
    }
    if (mVolume.maps.isEmpty()) {
        // Volumes without maps still have one partition: address it directly.
        PartitionMap map;
        map.start = le32(partitions.first(), 188);
        mVolume.maps.append(map);
    }

    for (const Pending &pending : metadataMaps) {
        // The metadata file lives in the physical partition the map names.
        int physical = -1;
        // Looks for a non-metadata map starting at the same sector; the last match wins.
        for (int i = 0; i < mVolume.maps.size(); ++i) {
            bool ok = false;
            if (!mVolume.maps[i].metadata &&
                mVolume.maps[i].start == startOf(pending.partition, ok))
                physical = i;
        }
        if (physical < 0) {
            bool ok = false;
            // With no such map, one is appended after the volume's own maps, so the metadata file
            // has a physical map to be read through.
            PartitionMap map;
            map.start = startOf(pending.partition, ok);
            physical = mVolume.maps.size();
            mVolume.maps.append(map);
        }
        PartitionMap &map = mVolume.maps[pending.index];
        // The mirror file is tried only when the main metadata file cannot be loaded.
        if (!loadMetadataFile(map, physical, pending.mainFile) &&
            !loadMetadataFile(map, physical, pending.mirrorFile)) {
            qCDebug(lcDisc, "ERROR: metadata file not readable.");
            return false;
        }
    }
    return true;
}

bool UdfParser::loadMetadataFile(PartitionMap &map, int physicalIndex, quint32 block)
{
    UdfEntry file;
    // Embedded data is rejected because mapBlock needs block extents to address the metadata
    // partition.
    if (!readIcb({block, quint16(physicalIndex)}, QString(), file) || file.embedded)
        return false;
    // Cleared first, so a mirror attempt does not inherit extents from a failed main attempt.
    map.fileExtents.clear();
    for (const UdfExtent &extent : file.extents) {
        // Every extent must lie in the physical partition the file was read from.
        if (extent.partition != physicalIndex)
            return false;
        map.fileExtents.append(extent);
    }
    return !map.fileExtents.isEmpty();
}

bool UdfParser::mount()
{
    // Each mount starts from nothing, so nothing from an earlier image or failed mount lingers.
    mVolume = Volume();
    mCachedPath.clear();
    mLastBlock.clear();
    if (!recognize(*mInput)) {
        qCDebug(lcDisc, "No, it isn't a udf file.");
        return false;
    }

    const QByteArray anchor = mInput->readAt(qint64(AnchorSector) * SectorSize, SectorSize);
    if (anchor.size() < SectorSize || checkedTag(anchor, AnchorSector) != TagAnchor) {
        qCDebug(lcDisc, "ERROR: AVDP not found.");
        qCDebug(lcDisc, "AVDP failed!");
        return false;
    }

    QList<QByteArray> partitions;
    QByteArray logicalVolume;
    // The main sequence's extent has its length at 16 and its location at 20; the reserve copy's
    // are at 24 and 28. The reserve is read only when the main one fails, and the partial results
    // are cleared so the two do not mix.
    if (!readDescriptorSequence(le32(anchor, 20), le32(anchor, 16), partitions, logicalVolume)) {
        partitions.clear();
        logicalVolume.clear();
        readDescriptorSequence(le32(anchor, 28), le32(anchor, 24), partitions, logicalVolume);
    }
    const quint32 blockSize = logicalVolume.isEmpty() ? 0 : le32(logicalVolume, 212);
    if (partitions.isEmpty() || logicalVolume.isEmpty() ||
        (blockSize != 512 && blockSize != 1024 && blockSize != 2048 && blockSize != 4096)) {
        qCDebug(lcDisc, "VDS failed!");
        return false;
    }
    // Set before the maps, because loadMetadataFile reads blocks through mapBlock, which
    // multiplies by the block size.
    mVolume.blockSize = blockSize;
    if (!setUpPartitionMaps(partitions, logicalVolume)) {
        qCDebug(lcDisc, "VDS failed!");
        return false;
    }

    // The File Set Descriptor's address is a long allocation descriptor in
    // the Logical Volume Descriptor's contents use.
    const Address fileSet{le32(logicalVolume, 252), le16(logicalVolume, 256)};
    const QByteArray fsd = readBlock(fileSet);
    if (fsd.isEmpty() || checkedTag(fsd, fileSet.block) != TagFileSet) {
        qCDebug(lcDisc, "ERROR: FSD not found.");
        qCDebug(lcDisc, "FSD failed!");
        return false;
    }
    // The root folder's ICB is the long allocation descriptor at 400 in the File Set Descriptor:
    // block at 404, partition at 408.
    mVolume.root = {le32(fsd, 404), le16(fsd, 408)};
    mVolume.mounted = true;
    return true;
}

bool UdfParser::readAllocation(const QByteArray &block, int offset, int length, int adType,
                               quint16 partition, QList<UdfExtent> &extents)
{
    // Short descriptors take 8 bytes and name no partition, long ones 16, and the rest are read as
    // extended ones of 20.
    const int step = adType == 0 ? 8 : adType == 1 ? 16 : 20;
    QByteArray area = block.mid(offset, length);
    QSet<quint64> visited;
    int pos = 0;
    while (pos + step <= area.size()) {
        const quint32 raw = le32(area, pos);
        UdfExtent extent;
        // Example: raw 0xC0000800 gives a length of 2048 and type 3, a continuation.
        extent.length = raw & 0x3fffffff;
        extent.type = quint8(raw >> 30);
        if (adType == 0) {
            extent.block = le32(area, pos + 4);
            extent.partition = partition;
        } else if (adType == 1) {
            extent.block = le32(area, pos + 4);
            extent.partition = le16(area, pos + 8);
        } else {
            extent.block = le32(area, pos + 12);
            extent.partition = le16(area, pos + 16);
        }
        pos += step;
        // A zero length ends the list.
        if (extent.length == 0)
            break;
        const qint64 position = mapBlock(extent.partition, extent.block);
        // Extents that do not map are kept with position 0, which callers read as unmapped.
        extent.position = position < 0 ? 0 : quint64(position);

        if (extent.type != UdfExtent::Continuation) {
            // Too many extents rejects the whole entry.
            if (extents.size() >= MaxExtents)
                return false;
            extents.append(extent);
            continue;
        }
        // The descriptors go on in an Allocation Extent Descriptor.
        if (extent.position == 0)
            break;
        const quint64 key = quint64(extent.partition) << 32 | extent.block;
        // The partition and block are the key, so a chain that comes back to a descriptor it has
        // already read fails instead of looping.
        if (visited.contains(key) || visited.size() >= MaxAllocationExtents)
            return false;
        visited.insert(key);
        const QByteArray aed = readBlock({extent.block, extent.partition});
        if (aed.isEmpty() || checkedTag(aed, extent.block) != TagAllocationExtent) {
            qCDebug(lcDisc, "ERROR: Not an Allocation Extent Descriptor.");
            break;
        }
        // The descriptors' length is at 20 and they start at 24. The length is clamped to the
        // block; the continuation extent's own length is not used.
        const quint32 areaLength = qMin<quint32>(le32(aed, 20), quint32(aed.size() - 24));
        area = aed.mid(24, int(areaLength));
        pos = 0;
    }
    return true;
}

bool UdfParser::readIcb(Address icb, const QString &name, UdfEntry &entry)
{
    entry = UdfEntry();
    const QByteArray b = readBlock(icb);
    const int tag = b.isEmpty() ? TagInvalid : checkedTag(b, icb.block);
    // Extended File Entries are what UDF 2.50 discs carry; plain File Entries
    // are what UDF 2.01 tools write. Both are read.
    if (tag != TagExtendedFileEntry && tag != TagFileEntry) {
        qCDebug(lcDisc, "ERROR: root dir block is not a extend file entry.");
        return false;
    }
    const bool extended = tag == TagExtendedFileEntry;
    // Offsets differ between Extended File Entries and File Entries: timestamp at 92 or 84,
    // extended-attribute length at 208 or 168, descriptor length at 212 or 172. The descriptors
    // follow the extended attributes.
    const int timeAt = extended ? 92 : 84;
    const quint32 eaLength = le32(b, extended ? 208 : 168);
    const quint32 adLength = le32(b, extended ? 212 : 172);
    const quint64 adStart = quint64(extended ? 216 : 176) + eaLength;
    // Example: an extended entry with no extended attributes and 16 bytes of descriptors ends at
    // 232, inside the block.
    if (adStart + adLength > quint64(b.size())) {
        qCDebug(lcDisc, "ERROR: allocation descriptors run past the entry's block.");
        return false;
    }

    entry.name = name;
    // Byte 27 is the file type in the ICB tag, and bytes 34 to 35 below are its flags.
    entry.fileType = uchar(b[27]);
    entry.icbBlock = icb.block;
    entry.icbPartition = icb.partition;
    entry.modificationTime.typeAndZone = le16(b, timeAt);
    entry.modificationTime.year = le16(b, timeAt + 2);
    entry.modificationTime.month = uchar(b[timeAt + 4]);
    entry.modificationTime.day = uchar(b[timeAt + 5]);
    entry.modificationTime.hour = uchar(b[timeAt + 6]);
    entry.modificationTime.minute = uchar(b[timeAt + 7]);
    entry.modificationTime.second = uchar(b[timeAt + 8]);
    entry.modificationTime.centiseconds = uchar(b[timeAt + 9]);
    entry.dataLength = le64(b, 56);
    // readBlock succeeded for this same address, so mapBlock is not negative here.
    const quint64 icbPosition = quint64(mapBlock(icb.partition, icb.block));

    const int adType = le16(b, 34) & 7;
    if (adType == 3) {
        entry.embedded = true;
        entry.embeddedData = b.mid(int(adStart), int(adLength));
        // For embedded data, position is the byte in the image where the data starts inside the
        // entry's block.
        entry.position = icbPosition + adStart;
    } else if (!readAllocation(b, int(adStart), int(adLength), adType, icb.partition,
                               entry.extents)) {
        qCDebug(lcDisc, "ERROR: allocation descriptors do not end.");
        entry = UdfEntry();
        return false;
    } else {
        // The first extent gives 0 when there are none or when it did not map; the fallback
        // further down then uses the entry's own position.
        entry.position = entry.extents.isEmpty() ? 0 : entry.extents.first().position;
    }

    // A recorded length is trusted only as far as the allocation descriptors
    // cover it: a length of 2^63, or one past the last extent, promises bytes
    // the image does not hold.
    quint64 cover = 0;
    if (entry.embedded) {
        cover = quint64(entry.embeddedData.size());
    } else {
        for (const UdfExtent &extent : qAsConst(entry.extents))
            cover += extent.length;
    }
    if (entry.dataLength > cover) {
        qCDebug(lcDisc, "information length %llu beyond the %llu bytes its extents cover",
                entry.dataLength, cover);
        // Example: a length of 10000 over extents of 4096 and 2048 bytes is cut to 6144.
        entry.dataLength = cover;
    }

    // Entry kinds other than folder, file or real-time file keep size 0.
    if (entry.isDirectory())
        entry.size = SectorSize;
    else if (entry.fileType == UdfEntry::File || entry.fileType == UdfEntry::RealTimeFile)
        entry.size = entry.dataLength;
    // Files without data, and entries of other kinds, still exist: keep them
    // apart from the empty entry.
    if (entry.position == 0)
        entry.position = icbPosition;
    return true;
}

QByteArray UdfParser::readEntryData(const UdfEntry &entry, quint64 start, quint64 length)
{
    if (start >= entry.dataLength)
        return QByteArray();
    // Example: data length 5000, start 4096 and length 4096 give 904 bytes. The result is
    // truncated to what was actually read.
    length = qMin(qMin<quint64>(length, MaxReadLength), entry.dataLength - start);
    QByteArray data(int(length), Qt::Uninitialized);
    data.truncate(int(readEntryInto(entry, start, length, data.data())));
    return data;
}

// Gathers the bytes from the entry's extents in file order; a short count
// when an extent cannot be read.
qint64 UdfParser::readEntryInto(const UdfEntry &entry, quint64 start, quint64 length, char *into)
{
    if (start >= entry.dataLength)
        return 0;
    length = qMin(length, entry.dataLength - start);
    if (entry.embedded) {
        const QByteArray piece =
            entry.embeddedData.mid(int(qMin<quint64>(start, INT_MAX)), int(length));
        memcpy(into, piece.constData(), size_t(piece.size()));
        return piece.size();
    }

    qint64 done = 0;
    quint64 logical = 0;
    for (const UdfExtent &extent : entry.extents) {
        if (length == 0)
            break;
        const quint64 end = logical + extent.length;
        // Extents before start are skipped by adding up their lengths. Example: two 2048-byte
        // extents with start 3000 and length 500 read from 952 bytes into the second.
        if (start < end) {
            const quint64 inExtent = start - logical;
            const quint64 n = qMin(length, end - start);
            qCDebug(lcDisc, "<readFileData>    location num %u, length %u", extent.block,
                    extent.length);
            if (extent.type != UdfExtent::Recorded) {
                // Allocated but unrecorded or sparse: reads as zeros.
                memset(into + done, 0, size_t(n));
            } else if (mVolume.maps.value(extent.partition).metadata) {
                const QByteArray piece = readMapped(extent.partition, extent.block, inExtent, n);
                memcpy(into + done, piece.constData(), size_t(piece.size()));
                if (quint64(piece.size()) < n)
                    return done + piece.size();
            } else {
                const qint64 position = mapBlock(extent.partition, extent.block);
                const qint64 got = position < 0 ? -1
                                                : mInput->readInto(position + qint64(inExtent),
                                                                   into + done, qint64(n));
                // A failed or short read returns the count copied so far.
                if (got < qint64(n))
                    return done + qMax<qint64>(got, 0);
            }
            done += qint64(n);
            start += n;
            length -= n;
        }
        logical = end;
    }
    return done;
}

QString UdfParser::RecordedName::decoded() const
{
    // An identifier of size 0 is the parent entry's and is shown as "..".
    return size == 0 ? QStringLiteral("..") : decodeIdentifier(bytes, size);
}

bool UdfParser::RecordedName::is(const QString &name) const
{
    if (size == 0)
        return name == QLatin1String("..");
    // The lengths are compared before anything is decoded. Example: for "VIDEO_TS", any identifier
    // not 8 characters long is rejected without decoding.
    return identifierLength(bytes, size) == name.size() &&
           decodeIdentifier(bytes, size).compare(name, Qt::CaseInsensitive) == 0;
}

// Calls visit for every File Identifier Descriptor of the folder that is not
// marked deleted, until visit answers false.
void UdfParser::scanFids(const UdfEntry &dir,
                         const std::function<bool(const RecordedName &, Address)> &visit)
{
    // The read is at most the data length, 4 MiB and what is left of the budget, and it is charged
    // before reading. Example: after two 4 MiB folders, the next folder reads nothing and ends at
    // the tag check.
    const quint64 length = qMin(qMin<quint64>(dir.dataLength, MaxDirectorySize), mDirectoryBudget);
    if (length < dir.dataLength)
        qCDebug(lcDisc, "folder of %llu bytes read up to %llu", dir.dataLength, length);
    mDirectoryBudget -= length;
    const QByteArray data = readEntryData(dir, 0, length);
    // The first FID's recorded location is checked against the folder's first extent, or against
    // its entry's block when the FIDs are embedded.
    const quint32 firstBlock =
        dir.embedded || dir.extents.isEmpty() ? dir.icbBlock : dir.extents.first().block;
    if (data.size() < 38 || checkedTag(data, firstBlock) != TagFileIdentifier) {
        qCDebug(lcDisc, "No more FID.");
        return;
    }
    int pos = 0;
    // Only the first FID's location is checked; later ones only need the FID tag, and any other
    // tag ends the scan.
    while (pos + 38 <= data.size() && le16(data, pos) == TagFileIdentifier) {
        const int characteristics = uchar(data[pos + 18]);
        const int idLength = uchar(data[pos + 19]);
        const int iuLength = le16(data, pos + 36);
        // The 38 fixed bytes, the implementation use and the identifier are padded to a multiple
        // of 4. Example: implementation use 0 and identifier 9 give 47, rounded up to 48.
        const int size = 4 * ((38 + iuLength + idLength + 3) / 4);
        if (pos + size > data.size())
            break;
        // The ICB is a long allocation descriptor at 20, with its block at 24 and its partition at
        // 28.
        const Address icb{le32(data, pos + 24), le16(data, pos + 28)};
        // name points into data, so it is valid only during visit.
        const RecordedName name{data.constData() + pos + 38 + iuLength, idLength};
        pos += size;
        if (characteristics & 0x04) // deleted
            continue;
        if (!visit(name, icb))
            return;
    }
}

bool UdfParser::lookup(const UdfEntry &dir, const QString &name, Address &found)
{
    bool ok = false;
    // The scan stops at the first name that matches.
    scanFids(dir, [&](const RecordedName &candidate, Address icb) {
        if (!candidate.is(name))
            return true;
        found = icb;
        ok = true;
        return false;
    });
    return ok;
}

bool UdfParser::walk(const QString &path, Address &icb)
{
    icb = mVolume.root;
    qCDebug(lcDisc, "icbLen=%u", mVolume.blockSize);
    qCDebug(lcDisc, "icbLoc=%u", icb.block);
    // Example: "/VIDEO_TS/X.IFO" splits into "", "VIDEO_TS" and "X.IFO"; the empty first part
    // stands for the root, so the loop starts at 1. An empty path gives just the root.
    const QStringList parts = path.split(QLatin1Char('/'));
    // A path of 33 or more parts is refused before any block is read.
    if (parts.size() > MaxPathParts)
        return false;
    UdfEntry entry;
    // The root entry is read on every walk, so a broken root fails even for the root path.
    if (!readIcb(icb, QString(), entry)) {
        qCDebug(lcDisc, "readIcb failed at 0");
        return false;
    }
    for (int i = 1; i < parts.size(); ++i) {
        // An empty part, as in "//", ends the walk successfully at the folder reached so far.
        if (parts[i].isEmpty()) {
            qCDebug(lcDisc, "reached the end of path.");
            return true;
        }
        // From the second level on, the entry found in the last step is read to see whether it is
        // a folder.
        if (i > 1 && !readIcb(icb, parts[i - 1], entry)) {
            qCDebug(lcDisc, "readIcb failed at %d", i);
            return false;
        }
        if (!entry.isDirectory() || !lookup(entry, parts[i], icb)) {
            qCDebug(lcDisc, "read FID failed at path level");
            return false;
        }
    }
    return true;
}

// Mounts the volume and reads the entry of path into mCurrent; leaves the
// image open for the caller.
bool UdfParser::findEntry(const QString &path)
{
    mCurrent = UdfEntry();
    mCachedPath.clear();
    // Each lookup gets the full budget, so the folder reads of one operation share 8 MiB.
    mDirectoryBudget = MaxDirectoryBudget;
    QString inner = path;
    // Example: "VIDEO_TS/" becomes "/VIDEO_TS".
    if (inner.endsWith(QLatin1Char('/')))
        inner.chop(1);
    if (!inner.isEmpty() && !inner.startsWith(QLatin1Char('/')))
        inner.prepend(QLatin1Char('/'));
    if (!open())
        return false;

    Address icb;
    if (!mount() || !walk(inner, icb)) {
        if (mVolume.mounted)
            qCDebug(lcDisc, "get entryList failed!");
        qCDebug(lcDisc, "changeDirInside failed!");
        return false;
    }
    // The name is the last path part, empty for the root. A failed readIcb leaves mCurrent empty.
    const QString name = inner.mid(inner.lastIndexOf(QLatin1Char('/')) + 1);
    if (!readIcb(icb, name, mCurrent)) {
        qCDebug(lcDisc, "get info failed!");
        return false;
    }
    return true;
}

UdfEntry UdfParser::fileInfo(const QString &path)
{
    // mCurrent was reset by findEntry, so a failed lookup returns the empty entry.
    findEntry(path);
    close();
    return mCurrent;
}

QList<UdfEntry> UdfParser::listDirectory(const QString &path, qint64 *total)
{
    QList<UdfEntry> entries;
    qint64 count = 0;
    // Zeroed first, so every failure reports 0.
    if (total)
        *total = 0;
    if (!findEntry(path)) {
        close();
        return entries;
    }
    if (!mCurrent.isDirectory()) {
        qCDebug(lcDisc, "It's NOT a Directory!");
        close();
        return entries;
    }
    scanFids(mCurrent, [&](const RecordedName &name, Address icb) {
        // Past the listing's cap the rest is only counted.
        if (entries.size() >= MaxListedEntries) {
            ++count;
            return true;
        }
        UdfEntry entry;
        readIcb(icb, name.decoded(), entry);
        // An entry that cannot be read stops the listing. The entries before it are returned and
        // counted.
        if (entry.isEmpty()) {
            qCDebug(lcDisc, "empty fileinfo!");
            return false;
        }
        entries.append(entry);
        ++count;
        return true;
    });
    close();
    if (total)
        *total = count;
    return entries;
}

// Opens the image and makes mCurrent the file at path, reusing the mounted
// volume and the extents while a transfer asks for the same file block after
// block.
bool UdfParser::prepareRead(const QString &path)
{
    if (!open())
        return false;
    // A cache hit still opens the input, because every operation closes it before returning.
    if (mVolume.mounted && mCachedPath == path && !mCurrent.isEmpty())
        return true;
    // Only files have contents to read; an entry of another kind (a folder,
    // a link, a stream directory) reads as nothing.
    if (!findEntry(path) ||
        (mCurrent.fileType != UdfEntry::File && mCurrent.fileType != UdfEntry::RealTimeFile)) {
        mCurrent = UdfEntry();
        close();
        return false;
    }
    // The path is recorded only once the entry is known to be a file.
    mCachedPath = path;
    return true;
}

QByteArray UdfParser::readFileData(const QString &path, qint64 start, qint64 length)
{
    qCDebug(lcDisc, "<readFileData>    start=%lld, length=%lld", start, length);
    QByteArray data;
    if (!prepareRead(path))
        return data;
    if (start >= 0 && length > 0 && quint64(start) < mCurrent.dataLength) {
        length = qMin(qMin(length, MaxReadLength), qint64(mCurrent.dataLength - quint64(start)));
        // The length is capped at MaxReadLength and at the bytes left, and the buffer is truncated
        // to what was read.
        data.resize(int(length));
        data.truncate(int(readEntryInto(mCurrent, quint64(start), quint64(length), data.data())));
    }
    qCDebug(lcDisc, "<readFileData>    length=%lld, bufferlen=%d", length, int(data.size()));
    close();
    return data;
}

qint64 UdfParser::readFileData(const QString &path, qint64 start, qint64 length, char *into)
{
    qCDebug(lcDisc, "<readFileData>    start=%lld, length=%lld", start, length);
    // A path that cannot be read gives 0, the same as the end of the file.
    if (!prepareRead(path))
        return 0;
    qint64 got = 0;
    // into must hold length bytes, or fewer when length reaches past the data length, because
    // readEntryInto clamps it.
    if (start >= 0 && length > 0)
        got = readEntryInto(mCurrent, quint64(start), quint64(length), into);
    qCDebug(lcDisc, "<readFileData>    length=%lld, bufferlen=%lld", length, got);
    close();
    return got;
}

bool UdfParser::locate(const QString &path, qint64 start, qint64 length, qint64 *position,
                       qint64 *run)
{
    if (!prepareRead(path))
        return false;
    bool found = false;
    // Embedded data, metadata-partition extents and unrecorded extents are not one plain run of
    // image bytes, so they give false.
    if (start >= 0 && length > 0 && quint64(start) < mCurrent.dataLength && !mCurrent.embedded) {
        quint64 logical = 0;
        for (const UdfExtent &extent : qAsConst(mCurrent.extents)) {
            const quint64 end = logical + extent.length;
            if (quint64(start) < end) {
                if (extent.type == UdfExtent::Recorded &&
                    !mVolume.maps.value(extent.partition).metadata) {
                    const qint64 at = mapBlock(extent.partition, extent.block);
                    if (at >= 0) {
                        *position = at + qint64(quint64(start) - logical);
                        *run = qint64(qMin(qMin(quint64(length), end - quint64(start)),
                                           mCurrent.dataLength - quint64(start)));
                        found = true;
                    }
                }
                // Only the extent holding start is considered, whether or not it could be located.
                break;
            }
            logical = end;
        }
    }
    close();
    return found;
}
