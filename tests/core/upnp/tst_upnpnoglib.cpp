// With Qt's own event loop instead of GLib's (QT_NO_GLIB), GUPnP cannot run:
// discovery says so in the log and stays off.

#include "core/upnp/rendererdiscovery.h"

#include <QtTest>

class TestUpnpNoGlib : public QObject
{
    Q_OBJECT

private slots:
    void dlnaOff()
    {
        QVERIFY(qEnvironmentVariableIsSet("QT_NO_GLIB"));
        QVERIFY(!RendererDiscovery::glibEventLoop());
        RendererDiscovery discovery;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^DLNA off: Qt's event loop does not run on GLib"));
        QVERIFY(!discovery.start());
        QVERIFY(!discovery.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestUpnpNoGlib)
#include "tst_upnpnoglib.moc"
