#pragma once

#include <QMetaType>
#include <QString>

// One TV as discovery lists it, parsed once from its entry text
// "address:port:mac:name:capability" (fields may be missing from the end;
// none may itself hold ":"). The text stays the wire form and what the
// chooser stores; the fields are what everyone else reads.
//
// The bound TV (CurrentTv) is a TvEntry too: it counts as selected while ip is
// non-empty.
struct TvEntry
{
    QString ip;
    QString port;
    QString mac;
    QString name;
    QString capability;
    int fieldCount = 0; // fields present in the text, address and port included
    QString text;       // the whole entry text as it was built or received

    static TvEntry parse(const QString &text);

    bool isSelected() const { return !ip.isEmpty(); }
    // TVs whose capability modulo 10000 exceeds 9 get enciphered commands and
    // the online app store; a missing or unparsable value means an older TV.
    bool isNewerTv() const { return isNewerCapability(capability); }
    static bool isNewerCapability(const QString &capability);

    // The chooser's row text: the name, or "address:port" for a TV that sent
    // no name.
    QString shownText() const;
    // What a chooser row hands to the bind: the first five fields, or
    // "address:port" for a TV that sent fewer than four.
    QString bindText() const;
    // "address:port", how a "lumavane:down" sender is matched.
    QString source() const { return ip + QLatin1Char(':') + port; }

    void clear() { *this = TvEntry(); }
};

Q_DECLARE_METATYPE(TvEntry)
