#pragma once

#include <QString>

#include <optional>

class Config;

// The settings by name and type. Every key of the configuration file is
// named here once, with what it holds and what it means when absent; the
// rest of the program asks for flags, folders and shares instead of strings.
// The file stays as it was: a flag is "true" (on) or an empty string (off),
// a shared folder is "1" or "0" followed by the folder.
//
// A view on the caller's Config: cheap to make, and every view on the same
// Config sees the same values.
class Settings
{
public:
    // On/off settings, off when absent or empty.
    enum class Flag
    {
        AutoLink,          // "AUTO_LINK": bind the last TV again at start
        BootRun,           // "BOOT_RUN": start at log-on
        IconMin,           // "ICON_MIN": minimise to the notification area
        DlnaShareOff,      // "DLNA_SHARE_OFF": the shares are not offered to DLNA TVs
        Mirror60Fps,       // "MIRROR_60FPS": mirror 60 pictures a second instead of 30
        MirrorOfferStream, // "MIRROR_OFFER_STREAM": offer the mirrored stream to players
    };

    // Folders the file dialogs remember: the folder of the last chosen file.
    // They change in memory only and reach the file with the next save.
    enum class Folder
    {
        LocalApps,   // "localapppath", by default the download folder
        LocalMedia,  // "localmovpath", by default the videos folder
        Screenshots, // "scrsavpath", by default the documents folder
    };

    // One row of the shared folders ("SHARE_FOLDER0" to "SHARE_FOLDER9").
    struct Share
    {
        bool enabled = false;
        QString path;          // as stored: may be empty or not clean
        bool plainFlag = true; // the stored flag was "1" or "0" (anything else reads as off)
    };
    static constexpr int ShareSlots = 10;

    explicit Settings(Config &config);

    Config &config() const { return m_config; }

    static QString key(Flag flag);
    static QString key(Folder folder);
    static QString shareKey(int slot);
    static const char DlnaServerUdnKey[]; // "DLNA_SERVER_UDN"
    static const char LanguageKey[];      // "LANGUAGE"
    static const char LastMacKey[];       // "LAST_MAC"
    static const char LastTvKey[];        // "LAST_TV"
    static const char StoreUrlKey[];      // "STORE_URL"
    static const char UpdateHostKey[];    // "UPDATE_HOST"

    bool flag(Flag flag) const;
    // Writes "true" or an empty string and saves the file, but only when the
    // value changes; answers whether it did.
    bool setFlag(Flag flag, bool on);

    // The remembered folder, or the default when none is.
    QString folder(Folder folder) const;
    static QString defaultFolder(Folder folder);
    void setFolder(Folder folder, const QString &path);

    // The last TV bound, for automatic linking: its kind's name and its id.
    // A Lumavane service TV is kept under "LAST_MAC" as before (its MAC, empty
    // when it sent none); another kind under "LAST_TV" as "kind:id", which a
    // later service TV removes again.
    struct LastTv
    {
        QString kind; // empty: a service TV
        QString id;
    };
    LastTv lastTv() const;
    // Written and saved at once. kind empty: a service TV, id its MAC.
    void setLastTv(const QString &kind, const QString &id);

    // The app store's base URL and the update server's host as configured;
    // empty (the default) leaves the built-in ones.
    QString storeUrl() const;
    QString updateHost() const;
    // The media server's UDN, the same across starts; empty until the first
    // start made one. Written and saved at once.
    QString dlnaServerUdn() const;
    void setDlnaServerUdn(const QString &udn);

    // Written and saved at once; empty removes the key.
    void setStoreUrl(const QString &url);

    // The language of the window: the desktop's ("", the default), or one the
    // user chose ("zh", "en"; anything else reads as the desktop's).
    enum class Language
    {
        Automatic,
        Chinese,
        English,
    };
    Language language() const;
    // Saves the file, but only when the value changes; answers whether it did.
    bool setLanguage(Language language);

    // The one reading of a share key: nothing when the key is absent or
    // empty, else its flag and the path as stored.
    std::optional<Share> share(int slot) const;
    // Memory only; save() writes the file.
    void setShare(int slot, const Share &share);
    void removeShare(int slot);

    bool save();

private:
    Config &m_config;
};
