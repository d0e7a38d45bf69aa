#include "gui/pages/screencapturepagewidget.h"

#include "core/base/config.h"
#include "core/mirror/mirrorlibrary.h"
#include "core/mirror/mirrorlog.h"
#include "core/mirror/mirrorstatus.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int AlarmHoldMs = 3000;
constexpr int StopPauseMs = 1000;
// The page always asks for sound, high quality and the software encoder.
constexpr int MirrorAudio = 1;
constexpr int MirrorQuality = 0;
constexpr int MirrorEncoder = 1;
const QString FastKey = QStringLiteral("MIRROR_60FPS");
const QString OfferKey = QStringLiteral("MIRROR_OFFER_STREAM");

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

ScreencapturePageWidget::ScreencapturePageWidget(MirrorLibrary *library, QWidget *parent)
    : QWidget(parent), m_library(library)
{
    setObjectName(QStringLiteral("ScreencapturePageWidget"));
    setWindowTitle(QStringLiteral("Form"));

    m_startBtn = new QPushButton(QStringLiteral("开始投屏"), this);
    m_startBtn->setObjectName(QStringLiteral("startBtn"));
    m_stopBtn = new QPushButton(QStringLiteral("停止投屏"), this);
    m_stopBtn->setObjectName(QStringLiteral("stopBtn"));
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
    logo->setPixmap(QPixmap(QStringLiteral(":/images/tessarologo.png")));
    logo->setScaledContents(true);
    logo->setFixedSize(320, 180);

    auto *qualityLabel = new QLabel(QStringLiteral("画质选择："), this);
    qualityLabel->setObjectName(QStringLiteral("labelquality"));
    qualityLabel->setFont(QFont(QStringLiteral("SimSun-ExtB"), 12));
    auto *qualityGroup = new QButtonGroup(this);
    qualityGroup->setObjectName(QStringLiteral("buttonGroup"));
    const char *qualityNames[] = {"radioButton1_quality", "radioButton2_quality",
                                  "radioButton3_quality"};
    const QString qualityTexts[] = {QStringLiteral("高清"), QStringLiteral("普通"),
                                    QStringLiteral("流畅")};
    auto *encodeLabel = new QLabel(QStringLiteral("编码类型："), this);
    encodeLabel->setObjectName(QStringLiteral("labelencode"));
    auto *encodeGroup = new QButtonGroup(this);
    encodeGroup->setObjectName(QStringLiteral("buttonencodeGroup"));
    const char *encodeNames[] = {"radioButton1_encode", "radioButton2_encode"};
    const QString encodeTexts[] = {QStringLiteral("硬件编码"), QStringLiteral("软件编码")};
    auto *params = new QGroupBox(QStringLiteral("传屏参数"), this);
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
    m_quality[0]->setChecked(true);
    m_encode[0]->setChecked(true);
    // The quality and encoder choices are not offered to the user.
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_encode[0], m_quality[0], m_encode[1], m_quality[1],
                                          m_quality[2], params, encodeLabel, qualityLabel})
        w->hide();

    m_devices = new QComboBox(this);
    m_devices->setObjectName(QStringLiteral("comboBox_devicelist"));
    m_devices->setMinimumWidth(320);
    auto *info =
        new QLabel(QStringLiteral("提示：该功能需要从商店下载和安装OrvantaPC投屏应用"), this);
    info->setObjectName(QStringLiteral("label_info"));

    m_fast = new QCheckBox(tr("60 pictures a second, for videos and games (takes more computing "
                              "power)"),
                           this);
    m_fast->setObjectName(QStringLiteral("fastCheck"));
    m_offer = new QCheckBox(this);
    m_offer->setObjectName(QStringLiteral("offerCheck"));
    for (QCheckBox *box : {m_fast, m_offer}) {
        box->setEnabled(false); // until there is a config to keep the choice in
        connect(box, &QCheckBox::toggled, this, &ScreencapturePageWidget::onOptionToggled);
    }
    setConfig(nullptr, 0);
    m_restartTimer = new QTimer(this);
    m_restartTimer->setSingleShot(true);
    connect(m_restartTimer, &QTimer::timeout, this, &ScreencapturePageWidget::start);
    m_clock.start();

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
    layout->addSpacing(20);
    layout->addLayout(buttons);
    layout->addSpacing(10);
    layout->addWidget(m_status);
    layout->addSpacing(10);
    layout->addWidget(m_fast, 0, Qt::AlignHCenter);
    layout->addWidget(m_offer, 0, Qt::AlignHCenter);
    layout->addWidget(params);
    layout->addStretch();
    layout->addWidget(info, 0, Qt::AlignHCenter);

    m_startBtn->setEnabled(true);
    m_stopBtn->setEnabled(false);
    connect(this, &ScreencapturePageWidget::startDelayTimer, this,
            &ScreencapturePageWidget::startDelay);
    // The library reports on its own threads: every effect is applied here, on ours.
    connect(m_library, &MirrorLibrary::status, this, &ScreencapturePageWidget::onStatus,
            Qt::QueuedConnection);
    QMetaObject::connectSlotsByName(this);
}

void ScreencapturePageWidget::setConfig(Config *config, quint16 httpPort)
{
    m_config = config;
    m_offer->setText(tr("Also offer the stream to players on the network: "
                        "http://this-computer:%1/mirror.ts")
                         .arg(httpPort));
    for (QCheckBox *box : {m_fast, m_offer}) {
        const QSignalBlocker quiet(box);
        box->setEnabled(config != nullptr);
        box->setChecked(config != nullptr &&
                        !config->value(box == m_fast ? FastKey : OfferKey).isEmpty());
    }
}

void ScreencapturePageWidget::onOptionToggled()
{
    if (m_config == nullptr)
        return;
    m_config->set(FastKey, m_fast->isChecked() ? QStringLiteral("true") : QString());
    m_config->set(OfferKey, m_offer->isChecked() ? QStringLiteral("true") : QString());
    m_config->saveConfig();
}

QString ScreencapturePageWidget::statusText() const
{
    return m_status->text();
}

QColor ScreencapturePageWidget::statusColour() const
{
    return m_status->palette().color(QPalette::WindowText);
}

void ScreencapturePageWidget::setStatus(const QString &text, const QColor &colour)
{
    QPalette palette = m_status->palette();
    palette.setBrush(QPalette::All, QPalette::WindowText, QBrush(colour, Qt::SolidPattern));
    m_status->setPalette(palette);
    m_status->setText(text);
}

void ScreencapturePageWidget::msgDelayTimeOut()
{
    m_networkAlarm = false;
}

void ScreencapturePageWidget::startDelay()
{
    QTimer::singleShot(AlarmHoldMs, this, &ScreencapturePageWidget::msgDelayTimeOut);
}

void ScreencapturePageWidget::stopScreenCapture()
{
    on_stopBtn_clicked();
    // Gives the TV a moment to leave mirroring before it is told to play something else.
    QThread::msleep(StopPauseMs);
}

void ScreencapturePageWidget::on_startBtn_clicked()
{
    m_restartTimer->stop();
    m_restart.reset();
    start();
}

void ScreencapturePageWidget::start()
{
    m_chosenEntry = m_devices->currentText();
    m_tvAddress = m_chosenEntry.split(QLatin1Char(':')).first();
    m_connected = false;
    if (m_tvAddress.isEmpty()) {
        setStatus(QObject::tr("IP address is empty!Please select TV first!"), Qt::black);
        qCWarning(lcMirror) << "error!IP address is empty!";
        return;
    }
    setStatus(QObject::tr("Starting screen transmission now!"), Qt::black);
    MirrorStartOptions options;
    options.frameRate = m_fast->isChecked() ? 60 : 30;
    options.offerStream = m_offer->isChecked();
    m_startedMs = m_clock.elapsed();
    m_handle = m_library->startMirror(m_tvAddress.toLatin1(), MirrorAudio, MirrorQuality,
                                      MirrorEncoder, options);
    if (m_handle == 0) {
        setStatus(QObject::tr("Failed to start the screen transmission!"), Qt::black);
        qCWarning(lcMirror) << "Failed to start the screen transmission!";
        return;
    }
    m_startBtn->setEnabled(false);
    m_stopBtn->setEnabled(true);
}

void ScreencapturePageWidget::on_stopBtn_clicked()
{
    if (m_restartTimer->isActive()) {
        // Stopped while a session waits to be started again: it is not.
        m_restartTimer->stop();
        m_startBtn->setEnabled(true);
        m_stopBtn->setEnabled(false);
    }
    if (m_handle != 0) {
        m_library->stopMirror(m_handle);
        m_handle = 0;
        m_startBtn->setEnabled(true);
        m_stopBtn->setEnabled(false);
    }
    m_connected = false;
}

void ScreencapturePageWidget::onStatus(int code, int kind, int value)
{
    const MirrorStatusEffect e =
        MirrorStatusEffect::of(code, kind, quint32(value), m_connected, m_networkAlarm);
    if (e.setConnected)
        m_connected = true;
    if (e.log)
        qCInfo(lcMirror) << e.message;
    if (e.startAlarm) {
        emit startDelayTimer();
        m_networkAlarm = true;
    }
    if (e.action == MirrorStatusEffect::Stop || e.action == MirrorStatusEffect::StopThenStart)
        emit m_stopBtn->clicked(true);
    if (e.changesLine)
        setStatus(e.message, colourOf(e.colour));
    if (e.action == MirrorStatusEffect::StopThenStart)
        restartLater(e.message);
}

void ScreencapturePageWidget::restartLater(const QString &message)
{
    // A failure that comes back is not retried at once and without end.
    const qint64 wait = m_restart.failed(m_startedMs, m_clock.elapsed());
    if (wait < 0) {
        setStatus(message + QLatin1Char(' ') +
                      tr("Mirroring failed %1 times in a row and was stopped.")
                          .arg(MirrorRestart::MaxTries + 1),
                  Qt::black);
        qCWarning(lcMirror) << "mirroring failed" << MirrorRestart::MaxTries + 1
                            << "times in a row; not started again";
        return;
    }
    qCInfo(lcMirror) << "starting mirroring again in" << wait << "ms";
    // Stop stays available: it cancels the start that waits.
    m_startBtn->setEnabled(false);
    m_stopBtn->setEnabled(true);
    m_restartTimer->start(int(wait));
}

QString ScreencapturePageWidget::itemText(const QString &entry)
{
    const QStringList parts = entry.split(QLatin1Char(':'));
    if (parts.size() >= 4)
        return QStringLiteral("%1:%2").arg(parts[0], parts[3]);
    return QStringLiteral("%1:%2").arg(parts[0], parts.value(1));
}

void ScreencapturePageWidget::updateTvList(QStringList list)
{
    const QString remembered = m_devices->currentText();
    QStringList texts;
    for (const QString &entry : qAsConst(list)) {
        const QString text = itemText(entry);
        texts.append(text);
        qCDebug(lcMirror) << "add ->" << text;
        if (m_devices->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            m_devices->addItem(text);
    }
    if (list.size() < m_devices->count()) {
        for (int i = m_devices->count() - 1; i >= 0; --i) {
            if (!texts.contains(m_devices->itemText(i)))
                m_devices->removeItem(i);
        }
    }
    if (m_devices->count() > 0 && statusText() == QObject::tr("There is no TV available!"))
        setStatus(QString(), Qt::black);
    if (m_devices->count() == 0) {
        setStatus(QObject::tr("There is no TV available!"), Qt::black);
        return;
    }
    if (!remembered.isEmpty() &&
        m_devices->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        setStatus(QObject::tr("The TV that you choose is invalid!"), Qt::black);
    } else {
        if (!remembered.isEmpty())
            m_devices->setCurrentText(remembered);
        if (statusText() == QObject::tr("The TV that you choose is invalid!"))
            setStatus(QString(), Qt::black);
    }
}
