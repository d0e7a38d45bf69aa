#pragma once

#include <QString>

// What the mirrored screen's live stream is, as DLNA renderers are told: the DLNA profile where
// the stream fits one, the content features of a live source and the DIDL-Lite of its push.
struct MirrorLiveFormat
{
    // A live source: no fixed beginning or end (S0 and SN increase), streaming transfer, DLNA
    // 1.5. Not sender paced (that asks the renderer for clock recovery, which few implement),
    // no connection stall and no background transfer: a live stream cannot wait for a paused
    // reader, and is worth nothing later.
    static constexpr const char *flags = "0D100000000000000000000000000000";

    bool mainProfile = false; // H.264 main profile (else constrained baseline)
    bool audio = false;       // AAC sound beside the pictures
    int width = 0;            // the picture size; 0 while not known
    int height = 0;

    // AVC_TS_MP_HD_AAC_MULT5_ISO: H.264 main profile with AAC in MPEG-TS, up to 1920x1080.
    bool fitsHdProfile() const;
    // The fourth field of the protocolInfo, and the contentFeatures.dlna.org header: the
    // profile where the stream fits it, no seeking (OP=00), no conversion, the live flags.
    QString contentFeatures() const;
    // "http-get:*:video/mpeg:<contentFeatures>"
    QString protocolInfo() const;
    // The push's CurrentURIMetaData: a video item titled title with one res at url, without
    // size or duration (it has neither).
    QString metadata(const QString &title, const QString &url) const;
};
