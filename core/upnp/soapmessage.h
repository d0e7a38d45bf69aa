#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// The SOAP side of a UPnP action: the request envelope and the reading of a
// reply or a fault. Replies are peer bytes: documents with a document type,
// deeper than 16 levels or with more than 256 arguments are refused, and
// argument values are cut to 64 KiB.
class SoapMessage
{
public:
    using Arguments = QList<QPair<QString, QString>>;

    struct Reply
    {
        bool ok = false;
        QHash<QString, QString> out; // the action's out arguments by name
        int upnpError = 0;           // the fault's errorCode (401, 701, ...), 0 without one
        QString errorDescription;    // the fault's own words (log only: never shown)
    };

    // The envelope of action on serviceType, arguments in order, values escaped.
    static QByteArray request(const QString &serviceType, const QString &action,
                              const Arguments &in);
    // The value of the SOAPACTION header: "\"<serviceType>#<action>\"".
    static QByteArray soapAction(const QString &serviceType, const QString &action);
    // Reads the body of a reply to action, whatever the HTTP status was.
    static Reply parseReply(const QByteArray &body, const QString &action);
};
