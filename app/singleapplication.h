#pragma once

#include <QApplication>
#include <QPointer>
#include <QWidget>

class QLocalServer;

// The application object. Only one instance runs per executable name: a local
// socket named after the executable tells a second start that the first runs,
// and the first instance brings its window up when that socket is touched.
class SingleApplication : public QApplication
{
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv);

    bool isRunning() const { return m_isRunning; }
    void setMainWindow(QWidget *window) { m_mainWindow = window; }
    QString serverName() const { return m_serverName; }

private slots:
    void _newLocalConnection();

private:
    void checkInstance();

    QPointer<QWidget> m_mainWindow;
    bool m_isRunning = false;
    QLocalServer *m_localServer = nullptr;
    QString m_serverName;
};
