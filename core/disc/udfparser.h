#pragma once

#include "core/disc/udfentry.h"

#include <QList>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class BlockInput;
class QFile;

// Reads files and folders of a UDF volume (NSR03: UDF 2.00 and later, the file
// system of Blu-ray discs) straight from the image: recognition, anchor,
// volume descriptor sequence, partition maps (physical, sparable and the
// metadata partition), path walk, listings and byte ranges of file contents.
//
// Every lookup mounts the volume again. readFileData keeps the mounted volume
// and the file's extents while it is asked for the same path, so that one
// transfer does not walk the tree for every block.
class UdfParser
{
public:
    static constexpr int SectorSize = 2048;

    explicit UdfParser(const QString &imagePath);
    // Reads the file server's open image; the caller keeps the device.
    explicit UdfParser(QFile *imageDevice);
    // Reads through input, which the caller keeps alive.
    explicit UdfParser(BlockInput *input);
    ~UdfParser();

    bool open();
    void close();
    QString imagePath() const;

    // Paths use "/" and start with it; "" and "/" name the root.
    UdfEntry fileInfo(const QString &path);
    // Most entries that one listing reads.
    static constexpr int MaxListedEntries = 10000;

    // The folder's first MaxListedEntries entries; *total (when given) is how
    // many it holds, as far as it was read.
    QList<UdfEntry> listDirectory(const QString &path, qint64 *total = nullptr);
    // length bytes of the file's content from position start, fewer when the
    // file ends; empty on any failure.
    QByteArray readFileData(const QString &path, qint64 start, qint64 length);
    // The same into a buffer of at least length bytes; the count read, 0 on
    // any failure.
    qint64 readFileData(const QString &path, qint64 start, qint64 length, char *into);

    // Where the file's bytes from start lie in the image: *run contiguous
    // bytes (at most length) at image byte *position. False when they are not
    // recorded in a physical partition (sparse, metadata-mapped, embedded).
    bool locate(const QString &path, qint64 start, qint64 length, qint64 *position, qint64 *run);

    const UdfEntry &currentEntry() const { return mCurrent; }

    // The volume recognition sequence: BEA01 at sector 16, NSR03 at sector 17.
    static bool recognize(BlockInput &input);

private:
    struct Address
    {
        quint32 block = 0;
        quint16 partition = 0;
    };
    struct PartitionMap
    {
        bool metadata = false;
        quint32 start = 0;            // physical partitions: first sector
        QList<UdfExtent> fileExtents; // metadata partition: extents of the metadata file
    };
    // A folder entry's name as recorded (compression byte first; none for
    // the parent), decoded only where it is wanted.
    struct RecordedName
    {
        const char *bytes;
        int size;
        QString decoded() const;
        // The same name, letter case aside.
        bool is(const QString &name) const;
    };
    struct Volume
    {
        bool mounted = false;
        quint32 blockSize = SectorSize;
        QVector<PartitionMap> maps;
        Address root;
    };

    bool findEntry(const QString &path);
    bool prepareRead(const QString &path);
    bool mount();
    bool readDescriptorSequence(quint32 location, quint32 length, QList<QByteArray> &partitions,
                                QByteArray &logicalVolume);
    bool setUpPartitionMaps(const QList<QByteArray> &partitions, const QByteArray &logicalVolume);
    bool loadMetadataFile(PartitionMap &map, int physicalIndex, quint32 block);
    bool walk(const QString &path, Address &icb);
    bool readIcb(Address icb, const QString &name, UdfEntry &entry);
    bool readAllocation(const QByteArray &block, int offset, int length, int adType,
                        quint16 partition, QList<UdfExtent> &extents);
    bool lookup(const UdfEntry &dir, const QString &name, Address &found);
    void scanFids(const UdfEntry &dir,
                  const std::function<bool(const RecordedName &, Address)> &visit);
    QByteArray readEntryData(const UdfEntry &entry, quint64 start, quint64 length);
    qint64 readEntryInto(const UdfEntry &entry, quint64 start, quint64 length, char *into);
    QByteArray readMapped(quint16 partition, quint32 block, quint64 offset, quint64 length);
    qint64 mapBlock(quint16 partition, quint32 block) const;
    QByteArray readBlock(Address address);
    int checkedTag(const QByteArray &descriptor, quint32 expectedLocation) const;

    std::unique_ptr<BlockInput> mOwnInput;
    BlockInput *mInput = nullptr;
    Volume mVolume;
    UdfEntry mCurrent;
    QString mCachedPath;          // path whose entry readFileData holds in mCurrent
    quint64 mDirectoryBudget = 0; // folder bytes the current operation may still read
    qint64 mLastBlockAt = -1;     // image position of mLastBlock, the block readBlock read last
    QByteArray mLastBlock;        // (kept until the next mount)
};

bool isUdfIso(const QString &imagePath);
bool isUdfIso(BlockInput &input);
