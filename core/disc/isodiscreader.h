#pragma once

#include "core/disc/discreader.h"
#include "core/disc/fileblockinput.h"
#include "core/disc/iso9660parser.h"

// An ISO 9660 image read through Iso9660Parser. A file is one contiguous
// extent of the image, so reading it is reading the image at the extent's
// position; the entry is looked up once per path.
class IsoDiscReader : public DiscReader
{
public:
    explicit IsoDiscReader(const QString &imagePath);

    bool open() { return m_input.open(); }
    bool isUdf() const override { return false; }
    DiscEntry entryInfo(const QString &path) override;
    QList<DiscEntry> listFolder(const QString &path, qint64 *total = nullptr) override;
    qint64 read(const QString &path, qint64 offset, qint64 length, char *into) override;
    bool locate(const QString &path, qint64 offset, qint64 length, qint64 *imagePosition,
                qint64 *run) override;

private:
    const IsoEntry &cachedFile(const QString &path);

    FileBlockInput m_input;
    Iso9660Parser m_parser{&m_input};
    QString m_cachedPath;
    IsoEntry m_cached;
};
