/*
 * Turns one Range header into a PeerByteRange clipped to a body of size bytes; any header that is
 * malformed or holds several ranges returns the default Whole.
 */
#include "peerbyterange.h"

#include <QList>

namespace {
// A run of decimal digits; false for anything else (signs, blanks, overflow).
bool digits(const QByteArray &text, qint64 *value)
{
    // At most 18 digits, which always fit in qint64, so toLongLong cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *value = text.toLongLong();
    return true;
}
} // namespace

PeerByteRange PeerByteRange::parse(const QByteArray &header, qint64 size)
{
    PeerByteRange range;
    const QByteArray spec = header.trimmed();
    // Several ranges are not supported and fall back to Whole.
    if (!spec.startsWith("bytes=") || spec.contains(','))
        return range;
    const QList<QByteArray> ends = spec.mid(6).trimmed().split('-');
    if (ends.size() != 2)
        return range;
    qint64 first = 0;
    qint64 last = 0;
    if (ends.at(0).isEmpty()) {
        // "-n": the last n bytes, all of a shorter body.
        if (!digits(ends.at(1), &last))
            return range;
        // A zero suffix or an empty body can hold no bytes. Example with size 1000: -300 gives 700
        // to 999, and -5000 gives 0 to 999.
        if (last == 0 || size == 0) {
            range.kind = Unsatisfiable;
            return range;
        }
        range.kind = Part;
        range.first = qMax<qint64>(0, size - last);
        range.last = size - 1;
        return range;
    }
    if (!digits(ends.at(0), &first))
        return range;
    // An open end runs to the last byte; a reversed range such as 5-3 stays Whole.
    if (ends.at(1).isEmpty())
        last = size - 1;
    else if (!digits(ends.at(1), &last) || last < first)
        return range;
    // Example with size 1000: 500-2000 is clipped to 500 to 999, while 1000- is Unsatisfiable.
    // With size 0, every start is Unsatisfiable.
    if (first >= size) {
        range.kind = Unsatisfiable;
        return range;
    }
    range.kind = Part;
    range.first = first;
    range.last = qMin(last, size - 1);
    return range;
}
