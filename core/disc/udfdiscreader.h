#pragma once

#include "core/disc/discreader.h"
#include "core/disc/fileblockinput.h"
#include "core/disc/udfparser.h"

// A UDF image read through UdfParser, which keeps the mounted volume and the
// extents of the file being read from block to block.
class UdfDiscReader : public DiscReader
{
public:
    explicit UdfDiscReader(const QString &imagePath);

    bool open() { return m_input.open(); }
    bool isUdf() const override { return true; }
    DiscEntry entryInfo(const QString &path) override;
    QList<DiscEntry> listFolder(const QString &path, qint64 *total = nullptr) override;
    qint64 read(const QString &path, qint64 offset, qint64 length, char *into) override;
    bool locate(const QString &path, qint64 offset, qint64 length, qint64 *imagePosition,
                qint64 *run) override;

private:
    FileBlockInput m_input;
    UdfParser m_parser{&m_input};
};
