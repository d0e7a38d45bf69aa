#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// The status line and headers of the stand-in peers' answers, ending with the
// blank line; the body follows as the peer sends it.
class HttpResponseHead
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // The reason phrase of status ("Status" for one these peers never send).
    static QByteArray reason(int status);

    // "HTTP/1.1 <status> <reason>", headers in order, then Content-Length
    // (left out when length is negative: the body ends with the connection)
    // and Connection (keep-alive or close).
    static QByteArray make(int status, const Headers &headers, qint64 length, bool keepAlive);
};
