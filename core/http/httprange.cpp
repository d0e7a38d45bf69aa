/*
 * Parses a Range header into one inclusive byte span against a known body size, and formats the
 * matching Content-Range value. parse() falls back to Whole for anything it cannot read. It gives
 * Unsatisfiable for a zero suffix, an empty body, or a start at or past the end. Otherwise it
 * clips the end to the body.
 */
#include "core/http/httprange.h"

#include <QStringList>

namespace {
// A non-negative decimal position; false for anything else (signs, blanks
// inside, fractions, overflow).
bool readPosition(const QString &text, qint64 *value)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok;
}
} // namespace

HttpRange HttpRange::parse(const QString &header, qint64 size)
{
    HttpRange range;
    range.m_size = size;
    const int eq = header.indexOf(QLatin1Char('='));
    const int dash = header.indexOf(QLatin1Char('-'));
    // A unit must come before "=", and the first "-" must come after it.
    if (eq <= 0 || dash <= eq)
        return range;
    // Ranges in any other unit ("items=0-9") are not ours to serve.
    if (header.left(eq).trimmed().compare(QLatin1String("bytes"), Qt::CaseInsensitive) != 0)
        return range;

    QString ranges = header.mid(eq + 1);
    const int nextEq = ranges.indexOf(QLatin1Char('='));
    // Anything from a second "=" onwards is ignored.
    if (nextEq >= 0)
        ranges.truncate(nextEq);
    const int comma = ranges.indexOf(QLatin1Char(','));
    const bool several = comma >= 0;
    // With several ranges the end of the first one is dropped too. So "bytes=100-199,300-" on 1000
    // bytes is served as 100..999.
    if (several)
        ranges.truncate(comma);
    ranges = ranges.trimmed();

    const int split = ranges.indexOf(QLatin1Char('-'));
    if (split < 0)
        return range;
    const QString a = ranges.left(split).trimmed();
    const QString b = several ? QString() : ranges.mid(split + 1).trimmed();

    qint64 first = 0;
    qint64 last = 0;
    if (a.isEmpty()) {
        // A suffix: the last b bytes.
        if (several || !readPosition(b, &last))
            return range;
        // A suffix of zero bytes, or any suffix of an empty body, selects nothing, so the answer
        // is 416.
        if (last == 0 || size == 0) {
            range.m_kind = Unsatisfiable;
            return range;
        }
        range.m_kind = Partial;
        // A suffix longer than the body gives the whole body: "bytes=-500" of 300 bytes gives
        // 0..299.
        range.m_first = qMax<qint64>(0, size - last);
        range.m_last = size - 1;
        return range;
    }
    if (!readPosition(a, &first))
        return range;
    if (b.isEmpty()) {
        if (first == 0)
            return range; // "bytes=0-" asks for everything: a plain answer
        last = size - 1;
    } else {
        // An end before the start is treated as unreadable, and the whole body is served.
        if (!readPosition(b, &last) || last < first)
            return range;
    }
    // A start at or past the end is 416, for example "bytes=1000-" on a 1000-byte body.
    if (first >= size) {
        range.m_kind = Unsatisfiable;
        return range;
    }
    range.m_kind = Partial;
    range.m_first = first;
    // An end past the body is clipped, so "bytes=0-9999" on 100 bytes gives 0..99.
    range.m_last = qMin(last, size - 1);
    return range;
}

QString HttpRange::contentRange() const
{
    if (m_kind == Unsatisfiable)
        return QStringLiteral("bytes */%1").arg(m_size);
    return QStringLiteral("bytes %1-%2/%3").arg(m_first).arg(m_last).arg(m_size);
}
