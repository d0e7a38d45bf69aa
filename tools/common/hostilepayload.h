#pragma once

#include <QByteArray>

// Small payloads that cost their reader a great deal, for the stand-in peers
// and the tests that play hostile ones. Made in memory in a moment: each is a
// short stream of deflate blocks repeated, so nothing of its unpacked size is
// ever held here.
namespace HostilePayload {

// A gzip stream (RFC 1952) that unpacks to size zero bytes; about a
// thousandth of size.
QByteArray gzipZeros(qint64 size);
// A valid PNG of width x height black, opaque RGBA pixels (a decoder holds
// four bytes a pixel); about width * height / 1000 bytes.
QByteArray blackPng(int width, int height);

} // namespace HostilePayload
