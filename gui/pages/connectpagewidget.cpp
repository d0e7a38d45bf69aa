#include "gui/pages/connectpagewidget.h"
#include "ui_connectpagewidget.h"

#include "core/link/linklog.h"
#include "core/link/udpconnection.h"
#include "core/session/tvsession.h"
#include "gui/dialogs/tvlistdialog.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QPixmap>
#include <QTimer>

ConnectPageWidget::ConnectPageWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), ui(new Ui::ConnectPageWidget), m_session(session),
      m_discovery(session->discovery()), m_chooser(new TvlistDialog),
      m_repeatBindTimer(new QTimer(this)), m_noticeTimer(new QTimer(this))
{
    ui->setupUi(this);
    ui->sendNotice->hide();
    ui->sendCancelBtn->setText(QObject::tr("cancel"));
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(6000);
    connect(m_noticeTimer, &QTimer::timeout, ui->sendNotice, &QWidget::hide);
    connect(ui->sendCancelBtn, &QPushButton::clicked, this, [this] {
        ui->sendNotice->hide();
        m_noticeWaits = false;
        emit cancelSends();
    });
    ui->connDeviceBtn->setBackgroundColors(QColor(0xE8, 0x4F, 0x4F), QColor(0xF4, 0x79, 0x79),
                                           QColor(0xC6, 0x41, 0x41));
    ui->connDeviceBtn->setBorderColors(QColor(0xE8, 0x4F, 0x4F), QColor(0xF4, 0x79, 0x79),
                                       QColor(0xC6, 0x41, 0x41));
    ui->connDeviceBtn->setTextSize(16, Qt::white, Qt::white, Qt::white);
    ui->hostLabel->setText(QObject::tr("Local:") + QHostInfo::localHostName());

    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QPixmap(QStringLiteral(":/images/connect/tv_nb.png")));
    setPalette(pal);
    setAutoFillBackground(true);

    m_repeatBindTimer->setInterval(2000);

    connect(m_chooser, &TvlistDialog::signalConnReqest, m_discovery,
            &UdpConnection::slotConnectReq);
    connect(m_discovery, &UdpConnection::updateTvList, m_chooser, &TvlistDialog::updateTvList);
    connect(m_session, &TvSession::tvBindRequested, m_chooser, &QDialog::close);
    connect(m_session, &TvSession::tvBindRequested, this,
            &ConnectPageWidget::closeDeviceListDialog);
    QTimer::singleShot(10000, this, &ConnectPageWidget::sendBeacon);
    QTimer::singleShot(500, this, &ConnectPageWidget::startScan);
    connect(m_chooser, &TvlistDialog::signalConnReqest, this, &ConnectPageWidget::startConnTimer);
    connect(m_repeatBindTimer, &QTimer::timeout, m_discovery, &UdpConnection::reConnectReq);
}

ConnectPageWidget::~ConnectPageWidget()
{
    delete m_chooser;
    delete ui;
}

QString ConnectPageWidget::buttonText() const
{
    return ui->connDeviceBtn->text();
}

QString ConnectPageWidget::noticeText() const
{
    return ui->sendNotice->isHidden() ? QString() : ui->sendNoticeLabel->text();
}

void ConnectPageWidget::showWaiting(const QStringList &files)
{
    if (files.isEmpty())
        return;
    const QString first = QFileInfo(files.first()).fileName();
    ui->sendNoticeLabel->setText(
        files.size() == 1
            ? QObject::tr("“%1” waits for a TV: connect one and it is sent at once.").arg(first)
            : QObject::tr("“%1” and %2 more files wait for a TV: connect one and they are sent "
                          "at once.")
                  .arg(first)
                  .arg(files.size() - 1));
    ui->sendCancelBtn->show();
    ui->sendNotice->show();
    m_noticeTimer->stop();
    m_noticeWaits = true;
}

void ConnectPageWidget::onWaitingChanged(const QStringList &files)
{
    if (!m_noticeWaits)
        return;
    if (files.isEmpty()) {
        m_noticeWaits = false;
        ui->sendNotice->hide();
        return;
    }
    showWaiting(files);
}

void ConnectPageWidget::showSent(const QString &path, const QString &tvName)
{
    m_noticeWaits = false;
    ui->sendNoticeLabel->setText(
        QObject::tr("Sent “%1” to %2.").arg(QFileInfo(path).fileName(), tvName));
    ui->sendCancelBtn->hide();
    ui->sendNotice->show();
    m_noticeTimer->start();
}

void ConnectPageWidget::startScan()
{
    connect(m_discovery, &UdpConnection::updatePCSreenCaptureTVList, this,
            &ConnectPageWidget::updateTvList, Qt::UniqueConnection);
    QTimer::singleShot(500, this, &ConnectPageWidget::sendScan);
    m_firstScan = true;
}

void ConnectPageWidget::sendScan()
{
    if (m_discovery->tvCount() > 0)
        m_firstScan = false;
    // Until a TV has ever answered, the mirroring page is not told about empty periods.
    if (!(m_discovery->tvCount() == 0 && m_firstScan))
        m_discovery->emitScreenCaptureList();
    m_discovery->scanTv();
    QTimer::singleShot(m_firstScan ? 500 : 5000, this, &ConnectPageWidget::sendScan);
}

void ConnectPageWidget::sendBeacon()
{
    // Once the chooser is seen open when a beacon falls due, beacons stop for good.
    if (m_chooser->isVisible())
        return;
    m_discovery->sendBeacon();
    QTimer::singleShot(10000, this, &ConnectPageWidget::sendBeacon);
}

void ConnectPageWidget::on_connDeviceBtn_clicked()
{
    if (!m_session->CurrentTv().isSelected()) {
        // The chooser has no parent; put it in the middle of our window.
        m_chooser->move(window()->geometry().center() - m_chooser->rect().center());
        m_chooser->show();
        m_discovery->scanTv();
        return;
    }
    emit unBindCurrDevice();
    m_session->clearCurrentTv();
    ui->connDeviceBtn->setText(QObject::tr("Connect device"));
}

void ConnectPageWidget::closeDeviceListDialog()
{
    ui->connDeviceBtn->setText(QObject::tr("connecting......"));
}

void ConnectPageWidget::onConnStatusChanged(bool conn)
{
    if (conn) {
        ui->connDeviceBtn->setText(QObject::tr("disconnect"));
        emit deviceBinded();
        return;
    }
    m_session->clearCurrentTv();
    ui->connDeviceBtn->setText(QObject::tr("Connect device"));
}

void ConnectPageWidget::startConnTimer(QString entry)
{
    qCDebug(lcLink).noquote() << "startConnTimer " + entry;
    m_repeatBindTimer->start();
}

void ConnectPageWidget::stopConnTimer(bool)
{
    qCDebug(lcLink, "stopConnTimer ");
    if (m_repeatBindTimer->isActive())
        m_repeatBindTimer->stop();
}

void ConnectPageWidget::updateTvList(QStringList list)
{
    emit updatePCSreenCaptureTVList(list);
}
