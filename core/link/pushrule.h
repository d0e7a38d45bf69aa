#pragma once

#include <QString>
#include <QStringList>

class Tv;

// Which local files can be pushed to the TV and how: videos, music and
// pictures are played (command 102), Android packages are installed (101).
// Suffixes include the dot and are compared exactly, letter case included,
// as the TV's players and installer tell file kinds apart.
namespace PushRule {

enum class Kind
{
    None,
    Movie,
    Music,
    Image,
    App
};

QStringList movieSuffixes();   // ".mp4", ".ts", ".rmvb", ".mkv", ".avi", ".wmv", ".m2ts"
QStringList musicSuffixes();   // ".mp3"
QStringList imageSuffixes();   // ".png", ".gif", ".jpg", ".jpeg", ".bmp"
extern const char AppSuffix[]; // ".apk"

// The text from the last '.' to the end, the dot included; the whole path
// when there is no dot.
QString suffixOf(const QString &path);
Kind kindOf(const QString &path);
// The command that pushes a file of this kind: 102, 101, or 0 for None.
int commandFor(Kind kind);
// The file dialog filter of the media page:
// "movie (*.mp4 ...);;music (*.mp3);;Image (*.png ...)".
QString mediaDialogFilter();

// The kinds in words with their suffixes, for messages: "videos (.mp4 ...),
// songs (.mp3), pictures (.png ...) and Android packages (.apk)".
QString kindsText();
// Why the local file at path cannot be pushed, as the end of a sentence that
// names the file ("no such file", "is a folder, not a file", "cannot be
// read: ...", "cannot be sent to the TV: it takes ..."); empty when it can.
// Checks the file itself (a regular file that opens for reading) and its kind.
QString refusal(const QString &path);

// Has tv play or install a local file by its kind. False, with nothing sent,
// for a file of no known kind or one the TV does not take (an app package to a
// DLNA TV).
bool push(Tv *tv, const QString &path);

} // namespace PushRule
