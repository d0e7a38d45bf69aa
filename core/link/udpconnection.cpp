#include "core/link/udpconnection.h"

#include "core/base/config.h"
#include "core/link/currenttv.h"
#include "core/link/linklog.h"

#include <QHostInfo>
#include <QTimer>
#include <QUdpSocket>

#include <cstdlib>

namespace {
QString plainIpv4(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}
} // namespace

UdpConnection::UdpConnection(QObject *parent, quint16 port) : QObject(parent), m_port(port)
{
    lanScanSocket = new QUdpSocket;
    connect(lanScanSocket, &QUdpSocket::readyRead, this, &UdpConnection::slotReadUdp);
    if (!lanScanSocket->bind(QHostAddress::AnyIPv4, m_port)) {
        qCWarning(lcLink, "ERROR:Udp bind error! (%s)", qPrintable(lanScanSocket->errorString()));
        std::exit(1);
    }
    m_bootTimer = new QTimer(this);
    m_bootTimer->setSingleShot(true);
    m_bootTimer->setInterval(6000);
    if (!Config::value(QStringLiteral("AUTO_LINK")).isEmpty()) {
        m_bootTimer->start();
        scanTv();
    }
}

UdpConnection::~UdpConnection()
{
    lanScanSocket->disconnect(this);
    lanScanSocket->deleteLater();
}

bool UdpConnection::bootTimerActive() const
{
    return m_bootTimer->isActive();
}

void UdpConnection::writeToUdp(const QByteArray &data, const QHostAddress &to)
{
    if (!lanScanSocket->isValid()) {
        qCWarning(lcLink, "Error:lanScanSocket is not valid!");
        return;
    }
    qCDebug(lcLink, "writeToUdp");
    if (lanScanSocket->writeDatagram(data, to, m_port) != data.size())
        qCWarning(lcLink, "Warnning: something wrong may happened while writeToUdp!");
}

void UdpConnection::scanTv()
{
    if (!m_boot)
        m_bootTimer->stop();
    m_boot = false;
    m_tvList.clear();
    writeToUdp("lumavane:scan:" + QHostInfo::localHostName().toUtf8(), QHostAddress::Broadcast);
}

void UdpConnection::emitScreenCaptureList()
{
    emit updatePCSreenCaptureTVList(m_tvList);
}

void UdpConnection::sendBeacon()
{
    writeToUdp("lumavane:pc:" + QHostInfo::localHostName().toUtf8(), QHostAddress::Broadcast);
}

void UdpConnection::reConnectReq()
{
    qCDebug(lcLink, "reConnectReq");
    if (!m_boundAddress.isEmpty())
        writeToUdp("lumavane:bind", QHostAddress(m_boundAddress));
}

void UdpConnection::removeBootTimer()
{
    m_bootTimer->stop();
}

void UdpConnection::slotReadUdp()
{
    while (lanScanSocket->hasPendingDatagrams()) {
        const qint64 size = lanScanSocket->pendingDatagramSize();
        QByteArray datagram(int(qMax<qint64>(size, 0)), Qt::Uninitialized);
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 got =
            lanScanSocket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        datagram.resize(int(qMax<qint64>(got, 0)));
        qCDebug(lcLink).noquote().nospace() << "datagram:" << datagram;

        const QString from = plainIpv4(sender) + QLatin1Char(':') + QString::number(senderPort);
        if (datagram.startsWith("lumavane:tv:")) {
            const QString entry = from + QString::fromUtf8(datagram.mid(11));
            if (!m_tvList.contains(entry))
                m_tvList.append(entry);
            const QStringList fields = entry.split(QLatin1Char(':'));
            if (m_bootTimer->isActive() && fields.size() > 2 &&
                fields.at(2) == Config::value(QStringLiteral("LAST_MAC"))) {
                m_bootTimer->stop();
                slotConnectReq(entry);
            } else {
                emit updateTvList(m_tvList);
            }
        } else if (datagram.startsWith("lumavane:down")) {
            for (int i = 0; i < m_tvList.size(); ++i) {
                const QStringList fields = m_tvList.at(i).split(QLatin1Char(':'));
                if (fields.size() > 1 && fields.at(0) + QLatin1Char(':') + fields.at(1) == from) {
                    m_tvList.removeAt(i);
                    emit updateTvList(m_tvList);
                    break;
                }
            }
        }
    }
}

void UdpConnection::slotConnectReq(QString address)
{
    const QStringList fields = address.split(QLatin1Char(':'));
    m_boundAddress = fields.at(0);
    writeToUdp("lumavane:bind", QHostAddress(m_boundAddress));
    CurrentTv.ip = fields.at(0);
    if (fields.size() > 3) {
        CurrentTv.mac = fields.at(2);
        CurrentTv.name = fields.at(3);
        if (fields.size() > 4)
            CurrentTv.capability = fields.at(4);
    } else {
        CurrentTv.mac = QString();
        CurrentTv.name = fields.value(1);
    }
    Config::set(QStringLiteral("LAST_MAC"), CurrentTv.mac);
    Config::saveConfig();
    emit closeDeviceListDialog();
}
