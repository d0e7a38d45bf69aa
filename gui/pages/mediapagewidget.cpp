/*
 * Pushes one local media file to the bound TV in one of two ways. The button opens a file dialog
 * through a replaceable FileChooser, starting in the folder used last; it remembers the new
 * folder, signals that mirroring should stop, then emits the path. A drop of exactly one video or
 * song emits the path without the stop signal. The session receives both signals. On each
 * tvChanged, followTv listens to the new TV's pushFinished and shows the outcome in a note beside
 * the button.
 */
#include "gui/pages/mediapagewidget.h"
#include "ui_mediapagewidget.h"

#include "core/base/settings.h"
#include "core/link/pushrule.h"
#include "core/mirror/mirrorcontrol.h"
#include "core/session/tvsession.h"
#include "core/tv/tv.h"
#include "gui/pages/pushpagestyle.h"
#include "gui/widgets/controlname.h"
#include "gui/widgets/hidpipixmap.h"
#include "gui/widgets/searchbutton.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>

namespace {
// A drop that the page takes: exactly one local video or song.
QString droppedMedia(const QMimeData *data)
{
    // Null data or any number of URLs other than one is refused; pictures, which the dialog
    // offers, are not taken by a drop.
    if (!data || data->urls().size() != 1)
        return QString();
    const QString path = data->urls().first().toLocalFile();
    const PushRule::Kind kind = PushRule::kindOf(path);
    return kind == PushRule::Kind::Movie || kind == PushRule::Kind::Music ? path : QString();
}

// The folder of a chosen file, kept as the next dialog's start: the part
// before the last '/', and "/" for a file at the root.
QString folderOf(const QString &path)
{
    // Example: "/home/u/a.mp4" gives "/home/u"; "/a.mp4" has its slash at index 0 and gives "/"
    // instead of an empty string.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}
} // namespace

// m_chooseFile starts as the real file dialog; setFileChooser can replace it.
MediaPageWidget::MediaPageWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), ui(new Ui::MediaPageWidget), m_session(session),
      m_chooseFile(openFileDialog())
{
    ui->setupUi(this);
    nameControl(ui->searchEdit, QObject::tr("Search media"),
                QObject::tr("Find videos, music and pictures by name"));
    nameControl(ui->localAppBtn, QString(),
                QObject::tr("Send a video, song or picture from this computer to the TV"));
    PushPageStyle::paintBackgrounds(this, ui->widget);
    ui->emptyLabel->setPixmap(hiDpiPixmap(QStringLiteral(":/images/app/empty.png")));
    PushPageStyle::styleArrows(ui->leftBtn, ui->rightBtn, ui->refreshBtn);
    PushPageStyle::styleLocalButton(ui->localAppBtn);
    m_searchButton = new SearchButton(QString(), ui->searchEdit);
    m_searchButton->setImages(":/images/app/search_gray", ":/images/app/search_red",
                              ":/images/app/search_gray");
    // Without this, Qt delivers no drag or drop events to the page.
    setAcceptDrops(true);
    // Files go to the bound TV through the session, whatever its kind.
    connect(this, &MediaPageWidget::stopPcScreenCapture, m_session->mirror(),
            &MirrorControl::stopForPush);
    // Both signals go to the session's side; the stop signal reaches the mirror's stopForPush and
    // is connected before the push.
    connect(this, &MediaPageWidget::pushMovieUriToClient, m_session, &TvSession::pushMedia);

    // Beside the button: whether the TV took the file, for TVs that say.
    m_pushNote = new QLabel(ui->localBtnWgt);
    m_pushNote->setObjectName(QStringLiteral("pushNote"));
    m_pushNote->setTextFormat(Qt::PlainText);
    m_pushNote->setWordWrap(true);
    m_pushNote->hide();
    // Index 0 with stretch 1 puts the note left of the button and gives it the spare width.
    ui->localLayout->insertWidget(0, m_pushNote, 1);
    connect(m_session, &TvSession::tvChanged, this, &MediaPageWidget::followTv);
}

QString MediaPageWidget::pushNote() const
{
    return m_pushNote->isHidden() ? QString() : m_pushNote->text();
}

void MediaPageWidget::followTv(Tv *tv)
{
    // Every change of TV hides the previous TV's note, including a change to none.
    m_pushNote->hide();
    if (!tv)
        return;
    // The page as context ends this connection with the page; an empty error means success (dark
    // text naming the TV), anything else shows red text with the error.
    connect(tv, &Tv::pushFinished, this, [this, tv](const QString &path, const QString &error) {
        const QString name = QFileInfo(path).fileName();
        m_pushNote->setStyleSheet(error.isEmpty() ? QStringLiteral("color:#313541;")
                                                  : QStringLiteral("color:#C64141;"));
        m_pushNote->setText(error.isEmpty()
                                ? QObject::tr("“%1” plays on %2.").arg(name, tv->name())
                                : QObject::tr("“%1” could not be played: %2").arg(name, error));
        m_pushNote->show();
    });
}

MediaPageWidget::~MediaPageWidget()
{
    delete ui;
}

void MediaPageWidget::on_localAppBtn_clicked()
{
    Settings &settings = m_session->settings();
    // The saved LocalMedia folder and the Movies location both go to startFolder, which picks
    // where the dialog opens.
    const QString folder =
        startFolder(settings.folder(Settings::Folder::LocalMedia), QStandardPaths::MoviesLocation);
    const QString path =
        m_chooseFile(this, QObject::tr("select file"), folder, PushRule::mediaDialogFilter());
    // A cancelled dialog gives an empty path: nothing is saved, stopped or sent.
    if (path.isEmpty())
        return;
    // Kept in memory; the file gets it with the next save.
    settings.setFolder(Settings::Folder::LocalMedia, folderOf(path));
    // The stop signal is emitted before the push signal, so mirroring is asked to stop before the
    // path goes out.
    emit stopPcScreenCapture();
    emit pushMovieUriToClient(path);
}

void MediaPageWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // Drags are accepted only when droppedMedia finds one video or song; for anything else the
    // event is left unaccepted.
    if (!droppedMedia(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MediaPageWidget::dropEvent(QDropEvent *event)
{
    const QString path = droppedMedia(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // A drop emits only the push, without the stop signal the button sends.
    emit pushMovieUriToClient(path);
}
