#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// Against DNS rebinding: a web page that makes a browser on the LAN resolve
// its own name to this machine must not read the files on offer. Only a Host
// that names one of this machine's addresses literally (with or without a
// port), or no Host at all, is answered; a TV always fetches with the address
// it was given.
class HostCheck
{
public:
    // host: the Host header's value (empty when absent); local: the address
    // the request came in on; machine: this machine's addresses.
    static bool allowed(const QString &host, const QHostAddress &local,
                        const QList<QHostAddress> &machine);
    // The address a Host value names: "10.0.0.2", "10.0.0.2:8000", "[::1]:80".
    // Null for names and anything malformed.
    static QHostAddress literalAddress(const QString &host);
};
