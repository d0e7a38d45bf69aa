#pragma once

#include <QString>

struct MediaInfo;

// The DLNA media format profile (DLNA.ORG_PN) of a probed file, from its
// container, codecs, picture size and audio format. Empty where none fits:
// Matroska, AVI, FLAC and anything unusual are sent without a profile, which
// renderers accept, rather than with a wrong one, which some refuse.
class DlnaProfile
{
public:
    static QString guess(const MediaInfo &info, const QString &path);
};
