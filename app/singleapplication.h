#pragma once

#include "core/launch/instancemessage.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class InstanceListener;

// The application object. Only one instance runs per executable name: a local
// socket named after the executable tells a second start that the first runs.
// The second start hands its request over (bring the window up, or files to
// send) and ends; the first carries it out.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    // request is what a second start hands to the running program.
    SingleApplication(int &argc, char **argv, const InstanceMessage &request);

    bool isRunning() const { return m_isRunning; }
    // In a second start: the exit status after the hand-over (0 when the
    // running program took everything) and the lines it answered with.
    int handOverStatus() const { return m_handOverStatus; }
    QStringList handOverLines() const { return m_handOverLines; }

    void setMainWindow(QWidget *window) { m_mainWindow = window; }
    QString serverName() const { return m_serverName; }
    // The first instance's end of the socket (null in a second start).
    InstanceListener *listener() const { return m_listener; }

private slots:
    // Another start asked for the window (InstanceListener::showRequested).
    void _newLocalConnection();

private:
    void checkInstance(const InstanceMessage &request);

    QPointer<QWidget> m_mainWindow;
    bool m_isRunning = false;
    int m_handOverStatus = 0;
    QStringList m_handOverLines;
    InstanceListener *m_listener = nullptr;
    QString m_serverName;
};
