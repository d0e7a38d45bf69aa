#pragma once

#include <QByteArray>
#include <QMap>

// Cuts HTTP/1.1 requests out of a connection's byte stream: request line,
// headers and a Content-Length body, for the stand-in peers (storesim,
// updatesim, tvsim's file server). Deliberately separate from the program's
// own HTTP server, so a fault there cannot hide here as well.
class HttpRequestReader
{
public:
    static constexpr int MaxHead = 64 * 1024;
    static constexpr qint64 MaxBody = 1024 * 1024;

    struct Request
    {
        QByteArray method;
        QByteArray path;
        QByteArray version;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QByteArray header(const char *name) const { return headers.value(name); }
        bool keepAlive() const;
    };

    enum Status
    {
        NeedMore,
        Complete,
        Bad // not a request these peers take; the connection is of no further use
    };

    void feed(const QByteArray &bytes) { m_buffer += bytes; }
    // Takes the next whole request from the buffer.
    Status next(Request *request);

private:
    QByteArray m_buffer;
};
