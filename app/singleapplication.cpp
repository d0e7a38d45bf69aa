#include "app/singleapplication.h"

#include "core/base/applog.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cstdio>

SingleApplication::SingleApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    checkInstance();
}

void SingleApplication::checkInstance()
{
    m_isRunning = false;
    m_serverName = QFileInfo(applicationFilePath()).fileName();

    QLocalSocket socket;
    socket.connectToServer(m_serverName, QIODevice::ReadWrite);
    if (socket.waitForConnected(500)) {
        std::fprintf(stderr, "%s already running.\n", m_serverName.toLocal8Bit().constData());
        std::fflush(stderr);
        m_isRunning = true;
        socket.close();
        return;
    }

    m_localServer = new QLocalServer(this);
    connect(m_localServer, &QLocalServer::newConnection, this,
            &SingleApplication::_newLocalConnection);
    if (!m_localServer->listen(m_serverName)) {
        // A crashed first instance leaves its socket file behind.
        if (m_localServer->serverError() == QAbstractSocket::AddressInUseError) {
            QLocalServer::removeServer(m_serverName);
            m_localServer->listen(m_serverName);
        }
    }
}

void SingleApplication::_newLocalConnection()
{
    QLocalSocket *socket = m_localServer->nextPendingConnection();
    if (!socket)
        return;
    socket->waitForReadyRead(1000);
    delete socket;
    if (m_mainWindow) {
        qCDebug(lcApp, "another start was attempted; bringing the window up.");
        m_mainWindow->show();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}
