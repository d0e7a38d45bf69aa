#include "core/remote/remoteservice.h"

#include "core/link/commandcode.h"
#include "core/link/jsoncommandserver.h"

#include <QJsonObject>

RemoteService::RemoteService(JsonCommandServer *link, QObject *parent)
    : QObject(parent), m_link(link)
{
    m_link->onReply(
        CommandCode::TypeData, CommandCode::ScreenshotImage, [this](const QJsonObject &message) {
            emit signalReadyImgBytes(message.value(QStringLiteral("data")).toString().toLatin1());
        });
}

void RemoteService::sendRcKeycodeToClient(int keycode)
{
    m_link->sendCommand(CommandCode::RemoteKey, QString::number(keycode));
}

void RemoteService::sendScrShotReq(bool autoSync)
{
    m_link->sendCommand(CommandCode::Screenshot,
                        autoSync ? QStringLiteral("auto") : QStringLiteral("req"));
}
