#pragma once

#include "core/disc/isoentry.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class BlockInput;

// Reads the directory tree of an ISO 9660 image (with or without Joliet
// names) straight from the image. Nothing is kept open between calls: every
// operation opens the image, reads what it needs and closes it again.
class Iso9660Parser
{
public:
    static constexpr int SectorSize = 2048;
    // Layouts that discType() recognises.
    enum DiscType
    {
        NoDisc = 0,
        DvdVideo = 1,
        BluRay = 2,
        BluRay3d = 3
    };

    Iso9660Parser(const QString &imagePath, const QString &innerPath = QString());
    // Reads through input, which the caller keeps alive.
    explicit Iso9660Parser(BlockInput *input, const QString &innerPath = QString());
    ~Iso9660Parser();

    QString isoFilename() const { return mIsoFilename; }
    QString isoLocalPath() const { return mIsoLocalPath; }
    void setInnerPath(const QString &path) { mIsoLocalPath = path; }

    // First sector of the directory dirPath ("" is the root, "/VIDEO_TS" a
    // folder under it), or -1. isJoliet tells which name set was read.
    qint64 findDirectorySector(const QString &dirPath, bool &isJoliet);

    IsoEntry fileInfo(const QString &filePath);
    IsoEntry fileInfo() { return fileInfo(mIsoLocalPath); }

    // Most entries that one listing decodes.
    static constexpr int MaxListedEntries = 10000;

    // Entries of a directory in disc order, "." left out, ".." included: the
    // first MaxListedEntries of them. *total (when given) is how many the
    // directory holds, as far as it was read.
    QList<IsoEntry> listDirectory(const QString &dirPath, qint64 *total = nullptr);

    int discType();

    // "%1/%2/%3 %4:%5" from the five recording-time bytes of a record.
    static QString dateText(const uchar *time);

private:
    struct Volume
    {
        bool joliet = false;
        quint32 pathTableSize = 0;
        quint32 pathTableSector = 0;
        quint32 rootSector = 0;
    };

    bool readVolume(Volume &volume);
    qint64 findDirectory(const QString &dirPath, const Volume &volume);
    QByteArray readDirectory(quint32 sector);
    QString decodeName(const char *data, int length, bool joliet) const;
    int scanDirectory(const QByteArray &dir, bool joliet,
                      const std::function<bool(const IsoEntry &)> &visit) const;
    bool parseRecord(const QByteArray &dir, int pos, bool joliet, IsoEntry &entry,
                     bool &isSelf) const;

    QString mIsoFilename;
    QString mIsoLocalPath;
    std::unique_ptr<BlockInput> mOwnInput;
    BlockInput *mInput = nullptr;
};
