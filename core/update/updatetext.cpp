/*
 * Decides from an update text whether a version newer than the build number is published.
 * LineSource feeds read() bounded lines, and read() skips to the line starting with "[lumavane]".
 * It then inspects the lines starting with "recent_ver=", and readVersion turns each value into a
 * clamped whole number.
 */
#include "core/update/updatetext.h"

#include "core/update/updatelog.h"

#include <QBuffer>
#include <QStringList>

#include <cmath>

namespace {
// The lines of a device, LineLimit characters at a time. The device is read
// in chunks of at most ChunkBytes bytes (a multiple of the limit, so ASCII
// lines are cut in the same places as whole ones would be).
class LineSource
{
public:
    static constexpr qint64 ChunkBytes = 16 * UpdateText::LineLimit;

    explicit LineSource(QIODevice *device) : m_device(device) {}

    bool next(QString *line)
    {
        while (m_pieces.isEmpty()) {
            if (!readChunk())
                return false;
        }
        *line = m_pieces.takeFirst();
        return true;
    }

private:
    bool readChunk()
    {
        // readLine stores at most maxSize - 1 bytes, so the + 1 makes each chunk at most
        // ChunkBytes.
        QByteArray chunk = m_device->readLine(ChunkBytes + 1);
        if (chunk.isEmpty())
            return false;
        const bool ends = chunk.endsWith('\n');
        if (ends) {
            chunk.chop(1);
            if (chunk.endsWith('\r'))
                chunk.chop(1);
        }
        // The line feed of a line that filled whole chunks adds no line.
        const bool tail = m_inLine && chunk.isEmpty();
        m_inLine = !ends;
        if (tail)
            return true;
        QString text = QString::fromUtf8(chunk);
        // A chunk longer than LineLimit characters becomes several pieces, each of which read()
        // sees as its own line; an empty chunk still yields one empty piece.
        do {
            m_pieces.append(text.left(UpdateText::LineLimit));
            text = text.mid(UpdateText::LineLimit);
        } while (!text.isEmpty());
        return true;
    }

    QIODevice *m_device;
    QStringList m_pieces;
    bool m_inLine = false;
};
} // namespace

bool UpdateText::readVersion(const QString &value, quint32 *version)
{
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    // " 12.9 " gives 12, "-3" gives 0 and "5e10" clamps to 4294967295; text that does not parse,
    // or a value that is not finite, is unreadable.
    if (!ok || !std::isfinite(number))
        return false;
    const double whole = std::trunc(number);
    if (whole <= 0)
        *version = 0;
    else if (whole >= 4294967295.0)
        *version = 4294967295u;
    else
        *version = quint32(whole);
    return true;
}

UpdateText::Verdict UpdateText::read(const QByteArray &text, quint32 buildNumber)
{
    // QBuffer needs a non-const array, hence the copy.
    QByteArray copy = text;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return read(&buffer, buildNumber);
}

UpdateText::Verdict UpdateText::read(QIODevice *text, quint32 buildNumber)
{
    const QString Section = QStringLiteral("[lumavane]");
    const QString Key = QStringLiteral("recent_ver=");
    LineSource lines(text);
    QString line;
    bool inSection = false;
    while (!inSection && lines.next(&line)) {
        qCDebug(lcUpdate).noquote() << QStringLiteral("1 file read line:") + line;
        inSection = line.startsWith(Section);
    }
    Verdict verdict = NoVersion;
    while (inSection && lines.next(&line)) {
        qCDebug(lcUpdate).noquote() << QStringLiteral("2 file read line:") + line;
        if (!line.startsWith(Key))
            continue;
        quint32 published = 0;
        // A newer value keeps the search going. An older, equal or unreadable one returns Latest
        // at once, even after an earlier newer line.
        if (readVersion(line.mid(Key.size()), &published) && published > buildNumber) {
            verdict = Newer;
            continue;
        }
        return Latest;
    }
    return verdict;
}
