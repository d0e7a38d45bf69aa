#pragma once

#include <QString>

// Paths on the TV as the file page handles them: '/'-separated, folders shown
// with a trailing "/".
namespace TvPath {

// dir with a trailing "/".
QString asFolder(const QString &dir);
// The folder above dir ("/movies/2018/" gives "/movies/", "/movies/" gives
// "/"); "/" has none and stays "/".
QString parent(const QString &dir);
// dir and name with exactly the "/" between them that dir lacks.
QString join(const QString &dir, const QString &name);
// Whether a name from the TV may become a file name on the PC: not empty,
// not "." or "..", no "/" and no control characters (a NUL would cut the name).
bool isSafeName(const QString &name);

} // namespace TvPath
