#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// SOAP as a UPnP device reads and writes it, with the bounds a LAN peer
// cannot push past: a request is read only up to maxBodyBytes (the server
// refuses longer ones before reading them), any DTD or entity reference is
// refused (no entity is ever expanded, no external one fetched), elements
// nest at most maxDepth deep, and the action carries at most maxArguments
// arguments of at most maxValueChars characters each.
class SoapEnvelope
{
public:
    static constexpr int maxBodyBytes = 64 * 1024;
    static constexpr int maxDepth = 16;
    static constexpr int maxArguments = 32;
    static constexpr int maxValueChars = 16 * 1024;

    struct Request
    {
        QString serviceType; // the action element's namespace
        QString action;
        QHash<QString, QString> args;
    };

    // False, with the reason in *why, for anything but one well-formed
    // action inside Envelope/Body.
    static bool parse(const QByteArray &body, Request *request, QString *why = nullptr);

    static QByteArray response(const QString &serviceType, const QString &action,
                               const QList<QPair<QString, QString>> &out);
    // A UPnPError fault; the description follows the code when empty.
    static QByteArray fault(int code, const QString &description = QString());
    static QString errorDescription(int code);
};
