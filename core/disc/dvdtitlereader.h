#pragma once

#include "core/disc/discreader.h"

#include <QList>
#include <QString>
#include <memory>

// A DVD title set whose video is split over VTS_nn_1.VOB ... VTS_nn_k.VOB
// reads as one file, "/VIDEO_TS/VTS_nn.VOB" (no real DVD file has that name):
// its bytes are the parts one after the other, so a player fetches a whole
// title with one URL and seeks across the parts with byte ranges. Every other
// path goes to the image's own reader.
class DvdTitleReader : public DiscReader
{
public:
    struct Title
    {
        int set = 0;       // nn
        QString path;      // "/VIDEO_TS/VTS_nn.VOB"
        QStringList parts; // "/VIDEO_TS/VTS_nn_1.VOB", ...
        QList<qint64> partSizes;
        qint64 size = 0;
    };

    // The title sets of a DVD image, longest (largest) first; empty for
    // anything else. At most 99 sets of at most 9 parts, as DVDs have.
    static QList<Title> titles(DiscReader &reader);
    // The set number of a title path ("/VIDEO_TS/VTS_03.VOB" gives 3), else 0.
    static int setOf(const QString &path);
    static QString titlePath(int set);

    // Wraps reader (may be null: then null).
    static std::unique_ptr<DiscReader> wrap(std::unique_ptr<DiscReader> reader);

    bool isUdf() const override { return m_inner->isUdf(); }
    DiscEntry entryInfo(const QString &path) override;
    QList<DiscEntry> listFolder(const QString &path, qint64 *total = nullptr) override;
    qint64 read(const QString &path, qint64 offset, qint64 length, char *into) override;
    bool locate(const QString &path, qint64 offset, qint64 length, qint64 *imagePosition,
                qint64 *run) override;

private:
    explicit DvdTitleReader(std::unique_ptr<DiscReader> inner) : m_inner(std::move(inner)) {}
    // The title behind path, read once per title and kept for the next blocks.
    const Title *titleFor(const QString &path);

    std::unique_ptr<DiscReader> m_inner;
    Title m_title;
    bool m_haveTitle = false;
};
