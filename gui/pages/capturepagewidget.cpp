/*
 * Runs the remote-control page. Keys from the on-screen pad go out as key codes through
 * RemoteService, and screenshot requests go out through sendScrShotToClient, with the answers
 * coming back through slotParseImgData. Each answer is decoded off the GUI thread by
 * PictureReader::later, and m_decoding with m_waiting keep one decode running and at most the
 * newest answer queued. When a save was asked for, the worker writes the full picture before
 * scaling it for the preview. followTv reshapes the page whenever the session's link or TV
 * changes, and the preview is redrawn on show and on each viewport resize.
 */
#include "gui/pages/capturepagewidget.h"
#include "ui_capturepagewidget.h"

#include "core/base/settings.h"
#include "core/remote/remotekeypad.h"
#include "core/remote/remotelog.h"
#include "core/remote/remoteservice.h"
#include "core/remote/screenshotbytes.h"
#include "core/remote/transportcontroller.h"
#include "core/session/tvsession.h"
#include "gui/dialogs/prompt.h"
#include "gui/picturereader.h"
#include "gui/widgets/controlname.h"
#include "gui/widgets/remotekeypadwidget.h"
#include "gui/widgets/transportpanelwidget.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImageWriter>
#include <QKeyEvent>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace {
// Appended to a folder to make a default save path. The leading slash lets it join a folder path
// that has no trailing slash.
const char *const ShotName = "/lumavane_cap.jpeg";
// Screenshots are decoded to the preview's size, but never below this.
const QSize PreviewAtLeast(1280, 720);

// The default screenshot folder, used when the path field has been cleared. It is not the folder
// the settings currently hold.
QString documentsFolder()
{
    return Settings::defaultFolder(Settings::Folder::Screenshots);
}
} // namespace

CapturePageWidget::CapturePageWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), ui(new Ui::CapturePageWidget), m_session(session),
      m_prompt(new Prompt(this)), m_scene(nullptr), m_transport(new TransportController(this)),
      m_transportPanel(nullptr)
{
    ui->setupUi(this);
    // In the key pad's column, shown in its place for TVs that take no keys.
    m_transportPanel = new TransportPanelWidget(m_transport, this);
    m_transportPanel->setFixedWidth(260);
    m_transportPanel->hide();
    // Inserted right after the key pad in its column, so hiding one and showing the other swaps
    // them in place.
    ui->panelColumn->insertWidget(ui->panelColumn->indexOf(ui->remoteWgt) + 1, m_transportPanel);
    nameControl(ui->savePathLineEdit, QObject::tr("Save pictures to"),
                QObject::tr("The folder and file name screenshots of the TV are saved as"));
    nameControl(ui->autoSyncCheckBox, QString(),
                QObject::tr("Keep showing the TV's screen as it changes"));
    nameControl(ui->syncTVBtn, QString(), QObject::tr("Show the TV's screen here once"));
    nameControl(ui->captureTvBtn, QString(), QObject::tr("Save the TV's screen as a picture"));
    // The scene is a child of the view, so it is deleted with it.
    m_scene = new QGraphicsScene(ui->graphicsView);
    // The filter watches the viewport for resizes so the preview can be refitted.
    ui->graphicsView->viewport()->installEventFilter(this);
    ui->capabilityNote->setStyleSheet(QStringLiteral("color:#9F9FA1;"));
    ui->capabilityNote->hide();

    ui->savePathBtn->setImages(QStringLiteral(":/images/capture/folder"),
                               QStringLiteral(":/images/capture/folder_press"),
                               QStringLiteral(":/images/capture/folder"));
    ui->savePathBtn->describe(QObject::tr("Choose a folder for the screenshots"));
    for (TextButton *button : {ui->captureTvBtn, ui->syncTVBtn}) {
        button->setBackgroundColors(QColor(0xE8, 0x4F, 0x4F), QColor(0xF4, 0x79, 0x79),
                                    QColor(0xC6, 0x41, 0x41));
        button->setBorderColors(QColor(0xE8, 0x4F, 0x4F), QColor(0xF4, 0x79, 0x79),
                                QColor(0xC6, 0x41, 0x41));
        button->setTextSize(14, Qt::white, Qt::white, Qt::white);
    }

    // Starts from the saved screenshot folder plus the fixed file name. The field stays editable,
    // and decode falls back to the default when it is empty.
    ui->savePathLineEdit->setText(m_session->settings().folder(Settings::Folder::Screenshots) +
                                  QLatin1String(ShotName));

    // Pad presses are re-emitted as this page's signal, which is connected to RemoteService just
    // below.
    connect(ui->remoteWgt, &RemoteKeyPadWidget::keySent, this,
            &CapturePageWidget::sendRcKeycodeToClient);
    RemoteService *remote = m_session->remote();
    connect(this, &CapturePageWidget::sendRcKeycodeToClient, remote,
            &RemoteService::sendRcKeycodeToClient);
    connect(this, &CapturePageWidget::sendScrShotToClient, remote, &RemoteService::sendScrShotReq);
    connect(remote, &RemoteService::signalReadyImgBytes, this,
            &CapturePageWidget::slotParseImgData);
    // For direct connections, Qt calls the slots in connection order, so the controller learns the
    // new TV before followTv decides whether it is active.
    connect(m_session, &TvSession::tvChanged, m_transport, &TransportController::setTv);
    connect(m_session, &TvSession::linkChanged, this, &CapturePageWidget::followTv);
    connect(m_session, &TvSession::tvChanged, this, &CapturePageWidget::followTv);
    // The guide picture fills the preview until the first screenshot arrives.
    m_shown = QPixmap(QStringLiteral(":/images/capture/guide"));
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

RemoteKeyPad *CapturePageWidget::keyPad() const
{
    return ui->remoteWgt->keyPad();
}

QString CapturePageWidget::capabilityNote() const
{
    return ui->capabilityNote->isHidden() ? QString() : ui->capabilityNote->text();
}

bool CapturePageWidget::showsTransport() const
{
    return !m_transportPanel->isHidden();
}

void CapturePageWidget::followTv()
{
    // With no linked TV, tv is null, and keys and screenshots count as available, so everything is
    // enabled and no note is shown.
    const Tv *tv = m_session->isLinked() ? m_session->tv() : nullptr;
    const bool keys = !tv || tv->can(Tv::RemoteKeys);
    const bool shots = !tv || tv->can(Tv::Screenshots);
    // The panel replaces the pad only for a TV that lacks keys but has Transport. For example, a
    // TV with Transport but without keys or screenshots shows the panel and disables the
    // screenshot buttons, and the note gives only the screenshot reason.
    const bool transport = tv && !keys && tv->can(Tv::Transport);
    ui->remoteWgt->setEnabled(keys);
    ui->remoteWgt->setVisible(!transport);
    m_transportPanel->setVisible(transport);
    // Polling runs only while the page is on screen. showEvent and hideEvent keep it in step after
    // this.
    m_transport->setActive(transport && isVisible());
    for (QWidget *w :
         std::initializer_list<QWidget *>{ui->syncTVBtn, ui->captureTvBtn, ui->autoSyncCheckBox})
        w->setEnabled(shots);
    QStringList why;
    // The transport panel stands where the keys would: no need to say they are missing.
    if (!keys && !transport)
        why << tv->whyNot(Tv::RemoteKeys);
    if (!shots)
        why << tv->whyNot(Tv::Screenshots);
    ui->capabilityNote->setText(why.join(QLatin1Char('\n')));
    ui->capabilityNote->setVisible(!why.isEmpty());
}

QString CapturePageWidget::savePath() const
{
    return ui->savePathLineEdit->text();
}

QImage CapturePageWidget::loadPicture(const QByteArray &base64, const QSize &target, QString *why)
{
    // An empty result means the text did not decode to at most MaxBytes of picture file. In that
    // case why receives both sizes.
    const QByteArray bytes = ScreenshotBytes::decode(base64);
    if (bytes.isEmpty()) {
        if (why)
            *why = QStringLiteral("no picture file of at most %1 bytes in %2 bytes of text")
                       .arg(ScreenshotBytes::MaxBytes)
                       .arg(base64.size());
        return QImage();
    }
    // Static and free of widget state, so it can run on the worker thread.
    return PictureReader::read(bytes, ScreenshotBytes::Limits, target, why);
}

bool CapturePageWidget::childHasFocus() const
{
    // Keys the save path field leaves unused must not reach the TV.
    const QWidget *focus = QApplication::focusWidget();
    // True only when a descendant, not the page itself, holds focus, for example the save path
    // field.
    return focus && focus != this && isAncestorOf(focus);
}

void CapturePageWidget::keyPressEvent(QKeyEvent *event)
{
    // With the panel shown, keys map to transport actions, and unmapped keys go to QWidget, which
    // passes them to the parent. An auto-repeat triggers again only for an action that repeats.
    if (showsTransport() && !childHasFocus()) {
        const TransportController::Action action =
            TransportController::actionForKey(event->key(), event->modifiers());
        if (action == TransportController::Action::None) {
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        if (!event->isAutoRepeat() || TransportController::repeats(action))
            m_transport->trigger(action);
        return;
    }
    // A TV that takes no keys leaves the keyboard to the page.
    const int code =
        childHasFocus() || !ui->remoteWgt->isEnabled() ? 0 : RemoteKeyPad::keyCodeFor(event->key());
    if (!code) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // The keypad repeats held volume keys on the buttons' timing, not the system's.
    if (event->isAutoRepeat())
        return;
    keyPad()->press(code);
    // Remembers whether a hold key is down, so that focusOutEvent can cancel its repeats.
    m_keyboardHold = RemoteKeyPad::isHoldKey(code);
}

void CapturePageWidget::focusOutEvent(QFocusEvent *event)
{
    // The release of a key held on the keyboard goes elsewhere now: stop its repeats.
    if (m_keyboardHold)
        keyPad()->cancel();
    m_keyboardHold = false;
    QWidget::focusOutEvent(event);
}

void CapturePageWidget::keyReleaseEvent(QKeyEvent *event)
{
    // Transport actions are all triggered on press, so releases have nothing to do here.
    if (showsTransport()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    const int code = RemoteKeyPad::keyCodeFor(event->key());
    if (!code) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Only hold keys need a release, because other keys were sent whole on press. Releases skip
    // the child-focus check that presses make.
    if (!event->isAutoRepeat() && RemoteKeyPad::isHoldKey(code)) {
        keyPad()->release(code);
        m_keyboardHold = false;
    }
}

void CapturePageWidget::on_syncTVBtn_clicked()
{
    // Asks once, or switches continuous syncing on when the box is ticked.
    emit sendScrShotToClient(ui->autoSyncCheckBox->isChecked());
}

void CapturePageWidget::on_captureTvBtn_clicked()
{
    // The flag makes the next decoded picture be saved. It is cleared only after a picture
    // decodes, so a failed decode keeps it armed.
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
    // An empty path from a cancelled chooser changes nothing.
    if (path.isEmpty())
        return;
    // Everything before the last slash is kept as the folder setting. The chosen file name itself
    // goes only into the field.
    m_session->settings().setFolder(Settings::Folder::Screenshots,
                                    path.left(path.lastIndexOf(QLatin1Char('/'))));
    ui->savePathLineEdit->setText(path);
}

void CapturePageWidget::slotParseImgData(QByteArray imgBytes)
{
    // One picture is decoded at a time; of those that come meanwhile only
    // the newest waits.
    if (m_decoding) {
        // A burst A, B, C arriving during one decode leaves only C waiting, because each arrival
        // overwrites the last.
        m_waiting = imgBytes;
        return;
    }
    decode(imgBytes);
}

void CapturePageWidget::decode(const QByteArray &base64)
{
    m_decoding = true;
    // The preview's size, or more while the view is small (the page may not
    // have been shown yet), in device pixels.
    const QSize target = ui->graphicsView->viewport()->size().expandedTo(PreviewAtLeast) *
                         ui->graphicsView->devicePixelRatioF();
    // The save choice and path are taken now and captured by value, because the worker lambda must
    // not touch widget members.
    const bool save = m_saveNext;
    QString path;
    QByteArray format;
    if (save) {
        path = ui->savePathLineEdit->text();
        if (path.isEmpty()) {
            path = documentsFolder() + QLatin1String(ShotName);
            ui->savePathLineEdit->setText(path);
        }
        // The format follows the suffix; a name without a known one is still a JPEG.
        format = QFileInfo(path).suffix().toLower().toLatin1();
        if (!QImageWriter::supportedImageFormats().contains(format))
            format = "jpeg";
    }
    // A shared flag carries the worker's save result to the GUI-thread callback, which then opens
    // the file.
    auto saved = std::make_shared<bool>(false);
    PictureReader::later(
        this,
        [base64, target, save, path, format, saved](QString *why) {
            // A picture to save is decoded whole (within the limits), saved,
            // then made the preview's size.
            QImage image = loadPicture(base64, save ? QSize() : target, why);
            if (image.isNull() || !save)
                return image;
            // Written beside and renamed: the viewer never opens half a picture.
            QSaveFile file(path);
            QImageWriter writer(&file, format);
            *saved = file.open(QIODevice::WriteOnly) && writer.write(image) && file.commit();
            if (!*saved)
                qCDebug(lcRemote).noquote()
                    << "Unable to save file " + path << file.errorString() << writer.errorString();
            // Only scaled down, and without keeping the aspect ratio, since the preview stretches
            // to the view anyway.
            if (target.isValid() &&
                (image.width() > target.width() || image.height() > target.height()))
                image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            return image;
        },
        [this, save, path, saved](const QImage &image, const QString &why) {
            decoded(image, why, save);
            if (*saved)
                QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        });
}

void CapturePageWidget::decoded(const QImage &image, const QString &why, bool saveWanted)
{
    // Cleared before the waiting bytes start, because decode sets it again.
    m_decoding = false;
    if (image.isNull()) {
        qCDebug(lcRemote).noquote() << "Invalid image file data:" << why;
    } else {
        // The preview's pixmap takes the decoded pixels over: one picture is kept.
        m_picture = QPixmap::fromImage(image);
        m_shown = m_picture;
        showPicture(m_shown);
        // saveWanted is the choice captured at the start of this decode. A capture clicked during
        // the decode leaves m_saveNext set, so the next picture is saved.
        if (saveWanted)
            m_saveNext = false;
    }
    if (!m_waiting.isNull()) {
        QByteArray next;
        // The swap empties m_waiting before decode starts, so the same bytes are not queued again.
        next.swap(m_waiting);
        decode(next);
    }
}

void CapturePageWidget::showPicture(const QPixmap &picture)
{
    QGraphicsView *view = ui->graphicsView;
    // Clearing deletes the previous pixmap item. With an empty viewport no item is added.
    m_scene->clear();
    const QSize size = view->viewport()->size();
    if (!picture.isNull() && !size.isEmpty()) {
        // Stretched over the view when painted, not by a scaled copy.
        QGraphicsPixmapItem *item = m_scene->addPixmap(picture);
        // Example: a 1920x1080 picture in an 800x450 viewport is scaled by 800/1920 and 450/1080,
        // both about 0.417.
        item->setTransform(QTransform::fromScale(qreal(size.width()) / picture.width(),
                                                 qreal(size.height()) / picture.height()));
        m_scene->setSceneRect(0, 0, size.width(), size.height());
    }
    view->setScene(m_scene);
    view->show();
}

bool CapturePageWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The preview keeps filling the view as the window changes size.
    if (watched == ui->graphicsView->viewport() && event->type() == QEvent::Resize)
        showPicture(m_shown);
    // Events are never consumed here, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void CapturePageWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Redraws at the current viewport size.
    showPicture(m_shown);
    // The TV is asked for its position only while the panel is on screen.
    m_transport->setActive(showsTransport());
}

void CapturePageWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Polling stops whenever the page leaves the screen, whatever the TV is.
    m_transport->setActive(false);
}
