#include "core/tvapps/tvappsservice.h"

#include "core/link/commandcode.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/linklog.h"

#include <QJsonObject>

TvAppsService::TvAppsService(JsonCommandServer *link, QObject *parent)
    : QObject(parent), m_link(link)
{
    // An answer whose "data" is no list is dropped.
    m_link->onReply(CommandCode::TypeCommand, CommandCode::AppList,
                    [this](const QJsonObject &message) {
                        if (const std::optional<RecordList> list =
                                RecordListParser::appList(message.value(QStringLiteral("data"))))
                            emit signalGotAppList(*list);
                    });
}

void TvAppsService::sendTvAppListReq()
{
    if (!m_link->isReady()) {
        qCDebug(lcLink, "tcpRwSocket not ready");
        return;
    }
    m_link->sendCommand(CommandCode::ListApps, QStringLiteral("req"));
}

void TvAppsService::sendUninstallReq(const QStringList &list)
{
    for (const QString &package : list)
        m_link->sendCommand(CommandCode::Uninstall, package);
}
