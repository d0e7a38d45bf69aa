/*
 * Wraps the command link for remote keys and screenshot requests, and turns each screenshot reply
 * from the TV into one signal carrying its Base64 bytes.
 */
#include "core/remote/remoteservice.h"

#include "core/link/commandcode.h"
#include "core/link/jsoncommandserver.h"

RemoteService::RemoteService(JsonCommandServer *link, QObject *parent)
    : QObject(parent), m_link(link)
{
    // The handler is registered once for the service's lifetime; each screenshot reply emits the
    // reply's data field as it came, still Base64.
    m_link->onReply(CommandCode::TypeData, CommandCode::ScreenshotImage,
                    [this](const CommandReply &reply) {
                        // The Base64 text is taken from the message as bytes, once.
                        emit signalReadyImgBytes(reply.bytes("data"));
                    });
}

void RemoteService::sendRcKeycodeToClient(int keycode)
{
    // The key code travels as decimal text, e.g. -4124 for a long Home press.
    m_link->sendCommand(CommandCode::RemoteKey, QString::number(keycode));
}

void RemoteService::sendScrShotReq(bool autoSync)
{
    m_link->sendCommand(CommandCode::Screenshot,
                        autoSync ? QStringLiteral("auto") : QStringLiteral("req"));
}

#include "moc_remoteservice.cpp"
