#include "core/tvfiles/tvfilesservice.h"

#include "core/link/commandcode.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/linklog.h"

#include <QJsonObject>

TvFilesService::TvFilesService(JsonCommandServer *link, QObject *parent)
    : QObject(parent), m_link(link)
{
    m_link->onReply(CommandCode::TypeCommand, CommandCode::FileList,
                    [this](const QJsonObject &message) {
                        const std::optional<RecordList> list =
                            RecordListParser::fileList(message.value(QStringLiteral("data")));
                        emit signalGotFileList(list.value_or(RecordList()), list.has_value());
                    });
}

void TvFilesService::sendTvFileListReq(QString dirpath)
{
    if (!m_link->isReady()) {
        qCDebug(lcLink, "tcpRwSocket not ready");
        return;
    }
    m_link->sendCommand(CommandCode::ListFiles, dirpath);
}

void TvFilesService::sendDelReq(const QStringList &list)
{
    for (const QString &path : list)
        m_link->sendCommand(CommandCode::DeleteFile, path);
}
