#include "gui/widgets/kivoapplistitemwidget.h"
#include "ui_kivoapplistitemwidget.h"

#include "core/base/formatsize.h"
#include "core/base/icondir.h"
#include "core/link/jsoncommandserver.h"
#include "core/store/httpdownicon.h"

#include <QPixmap>

KivoAppListItemWidget::KivoAppListItemWidget(QNetworkAccessManager *network, QWidget *parent)
    : QWidget(parent), ui(new Ui::KivoAppListItemWidget), m_network(network)
{
    ui->setupUi(this);
    // Titles come from the store: shown as they are, never as markup.
    ui->nameLabel->setTextFormat(Qt::PlainText);
    ui->sizeLabel->setTextFormat(Qt::PlainText);
}

KivoAppListItemWidget::~KivoAppListItemWidget()
{
    delete ui;
}

void KivoAppListItemWidget::setCommandServer(JsonCommandServer *server)
{
    m_server = server;
}

void KivoAppListItemWidget::setAppInfo(AppInfo info)
{
    m_info = info;
    setIcon(info.icon);
    setName(info.title);
    // The store gives kilobytes.
    setAppSize(formatSize(quint64(qMax<qint64>(info.size, 0)) * 1024));
}

void KivoAppListItemWidget::setIcon(QString url)
{
    if (url.isEmpty())
        return;
    const QString dir = IconDir();
    m_iconPath = HttpDownIcon::cachePath(dir, url);
    auto *icon = new HttpDownIcon(m_network, dir, this);
    connect(icon, &HttpDownIcon::iconDownloadFinished, this, &KivoAppListItemWidget::updateIcon);
    icon->setUrl(url);
    icon->start();
}

void KivoAppListItemWidget::setName(QString name)
{
    ui->nameLabel->setText(name);
}

void KivoAppListItemWidget::setAppSize(QString sizeStr)
{
    ui->sizeLabel->setText(sizeStr);
}

void KivoAppListItemWidget::updateIcon()
{
    const QPixmap pixmap(m_iconPath);
    // An icon that could not be fetched or read leaves the default picture.
    if (pixmap.isNull())
        return;
    ui->iconLabel->setPixmap(
        pixmap.scaled(ui->iconLabel->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    m_showsIcon = true;
    update();
}

AppInfo KivoAppListItemWidget::getAppInfo()
{
    return m_info;
}

void KivoAppListItemWidget::on_instBtn_clicked()
{
    if (m_server)
        m_server->pushKivoAppToClient(m_info);
}
