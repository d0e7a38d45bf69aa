/*
 * Maps UPnP error codes and transport failures to translated sentences through tr. Several codes
 * share one sentence, and any code not listed, 0 included, gets the generic refusal at the end.
 */
#include "core/upnp/upnperror.h"

QString UpnpError::text(int upnpCode)
{
    switch (upnpCode) {
    case 401:
        return tr("The TV does not offer this function.");
    case 402:
    case 600:
    case 601:
        return tr("The TV did not accept the request.");
    case 501:
        return tr("The TV could not carry out the request.");
    case 701:
        return tr("The TV cannot do that right now.");
    case 702:
        return tr("The TV has nothing to play.");
    case 703:
    case 716:
        return tr("The TV could not read the file from this computer.");
    case 704:
    case 714:
        return tr("The TV cannot play this kind of file.");
    case 705:
    case 715:
        return tr("The TV is busy with something else.");
    case 710:
    case 711:
        return tr("The TV cannot go to that point in the file.");
    // E.g. 402 and 600 give the same sentence, while 718 falls through to the generic text.
    default:
        break;
    }
    return tr("The TV refused the request.");
}

QString UpnpError::transportText(Transport failure)
{
    switch (failure) {
    case TimedOut:
        return tr("The TV did not answer in time.");
    case TooLarge:
    case BadReply:
        return tr("The TV sent an answer that could not be read.");
    case Unreachable:
        return tr("The TV cannot be reached.");
    // NoTransportError gives an empty string, and so does any value outside the enum.
    case NoTransportError:
        break;
    }
    return QString();
}
