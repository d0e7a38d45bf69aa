/*
 * Gives typed access to the program's Config store: flags, folders, the last TV, shared folders,
 * language and a few addresses, each under a fixed key. Flags hold "true" or an empty string, and
 * an empty folder falls back to a standard location. Some setters save the config at once, while
 * setFolder, setShare and removeShare leave saving to a later save().
 */
#include "core/base/settings.h"

#include "core/base/config.h"

#include <QStandardPaths>

const char Settings::LanguageKey[] = "LANGUAGE";
const char Settings::LastMacKey[] = "LAST_MAC";
const char Settings::LastTvKey[] = "LAST_TV";
const char Settings::StoreUrlKey[] = "STORE_URL";
const char Settings::UpdateHostKey[] = "UPDATE_HOST";
const char Settings::DlnaServerUdnKey[] = "DLNA_SERVER_UDN";

Settings::Settings(Config &config) : m_config(config) {}

QString Settings::key(Flag flag)
{
    switch (flag) {
    case Flag::AutoLink:
        return QStringLiteral("AUTO_LINK");
    case Flag::BootRun:
        return QStringLiteral("BOOT_RUN");
    case Flag::IconMin:
        return QStringLiteral("ICON_MIN");
    case Flag::DlnaShareOff:
        return QStringLiteral("DLNA_SHARE_OFF");
    case Flag::Mirror60Fps:
        return QStringLiteral("MIRROR_60FPS");
    case Flag::MirrorOfferStream:
        return QStringLiteral("MIRROR_OFFER_STREAM");
    }
    return QString();
}

QString Settings::key(Folder folder)
{
    switch (folder) {
    case Folder::LocalApps:
        return QStringLiteral("localapppath");
    case Folder::LocalMedia:
        return QStringLiteral("localmovpath");
    case Folder::Screenshots:
        return QStringLiteral("scrsavpath");
    }
    return QString();
}

// Slots are numbered keys: slot 2 is SHARE_FOLDER2.
QString Settings::shareKey(int slot)
{
    return QStringLiteral("SHARE_FOLDER") + QString::number(slot);
}

bool Settings::flag(Flag flag) const
{
    // Any non-empty stored value counts as on, not only "true".
    return !m_config.value(key(flag)).isEmpty();
}

bool Settings::setFlag(Flag flag, bool on)
{
    // An unchanged flag is neither written nor saved; the return value tells callers whether
    // anything changed.
    if (this->flag(flag) == on)
        return false;
    // An empty string, not a null one: the file has always held "" for off.
    m_config.set(key(flag), on ? QStringLiteral("true") : QString(""));
    m_config.saveConfig();
    return true;
}

QString Settings::folder(Folder folder) const
{
    const QString stored = m_config.value(key(folder));
    // An empty stored path reads as the default, so storing "" resets a folder.
    return stored.isEmpty() ? defaultFolder(folder) : stored;
}

QString Settings::defaultFolder(Folder folder)
{
    switch (folder) {
    case Folder::LocalApps:
        return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    case Folder::LocalMedia:
        return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    case Folder::Screenshots:
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    return QString();
}

void Settings::setFolder(Folder folder, const QString &path)
{
    m_config.set(key(folder), path);
}

Settings::LastTv Settings::lastTv() const
{
    const QString other = m_config.value(QLatin1String(LastTvKey));
    // LAST_TV holds "kind:id" and is used when its kind is non-empty: "a:42" gives kind "a" and id
    // "42". Otherwise LAST_MAC is the id, with an empty kind.
    const int colon = other.indexOf(QLatin1Char(':'));
    if (colon > 0)
        return {other.left(colon), other.mid(colon + 1)};
    return {QString(), m_config.value(QLatin1String(LastMacKey))};
}

void Settings::setLastTv(const QString &kind, const QString &id)
{
    // An empty kind goes to LAST_MAC and drops LAST_TV, so lastTv() reads LAST_MAC again; with a
    // kind, only LAST_TV is written.
    if (kind.isEmpty()) {
        m_config.set(QLatin1String(LastMacKey), id);
        m_config.remove(QLatin1String(LastTvKey));
    } else {
        m_config.set(QLatin1String(LastTvKey), kind + QLatin1Char(':') + id);
    }
    m_config.saveConfig();
}

QString Settings::storeUrl() const
{
    return m_config.value(QLatin1String(StoreUrlKey));
}

QString Settings::updateHost() const
{
    return m_config.value(QLatin1String(UpdateHostKey));
}

QString Settings::dlnaServerUdn() const
{
    return m_config.value(QLatin1String(DlnaServerUdnKey));
}

void Settings::setDlnaServerUdn(const QString &udn)
{
    m_config.set(QLatin1String(DlnaServerUdnKey), udn);
    m_config.saveConfig();
}

void Settings::setStoreUrl(const QString &url)
{
    if (url.isEmpty())
        m_config.remove(QLatin1String(StoreUrlKey));
    else
        m_config.set(QLatin1String(StoreUrlKey), url);
    m_config.saveConfig();
}

Settings::Language Settings::language() const
{
    const QString stored = m_config.value(QLatin1String(LanguageKey));
    if (stored == QLatin1String("zh"))
        return Language::Chinese;
    if (stored == QLatin1String("en"))
        return Language::English;
    return Language::Automatic;
}

bool Settings::setLanguage(Language language)
{
    if (this->language() == language)
        return false;
    // Automatic is stored as no key at all, to match language(), which maps anything but "zh" or
    // "en" to Automatic.
    if (language == Language::Automatic)
        m_config.remove(QLatin1String(LanguageKey));
    else
        m_config.set(QLatin1String(LanguageKey),
                     language == Language::Chinese ? QStringLiteral("zh") : QStringLiteral("en"));
    m_config.saveConfig();
    return true;
}

std::optional<Settings::Share> Settings::share(int slot) const
{
    const QString stored = m_config.value(shareKey(slot));
    if (stored.isEmpty())
        return std::nullopt;
    // The first character is the enabled flag and the rest is the path: "1/media" is an enabled
    // "/media". Any first character other than '1' gives a disabled share, and a character other
    // than '0' or '1' also sets the third member false.
    const QChar flag = stored.at(0);
    return Share{flag == QLatin1Char('1'), stored.mid(1),
                 flag == QLatin1Char('1') || flag == QLatin1Char('0')};
}

void Settings::setShare(int slot, const Share &share)
{
    // Written as '1' or '0' followed by the path, the form share() reads back.
    m_config.set(shareKey(slot),
                 (share.enabled ? QLatin1Char('1') : QLatin1Char('0')) + share.path);
}

void Settings::removeShare(int slot)
{
    m_config.remove(shareKey(slot));
}

bool Settings::save()
{
    return m_config.saveConfig();
}
