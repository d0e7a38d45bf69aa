/*
 * Shows each DVD title set as one virtual VOB file made of its numbered parts. titles() finds the
 * parts in the VIDEO_TS folder. titleFor() keeps the last title looked up, so the block-by-block
 * reads of one title do not list the folder each time. read() and locate() map an offset in the
 * virtual file onto the part that holds it. Paths that are not title paths go unchanged to the
 * wrapped reader.
 */
#include "core/disc/dvdtitlereader.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

const QRegularExpression &partName()
{
    // Only part files match: two digits for the set and a part digit from 1 to 9, so a name ending
    // in "_0.VOB" is left out.
    static const QRegularExpression re(QStringLiteral("^VTS_(\\d\\d)_([1-9])\\.VOB$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

QString DvdTitleReader::titlePath(int set)
{
    return QStringLiteral("/VIDEO_TS/VTS_%1.VOB").arg(set, 2, 10, QLatin1Char('0'));
}

int DvdTitleReader::setOf(const QString &path)
{
    static const QRegularExpression re(QStringLiteral("^/VIDEO_TS/VTS_(\\d\\d)\\.VOB$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(path);
    const int set = m.hasMatch() ? m.captured(1).toInt() : 0;
    // "00" fits the pattern but is refused, so that 0 can keep meaning "not a title path".
    return set >= 1 && set <= 99 ? set : 0;
}

QList<DvdTitleReader::Title> DvdTitleReader::titles(DiscReader &reader)
{
    // Part sizes by set and part number, from the names the disc really has.
    QMap<int, QMap<int, DiscEntry>> sets;
    for (const DiscEntry &e : reader.listFolder(QStringLiteral("/VIDEO_TS"))) {
        const QRegularExpressionMatch m = partName().match(e.name);
        if (!m.hasMatch() || e.isDirectory)
            continue;
        const int set = m.captured(1).toInt();
        if (set >= 1 && set <= 99)
            sets[set][m.captured(2).toInt()] = e;
    }
    QList<Title> out;
    for (auto it = sets.cbegin(); it != sets.cend(); ++it) {
        Title t;
        t.set = it.key();
        t.path = titlePath(t.set);
        // Parts count from 1 without a gap; a missing part ends the title.
        for (int part = 1; part <= 9 && it.value().contains(part); ++part) {
            const DiscEntry &e = it.value().value(part);
            t.parts.append(QStringLiteral("/VIDEO_TS/") + e.name);
            t.partSizes.append(e.size);
            t.size += e.size;
        }
        // A set without a part 1 has no parts here and is dropped.
        if (!t.parts.isEmpty())
            out.append(t);
    }
    // The stable sort keeps sets of equal size in ascending set order, which is the map's order.
    std::stable_sort(out.begin(), out.end(),
                     [](const Title &a, const Title &b) { return a.size > b.size; });
    return out;
}

std::unique_ptr<DiscReader> DvdTitleReader::wrap(std::unique_ptr<DiscReader> reader)
{
    if (!reader)
        return nullptr;
    return std::unique_ptr<DiscReader>(new DvdTitleReader(std::move(reader)));
}

const DvdTitleReader::Title *DvdTitleReader::titleFor(const QString &path)
{
    const int set = setOf(path);
    if (set == 0)
        return nullptr;
    // Only one title is kept; asking for another set lists the folder again and replaces it. The
    // returned pointer stays valid only until the next call.
    if (m_haveTitle && m_title.set == set)
        return &m_title;
    for (const Title &t : titles(*m_inner)) {
        if (t.set == set) {
            m_title = t;
            m_haveTitle = true;
            return &m_title;
        }
    }
    return nullptr;
}

DiscEntry DvdTitleReader::entryInfo(const QString &path)
{
    if (setOf(path) == 0)
        return m_inner->entryInfo(path);
    const Title *t = titleFor(path);
    if (!t)
        return DiscEntry();
    DiscEntry e = m_inner->entryInfo(t->parts.first());
    // Example: "/VIDEO_TS/VTS_03.VOB" gives an entry named "VTS_03.VOB", with part 1's other
    // fields and the summed size of all parts.
    e.name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    e.size = t->size;
    return e;
}

QList<DiscEntry> DvdTitleReader::listFolder(const QString &path, qint64 *total)
{
    return m_inner->listFolder(path, total);
}

qint64 DvdTitleReader::read(const QString &path, qint64 offset, qint64 length, char *into)
{
    if (setOf(path) == 0)
        return m_inner->read(path, offset, length, into);
    const Title *t = titleFor(path);
    if (!t || offset < 0)
        return -1;
    qint64 got = 0;
    qint64 partStart = 0;
    // Example: with parts of 1000 and 500 bytes, offset 900 and length 300, this reads 100 bytes
    // from part 1 at 900, then 200 bytes from part 2 at 0.
    for (int i = 0; i < t->parts.size() && got < length; ++i) {
        const qint64 partEnd = partStart + t->partSizes.at(i);
        const qint64 at = offset + got;
        if (at < partEnd) {
            const qint64 want = qMin(length - got, partEnd - at);
            const qint64 n = m_inner->read(t->parts.at(i), at - partStart, want, into + got);
            if (n < 0)
                return got > 0 ? got : -1;
            got += n;
            // A short read inside a part stops the loop, so the next part's bytes never follow a
            // gap.
            if (n < want)
                break;
        }
        partStart = partEnd;
    }
    return got;
}

bool DvdTitleReader::locate(const QString &path, qint64 offset, qint64 length,
                            qint64 *imagePosition, qint64 *run)
{
    if (setOf(path) == 0)
        return m_inner->locate(path, offset, length, imagePosition, run);
    const Title *t = titleFor(path);
    if (!t)
        return false;
    qint64 partStart = 0;
    for (int i = 0; i < t->parts.size(); ++i) {
        const qint64 partEnd = partStart + t->partSizes.at(i);
        if (offset < partEnd) {
            // One run never crosses a part: the next call starts in the next one.
            return m_inner->locate(t->parts.at(i), offset - partStart,
                                   qMin(length, partEnd - offset), imagePosition, run);
        }
        partStart = partEnd;
    }
    // An offset at or past the end of the title has no place in the image.
    return false;
}
