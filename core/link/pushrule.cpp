/*
 * Decides from a path's suffix what kind of file it is and which command pushes it, and builds the
 * dialog filter and message texts from the same suffix lists. kindOf rests on suffixOf and exact,
 * case-sensitive list lookups. refusal checks the file on disk before it checks the kind, so a
 * missing or unreadable file is reported as such whatever its name. push maps the kind to a
 * command and then to the matching Tv call.
 */
#include "core/link/pushrule.h"

#include "core/link/commandcode.h"
#include "core/tv/tv.h"

#include <QFile>
#include <QFileInfo>

namespace PushRule {

const char AppSuffix[] = ".apk";

QStringList movieSuffixes()
{
    return {".mp4", ".ts", ".rmvb", ".mkv", ".avi", ".wmv", ".m2ts"};
}

QStringList musicSuffixes()
{
    return {".mp3"};
}

QStringList imageSuffixes()
{
    return {".png", ".gif", ".jpg", ".jpeg", ".bmp"};
}

QString suffixOf(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // The whole path, when it has no dot, matches no list, since every suffix starts with one;
    // "clip.MP4" gives ".MP4", and a dot only in a folder name gives text holding a slash, which
    // is Kind::None.
    return dot < 0 ? path : path.mid(dot);
}

Kind kindOf(const QString &path)
{
    const QString suffix = suffixOf(path);
    // Exact comparison: ".MP4" matches no list and ends as Kind::None.
    if (movieSuffixes().contains(suffix))
        return Kind::Movie;
    if (musicSuffixes().contains(suffix))
        return Kind::Music;
    if (imageSuffixes().contains(suffix))
        return Kind::Image;
    if (suffix == QLatin1String(AppSuffix))
        return Kind::App;
    return Kind::None;
}

int commandFor(Kind kind)
{
    switch (kind) {
    case Kind::Movie:
    case Kind::Music:
    case Kind::Image:
        return CommandCode::PlayMedia;
    case Kind::App:
        return CommandCode::InstallApp;
    case Kind::None:
        break;
    }
    // Zero for Kind::None, which push() turns into false without calling the TV.
    return 0;
}

QString mediaDialogFilter()
{
    const struct
    {
        const char *label;
        QStringList suffixes;
    } groups[] = {
        {"movie", movieSuffixes()}, {"music", musicSuffixes()}, {"Image", imageSuffixes()}};
    QStringList parts;
    for (const auto &g : groups) {
        QStringList patterns;
        for (const QString &s : g.suffixes)
            patterns << QLatin1Char('*') + s;
        // Each group gives text such as "music (*.mp3)"; the groups are joined by ";;", the
        // separator Qt file dialogs split filters on.
        parts << QStringLiteral("%1 (%2)").arg(QLatin1String(g.label), patterns.join(' '));
    }
    return parts.join(QStringLiteral(";;"));
}

QString kindsText()
{
    const auto list = [](const QStringList &suffixes) { return suffixes.join(QLatin1Char(' ')); };
    return QStringLiteral("videos (%1), songs (%2), pictures (%3) and Android packages (%4)")
        .arg(list(movieSuffixes()), list(musicSuffixes()), list(imageSuffixes()),
             QLatin1String(AppSuffix));
}

QString refusal(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("is a folder, not a file");
    // Checked before opening: opening a pipe for reading would wait for a writer.
    if (!info.isFile())
        return QStringLiteral("is not a regular file");
    QFile file(path);
    // Opened only to prove it can be read; the file closes when file leaves scope.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot be read: %1").arg(file.errorString());
    if (kindOf(path) != Kind::None)
        return QString();
    QString text = QStringLiteral("cannot be sent to the TV: it takes %1").arg(kindsText());
    const QString suffix = suffixOf(path);
    // A suffix that matches only in lower case gets a hint: "clip.MP4" yields ".mp4", so the text
    // names "clip.mp4".
    if (kindOf(suffix.toLower()) != Kind::None) {
        text += QStringLiteral("; suffixes count letter for letter, so \"%1\" would be sent")
                    .arg(info.fileName().chopped(suffix.size()) + suffix.toLower());
    }
    return text;
}

bool push(Tv *tv, const QString &path)
{
    // Unknown kinds give 0 and reach the default case, so nothing is sent.
    switch (commandFor(kindOf(path))) {
    case CommandCode::PlayMedia:
        return tv->pushMedia(path);
    case CommandCode::InstallApp:
        return tv->pushApp(path);
    default:
        return false;
    }
}

} // namespace PushRule
