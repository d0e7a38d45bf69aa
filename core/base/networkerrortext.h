#pragma once

#include <QNetworkReply>
#include <QString>

// What a failed network request tells the user, in the program's own words
// (and so in its language): Qt's own error strings are English sentences
// that name internals ("Host x not found", "Error transferring ..."). The
// host is named where it helps; the HTTP status where the server answered.
namespace NetworkErrorText {

QString text(QNetworkReply::NetworkError error, const QString &host, int httpStatus = 0);
QString forReply(const QNetworkReply *reply);

} // namespace NetworkErrorText
