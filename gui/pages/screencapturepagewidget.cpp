/*
 * Builds the mirroring page and keeps it in step with the mirroring session. The constructor lays
 * out the TV list, buttons, status line and two settings, reads their state from MirrorControl,
 * and subscribes to its status and running signals, plus DlnaMirror's status when one is given.
 * updateTvList merges each discovery result into the combo box, whose items carry the address as
 * default data with kind and id in extra roles. The chosen item's kind decides whether Start goes
 * to DlnaMirror or MirrorControl, and whether the DLNA hint or the app note shows. Every status
 * message, from either source or from the list, ends in one coloured label.
 */
#include "gui/pages/screencapturepagewidget.h"

#include "core/base/peertext.h"
#include "core/mirror/dlnamirror.h"
#include "core/mirror/mirrorcontrol.h"
#include "core/mirror/mirrorlog.h"
#include "gui/widgets/controlname.h"
#include "gui/widgets/hidpipixmap.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {
// Poor and Red each have their own text colour; every other value is shown in black.
QColor colourOf(MirrorStatusEffect::Colour c)
{
    switch (c) {
    case MirrorStatusEffect::Poor:
        return QColor(255, 179, 142);
    case MirrorStatusEffect::Red:
        return QColor(Qt::red);
    default:
        return QColor(Qt::black);
    }
}
} // namespace

ScreencapturePageWidget::ScreencapturePageWidget(MirrorControl *control, quint16 httpPort,
                                                 DlnaMirror *dlna, QWidget *parent)
    : QWidget(parent), m_control(control), m_dlna(dlna)
{
    setObjectName(QStringLiteral("ScreencapturePageWidget"));
    setWindowTitle(QStringLiteral("Form"));

    m_startBtn = new QPushButton(QObject::tr("Start mirroring"), this);
    // The object names startBtn and stopBtn matter: connectSlotsByName at the end of the
    // constructor uses them to wire on_startBtn_clicked and on_stopBtn_clicked.
    m_startBtn->setObjectName(QStringLiteral("startBtn"));
    m_stopBtn = new QPushButton(QObject::tr("Stop mirroring"), this);
    m_stopBtn->setObjectName(QStringLiteral("stopBtn"));
    nameControl(m_startBtn, QString(), QObject::tr("Show this computer's screen on the TV"));
    nameControl(m_stopBtn, QString(), QObject::tr("Stop showing this computer's screen"));
    for (QPushButton *b : {m_startBtn, m_stopBtn})
        b->setMinimumSize(140, 40);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("screencapturemsg"));
    QFont statusFont(QStringLiteral("微软雅黑"), 10);
    statusFont.setBold(true);
    m_status->setFont(statusFont);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("adlabel"));
    logo->setPixmap(hiDpiPixmap(QStringLiteral(":/images/tessarologo.png")));
    logo->setScaledContents(true);
    logo->setFixedSize(320, 180);

    auto *qualityLabel = new QLabel(QObject::tr("Picture quality:"), this);
    qualityLabel->setObjectName(QStringLiteral("labelquality"));
    qualityLabel->setFont(QFont(QStringLiteral("SimSun-ExtB"), 12));
    auto *qualityGroup = new QButtonGroup(this);
    qualityGroup->setObjectName(QStringLiteral("buttonGroup"));
    const char *qualityNames[] = {"radioButton1_quality", "radioButton2_quality",
                                  "radioButton3_quality"};
    const QString qualityTexts[] = {QObject::tr("High"), QObject::tr("Normal"),
                                    QObject::tr("Smooth")};
    auto *encodeLabel = new QLabel(QObject::tr("Encoder:"), this);
    encodeLabel->setObjectName(QStringLiteral("labelencode"));
    auto *encodeGroup = new QButtonGroup(this);
    encodeGroup->setObjectName(QStringLiteral("buttonencodeGroup"));
    const char *encodeNames[] = {"radioButton1_encode", "radioButton2_encode"};
    const QString encodeTexts[] = {QObject::tr("Hardware"), QObject::tr("Software")};
    auto *params = new QGroupBox(QObject::tr("Mirroring settings"), this);
    params->setObjectName(QStringLiteral("groupBox_screencapture"));
    auto *paramsLayout = new QHBoxLayout(params);
    paramsLayout->addWidget(qualityLabel);
    for (int i = 0; i < 3; ++i) {
        m_quality[i] = new QRadioButton(qualityTexts[i], params);
        m_quality[i]->setObjectName(QLatin1String(qualityNames[i]));
        qualityGroup->addButton(m_quality[i]);
        paramsLayout->addWidget(m_quality[i]);
    }
    paramsLayout->addWidget(encodeLabel);
    for (int i = 0; i < 2; ++i) {
        m_encode[i] = new QRadioButton(encodeTexts[i], params);
        m_encode[i]->setObjectName(QLatin1String(encodeNames[i]));
        encodeGroup->addButton(m_encode[i]);
        paramsLayout->addWidget(m_encode[i]);
    }
    // The first choice of each hidden group is checked, so each group still has a selection.
    m_quality[0]->setChecked(true);
    m_encode[0]->setChecked(true);
    // The quality and encoder choices are not offered to the user.
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_encode[0], m_quality[0], m_encode[1], m_quality[1],
                                          m_quality[2], params, encodeLabel, qualityLabel})
        w->hide();

    m_devices = new QComboBox(this);
    m_devices->setObjectName(QStringLiteral("comboBox_devicelist"));
    nameControl(m_devices, QObject::tr("TV to mirror to"),
                QObject::tr("The TV that shows this computer's screen"));
    m_devices->setMinimumWidth(320);
    m_hint = new QLabel(dlnaHint(), this);
    m_hint->setObjectName(QStringLiteral("dlnaHint"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    // A wrapped label centred in the column gets its one-line height unless told its own.
    m_hint->setFixedWidth(560);
    m_hint->setMinimumHeight(m_hint->heightForWidth(560));
    m_hint->hide();
    // Every change of the chosen TV re-decides whether the DLNA hint or the app note is shown.
    connect(m_devices, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ScreencapturePageWidget::updateHint);
    m_info = new QLabel(
        QObject::tr("Note: a TV needs the OrvantaPC mirroring app from its store."), this);
    m_info->setObjectName(QStringLiteral("label_info"));

    m_fast = new QCheckBox(tr("60 pictures a second, for videos and games (takes more computing "
                              "power)"),
                           this);
    m_fast->setObjectName(QStringLiteral("fastCheck"));
    // The box takes the control's stored value before it is connected, so this initial setChecked
    // does not write the value back.
    m_fast->setChecked(m_control->sixtyPictures());
    nameControl(m_fast, QString(),
                tr("Smoother motion; on a busy computer the picture size steps down instead"));
    connect(m_fast, &QCheckBox::toggled, m_control, &MirrorControl::setSixtyPictures);
    // The address shown names httpPort, the file server port passed to the constructor.
    m_offer = new QCheckBox(tr("Also offer the stream to players on the network: "
                               "http://this-computer:%1/mirror.ts")
                                .arg(httpPort),
                            this);
    m_offer->setObjectName(QStringLiteral("offerCheck"));
    m_offer->setChecked(m_control->offersStream());
    nameControl(m_offer, QString(),
                tr("While mirroring, mpv, VLC or ffplay on another computer can open this address"));
    // Toggling writes straight to the control; the page keeps no copy of either setting.
    connect(m_offer, &QCheckBox::toggled, m_control, &MirrorControl::setOfferStream);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_startBtn);
    buttons->addSpacing(40);
    buttons->addWidget(m_stopBtn);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(m_devices, 0, Qt::AlignHCenter);
    layout->addWidget(m_hint, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addLayout(buttons);
    layout->addSpacing(10);
    layout->addWidget(m_status);
    layout->addSpacing(10);
    layout->addWidget(m_fast, 0, Qt::AlignHCenter);
    layout->addWidget(m_offer, 0, Qt::AlignHCenter);
    layout->addWidget(params);
    layout->addStretch();
    layout->addWidget(m_info, 0, Qt::AlignHCenter);

    // Sets the buttons once from the current state, before runningChanged is connected, so a page
    // created during a session starts with Stop enabled.
    onRunningChanged(m_control->isRunning());
    connect(m_control, &MirrorControl::statusChanged, this, &ScreencapturePageWidget::setStatus);
    // Both sources report through the same setStatus, so the label shows whichever spoke last.
    if (m_dlna)
        connect(m_dlna, &DlnaMirror::statusChanged, this, &ScreencapturePageWidget::setStatus);
    connect(m_control, &MirrorControl::runningChanged, this,
            &ScreencapturePageWidget::onRunningChanged);
    QMetaObject::connectSlotsByName(this);
}

bool ScreencapturePageWidget::isConnected() const
{
    return m_control->isConnected();
}

bool ScreencapturePageWidget::networkAlarm() const
{
    return m_control->networkAlarm();
}

quintptr ScreencapturePageWidget::sessionHandle() const
{
    return m_control->sessionHandle();
}

void ScreencapturePageWidget::onRunningChanged(bool running)
{
    m_startBtn->setEnabled(!running);
    m_stopBtn->setEnabled(running);
}

QString ScreencapturePageWidget::statusText() const
{
    return m_status->text();
}

QColor ScreencapturePageWidget::statusColour() const
{
    return m_status->palette().color(QPalette::WindowText);
}

void ScreencapturePageWidget::setStatus(const QString &text, MirrorStatusEffect::Colour colour)
{
    setStatusLine(text, colourOf(colour));
}

void ScreencapturePageWidget::setStatusLine(const QString &text, const QColor &colour)
{
    QPalette palette = m_status->palette();
    // The brush goes to every colour group, so the text keeps its colour while the window is
    // inactive.
    palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(colour, Qt::SolidPattern));
    m_status->setPalette(palette);
    m_status->setText(text);
}

void ScreencapturePageWidget::on_startBtn_clicked()
{
    // Each item keeps its TV's address as its data, its kind and id beside.
    if (m_devices->currentData(KindRole).toInt() == int(Tv::Kind::DlnaRenderer)) {
        // Without a DlnaMirror, choosing a DLNA TV makes Start do nothing.
        if (m_dlna)
            m_dlna->start(m_devices->currentData(IdRole).toString());
        return;
    }
    // Any other kind starts the MirrorControl session with the item's default data. With an empty
    // list that data is invalid, and toString gives an empty address.
    m_control->start(m_devices->currentData().toString());
}

QString ScreencapturePageWidget::dlnaHint()
{
    // The delay goes through QLocale so the decimal separator follows the user's locale, for
    // example 1.8 in English and 1,8 in German.
    return tr("A DLNA TV buffers what it plays: it starts showing the mirrored screen about %1 "
              "seconds after you start and may stay that far behind, fine for slides and videos "
              "but not for typing or games. A TV that runs the Lumavane TV service mirrors with a "
              "delay of a few hundredths of a second.")
        // Measured with bench/dlna's dlnamirror_bench on gmediarender (README, "DLNA TVs in the
        // program"); TVs buffer at least as much.
        .arg(QLocale().toString(1.8, 'f', 1));
}

void ScreencapturePageWidget::updateHint()
{
    // A DLNA TV needs no app of ours: its own player shows the stream.
    const bool dlna = m_devices->currentData(KindRole).toInt() == int(Tv::Kind::DlnaRenderer);
    // The hint and the note never show together: the hint for a DLNA TV, the note for any other
    // kind.
    m_hint->setVisible(dlna);
    m_info->setVisible(!dlna);
}

void ScreencapturePageWidget::on_stopBtn_clicked()
{
    m_control->stop();
}

// Example: a listing that is not ServiceTv, with addressed name N and kind text K, becomes "N
// (K)". This text is also the key that updateTvList matches items by.
QString ScreencapturePageWidget::itemText(const TvListing &listing)
{
    const QString text = listing.addressedName();
    // Service TVs, the common case, go unmarked.
    if (listing.kind == Tv::Kind::ServiceTv)
        return text;
    return QStringLiteral("%1 (%2)").arg(text, listing.kindText());
}

void ScreencapturePageWidget::updateTvList(const TvListings &list)
{
    // The first item becomes current before its kind is set.
    auto hint = qScopeGuard([this] { updateHint(); });
    // The chosen text is saved before any item is added or removed, because removing the current
    // item moves the selection.
    const QString remembered = m_devices->currentText();
    QStringList texts;
    for (const TvListing &listing : list) {
        const QString text = itemText(listing);
        texts.append(text);
        qCDebug(lcMirror).noquote() << "add ->" << PeerText::forLog(text);
        // Matching is exact and case-sensitive. A TV already listed keeps the item and data from
        // when it was first seen, and a repeated text adds nothing.
        if (m_devices->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            m_devices->addItem(text, listing.address);
            m_devices->setItemData(m_devices->count() - 1, int(listing.kind), KindRole);
            m_devices->setItemData(m_devices->count() - 1, listing.id, IdRole);
        }
    }
    // Pruning runs only when the box holds more items than the new list. For example, the list A,
    // B against items A, B, C removes C.
    if (list.size() < m_devices->count()) {
        // Walks from the end so that removing an item does not shift the indices still to be
        // visited.
        for (int i = m_devices->count() - 1; i >= 0; --i) {
            if (!texts.contains(m_devices->itemText(i)))
                m_devices->removeItem(i);
        }
    }
    // The no-TV message is cleared only while it is the current text, so other status messages
    // survive a non-empty list.
    if (m_devices->count() > 0 && statusText() == QObject::tr("There is no TV available!"))
        setStatusLine(QString(), Qt::black);
    // On this early return the scope guard still runs updateHint.
    if (m_devices->count() == 0) {
        setStatusLine(QObject::tr("There is no TV available!"), Qt::black);
        return;
    }
    // Example: if C was chosen and is gone from the new list, the status says the choice is
    // invalid and the selection stays where removal left it. Otherwise the remembered TV is chosen
    // again and any earlier invalid-choice message is cleared.
    if (!remembered.isEmpty() &&
        m_devices->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        setStatusLine(QObject::tr("The TV that you choose is invalid!"), Qt::black);
    } else {
        if (!remembered.isEmpty())
            m_devices->setCurrentText(remembered);
        if (statusText() == QObject::tr("The TV that you choose is invalid!"))
            setStatusLine(QString(), Qt::black);
    }
}
