/*
 * The connect page: one button that opens the TV chooser when no TV is bound and unbinds the TV
 * otherwise, a notice line about files, and a help panel for when no TV answers. The constructor
 * wires the chooser dialog to the session's finder and DLNA source, so picks, typed addresses and
 * list updates flow between them without passing through the page. Session signals then drive the
 * button text and whether the help panel shows. Each time the panel goes from hidden to shown, it
 * starts a firewall probe, and the probe's finding fills the panel's last line. The notice has two
 * modes, tracked by m_noticeWaits: a lasting note about waiting files with a cancel button, and a
 * short note that the timer hides.
 */
#include "gui/pages/connectpagewidget.h"
#include "ui_connectpagewidget.h"

#include "core/session/tvsession.h"
#include "core/tv/dlnasource.h"
#include "core/tv/tv.h"
#include "core/tv/tvfinder.h"
#include "gui/dialogs/tvlistdialog.h"
#include "gui/widgets/controlname.h"
#include "gui/widgets/hidpipixmap.h"
#include "gui/widgets/textbutton.h"

#include <QFileInfo>
#include <QFrame>
#include <QHostInfo>
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <QVBoxLayout>

// m_chooser is made without a parent, so it is its own top-level window and the destructor deletes
// it by hand; the timer and the probe are children of the page and go with it.
ConnectPageWidget::ConnectPageWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), ui(new Ui::ConnectPageWidget), m_session(session),
      m_chooser(new TvlistDialog), m_noticeTimer(new QTimer(this)), m_probe(new FirewallProbe(this))
{
    ui->setupUi(this);
    nameControl(ui->connDeviceBtn, QString(),
                QObject::tr("Choose a TV to connect to, or disconnect the connected one"));
    nameControl(ui->sendCancelBtn, QString(), QObject::tr("Do not send the waiting files"));
    ui->sendNotice->hide();
    ui->sendCancelBtn->setText(QObject::tr("Cancel"));
    m_noticeTimer->setSingleShot(true);
    // A note started by showNotice hides six seconds after it shows, unless a later showNotice
    // restarts the timer or showWaiting stops it.
    m_noticeTimer->setInterval(6000);
    connect(m_noticeTimer, &QTimer::timeout, ui->sendNotice, &QWidget::hide);
    // Cancel clears m_noticeWaits, so later onWaitingChanged calls no longer bring the waiting
    // note back.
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
    // A child widget paints its Window brush only with autoFillBackground set, so the two calls
    // below are both needed for the TV picture to appear.
    pal.setBrush(QPalette::Window, hiDpiPixmap(QStringLiteral(":/images/connect/tv_nb.png")));
    setPalette(pal);
    setAutoFillBackground(true);

    TvFinder *finder = m_session->finder();
    // The chooser's pick goes straight to the session; the page learns the outcome only through
    // tvChanged and linkChanged below.
    connect(m_chooser, &TvlistDialog::signalConnReqest, m_session, &TvSession::bindTo);
    connect(finder, &TvFinder::listChanged, m_chooser, &TvlistDialog::updateTvList);
    connect(m_chooser, &TvlistDialog::openChanged, finder, &TvFinder::setChooserOpen);
    DlnaSource *dlna = m_session->dlnaSource();
    // A typed address takes two paths: addByAddress to the DLNA source, whose added and addFailed
    // answers return to the chooser, and addressEntered to the finder's ask.
    connect(m_chooser, &TvlistDialog::addByAddress, dlna, &DlnaSource::addByAddress);
    connect(dlna, &DlnaSource::added, m_chooser, &TvlistDialog::onAdded);
    connect(dlna, &DlnaSource::addFailed, m_chooser, &TvlistDialog::onAddFailed);
    connect(m_chooser, &TvlistDialog::addressEntered, finder, &TvFinder::ask);
    // tvChanged has two receivers: onTvChanged updates the chooser and the button, and updateHelp
    // (below) hides the help once a TV is bound.
    connect(m_session, &TvSession::tvChanged, this, &ConnectPageWidget::onTvChanged);
    connect(m_session, &TvSession::linkChanged, this, &ConnectPageWidget::onConnStatusChanged);

    // buildHelp must run before updateHelp can be reached through the signals below, because
    // updateHelp uses m_help and m_firewallLine, which start null.
    buildHelp();
    connect(finder, &TvFinder::quietChanged, this, &ConnectPageWidget::updateHelp);
    connect(m_session, &TvSession::tvChanged, this, &ConnectPageWidget::updateHelp);
    connect(m_probe, &FirewallProbe::finished, this, &ConnectPageWidget::showFirewall);
}

void ConnectPageWidget::buildHelp()
{
    // Shown once no TV has answered for a while: what usually keeps them apart.
    m_help = new QFrame(this);
    m_help->setObjectName(QStringLiteral("connectHelp"));
    m_help->setMaximumWidth(460);
    // The selectors are scoped by object name, so they style only this frame and its labels; the
    // title is made larger through its own name, helpTitle.
    m_help->setStyleSheet(QStringLiteral(
        "#connectHelp{background:#FFFFFF; border:1px solid #E1E1E1; border-radius:6px;}"
        "#connectHelp QLabel{color:#313541; font-size:13px; background:transparent; "
        "border:none;}"
        "#connectHelp #helpTitle{font-size:15px; font-weight:bold;}"));
    auto *layout = new QVBoxLayout(m_help);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(6);
    auto *title = new QLabel(QObject::tr("No TV has answered yet. Please check:"), m_help);
    title->setObjectName(QStringLiteral("helpTitle"));
    title->setWordWrap(true);
    layout->addWidget(title);
    // The port numbers are read once here, and the lines are built only in this method, so the
    // text keeps the ports the session reported at construction.
    const NetworkPorts &ports = m_session->ports();
    const QStringList lines{
        QObject::tr("The TV and this computer are on the same network (the same router or "
                    "Wi-Fi)."),
        QObject::tr("The Lumavane service runs on the TV, or a DLNA TV is switched on."),
        QObject::tr("A firewall lets through UDP port %1 and TCP ports %2 and %3.")
            .arg(ports.udp)
            .arg(ports.command)
            .arg(ports.http)};
    // Each bullet label is kept in m_helpLines so that helpLines() can read them back in order;
    // plain text format keeps the text from being parsed as rich text.
    for (const QString &text : lines) {
        auto *line = new QLabel(QStringLiteral("• ") + text, m_help);
        line->setWordWrap(true);
        line->setTextFormat(Qt::PlainText);
        layout->addWidget(line);
        m_helpLines << line;
    }
    // The firewall line stays hidden until showFirewall gives it text.
    m_firewallLine = new QLabel(m_help);
    m_firewallLine->setObjectName(QStringLiteral("firewallLine"));
    m_firewallLine->setWordWrap(true);
    m_firewallLine->setTextFormat(Qt::PlainText);
    m_firewallLine->hide();
    layout->addWidget(m_firewallLine);
    m_addByAddress = new TextButton(m_help);
    m_addByAddress->setObjectName(QStringLiteral("addByAddressBtn"));
    m_addByAddress->setText(QObject::tr("Add a TV by its address…"));
    nameControl(m_addByAddress, QString(),
                QObject::tr("Connect to a TV that does not answer the search, by its IP address"));
    m_addByAddress->setCursor(Qt::PointingHandCursor);
    m_addByAddress->setMinimumSize(180, 32);
    m_addByAddress->setTextSize(13, QColor(0x31, 0x35, 0x41), QColor(0x31, 0x35, 0x41),
                                QColor(0xE8, 0x4F, 0x4F));
    layout->addWidget(m_addByAddress, 0, Qt::AlignLeft);
    // The link-like button opens the chooser, which also starts a scan, and moves focus to the
    // chooser's address field.
    connect(m_addByAddress, &QPushButton::clicked, this, [this] {
        openChooser();
        m_chooser->focusAddress();
    });
    // Inserting at sendNotice's index puts the panel directly above the notice in the text column;
    // it stays hidden until updateHelp shows it.
    ui->textColumn->insertWidget(ui->textColumn->indexOf(ui->sendNotice), m_help);
    m_help->hide();
}

void ConnectPageWidget::updateHelp()
{
    // The panel is wanted only while the finder reports quiet and no TV is bound.
    const bool show = m_session->finder()->isQuiet() && !m_session->tv();
    // The probe starts only when the panel changes from hidden to shown, so repeated quietChanged
    // signals while it is up do not restart it; the previous finding is hidden first so that no
    // stale line shows while the new probe runs.
    if (show && m_help->isHidden()) {
        m_firewallLine->hide();
        m_probe->start();
    }
    m_help->setVisible(show);
}

void ConnectPageWidget::showFirewall(const FirewallProbe::Finding &finding)
{
    // The line shows only when it has text. Example: finding.active of A and B gives "…active on
    // this computer (A, B)…"; for Unknown the text is cleared, so the line stays hidden.
    switch (finding.state) {
    case FirewallProbe::State::Active:
        m_firewallLine->setText(QObject::tr("A firewall is active on this computer (%1): it must "
                                            "let these ports through.")
                                    .arg(finding.active.join(QStringLiteral(", "))));
        break;
    case FirewallProbe::State::NoneFound:
        m_firewallLine->setText(
            QObject::tr("No firewall on this computer keeps incoming connections out."));
        break;
    case FirewallProbe::State::Unknown:
        // Without administrator rights the tools could not tell: nothing to add.
        m_firewallLine->clear();
        break;
    }
    m_firewallLine->setVisible(!m_firewallLine->text().isEmpty());
}

QStringList ConnectPageWidget::helpLines() const
{
    // While the panel is hidden, the result is empty; otherwise it holds the three bullet lines,
    // plus the firewall line when that is shown, so at most four lines.
    QStringList lines;
    if (m_help->isHidden())
        return lines;
    for (const QLabel *line : m_helpLines)
        lines << line->text();
    if (!m_firewallLine->isHidden())
        lines << m_firewallLine->text();
    return lines;
}

ConnectPageWidget::~ConnectPageWidget()
{
    // The chooser has no parent, so nothing else deletes it; ui holds the generated form and is
    // not a QObject child.
    delete m_chooser;
    delete ui;
}

QString ConnectPageWidget::buttonText() const
{
    return ui->connDeviceBtn->text();
}

QString ConnectPageWidget::noticeText() const
{
    // The label keeps its old text after the notice hides, so the hidden check is what makes this
    // return empty.
    return ui->sendNotice->isHidden() ? QString() : ui->sendNoticeLabel->text();
}

void ConnectPageWidget::showWaiting(const QStringList &files)
{
    // An empty list changes nothing and leaves whatever notice is up.
    if (files.isEmpty())
        return;
    const QString first = QFileInfo(files.first()).fileName();
    // Example: "/a/x.mp4", "/a/y.mp4" and "/a/z.mp4" give "“x.mp4” and 2 more files wait…", using
    // the first file's name and the count of the others.
    ui->sendNoticeLabel->setText(
        files.size() == 1
            ? QObject::tr("“%1” waits for a TV: connect one and it is sent at once.").arg(first)
            : QObject::tr("“%1” and %2 more files wait for a TV: connect one and they are sent "
                          "at once.")
                  .arg(first)
                  .arg(files.size() - 1));
    ui->sendCancelBtn->show();
    ui->sendNotice->show();
    // Stopping the timer keeps the waiting note up until it is cancelled, emptied through
    // onWaitingChanged, or replaced by showNotice.
    m_noticeTimer->stop();
    m_noticeWaits = true;
}

void ConnectPageWidget::onWaitingChanged(const QStringList &files)
{
    // Updates are followed only while the waiting note is up; after a cancel or a showNotice,
    // changes to the list are ignored.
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
    // Through showNotice this also ends waiting mode, and the line hides six seconds later.
    showNotice(QObject::tr("Sent “%1” to %2.").arg(QFileInfo(path).fileName(), tvName));
}

void ConnectPageWidget::openChooser()
{
    // The chooser has no parent; put it in the middle of our window.
    m_chooser->move(window()->geometry().center() - m_chooser->rect().center());
    m_chooser->show();
    // Each opening also asks the finder for an immediate scan.
    m_session->finder()->scanNow();
}

void ConnectPageWidget::on_connDeviceBtn_clicked()
{
    // With no TV bound, the button only opens the chooser; otherwise it unbinds and sets the text
    // at once, without waiting for linkChanged.
    if (!m_session->tv()) {
        openChooser();
        return;
    }
    m_session->unbindTv();
    emit unBindCurrDevice();
    ui->connDeviceBtn->setText(QObject::tr("Connect device"));
}

void ConnectPageWidget::onTvChanged(Tv *tv)
{
    // A null TV means the TV was dropped: the chooser and the button are left as they are, and
    // linkChanged sets the button text.
    if (!tv)
        return;
    m_chooser->close();
    ui->connDeviceBtn->setText(QObject::tr("Connecting…"));
    // A TV that cannot be bound says why here; once linked, its failures are
    // the pages' to show.
    connect(tv, &Tv::actionFailed, this, [this, tv](const QString &why) {
        if (!tv->isLinked())
            showNotice(QObject::tr("“%1” could not be connected: %2").arg(tv->name(), why));
    });
}

void ConnectPageWidget::showNotice(const QString &text)
{
    // A plain notice ends waiting mode and hides Cancel, since there is nothing to drop; starting
    // the timer (or restarting it) hides the notice after six seconds.
    m_noticeWaits = false;
    ui->sendNoticeLabel->setText(text);
    ui->sendCancelBtn->hide();
    ui->sendNotice->show();
    m_noticeTimer->start();
}

void ConnectPageWidget::onConnStatusChanged(bool conn)
{
    // The button text follows the link: true gives "Disconnect" and false gives "Connect device".
    ui->connDeviceBtn->setText(conn ? QObject::tr("Disconnect") : QObject::tr("Connect device"));
}
