/*
 * Parses buffered bytes one request at a time. next finds the blank line that ends the head,
 * checks the size limits, and splits the request line and the headers. It consumes the head and
 * body only once the whole body is present, so any pipelined bytes after it stay for the next
 * call.
 */
#include "httprequestreader.h"

#include <QList>

bool HttpRequestReader::Request::keepAlive() const
{
    // HTTP/1.0 stays open only on an explicit keep-alive; other versions stay open unless the
    // value is close. The whole lower-cased value is compared.
    const QByteArray connection = header("connection").toLower();
    if (version == "HTTP/1.0")
        return connection == "keep-alive";
    return connection != "close";
}

HttpRequestReader::Status HttpRequestReader::next(Request *request)
{
    const int end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return m_buffer.size() > MaxHead ? Bad : NeedMore;
    if (end > MaxHead)
        return Bad;
    // Splitting on LF leaves each line's CR, which trimmed() removes.
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1."))
        return Bad;
    Request r;
    r.method = first[0];
    r.path = first[1];
    r.version = first[2];
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon <= 0)
            return Bad;
        // A repeated header name replaces the earlier value, so the last one wins.
        r.headers.insert(lines[i].left(colon).trimmed().toLower(),
                         lines[i].mid(colon + 1).trimmed());
    }
    if (r.headers.contains("transfer-encoding"))
        return Bad; // the program's client always sends a length
    bool ok = true;
    // A missing Content-Length means an empty body; a value that does not parse clears ok.
    const qint64 length =
        r.headers.contains("content-length") ? r.header("content-length").toLongLong(&ok) : 0;
    if (!ok || length < 0 || length > MaxBody)
        return Bad;
    const int bodyStart = end + 4;
    // Nothing is consumed on NeedMore, so the head is parsed again on the next call.
    if (m_buffer.size() - bodyStart < length)
        return NeedMore;
    r.body = m_buffer.mid(bodyStart, int(length));
    m_buffer.remove(0, bodyStart + int(length));
    *request = r;
    return Complete;
}
