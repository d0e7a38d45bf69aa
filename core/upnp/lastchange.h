#pragma once

#include <QByteArray>
#include <QString>

// The state variables of a LastChange event (AVTransport or RenderingControl),
// read with gupnp-av's parser from the event body (a propertyset whose
// LastChange holds the escaped event document). Values not in the event stay
// at their defaults.
struct LastChange
{
    QString transportState; // "PLAYING", "STOPPED", ...; empty when absent
    qint64 durationMs = -1; // CurrentTrackDuration
    int volume = -1;        // Volume (Master)
    int mute = -1;          // Mute: 0 or 1

    // Bodies with a document type are refused; body is at most what the
    // listener takes (64 KiB).
    static LastChange parse(const QByteArray &body);
};
