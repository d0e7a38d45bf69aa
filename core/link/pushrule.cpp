#include "core/link/pushrule.h"

#include "core/link/commandcode.h"
#include "core/link/jsoncommandserver.h"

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
    return dot < 0 ? path : path.mid(dot);
}

Kind kindOf(const QString &path)
{
    const QString suffix = suffixOf(path);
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
        parts << QStringLiteral("%1 (%2)").arg(QLatin1String(g.label), patterns.join(' '));
    }
    return parts.join(QStringLiteral(";;"));
}

bool push(JsonCommandServer *server, const QString &path)
{
    switch (commandFor(kindOf(path))) {
    case CommandCode::PlayMedia:
        server->pushMovieUriToClient(path);
        return true;
    case CommandCode::InstallApp:
        server->pushAppUriToClient(path);
        return true;
    default:
        return false;
    }
}

} // namespace PushRule
