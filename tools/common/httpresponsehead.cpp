/*
 * Builds response heads from a status code and ordered header pairs. make looks up the reason
 * phrase and appends Content-Length and Connection after the caller's headers, so those two would
 * be sent twice if they were also in headers.
 */
#include "httpresponsehead.h"

QByteArray HttpResponseHead::reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

QByteArray HttpResponseHead::make(int status, const Headers &headers, qint64 length, bool keepAlive)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    // Headers are written in list order, without checking or escaping.
    for (const auto &header : headers)
        head += header.first + ": " + header.second + "\r\n";
    if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    // The Connection line also carries the blank line that ends the head.
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}
