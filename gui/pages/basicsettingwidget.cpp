/*
 * Builds the basic settings page by hand at fixed pixel positions: three on/off pairs bound to
 * settings flags, an update-check row, a store address field and a language box, stacked RowHeight
 * apart from FirstRow. Each pair is appended to m_pairs as it is built, and the constructor later
 * reads the pairs back by index 0 to 2 to wire their click slots, so the build order and the
 * wiring must agree. Clicks write straight into the session's Settings object, and the
 * start-at-log-on pair also registers or removes the program through AutoStart. The update check
 * runs in UpdateCheck, whose offers and notices come back queued and are shown through m_prompt.
 */
#include "gui/pages/basicsettingwidget.h"

#include "core/base/applog.h"
#include "core/base/datadir.h"
#include "core/base/version.h"
#include "core/session/tvsession.h"
#include "core/settings/autostart.h"
#include "core/store/storebrowser.h"
#include "core/store/storeendpoint.h"
#include "core/update/releasekey.h"
#include "gui/dialogs/prompt.h"
#include "gui/widgets/borderswitchbutton.h"
#include "gui/widgets/controlname.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

namespace {
const int LabelX = 50;
// Left edge of each On button. The Off button and the update button sit one switch width further
// right.
const int OnX = 316;
const int FirstRow = 24;
// Rows fall at FirstRow + n * RowHeight: 24, 72 and 120 for the pairs, 168 for the update row, 216
// for the store row and 264 for the language row.
const int RowHeight = 48;
const QSize SwitchSize(64, 28);
// The store field starts here rather than at OnX, so its label is narrowed to FieldX - LabelX - 8
// = 112 pixels.
const int FieldX = 170;
// Used as an exclusive right edge. The Off button starts at 316 + 64 - 1 = 379 and, being 64 wide,
// stops before 443, so a widget at x with width RowRight - x ends in line with it.
const int RowRight = 316 + 2 * 64 - 1; // the right edge of an on/off pair
const char LabelStyle[] = "color:#313541; font-size:14px;";
} // namespace

// The prompt and the update check are given this as parent, so Qt deletes them with the page, and
// m_autoStart is owned through unique_ptr. UpdateCheck gets the server host from the same
// settings, the data folder, the build number and the release key.
BasicSettingWidget::BasicSettingWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), m_session(session), m_settings(session->settings()),
      m_prompt(new Prompt(this)), m_autoStart(AutoStart::forPlatform()),
      m_update(new UpdateCheck(UpdateCheck::serverHost(session->settings()), DataDir(),
                               quint32(BuildNumber), releasePublicKey(), this))
{
    setWindowTitle(QStringLiteral("Form"));
    // The order of these three calls fixes indices 0, 1 and 2 in m_pairs, which the wiring at the
    // end of the constructor reads by position.
    addPair(Settings::Flag::AutoLink, "autoLink", QObject::tr("Connect automatically"), FirstRow);
    addPair(Settings::Flag::BootRun, "runOnBoot", QObject::tr("Start at log-on"),
            FirstRow + RowHeight);
    addPair(Settings::Flag::IconMin, "minToIcon", QObject::tr("Minimise to the tray"),
            FirstRow + 2 * RowHeight);

    const int updateY = FirstRow + 3 * RowHeight;
    m_updateLabel = addLabel("updateLabel", QObject::tr("Check for updates"), updateY);
    // The tooltip carries the same BuildNumber that is handed to UpdateCheck.
    m_updateLabel->setToolTip(QString::number(BuildNumber));
    m_updateButton = new TextButton(this);
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    m_updateButton->setText(QObject::tr("Check"));
    nameControl(m_updateButton, QObject::tr("Check for updates"),
                QObject::tr("Ask whether a newer version of Lumavane is out"));
    // Placed at x = 316 + 64 = 380, the Off column, and sized like a switch.
    m_updateButton->setGeometry(QRect(QPoint(OnX + SwitchSize.width(), updateY), SwitchSize));
    m_updateButton->setCursor(Qt::PointingHandCursor);
    m_updateButton->setBackgroundColors(Qt::white, QColor(0xF3, 0xA7, 0xA7), Qt::white);
    m_updateButton->setBorderColors(QColor(0x9F, 0x9F, 0xA1), QColor(0x9F, 0x9F, 0xA1),
                                    QColor(0xE8, 0x4F, 0x4F));
    m_updateButton->setTextSize(12, QColor(0x31, 0x35, 0x41), QColor(0x31, 0x35, 0x41),
                                QColor(0xE8, 0x4F, 0x4F));
    connect(m_updateButton, &QPushButton::clicked, this,
            &BasicSettingWidget::on_updateButton_clicked);
    addStoreRow(FirstRow + 4 * RowHeight);
    addLanguageRow(FirstRow + 5 * RowHeight);

    // Queued, so the check has finished its step before a box waits for the user.
    connect(m_update, &UpdateCheck::upgradeOffered, this, &BasicSettingWidget::askUpgrade,
            Qt::QueuedConnection);
    connect(m_update, &UpdateCheck::notice, this, &BasicSettingWidget::showNotice,
            Qt::QueuedConnection);
    // Signal to signal: the checker's quitApp is re-emitted directly as this page's own quitApp.
    connect(m_update, &UpdateCheck::quitApp, this, &BasicSettingWidget::quitApp);

    // at() asserts in debug builds if fewer than three pairs were added above.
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

// Each label is as tall as a switch so its text lines up with the row. Its width, 316 - 50 - 8 =
// 258, leaves an 8-pixel gap before the On button. Callers may resize it afterwards, as the store
// row does.
QLabel *BasicSettingWidget::addLabel(const char *name, const QString &text, int y)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(LabelX, y, OnX - LabelX - 8, SwitchSize.height());
    label->setStyleSheet(QLatin1String(LabelStyle));
    return label;
}

void BasicSettingWidget::addStoreRow(int y)
{
    QLabel *label = addLabel("storeLabel", QObject::tr("Store address"), y);
    label->resize(FieldX - LabelX - 8, label->height());
    // The field opens with the stored URL. The environment variable changes only the tooltip here.
    m_storeField = new QLineEdit(m_settings.storeUrl(), this);
    m_storeField->setObjectName(QStringLiteral("storeField"));
    m_storeField->setGeometry(FieldX, y, RowRight - FieldX, SwitchSize.height());
    m_storeField->setPlaceholderText(QObject::tr("http://host:port"));
    m_storeField->setClearButtonEnabled(true);
    // The [invalid="true"] rule is selected by the dynamic property that storeEdited sets, which
    // is why that method repolishes the field.
    m_storeField->setStyleSheet(QStringLiteral(
        "QLineEdit{border:1px solid #9F9FA1; padding:0 6px; background:#FFFFFF; color:#313541; "
        "font-size:13px;} QLineEdit[invalid=\"true\"]{border-color:#E84F4F;}"));
    label->setBuddy(m_storeField);
    QString tip = QObject::tr("The web address of the app store the apps page shows.");
    if (!qEnvironmentVariableIsEmpty("LUMAVANE_STORE_URL"))
        tip += QLatin1Char('\n') + QObject::tr("LUMAVANE_STORE_URL is set and is used instead: %1")
                                       .arg(qEnvironmentVariable("LUMAVANE_STORE_URL"));
    m_storeField->setToolTip(tip);
    m_storeError = new QLabel(this);
    m_storeError->setObjectName(QStringLiteral("storeError"));
    // The error line sits one pixel under the field, 18 pixels tall, and stays hidden until an
    // edit is rejected.
    m_storeError->setGeometry(FieldX, y + SwitchSize.height() + 1, RowRight - FieldX, 18);
    m_storeError->setStyleSheet(QStringLiteral("color:#E84F4F; font-size:12px;"));
    m_storeError->hide();
    // editingFinished fires on Return or loss of focus, so validation runs once per edit, not on
    // every keystroke.
    connect(m_storeField, &QLineEdit::editingFinished, this, &BasicSettingWidget::storeEdited);
}

void BasicSettingWidget::storeEdited()
{
    // An empty field is accepted and stored as empty. Any other text must pass
    // StoreEndpoint::parse, and rejected text is not written, so settings keep the last accepted
    // URL.
    const QString text = m_storeField->text().trimmed();
    const bool valid = text.isEmpty() || StoreEndpoint::parse(text).isValid();
    m_storeField->setProperty("invalid", !valid);
    // A style sheet is not re-evaluated on a property change alone. Unpolishing and then polishing
    // makes the red border appear or go.
    m_storeField->style()->unpolish(m_storeField);
    m_storeField->style()->polish(m_storeField);
    m_storeError->setText(valid ? QString()
                                : QObject::tr("Not an http:// or https:// address with a host."));
    m_storeError->setVisible(!valid);
    // Unchanged text returns early, so leaving the field without editing does not reconfigure the
    // store.
    if (!valid || text == m_settings.storeUrl())
        return;
    m_settings.setStoreUrl(text);
    // The apps page asks the new store the next time it is in view.
    m_session->store()->reconfigure();
}

QString BasicSettingWidget::storeError() const
{
    // Reads the visible error label rather than revalidating, so it reflects the last finished
    // edit, not the field's current text.
    return m_storeError->isHidden() ? QString() : m_storeError->text();
}

void BasicSettingWidget::addLanguageRow(int y)
{
    QLabel *label = addLabel("languageLabel", QObject::tr("Language"), y);
    m_languageBox = new QComboBox(this);
    m_languageBox->setObjectName(QStringLiteral("languageBox"));
    // Each language by its own name, so that it is found whatever is shown.
    m_languageBox->addItem(QObject::tr("Automatic"), int(Settings::Language::Automatic));
    m_languageBox->addItem(QStringLiteral("中文"), int(Settings::Language::Chinese));
    m_languageBox->addItem(QStringLiteral("English"), int(Settings::Language::English));
    // findData returns -1 for a stored value that is not in the list, which leaves the box with no
    // current item.
    m_languageBox->setCurrentIndex(m_languageBox->findData(int(m_settings.language())));
    m_languageBox->setGeometry(OnX, y, RowRight - OnX, SwitchSize.height());
    m_languageBox->setToolTip(
        QObject::tr("Automatic follows the desktop: Chinese for a Chinese desktop, else English."));
    label->setBuddy(m_languageBox);
    auto *note =
        new QLabel(QObject::tr("A new language applies when Lumavane starts again."), this);
    note->setObjectName(QStringLiteral("languageNote"));
    // The note goes under the box and spans from the label column to the pair's right edge.
    note->setGeometry(LabelX, y + SwitchSize.height() + 6, RowRight - LabelX, 20);
    note->setStyleSheet(QStringLiteral("color:#9F9FA1; font-size:12px;"));
    // activated fires only on a user's choice, not on the setCurrentIndex above, so opening the
    // page writes no language.
    connect(m_languageBox, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        m_settings.setLanguage(Settings::Language(m_languageBox->itemData(index).toInt()));
    });
}

void BasicSettingWidget::addPair(Settings::Flag flag, const char *name, const QString &label, int y)
{
    // "autoLink" gives "autoLinkLabel". The QByteArray temporary lives until the end of the full
    // expression, so constData stays valid while addLabel runs.
    addLabel(QByteArray(name).append("Label").constData(), label, y);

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
    BorderSwitchButton *on = makeSwitch("OnButton", QObject::tr("On"));
    BorderSwitchButton *off = makeSwitch("OffButton", QObject::tr("Off"));
    // The faces say only On and Off: a screen reader hears the row too.
    nameControl(on, QObject::tr("%1: %2").arg(label, on->text()),
                QObject::tr("Turn “%1” on").arg(label));
    nameControl(off, QObject::tr("%1: %2").arg(label, off->text()),
                QObject::tr("Turn “%1” off").arg(label));
    on->setBackgroundColors(QColor(0xFC, 0xFC, 0xFC), QColor(0xF3, 0xA7, 0xA7),
                            QColor(0xE8, 0x4F, 0x4F));
    off->setBackgroundColors(QColor(0xFC, 0xFC, 0xFC), QColor(0xCF, 0xCF, 0xCF),
                             QColor(0x9F, 0x9F, 0xA1));
    on->setGeometry(QRect(QPoint(OnX, y), SwitchSize));
    // The two halves share their middle border.
    off->setGeometry(QRect(QPoint(OnX + SwitchSize.width() - 1, y), SwitchSize));
    // Each half releases the other when clicked, so the pair shows one choice. The flag itself is
    // written by the click slots connected in the constructor.
    connect(on, &QPushButton::clicked, off, &SwitchButton::releaseButton);
    connect(off, &QPushButton::clicked, on, &SwitchButton::releaseButton);
    // The starting face follows the stored flag.
    if (m_settings.flag(flag))
        on->pressButton();
    else
        off->pressButton();
    // Appended last, so its index is the number of earlier addPair calls.
    m_pairs.append(Pair{flag, on, off});
}

BorderSwitchButton *BasicSettingWidget::onButton(const QString &key) const
{
    // Linear search matching Settings::key of each stored flag. It returns nullptr for an unknown
    // key, and offButton mirrors it.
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
    // An AutoStart failure is only logged, and the flag is written either way.
    m_settings.setFlag(Settings::Flag::BootRun, true);
}

void BasicSettingWidget::on_runOnBootOffButton_clicked()
{
    // Same pattern as the On side: the entry is removed first, and the flag is set to false even
    // if that fails.
    if (!m_autoStart->disable())
        qCWarning(lcApp, "start at log-on could not be cancelled.");
    m_settings.setFlag(Settings::Flag::BootRun, false);
}

void BasicSettingWidget::on_updateButton_clicked()
{
    // Results arrive later through upgradeOffered, notice and quitApp, all connected in the
    // constructor.
    m_update->start();
}

void BasicSettingWidget::askUpgrade()
{
    // The user's answer to the question box is handed straight back to UpdateCheck.
    m_update->answerUpgrade(m_prompt->question(
        this, QObject::tr("update"), QObject::tr("Found a new version, whether to upgrade?")));
}

void BasicSettingWidget::showNotice(UpdateCheck::Notice notice, const QString &text)
{
    // Outcomes that only report the check go in an about box, a failed save goes in an information
    // box, and a refused or oversized download or lack of space goes in a warning. With no default
    // branch, a Notice value not listed here shows nothing.
    switch (notice) {
    case UpdateCheck::Latest:
    case UpdateCheck::NotDetected:
    case UpdateCheck::NoServer:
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
