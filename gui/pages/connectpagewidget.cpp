#include "gui/pages/connectpagewidget.h"
#include "ui_connectpagewidget.h"

#include "core/session/tvsession.h"
#include "core/tv/dlnasource.h"
#include "core/tv/tv.h"
#include "core/tv/tvfinder.h"
#include "gui/dialogs/tvlistdialog.h"

#include <QFileInfo>
#include <QHostInfo>
#include <QPixmap>
#include <QTimer>

ConnectPageWidget::ConnectPageWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), ui(new Ui::ConnectPageWidget), m_session(session),
      m_chooser(new TvlistDialog), m_noticeTimer(new QTimer(this))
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

    TvFinder *finder = m_session->finder();
    connect(m_chooser, &TvlistDialog::signalConnReqest, m_session, &TvSession::bindTo);
    connect(finder, &TvFinder::listChanged, m_chooser, &TvlistDialog::updateTvList);
    connect(m_chooser, &TvlistDialog::openChanged, finder, &TvFinder::setChooserOpen);
    DlnaSource *dlna = m_session->dlnaSource();
    connect(m_chooser, &TvlistDialog::addByAddress, dlna, &DlnaSource::addByAddress);
    connect(dlna, &DlnaSource::added, m_chooser, &TvlistDialog::onAdded);
    connect(dlna, &DlnaSource::addFailed, m_chooser, &TvlistDialog::onAddFailed);
    connect(m_session, &TvSession::tvChanged, this, &ConnectPageWidget::onTvChanged);
    connect(m_session, &TvSession::linkChanged, this, &ConnectPageWidget::onConnStatusChanged);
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
    showNotice(QObject::tr("Sent “%1” to %2.").arg(QFileInfo(path).fileName(), tvName));
}

void ConnectPageWidget::on_connDeviceBtn_clicked()
{
    if (!m_session->tv()) {
        // The chooser has no parent; put it in the middle of our window.
        m_chooser->move(window()->geometry().center() - m_chooser->rect().center());
        m_chooser->show();
        m_session->finder()->scanNow();
        return;
    }
    m_session->unbindTv();
    emit unBindCurrDevice();
    ui->connDeviceBtn->setText(QObject::tr("Connect device"));
}

void ConnectPageWidget::onTvChanged(Tv *tv)
{
    if (!tv)
        return;
    m_chooser->close();
    ui->connDeviceBtn->setText(QObject::tr("connecting......"));
    // A TV that cannot be bound says why here; once linked, its failures are
    // the pages' to show.
    connect(tv, &Tv::actionFailed, this, [this, tv](const QString &why) {
        if (!tv->isLinked())
            showNotice(QObject::tr("“%1” could not be connected: %2").arg(tv->name(), why));
    });
}

void ConnectPageWidget::showNotice(const QString &text)
{
    m_noticeWaits = false;
    ui->sendNoticeLabel->setText(text);
    ui->sendCancelBtn->hide();
    ui->sendNotice->show();
    m_noticeTimer->start();
}

void ConnectPageWidget::onConnStatusChanged(bool conn)
{
    ui->connDeviceBtn->setText(conn ? QObject::tr("disconnect") : QObject::tr("Connect device"));
}
