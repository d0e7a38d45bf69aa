/*
 * Maps each one-key action to a fixed argument text and sends such texts over the command link as
 * maintenance commands.
 */
#include "core/onekey/onekeyservice.h"

#include "core/link/commandcode.h"
#include "core/link/jsoncommandserver.h"

OneKeyService::OneKeyService(JsonCommandServer *link, QObject *parent)
    : QObject(parent), m_link(link)
{
}

QByteArray OneKeyService::commandText(Action action)
{
    switch (action) {
    case Action::Health:
        return "-a com.orvanta.tvmanager.FaultDetection --ei FaultDetecton_one_key_start 1";
    case Action::Speed:
        return "-a com.orvanta.tvmanager.BoostOnClick";
    case Action::Reset:
        return "-a com.orvanta.tvmanager.faultdetection.ResetActivity";
    case Action::AssistOn:
        return "-n com.orvanta.rdtventry/.RdTvEntryActivity --es func \"enable\"";
    case Action::AssistOff:
        return "-n com.orvanta.rdtventry/.RdTvEntryActivity --es func \"disable\"";
    }
    // Reached only by a value outside the enum, which gets an empty text.
    return QByteArray();
}

// Any bytes are sent, whether or not they came from commandText; they are read as UTF-8 to form
// the command's argument.
void OneKeyService::sendFastCmdCodeToTv(QByteArray cmd)
{
    m_link->sendCommand(CommandCode::Maintenance, QString::fromUtf8(cmd));
}

#include "moc_onekeyservice.cpp"
