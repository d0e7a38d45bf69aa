#include "gui/widgets/kivoapplistitemwidget.h"
#include "ui_kivoapplistitemwidget.h"

#include "core/base/formatsize.h"
#include "core/store/storeicons.h"
#include "core/store/storelog.h"
#include "gui/picturereader.h"

#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QPixmapCache>

KivoAppListItemWidget::KivoAppListItemWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::KivoAppListItemWidget)
{
    ui->setupUi(this);
    // Titles come from the store: shown as they are, never as markup.
    ui->nameLabel->setTextFormat(Qt::PlainText);
    ui->sizeLabel->setTextFormat(Qt::PlainText);
    // Painted from its pictures by the button itself: as border images in a
    // style sheet they were looked up again for every cell.
    ui->instBtn->setImages(QStringLiteral(":/images/app/inst_btn_normal.png"),
                           QStringLiteral(":/images/app/inst_btn_hover.png"),
                           QStringLiteral(":/images/app/inst_btn_press.png"));
}

QString KivoAppListItemWidget::gridStyleSheet()
{
    return QStringLiteral(
        "KivoAppListItemWidget QLabel{font-family:\"微软雅黑\",\"Microsoft YaHei\","
        "\"WenQuanYi Micro Hei\";}\n"
        "KivoAppListItemWidget #nameLabel{color:#313541; font-size:12pt;}\n"
        "KivoAppListItemWidget #sizeLabel{color:#9F9FA1; font-size:12px;}");
}

KivoAppListItemWidget::~KivoAppListItemWidget()
{
    delete ui;
}

void KivoAppListItemWidget::setAppInfo(AppInfo info)
{
    m_info = info;
    setName(info.title);
    ui->instBtn->describe(QObject::tr("Install"),
                          QObject::tr("Install %1 on the TV").arg(info.title));
    // The store gives kilobytes.
    setAppSize(formatSize(quint64(qMax<qint64>(info.size, 0)) * 1024));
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
    // Cached files never change, so their scaled pictures are kept: a grid
    // shown again (refresh, search, a new page of the same apps) decodes none.
    const QSize size = ui->iconLabel->size();
    const QString key =
        QStringLiteral("storeicon %1x%2 ").arg(size.width()).arg(size.height()) + m_iconPath;
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        showIcon(pixmap);
        return;
    }
    if (m_decoding || m_iconPath.isEmpty())
        return;
    // Decoded on a worker, within the icon limits and straight to the cell's
    // size: a store can send a small file that decodes to gigabytes.
    m_decoding = true;
    const QString path = m_iconPath;
    PictureReader::later(
        this,
        [path, size](QString *why) {
            return PictureReader::read(path, StoreIcons::IconLimits, size, why);
        },
        [this, key, size](const QImage &image, const QString &why) {
            m_decoding = false;
            // An icon that could not be fetched or read leaves the default picture.
            if (image.isNull()) {
                if (QFileInfo::exists(m_iconPath))
                    qCDebug(lcStore).noquote() << "icon not shown:" << why;
                return;
            }
            const QPixmap pixmap =
                QPixmap::fromImage(image.size() == size ? image
                                                        : image.scaled(size, Qt::IgnoreAspectRatio,
                                                                       Qt::FastTransformation));
            QPixmapCache::insert(key, pixmap);
            showIcon(pixmap);
        });
}

void KivoAppListItemWidget::showIcon(const QPixmap &pixmap)
{
    ui->iconLabel->setPixmap(pixmap);
    m_showsIcon = true;
    update();
}

AppInfo KivoAppListItemWidget::getAppInfo()
{
    return m_info;
}

void KivoAppListItemWidget::on_instBtn_clicked()
{
    emit installRequested(m_info);
}
