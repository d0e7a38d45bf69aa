/*
 * Builds a fixed app list from rank numbers alone and answers ranking pages, case-insensitive
 * title searches and JSON reply objects from it. The constructor also records which paths name an
 * icon. icon() draws a PNG for such a path on its first request and keeps it in a cache keyed by
 * path, so later requests return the same bytes.
 */
#include "catalogue.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

namespace {
const char *const Chinese[] = {"视频播放器", "天气预报", "音乐盒",   "电子相册",
                               "健身教练",   "儿童乐园", "新闻头条", "电视直播",
                               "卡拉OK",     "象棋大师", "家常菜谱", "文件管家"};
const char *const English[] = {"Video Player",  "Weather",      "Music Box",    "Photo Frame",
                               "Fitness Coach", "Kids Park",    "News Today",   "Live TV",
                               "Karaoke",       "Chess Master", "Home Cooking", "File Keeper"};
// Names counts only the Chinese table, and the English table is read with the same index, so both
// must keep the same length.
constexpr int Names = int(sizeof(Chinese) / sizeof(Chinese[0]));
} // namespace

Catalogue::Catalogue(int count)
{
    for (int rank = 1; rank <= count; ++rank) {
        App a;
        a.rank = rank;
        // Each pair of consecutive ranks shares one name, shown in Chinese for odd ranks and
        // English for even ones. Ranks 1 and 2 use entry 0, and rank 25 wraps back to entry 0
        // because (24/2)%12 is 0.
        const int n = ((rank - 1) / 2) % Names; // each name in both languages
        a.title = QStringLiteral("%1 %2")
                      .arg(rank % 2 ? QString::fromUtf8(Chinese[n]) : QLatin1String(English[n]))
                      .arg(rank);
        a.appid = QString::number(700000 + rank);
        a.package = QStringLiteral("com.storesim.app%1").arg(rank);
        a.versionName = QStringLiteral("1.%1.%2").arg(rank % 7).arg(rank % 10);
        a.versionCode = 100 + rank;
        // Integer division: rank 1 gets 1000000 downloads and rank 3 gets 333333.
        a.downloads = 1000000 / rank;
        // qint64 keeps rank×7919 from overflowing int. The remainder puts sizes between 300 and
        // 250299 KB.
        a.sizeKb = 300 + (qint64(rank) * 7919) % 250000;
        // Every third rank gets its own folder holding a file with the shared name icon.png.
        a.iconPath = rank % 3 == 0 ? QStringLiteral("/icons/set%1/icon.png").arg(rank)
                                   : QStringLiteral("/icons/%1.png").arg(rank);
        // The index is taken before the append, so it equals the app's position in m_apps.
        m_iconIndex.insert(a.iconPath, m_apps.size());
        m_apps.append(a);
    }
}

QList<Catalogue::App> Catalogue::ranked(int start, int count) const
{
    QList<App> out;
    // A start below 1 counts as 1. A start past the end, or a count of zero or less, gives an
    // empty list.
    for (int i = qMax(start, 1) - 1; i < m_apps.size() && out.size() < count; ++i)
        out.append(m_apps.at(i));
    return out;
}

QList<Catalogue::App> Catalogue::search(const QString &text, int start, int count) const
{
    QList<App> hits;
    for (const App &a : m_apps) {
        if (a.title.contains(text, Qt::CaseInsensitive))
            hits.append(a);
    }
    // Filtering runs over the whole list before paging, so start counts matches, not ranks. mid
    // returns an empty list when start lies beyond the hits.
    return hits.mid(qMax(start, 1) - 1, count);
}

QJsonObject Catalogue::toJson(const App &a, const QString &base)
{
    return QJsonObject{{"title", a.title},
                       {"apkpkgname", a.package},
                       {"apkvername", a.versionName},
                       {"apkvercode", a.versionCode},
                       {"appid", a.appid},
                       {"downloadcnt", a.downloads},
                       {"fileurl", base + QStringLiteral("/apk/%1.apk").arg(a.rank)},
                       {"icon", base + a.iconPath},
                       {"size", double(a.sizeKb)},
                       {"rank", a.rank}};
}

QByteArray Catalogue::icon(const QString &path)
{
    // Unknown paths return empty without drawing, so only paths made by the constructor ever enter
    // the PNG cache.
    const auto index = m_iconIndex.constFind(path);
    if (index == m_iconIndex.constEnd())
        return QByteArray();
    auto cached = m_pngs.constFind(path);
    if (cached != m_pngs.constEnd())
        return *cached;
    // A coloured tile with as many bars as the rank's last digit, so icons
    // that share a file name still look different.
    const int rank = m_apps.at(*index).rank;
    QImage image(96, 96, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The hue steps 47 degrees per rank: rank 3 gives 141, and rank 8 gives 376 mod 360, which is
    // 16.
    p.setBrush(QColor::fromHsv((rank * 47) % 360, 170, 220));
    p.drawRoundedRect(QRectF(4, 4, 88, 88), 18, 18);
    p.setBrush(Qt::white);
    // Between 1 and 10 bars; rank 12 gets 3. With a 6.6-pixel step from x=16, the tenth bar ends
    // at 79.4, inside the tile's right edge at 92.
    const int bars = rank % 10 + 1;
    for (int i = 0; i < bars; ++i)
        p.drawRect(QRectF(16 + i * 6.6, 30, 4, 36));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    m_pngs.insert(path, png);
    return png;
}
