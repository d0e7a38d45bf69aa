#pragma once

#include <QHostAddress>
#include <QObject>
#include <QStringList>

class QTimer;
class QUdpSocket;

// LAN discovery and binding over UDP: broadcasts scans and beacons, keeps the
// list of TVs that answered and sends the bind datagram to the chosen one.
// Each TV entry is "address:port:mac:name:capability", fields missing from the
// end when the TV sent fewer.
class UdpConnection : public QObject
{
    Q_OBJECT

public:
    // Binds port (11006 in the program) on all IPv4 addresses; ends the
    // process with status 1 when that fails.
    explicit UdpConnection(QObject *parent = nullptr, quint16 port = 11006);
    ~UdpConnection() override;

    void scanTv();
    int tvCount() const { return m_tvList.size(); }
    QStringList tvList() const { return m_tvList; }
    void emitScreenCaptureList();
    void writeToUdp(const QByteArray &data, const QHostAddress &to);
    bool bootTimerActive() const;

signals:
    void closeDeviceListDialog();
    void updateTvList(QStringList list);
    void updatePCSreenCaptureTVList(QStringList list);

public slots:
    void slotConnectReq(QString address);
    void sendBeacon();
    void reConnectReq();
    void slotReadUdp();
    void removeBootTimer();

private:
    bool m_boot = true;
    QTimer *m_bootTimer = nullptr;
    QUdpSocket *lanScanSocket = nullptr;
    QStringList m_tvList;
    QString m_boundAddress;
    quint16 m_port;
};
