#pragma once

#include <QString>

// The byte range a client asked for with a Range header, resolved against the
// size of what is served. Only one range is served: of a list of ranges the
// first start counts and the answer runs to the end.
class HttpRange
{
public:
    enum Kind
    {
        Whole,        // no usable range: the whole body with 200
        Partial,      // first..last (inclusive) with 206
        Unsatisfiable // nothing of the body can be given: 416
    };

    static HttpRange parse(const QString &header, qint64 size);

    Kind kind() const { return m_kind; }
    qint64 first() const { return m_first; }
    qint64 last() const { return m_last; }
    qint64 length() const { return m_last - m_first + 1; }
    // "bytes first-last/size", or "bytes */size" for an unsatisfiable range.
    QString contentRange() const;

private:
    Kind m_kind = Whole;
    qint64 m_first = 0;
    qint64 m_last = -1;
    qint64 m_size = 0;
};
