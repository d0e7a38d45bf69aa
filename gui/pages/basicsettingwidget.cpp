#include "gui/pages/basicsettingwidget.h"

#include "core/base/applog.h"
#include "core/base/config.h"
#include "core/base/datadir.h"
#include "core/base/version.h"
#include "core/session/tvsession.h"
#include "core/settings/autostart.h"
#include "core/update/releasekey.h"
#include "gui/widgets/borderswitchbutton.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>

namespace {
const int LabelX = 50;
const int OnX = 316;
const int FirstRow = 24;
const int RowHeight = 64;
const QSize SwitchSize(64, 28);
} // namespace

BasicSettingWidget::BasicSettingWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), m_config(session->config()), m_autoStart(AutoStart::forPlatform()),
      m_update(new UpdateCheck(UpdateCheck::serverHost(session->config()), DataDir(),
                               quint32(BuildNumber), releasePublicKey(), this))
{
    setWindowTitle(QStringLiteral("Form"));
    addPair(QStringLiteral("AUTO_LINK"), "autoLink", QStringLiteral("自动连接"), FirstRow);
    addPair(QStringLiteral("BOOT_RUN"), "runOnBoot", QStringLiteral("开机启动"),
            FirstRow + RowHeight);
    addPair(QStringLiteral("ICON_MIN"), "minToIcon", QStringLiteral("最小化为图标"),
            FirstRow + 2 * RowHeight);

    const int updateY = FirstRow + 3 * RowHeight;
    m_updateLabel = new QLabel(QStringLiteral("版本更新"), this);
    m_updateLabel->setObjectName(QStringLiteral("updateLabel"));
    m_updateLabel->setGeometry(LabelX, updateY, 200, SwitchSize.height());
    m_updateLabel->setStyleSheet(QStringLiteral("color:#313541; font-size:14px;"));
    m_updateLabel->setToolTip(QString::number(BuildNumber));
    m_updateButton = new TextButton(this);
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    m_updateButton->setText(QStringLiteral("查看"));
    m_updateButton->setGeometry(QRect(QPoint(OnX + SwitchSize.width(), updateY), SwitchSize));
    m_updateButton->setCursor(Qt::PointingHandCursor);
    m_updateButton->setBackgroundColors(Qt::white, QColor(0xF3, 0xA7, 0xA7), Qt::white);
    m_updateButton->setBorderColors(QColor(0x9F, 0x9F, 0xA1), QColor(0x9F, 0x9F, 0xA1),
                                    QColor(0xE8, 0x4F, 0x4F));
    m_updateButton->setTextSize(12, QColor(0x31, 0x35, 0x41), QColor(0x31, 0x35, 0x41),
                                QColor(0xE8, 0x4F, 0x4F));
    connect(m_updateButton, &QPushButton::clicked, this,
            &BasicSettingWidget::on_updateButton_clicked);

    // Queued, so the check has finished its step before a box waits for the user.
    connect(m_update, &UpdateCheck::upgradeOffered, this, &BasicSettingWidget::askUpgrade,
            Qt::QueuedConnection);
    connect(m_update, &UpdateCheck::notice, this, &BasicSettingWidget::showNotice,
            Qt::QueuedConnection);
    connect(m_update, &UpdateCheck::quitApp, this, &BasicSettingWidget::quitApp);

    const Pair &autoLink = m_pairs.at(0), &bootRun = m_pairs.at(1), &iconMin = m_pairs.at(2);
    connect(autoLink.on, &QPushButton::clicked, this,
            &BasicSettingWidget::on_autoLinkOnButton_clicked);
    connect(autoLink.off, &QPushButton::clicked, this,
            &BasicSettingWidget::on_autoLinkOffButton_clicked);
    connect(bootRun.on, &QPushButton::clicked, this,
            &BasicSettingWidget::on_runOnBootOnButton_clicked);
    connect(bootRun.off, &QPushButton::clicked, this,
            &BasicSettingWidget::on_runOnBootOffButton_clicked);
    connect(iconMin.on, &QPushButton::clicked, this,
            &BasicSettingWidget::on_minToIconOnButton_clicked);
    connect(iconMin.off, &QPushButton::clicked, this,
            &BasicSettingWidget::on_minToIconOffButton_clicked);
}

BasicSettingWidget::~BasicSettingWidget() = default;

void BasicSettingWidget::addPair(const QString &key, const char *name, const QString &label, int y)
{
    auto *text = new QLabel(label, this);
    text->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
    text->setGeometry(LabelX, y, 200, SwitchSize.height());
    text->setStyleSheet(QStringLiteral("color:#313541; font-size:14px;"));

    const auto makeSwitch = [this, name](const char *suffix, const QString &caption) {
        auto *button = new BorderSwitchButton(this);
        button->setObjectName(QLatin1String(name) + QLatin1String(suffix));
        button->setText(caption);
        button->setCursor(Qt::PointingHandCursor);
        button->setTextSize(14, Qt::black, Qt::black, Qt::white);
        const QColor border(0x9F, 0x9F, 0xA1);
        button->setBorderColors(border, border, border);
        return button;
    };
    BorderSwitchButton *on = makeSwitch("OnButton", QStringLiteral("开"));
    BorderSwitchButton *off = makeSwitch("OffButton", QStringLiteral("关"));
    on->setBackgroundColors(QColor(0xFC, 0xFC, 0xFC), QColor(0xF3, 0xA7, 0xA7),
                            QColor(0xE8, 0x4F, 0x4F));
    off->setBackgroundColors(QColor(0xFC, 0xFC, 0xFC), QColor(0xCF, 0xCF, 0xCF),
                             QColor(0x9F, 0x9F, 0xA1));
    on->setGeometry(QRect(QPoint(OnX, y), SwitchSize));
    // The two halves share their middle border.
    off->setGeometry(QRect(QPoint(OnX + SwitchSize.width() - 1, y), SwitchSize));
    connect(on, &QPushButton::clicked, off, &SwitchButton::releaseButton);
    connect(off, &QPushButton::clicked, on, &SwitchButton::releaseButton);
    if (m_config.value(key).isEmpty())
        off->pressButton();
    else
        on->pressButton();
    m_pairs.append(Pair{key, on, off});
}

BorderSwitchButton *BasicSettingWidget::onButton(const QString &key) const
{
    for (const Pair &pair : m_pairs) {
        if (pair.key == key)
            return pair.on;
    }
    return nullptr;
}

BorderSwitchButton *BasicSettingWidget::offButton(const QString &key) const
{
    for (const Pair &pair : m_pairs) {
        if (pair.key == key)
            return pair.off;
    }
    return nullptr;
}

void BasicSettingWidget::setFlag(const QString &key, bool on)
{
    if (m_config.value(key).isEmpty() != on)
        return;
    m_config.set(key, on ? QStringLiteral("true") : QString(""));
    m_config.saveConfig();
}

void BasicSettingWidget::on_autoLinkOnButton_clicked()
{
    setFlag(QStringLiteral("AUTO_LINK"), true);
}

void BasicSettingWidget::on_autoLinkOffButton_clicked()
{
    setFlag(QStringLiteral("AUTO_LINK"), false);
}

void BasicSettingWidget::on_minToIconOnButton_clicked()
{
    setFlag(QStringLiteral("ICON_MIN"), true);
}

void BasicSettingWidget::on_minToIconOffButton_clicked()
{
    setFlag(QStringLiteral("ICON_MIN"), false);
}

void BasicSettingWidget::on_runOnBootOnButton_clicked()
{
    // Always rewritten, so a moved program is found again.
    if (!m_autoStart->enable(QCoreApplication::applicationFilePath(), {QStringLiteral("/min")}))
        qCWarning(lcApp, "start at log-on could not be set up.");
    setFlag(QStringLiteral("BOOT_RUN"), true);
}

void BasicSettingWidget::on_runOnBootOffButton_clicked()
{
    if (!m_autoStart->disable())
        qCWarning(lcApp, "start at log-on could not be cancelled.");
    setFlag(QStringLiteral("BOOT_RUN"), false);
}

void BasicSettingWidget::on_updateButton_clicked()
{
    m_update->start();
}

void BasicSettingWidget::askUpgrade()
{
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, QObject::tr("update"), QObject::tr("Found a new version, whether to upgrade?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    m_update->answerUpgrade(answer == QMessageBox::Yes);
}

void BasicSettingWidget::showNotice(UpdateCheck::Notice notice, const QString &text)
{
    switch (notice) {
    case UpdateCheck::Latest:
    case UpdateCheck::NotDetected:
        QMessageBox::about(this, QObject::tr("version"), text);
        break;
    case UpdateCheck::CannotSave:
        QMessageBox::information(this, QObject::tr("Export"), text);
        break;
    case UpdateCheck::NotSigned:
    case UpdateCheck::TooLarge:
    case UpdateCheck::NoSpace:
        QMessageBox::warning(this, QObject::tr("update"), text);
        break;
    }
}
