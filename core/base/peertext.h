#pragma once

#include <QByteArray>
#include <QString>

// What a peer sent, as it goes into a log line: cut at a bound, with a note
// of its whole length, so that a reply of megabytes costs the log a line.
namespace PeerText {

constexpr int LogLimit = 1024;

// The first limit bytes as UTF-8 text, and " ... (N bytes)" when cut.
QString forLog(const QByteArray &bytes, int limit = LogLimit);
// The first limit characters, and " ... (N characters)" when cut.
QString forLog(const QString &text, int limit = LogLimit);

} // namespace PeerText
