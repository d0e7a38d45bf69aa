/*
 * Decides at start-up whether an instance with the same executable name is already listening. If
 * one is, the request is forwarded and the status and lines to report are kept. Otherwise this
 * instance becomes the listener and brings the main window up on each show request.
 */
#include "app/singleapplication.h"

#include "core/base/applog.h"
#include "core/launch/instanceclient.h"
#include "core/launch/instancelistener.h"

#include <QFileInfo>
#include <QWidget>

#include <cstdio>

namespace {
// How long a second start waits for the running program to take its files.
constexpr int replyTimeoutMs = 10000;
} // namespace

SingleApplication::SingleApplication(int &argc, char **argv, const InstanceMessage &request)
    : QApplication(argc, argv)
{
    checkInstance(request);
}

void SingleApplication::checkInstance(const InstanceMessage &request)
{
    m_isRunning = false;
    m_serverName = QFileInfo(applicationFilePath()).fileName();

    InstanceClient client;
    // Waits up to 500 ms; failing to connect means this start becomes the first instance.
    if (client.connectTo(m_serverName, 500)) {
        std::fprintf(stderr, "%s already running.\n", m_serverName.toLocal8Bit().constData());
        std::fflush(stderr);
        m_isRunning = true;
        InstanceMessage reply;
        // A failed or timed-out delivery gives status 1; an answered show request keeps status 0
        // and no lines.
        if (!client.deliver(request, &reply, replyTimeoutMs)) {
            m_handOverStatus = 1;
            m_handOverLines << QStringLiteral("the running %1 did not answer").arg(m_serverName);
        } else if (request.kind() == InstanceMessage::Send) {
            m_handOverStatus = reply.status();
            m_handOverLines = reply.lines();
        }
        return;
    }

    m_listener = new InstanceListener(this);
    connect(m_listener, &InstanceListener::showRequested, this,
            &SingleApplication::_newLocalConnection);
    m_listener->listen(m_serverName);
}

void SingleApplication::_newLocalConnection()
{
    // The QPointer is null before setMainWindow and after the window is destroyed, so such
    // requests are ignored.
    if (m_mainWindow) {
        qCDebug(lcApp, "another start was attempted; bringing the window up.");
        m_mainWindow->show();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}
