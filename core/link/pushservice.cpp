/*
 * Turns push requests into commands on the shared link and, at construction, registers handlers
 * for the install result and the cannot-receive notice. A local path becomes a file-server URL
 * built from the link's local address and HTTP port, and its folder is emitted through filePushed
 * before the command is written. Install results are passed on as packageInstalled.
 */
#include "core/link/pushservice.h"

#include "core/base/peertext.h"
#include "core/link/commandcode.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/linklog.h"

#include <QFileInfo>

PushService::PushService(JsonCommandServer *link, QObject *parent) : QObject(parent), m_link(link)
{
    m_link->onReply(
        CommandCode::TypeCommand, CommandCode::InstallResult, [this](const CommandReply &reply) {
            const QString item = reply.text("data");
            // A result without an item name is dropped; ok is true only for the exact text "ok".
            if (!item.isEmpty())
                emit packageInstalled(item, reply.text("result") == QLatin1String("ok"));
        });
    m_link->onReply(CommandCode::TypeData, CommandCode::CannotReceive,
                    [](const CommandReply &) { qCDebug(lcLink, "I cannot receive a file now."); });
}

bool PushService::pushUri(int cmd, const QString &path, bool allowHttp)
{
    if (!m_link->isReady() || path.isEmpty() || QFileInfo(path).isDir())
        return false;
    QString url;
    // The scheme test ignores case; such a URL goes to the TV as given, and no folder is
    // announced.
    if (allowHttp && path.toLower().startsWith(QLatin1String("http://"))) {
        url = path;
    } else {
        // The folder is the text before the last '/'.
        emit filePushed(path.left(path.lastIndexOf(QLatin1Char('/'))));
        url = JsonCommandServer::fileUrl(m_link->localAddress(), m_link->httpPort(), path);
    }
    qCDebug(lcLink).noquote() << QStringLiteral("Chose a file named:%1").arg(url);
    return m_link->sendCommand(cmd, url);
}

bool PushService::pushAppUriToClient(QString appname)
{
    return pushUri(CommandCode::InstallApp, appname, true);
}

bool PushService::pushMovieUriToClient(QString moviename)
{
    return pushUri(CommandCode::PlayMedia, moviename, false);
}

bool PushService::pushKivoAppToClient(AppInfo kivoAppInfo)
{
    qCDebug(lcLink).noquote() << "push KIVO app named " << PeerText::forLog(kivoAppInfo.title);
    if (kivoAppInfo.appid.isEmpty())
        return false;
    return m_link->sendCommand(CommandCode::InstallStoreApp, kivoAppInfo.appid);
}

#include "moc_pushservice.cpp"
