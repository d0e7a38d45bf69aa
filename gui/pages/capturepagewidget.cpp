#include "gui/pages/capturepagewidget.h"
#include "ui_capturepagewidget.h"

#include "core/base/config.h"
#include "core/remote/remotekeypad.h"
#include "core/remote/remotelog.h"
#include "core/remote/screenshotbytes.h"
#include "core/session/tvsession.h"
#include "gui/dialogs/prompt.h"

#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

namespace {
const char *const ShotName = "/lumavane_cap.jpeg";

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}
} // namespace

CapturePageWidget::CapturePageWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), ui(new Ui::CapturePageWidget), m_session(session),
      m_prompt(new Prompt(this)), m_keyPad(new RemoteKeyPad(this)), m_scene(nullptr)
{
    ui->setupUi(this);
    m_scene = new QGraphicsScene(ui->graphicsView);
    ui->graphicsView->viewport()->installEventFilter(this);

    const struct
    {
        ImageButton *button;
        const char *key;
    } keys[] = {{ui->rcPower, "power"},     {ui->rcU, "u"},
                {ui->rcApp, "app"},         {ui->rcTv, "tv"},
                {ui->rcUp, "up"},           {ui->rcDown, "down"},
                {ui->rcLeft, "left"},       {ui->rcRight, "right"},
                {ui->rcOk, "ok"},           {ui->rcBack, "back"},
                {ui->rcSetting, "setting"}, {ui->rcHome, "home"},
                {ui->rcVdec, "vdec"},       {ui->rcVinc, "vinc"}};
    for (const auto &k : keys) {
        const QString key = QLatin1String(k.key);
        k.button->setImages(QStringLiteral(":/images/capture/rc_idle/") + key,
                            QStringLiteral(":/images/capture/rc_select/") + key,
                            QStringLiteral(":/images/capture/rc_press/") + key);
    }
    ui->rcSetting->setToolTip(tr("setting"));
    ui->savePathBtn->setImages(QStringLiteral(":/images/capture/folder"),
                               QStringLiteral(":/images/capture/folder_press"),
                               QStringLiteral(":/images/capture/folder"));
    for (TextButton *button : {ui->captureTvBtn, ui->syncTVBtn}) {
        button->setBackgroundColors(QColor(0xE8, 0x4F, 0x4F), QColor(0xF4, 0x79, 0x79),
                                    QColor(0xC6, 0x41, 0x41));
        button->setBorderColors(QColor(0xE8, 0x4F, 0x4F), QColor(0xF4, 0x79, 0x79),
                                QColor(0xC6, 0x41, 0x41));
        button->setTextSize(14, Qt::white, Qt::white, Qt::white);
    }

    QString folder = m_session->config().value(QStringLiteral("scrsavpath"));
    if (folder.isEmpty())
        folder = documentsFolder();
    ui->savePathLineEdit->setText(folder + QLatin1String(ShotName));

    connect(m_keyPad, &RemoteKeyPad::sendKey, this, &CapturePageWidget::sendRcKeycodeToClient);
    m_shown = QImage(QStringLiteral(":/images/capture/guide"));
    showPicture(m_shown);
}

CapturePageWidget::~CapturePageWidget()
{
    delete ui;
}

void CapturePageWidget::setPrompt(Prompt *prompt)
{
    m_prompt = prompt;
}

QString CapturePageWidget::savePath() const
{
    return ui->savePathLineEdit->text();
}

QImage CapturePageWidget::loadPicture(const QByteArray &base64)
{
    const QByteArray bytes = ScreenshotBytes::decode(base64);
    if (bytes.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the file's header: nothing is decoded beyond the cap.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > ScreenshotBytes::MaxSide ||
        size.height() > ScreenshotBytes::MaxSide)
        return QImage();
    QImage image;
    if (!reader.read(&image) || image.width() > ScreenshotBytes::MaxSide ||
        image.height() > ScreenshotBytes::MaxSide)
        return QImage();
    return image;
}

int CapturePageWidget::keyCodeFor(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Up:
        return RemoteKeyPad::Up;
    case Qt::Key_Down:
        return RemoteKeyPad::Down;
    case Qt::Key_Left:
        return RemoteKeyPad::Left;
    case Qt::Key_Right:
        return RemoteKeyPad::Right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return RemoteKeyPad::Ok;
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
        return RemoteKeyPad::Back;
    case Qt::Key_Home:
        return RemoteKeyPad::Home;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
    case Qt::Key_PageUp:
        return RemoteKeyPad::VolumeUp;
    case Qt::Key_Minus:
    case Qt::Key_PageDown:
        return RemoteKeyPad::VolumeDown;
    }
    return 0;
}

bool CapturePageWidget::childHasFocus() const
{
    // Keys the save path field leaves unused must not reach the TV.
    const QWidget *focus = QApplication::focusWidget();
    return focus && focus != this && isAncestorOf(focus);
}

void CapturePageWidget::keyPressEvent(QKeyEvent *event)
{
    const int code = childHasFocus() ? 0 : keyCodeFor(event->key());
    if (!code) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // The keypad repeats held volume keys on the buttons' timing, not the system's.
    if (event->isAutoRepeat())
        return;
    m_keyPad->press(code);
    m_keyboardHold = RemoteKeyPad::isHoldKey(code);
}

void CapturePageWidget::focusOutEvent(QFocusEvent *event)
{
    // The release of a key held on the keyboard goes elsewhere now: stop its repeats.
    if (m_keyboardHold)
        m_keyPad->cancel();
    m_keyboardHold = false;
    QWidget::focusOutEvent(event);
}

void CapturePageWidget::keyReleaseEvent(QKeyEvent *event)
{
    const int code = keyCodeFor(event->key());
    if (!code) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat() && RemoteKeyPad::isHoldKey(code)) {
        m_keyPad->release(code);
        m_keyboardHold = false;
    }
}

void CapturePageWidget::on_rcPower_clicked()
{
    m_keyPad->click(RemoteKeyPad::Power);
}

void CapturePageWidget::on_rcU_clicked()
{
    m_keyPad->click(RemoteKeyPad::U);
}

void CapturePageWidget::on_rcApp_clicked()
{
    m_keyPad->click(RemoteKeyPad::App);
}

void CapturePageWidget::on_rcTv_clicked()
{
    m_keyPad->click(RemoteKeyPad::TvAv);
}

void CapturePageWidget::on_rcUp_clicked()
{
    m_keyPad->click(RemoteKeyPad::Up);
}

void CapturePageWidget::on_rcDown_clicked()
{
    m_keyPad->click(RemoteKeyPad::Down);
}

void CapturePageWidget::on_rcLeft_clicked()
{
    m_keyPad->click(RemoteKeyPad::Left);
}

void CapturePageWidget::on_rcRight_clicked()
{
    m_keyPad->click(RemoteKeyPad::Right);
}

void CapturePageWidget::on_rcOk_clicked()
{
    m_keyPad->click(RemoteKeyPad::Ok);
}

void CapturePageWidget::on_rcBack_clicked()
{
    m_keyPad->click(RemoteKeyPad::Back);
}

void CapturePageWidget::on_rcSetting_clicked()
{
    m_keyPad->click(RemoteKeyPad::Setting);
}

void CapturePageWidget::on_rcHome_pressed()
{
    m_keyPad->press(RemoteKeyPad::Home);
}

void CapturePageWidget::on_rcHome_released()
{
    m_keyPad->release(RemoteKeyPad::Home);
}

void CapturePageWidget::on_rcVdec_pressed()
{
    m_keyPad->press(RemoteKeyPad::VolumeDown);
}

void CapturePageWidget::on_rcVdec_released()
{
    m_keyPad->release(RemoteKeyPad::VolumeDown);
}

void CapturePageWidget::on_rcVinc_pressed()
{
    m_keyPad->press(RemoteKeyPad::VolumeUp);
}

void CapturePageWidget::on_rcVinc_released()
{
    m_keyPad->release(RemoteKeyPad::VolumeUp);
}

void CapturePageWidget::on_syncTVBtn_clicked()
{
    emit sendScrShotToClient(ui->autoSyncCheckBox->isChecked());
}

void CapturePageWidget::on_captureTvBtn_clicked()
{
    m_saveNext = true;
    // With auto sync on, the next picture comes anyway.
    if (!ui->autoSyncCheckBox->isChecked())
        emit sendScrShotToClient(false);
}

void CapturePageWidget::on_autoSyncCheckBox_toggled(bool checked)
{
    emit sendScrShotToClient(checked);
}

void CapturePageWidget::on_savePathBtn_clicked()
{
    const QString path =
        m_prompt->saveFileName(this, QObject::tr("Select directory"),
                               QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                               QStringLiteral("JPEG (*.jpeg)"));
    if (path.isEmpty())
        return;
    m_session->config().set(QStringLiteral("scrsavpath"),
                            path.left(path.lastIndexOf(QLatin1Char('/'))));
    ui->savePathLineEdit->setText(path);
}

void CapturePageWidget::slotParseImgData(QByteArray imgBytes)
{
    const QImage image = loadPicture(imgBytes);
    if (image.isNull()) {
        qCDebug(lcRemote, "Invalid image file data.");
        return;
    }
    m_picture = image;
    m_shown = image;
    showPicture(image);
    if (m_saveNext) {
        m_saveNext = false;
        savePicture(image);
    }
}

void CapturePageWidget::showPicture(const QImage &image)
{
    QGraphicsView *view = ui->graphicsView;
    m_scene->clear();
    const QSize size = view->viewport()->size();
    if (!image.isNull() && !size.isEmpty()) {
        m_scene->addPixmap(
            QPixmap::fromImage(image).scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        m_scene->setSceneRect(0, 0, size.width(), size.height());
    }
    view->setScene(m_scene);
    view->show();
}

void CapturePageWidget::savePicture(const QImage &image)
{
    QString path = ui->savePathLineEdit->text();
    if (path.isEmpty()) {
        path = documentsFolder() + QLatin1String(ShotName);
        ui->savePathLineEdit->setText(path);
    }
    // The format follows the suffix; a name without a known one is still a JPEG.
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format))
        format = "jpeg";
    // Written beside and renamed: the viewer never opens half a picture.
    QSaveFile file(path);
    QImageWriter writer(&file, format);
    if (!file.open(QIODevice::WriteOnly) || !writer.write(image) || !file.commit()) {
        qCDebug(lcRemote).noquote()
            << "Unable to save file " + path << file.errorString() << writer.errorString();
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool CapturePageWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The preview keeps filling the view as the window changes size.
    if (watched == ui->graphicsView->viewport() && event->type() == QEvent::Resize)
        showPicture(m_shown);
    return QWidget::eventFilter(watched, event);
}

void CapturePageWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showPicture(m_shown);
}
