#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// The version description "update.txt" that the update server publishes:
// lines up to and including the first one that begins with "[lumavane]" are
// passed over; after it a line "recent_ver=N" names the newest build number.
class UpdateText
{
public:
    enum Verdict
    {
        NoVersion, // no "[lumavane]" line, or no "recent_ver=" line after it
        Latest,    // the published version is not newer (or not a number)
        Newer,     // a newer version is published
    };

    // Lines are taken 255 characters at a time: the rest of a longer line is
    // read as the next line.
    static constexpr int LineLimit = 255;

    // Reads the text line by line, as it comes from text, and compares the
    // published version with buildNumber. Logs every line read ("1 file read
    // line:" before the section, "2 file read line:" inside it). Reading ends
    // at the first version that is not newer, so such a line always gives
    // Latest. Never holds more than one piece of a line in memory.
    static Verdict read(QIODevice *text, quint32 buildNumber);
    static Verdict read(const QByteArray &text, quint32 buildNumber);

    // The value of a "recent_ver=" line: blanks around it removed, read as a
    // decimal number and truncated to an unsigned 32-bit integer (so
    // " 1.5e9 " gives 1500000000). False when it is not a number.
    static bool readVersion(const QString &value, quint32 *version);
};
