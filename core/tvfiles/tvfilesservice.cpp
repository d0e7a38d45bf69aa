/*
 * Connects the file page to the TV's command link: folder listings and deletions go out as
 * commands, and the listing reply is parsed by RecordListParser and reported through
 * signalGotFileList. The reply handler is registered once, in the constructor.
 */
#include "core/tvfiles/tvfilesservice.h"

#include "core/link/commandcode.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/linklog.h"
#include "core/link/recordlistparser.h"

TvFilesService::TvFilesService(JsonCommandServer *link, QObject *parent)
    : QObject(parent), m_link(link)
{
    // The list is read where the link reads large replies; only the
    // result comes back here.
    m_link->onReplyRead(
        CommandCode::TypeCommand, CommandCode::FileList,
        [this](const CommandReply &reply) -> JsonCommandServer::Delivery {
            std::optional<RecordListParser::Result> list = RecordListParser::fileList(reply);
            return [this, list = std::move(list)] {
                // A reply the parser rejects is still reported, as an empty, unlisted folder with
                // total 0.
                if (!list) {
                    emit signalGotFileList(RecordList(), false, 0);
                    return;
                }
                if (list->total > list->list.size())
                    qCDebug(lcLink, "the TV listed %d files; the first %d are taken", list->total,
                            int(list->list.size()));
                emit signalGotFileList(list->list, true, list->total);
            };
        });
}

void TvFilesService::sendTvFileListReq(QString dirpath)
{
    // When the link is not ready, the request is dropped and no signal follows.
    if (!m_link->isReady()) {
        qCDebug(lcLink, "tcpRwSocket not ready");
        return;
    }
    m_link->sendCommand(CommandCode::ListFiles, dirpath);
}

void TvFilesService::sendDelReq(const QStringList &list)
{
    // Each path becomes its own command. An empty list sends nothing, and readiness is not checked
    // here.
    for (const QString &path : list)
        m_link->sendCommand(CommandCode::DeleteFile, path);
}

#include "moc_tvfilesservice.cpp"
