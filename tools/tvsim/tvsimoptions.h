#pragma once

#include <QString>
#include <QStringList>

// Everything the simulated TV can be told on its command line.
struct TvSimOptions
{
    QString name = QStringLiteral("Lumavane TV");
    QString mac = QStringLiteral("A0B1C2D3E4F5");
    QString capability; // left out of the scan answer when empty
    int fields = -1;    // how many of mac, name, capability to announce; -1 all
    quint16 udpPort = 11006;
    quint16 sourcePort = 0; // answer scans from this port instead
    quint16 pcPort = 11007;
    quint16 httpPort = 11800;
    QString root;     // the directory the TV serves and lists
    QString appsFile; // JSON array of apps; a built-in list when empty
    QString installResult = QStringLiteral("ok");
    QString shotFormat = QStringLiteral("png");
    QString shotFile; // sent as every screenshot instead of a made-up picture
    int autoInterval = 500;
    bool noConnect = false;
    QString connectHost; // connect at start instead of waiting for a bind
    bool httpRedirect = false;
    QString httpRedirectTo; // every export answered with a 302 here; "{path}" is the request's
    qint64 httpStall = 0;   // export bodies stop after this many bytes; 0 never
    QStringList listExtra;  // names added to every listing (a hostile TV's)
    int listCount = 0;      // made-up files added to every listing
    int dropAfter = 0;      // close the command connection after this many commands
    qint64 readLimit = 0;   // read at most this many bytes of each fetch; 0 reads all
    QString fault;          // junk, two-in-one, split, three-packets, oversize
    // The later pieces of a faulty reply wait for a line on stdin each instead
    // of a pause, so a test lets them go once the PC has read what came before.
    bool hold = false;

    bool isNewerTv() const;
    QStringList announcedFields() const;
};
