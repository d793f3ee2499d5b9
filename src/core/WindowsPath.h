#pragma once

#include <QString>

namespace marlith {

// The one reader of paths stored by the Windows program (settings, projects,
// presets, peers): turns "C:\Shows\Gala\clip.avi" into "/Shows/Gala/clip.avi".
// Backslashes become "/", a drive letter ("C:") is dropped, a network path
// ("\\server\share\x") becomes "/server/share/x". A path without backslash or
// drive letter (a POSIX path, a URL) comes back unchanged. A converted path
// that does not exist is found again through the search paths.
QString WindowsPathToPosix(const QString& Path);

// Whether Path looks like a path written by Windows (a backslash or a drive
// letter in front).
bool IsWindowsPath(const QString& Path);

} // namespace marlith
