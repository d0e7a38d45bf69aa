/*
 * Sends the TV the app-list request and one uninstall command per package over the command link.
 * The constructor registers a reader for the list answer; it parses there and hands back a
 * callable that emits the records with the count the TV claimed.
 */
#include "core/tvapps/tvappsservice.h"

#include "core/link/commandcode.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/linklog.h"
#include "core/link/recordlistparser.h"

TvAppsService::TvAppsService(JsonCommandServer *link, QObject *parent)
    : QObject(parent), m_link(link)
{
    // An answer whose "data" is no list is dropped. The list is read where
    // the link reads large replies; only the result comes back here.
    m_link->onReplyRead(CommandCode::TypeCommand, CommandCode::AppList,
                        [this](const CommandReply &reply) -> JsonCommandServer::Delivery {
                            // An empty optional means the answer held no list; returning an empty
                            // delivery drops it.
                            std::optional<RecordListParser::Result> list =
                                RecordListParser::appList(reply);
                            if (!list)
                                return {};
                            // The parsed list is moved into the callable, which the link runs to
                            // deliver it here.
                            return [this, list = std::move(*list)] {
                                // A total above the list's size means the parser kept only its
                                // first entries; this is only logged.
                                if (list.total > list.list.size())
                                    qCDebug(lcLink, "the TV listed %d apps; the first %d are taken",
                                            list.total, int(list.list.size()));
                                emit signalGotAppList(list.list, list.total);
                            };
                        });
}

void TvAppsService::sendTvAppListReq()
{
    // When the link is not ready the request is dropped and no signal follows.
    if (!m_link->isReady()) {
        qCDebug(lcLink, "tcpRwSocket not ready");
        return;
    }
    m_link->sendCommand(CommandCode::ListApps, QStringLiteral("req"));
}

void TvAppsService::sendUninstallReq(const QStringList &list)
{
    // Commands go in list order; an empty list sends nothing.
    for (const QString &package : list)
        m_link->sendCommand(CommandCode::Uninstall, package);
}

#include "moc_tvappsservice.cpp"
