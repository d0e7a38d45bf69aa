#pragma once

#include <QString>

// The TV the PC is bound to, shared by every part of the program. A TV counts
// as selected while ip is non-empty. Set by a bind request, cleared when the
// user disconnects or the link drops.
struct CurrentTvInfo
{
    QString ip;
    QString mac;
    QString name;
    QString capability;

    bool isSelected() const { return !ip.isEmpty(); }
    // TVs whose capability modulo 10000 exceeds 9 get enciphered commands and
    // the online app store; a missing or unparsable value means an older TV.
    bool isNewerTv() const { return isNewerCapability(capability); }
    static bool isNewerCapability(const QString &capability);
    void clear();
};

extern CurrentTvInfo CurrentTv;
