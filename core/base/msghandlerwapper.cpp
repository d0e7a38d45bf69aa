/*
 * Installs a process-wide Qt message handler that turns each message into a timestamped line and
 * sends it out as a signal. instance() creates the single object under one lock, and handle() runs
 * under another, so lines from different threads are formatted and posted one at a time. A fatal
 * message ends the process at once, with no line.
 */
#include "core/base/msghandlerwapper.h"

#include "core/base/peertext.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QMutex>
#include <QMutexLocker>
#include <QTime>

#include <cstdlib>

namespace {
QMutex instanceLock;
QMutex handlerLock;
MsgHandlerWapper *theInstance = nullptr;
} // namespace

MsgHandlerWapper::MsgHandlerWapper(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<QtMsgType>("QtMsgType");
    qInstallMessageHandler(&MsgHandlerWapper::handle);
}

MsgHandlerWapper *MsgHandlerWapper::instance()
{
    QMutexLocker locker(&instanceLock);
    // Parented to the application object, so it is deleted with the application; later calls get
    // the same pointer.
    if (!theInstance)
        theInstance = new MsgHandlerWapper(QCoreApplication::instance());
    return theInstance;
}

QString MsgHandlerWapper::formatLine(QtMsgType type, const QString &msg, const QString &time)
{
    QString prefix;
    switch (type) {
    case QtDebugMsg:
        prefix = QStringLiteral("Debug: ");
        break;
    case QtWarningMsg:
        prefix = QStringLiteral("Error: ");
        break;
    case QtCriticalMsg:
        prefix = QStringLiteral("Critical Error: ");
        break;
    case QtFatalMsg:
        prefix = QStringLiteral("Fatal Error: ");
        break;
    default:
        prefix = QStringLiteral("Unknow Msg Type : ");
        break;
    }
    // Two spaces come between the time and the colon, as in "Error: 12:00:01.250  : text".
    return prefix + time + QStringLiteral(" ") + QStringLiteral(" : ") + msg + QStringLiteral("\n");
}

void MsgHandlerWapper::handle(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    QMutexLocker locker(&handlerLock);
    if (type == QtFatalMsg)
        std::abort();
    // However a message was made, the windows get a line of bounded length.
    const QString line = formatLine(
        type, msg.size() > MaxMessageChars ? PeerText::forLog(msg, MaxMessageChars) : msg,
        QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")));
    // Queued when called from another thread, so the windows get it on the GUI thread.
    QMetaObject::invokeMethod(theInstance, "signalMsg", Qt::AutoConnection, Q_ARG(QString, line));
}

#include "moc_msghandlerwapper.cpp"
