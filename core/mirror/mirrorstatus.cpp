#include "core/mirror/mirrorstatus.h"

MirrorStatusEffect MirrorStatusEffect::of(int code, int kind, quint32 value, bool connected,
                                          bool alarmHeld)
{
    MirrorStatusEffect e;
    switch (code) {
    case 1302:
        e.message = tr("Transmission screen succeeded!");
        e.setConnected = true;
        break;
    case 1303:
        e.message = tr("Transmission screen disconnected!");
        e.log = true;
        e.action = Stop;
        break;
    case 1310:
        e.message = tr("socket connection failed. please check your network or TD sink!");
        e.action = Stop;
        break;
    case 1311:
        e.message = tr("connection timed out.");
        break;
    case 1318:
        e.message = tr("The connection is preempted.");
        e.action = Stop;
        break;
    case 1331: // the encoder, the muxer or memory failed: the session is started again
    case 1333:
    case 1334:
        e.message = code == 1331   ? tr("Encoder fail!")
                    : code == 1333 ? tr("The stream could not be written!")
                                   : tr("Out of memory!");
        e.log = true;
        // kind 1: it never started, and would not on a new start either.
        e.action = kind == 1 ? Stop : StopThenStart;
        break;
    case 1332:
        if (connected && kind == 1) {
            // The load step: value is the picture's new height.
            e.message = tr("The picture size follows what the computer can encode: now %1 lines.")
                            .arg(value);
        } else if (connected) {
            e.message = tr("The system has automatically chosen the right picture quality mode "
                           "according to the actual network status!");
        } else {
            e.changesLine = false;
        }
        break;
    case 1340:
        e.message = tr("Screen sharing is unavailable: this Wayland desktop has no screen-cast "
                       "portal (xdg-desktop-portal).");
        e.log = true;
        e.action = Stop;
        break;
    case 1341:
        e.message = tr("Screen sharing was declined.");
        e.action = Stop;
        break;
    case 1342:
        e.message = tr("Screen sharing ended on the desktop.");
        e.log = true;
        e.action = Stop;
        break;
    case 5377:
        if (kind == 2) {
            e.changesLine = false;
        } else if (kind != 1 || !connected) {
            // cleared
        } else if (value > 300) {
            e.message = tr("The network is terrible. Please change the network!");
            e.colour = Red;
            e.startAlarm = true;
        } else if (value > 100) {
            // 300 itself is poor too: the bands meet without a gap.
            e.message = tr("Network quality is poor");
            e.colour = Poor;
        } else if (alarmHeld) {
            e.changesLine = false; // the red message stays for at least 3 s
        }
        break;
    default:
        break; // any other code clears the line
    }
    return e;
}
