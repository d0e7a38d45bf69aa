#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

// The stand-in store's apps, made up from their rank: titles in Chinese and
// English, sizes, download counts and icons served by the stand-in itself.
// Every third app's icon is called "icon.png" in a folder of its own, so
// several different icons share a file name.
class Catalogue
{
public:
    struct App
    {
        int rank; // one-based
        QString title;
        QString appid;
        QString package;
        QString versionName;
        int versionCode;
        int downloads;
        qint64 sizeKb;
        QString iconPath; // path on the stand-in's server
    };

    explicit Catalogue(int count);

    int size() const { return m_apps.size(); }
    const App &app(int index) const { return m_apps.at(index); }
    // Apps of the ranking from the one-based position start.
    QList<App> ranked(int start, int count) const;
    // Apps whose title holds text (letter case ignored), in rank order.
    QList<App> search(const QString &text, int start, int count) const;
    // The reply object of one app; icon and package URLs start with base.
    static QJsonObject toJson(const App &app, const QString &base);
    // The PNG served at path, or an empty array when path names no icon.
    QByteArray icon(const QString &path);

private:
    QList<App> m_apps;
    QHash<QString, int> m_iconIndex; // icon path -> index
    QHash<QString, QByteArray> m_pngs;
};
