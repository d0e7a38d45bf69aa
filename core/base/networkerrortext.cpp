/*
 * Maps a Qt network error to a translated sentence for the user. forReply takes the error, host
 * and HTTP status out of a reply and passes them to text(); errors not listed fall through to a
 * sentence that names the status, or to a general one.
 */
#include "core/base/networkerrortext.h"

#include <QObject>

namespace NetworkErrorText {

QString text(QNetworkReply::NetworkError error, const QString &host, int httpStatus)
{
    switch (error) {
    // No error gives a null string, so callers can test it with isEmpty().
    case QNetworkReply::NoError:
        return QString();
    case QNetworkReply::HostNotFoundError:
        return QObject::tr("The address %1 could not be found. Check the address and the "
                           "network connection.")
            .arg(host);
    case QNetworkReply::ConnectionRefusedError:
        return QObject::tr("%1 refused the connection.").arg(host);
    case QNetworkReply::RemoteHostClosedError:
        return QObject::tr("%1 closed the connection before it answered.").arg(host);
    case QNetworkReply::TimeoutError:
    // A canceled request reads the same as a timeout.
    case QNetworkReply::OperationCanceledError:
        return QObject::tr("%1 did not answer in time.").arg(host);
    case QNetworkReply::SslHandshakeFailedError:
        return QObject::tr("No secure connection to %1 could be made.").arg(host);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return QObject::tr("The network is not available.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QObject::tr("The network proxy did not let the request through.");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return QObject::tr("%1 sent the request elsewhere too often or to an unsafe place.")
            .arg(host);
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return QObject::tr("The answer of %1 could not be understood.").arg(host);
    default:
        break;
    }
    // Only a positive status is named: ContentNotFoundError with 404 gives "host answered with the
    // HTTP error 404."; without a status the general sentence follows.
    if (httpStatus > 0)
        return QObject::tr("%1 answered with the HTTP error %2.").arg(host).arg(httpStatus);
    return QObject::tr("The connection to %1 failed.").arg(host);
}

QString forReply(const QNetworkReply *reply)
{
    // toInt() on a missing attribute gives 0, so a reply without an HTTP status gets the general
    // sentence.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return text(reply->error(), reply->url().host(), status);
}

} // namespace NetworkErrorText
