/*
 * Holds the static helpers shared by every TV kind: the fixed list of capabilities in flag order,
 * and the line telling why a TV without the Lumavane service lacks one.
 */
#include "core/tv/tv.h"

const QList<Tv::Capability> &Tv::allCapabilities()
{
    // Built once on first call and returned by reference, in the order of the flag bits.
    static const QList<Capability> all{PushMedia, PushApp,   RemoteKeys, Screenshots,
                                       TvFiles,   TvApps,    OneKey,     StoreInstall,
                                       Mirroring, Transport, Volume};
    return all;
}

QString Tv::withoutServiceReason(Capability capability)
{
    switch (capability) {
    case PushApp:
        return QObject::tr("This TV does not run the Lumavane TV service, so it cannot install "
                           "app packages.");
    case RemoteKeys:
        return QObject::tr("This TV does not run the Lumavane TV service, so it takes no remote "
                           "control keys from here.");
    case Screenshots:
        return QObject::tr("This TV does not run the Lumavane TV service, so it sends no "
                           "screenshots.");
    case TvFiles:
        return QObject::tr("This TV does not run the Lumavane TV service, so its files cannot be "
                           "browsed.");
    case TvApps:
        return QObject::tr("This TV does not run the Lumavane TV service, so its apps cannot be "
                           "listed.");
    case OneKey:
        return QObject::tr("This TV does not run the Lumavane TV service, so it has no one-key "
                           "maintenance.");
    case StoreInstall:
        return QObject::tr("This TV does not run the Lumavane TV service, so it cannot install "
                           "apps from the store.");
    // PushMedia, Mirroring, Transport and Volume fall here: any kind may have them, so their lines
    // come from each kind's own whyNot.
    default:
        return QString();
    }
}

#include "moc_tv.cpp"
