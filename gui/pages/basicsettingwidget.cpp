#include "gui/pages/basicsettingwidget.h"

#include "core/base/applog.h"
#include "core/base/datadir.h"
#include "core/base/version.h"
#include "core/session/tvsession.h"
#include "core/settings/autostart.h"
#include "core/update/releasekey.h"
#include "gui/dialogs/prompt.h"
#include "gui/widgets/borderswitchbutton.h"

#include <QCoreApplication>
#include <QLabel>

namespace {
const int LabelX = 50;
const int OnX = 316;
const int FirstRow = 24;
const int RowHeight = 64;
const QSize SwitchSize(64, 28);
} // namespace

BasicSettingWidget::BasicSettingWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), m_settings(session->settings()), m_prompt(new Prompt(this)),
      m_autoStart(AutoStart::forPlatform()),
      m_update(new UpdateCheck(UpdateCheck::serverHost(session->settings()), DataDir(),
                               quint32(BuildNumber), releasePublicKey(), this))
{
    setWindowTitle(QStringLiteral("Form"));
    addPair(Settings::Flag::AutoLink, "autoLink", QStringLiteral("自动连接"), FirstRow);
    addPair(Settings::Flag::BootRun, "runOnBoot", QStringLiteral("开机启动"), FirstRow + RowHeight);
    addPair(Settings::Flag::IconMin, "minToIcon", QStringLiteral("最小化为图标"),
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

void BasicSettingWidget::addPair(Settings::Flag flag, const char *name, const QString &label, int y)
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
    if (m_settings.flag(flag))
        on->pressButton();
    else
        off->pressButton();
    m_pairs.append(Pair{flag, on, off});
}

BorderSwitchButton *BasicSettingWidget::onButton(const QString &key) const
{
    for (const Pair &pair : m_pairs) {
        if (Settings::key(pair.flag) == key)
            return pair.on;
    }
    return nullptr;
}

BorderSwitchButton *BasicSettingWidget::offButton(const QString &key) const
{
    for (const Pair &pair : m_pairs) {
        if (Settings::key(pair.flag) == key)
            return pair.off;
    }
    return nullptr;
}

void BasicSettingWidget::on_autoLinkOnButton_clicked()
{
    m_settings.setFlag(Settings::Flag::AutoLink, true);
}

void BasicSettingWidget::on_autoLinkOffButton_clicked()
{
    m_settings.setFlag(Settings::Flag::AutoLink, false);
}

void BasicSettingWidget::on_minToIconOnButton_clicked()
{
    m_settings.setFlag(Settings::Flag::IconMin, true);
}

void BasicSettingWidget::on_minToIconOffButton_clicked()
{
    m_settings.setFlag(Settings::Flag::IconMin, false);
}

void BasicSettingWidget::on_runOnBootOnButton_clicked()
{
    // Always rewritten, so a moved program is found again.
    if (!m_autoStart->enable(QCoreApplication::applicationFilePath(), {QStringLiteral("/min")}))
        qCWarning(lcApp, "start at log-on could not be set up.");
    m_settings.setFlag(Settings::Flag::BootRun, true);
}

void BasicSettingWidget::on_runOnBootOffButton_clicked()
{
    if (!m_autoStart->disable())
        qCWarning(lcApp, "start at log-on could not be cancelled.");
    m_settings.setFlag(Settings::Flag::BootRun, false);
}

void BasicSettingWidget::on_updateButton_clicked()
{
    m_update->start();
}

void BasicSettingWidget::askUpgrade()
{
    m_update->answerUpgrade(m_prompt->question(
        this, QObject::tr("update"), QObject::tr("Found a new version, whether to upgrade?")));
}

void BasicSettingWidget::showNotice(UpdateCheck::Notice notice, const QString &text)
{
    switch (notice) {
    case UpdateCheck::Latest:
    case UpdateCheck::NotDetected:
        m_prompt->about(this, QObject::tr("version"), text);
        break;
    case UpdateCheck::CannotSave:
        m_prompt->information(this, QObject::tr("Export"), text);
        break;
    case UpdateCheck::NotSigned:
    case UpdateCheck::TooLarge:
    case UpdateCheck::NoSpace:
        m_prompt->warning(this, QObject::tr("update"), text);
        break;
    }
}
