#pragma once

class QString;

namespace marlith::app {

// The explorer shows picture files by their cached thumbnail: the program's
// thumbnail cache reads the picture once and keeps a small copy, so a folder
// of pictures lists quickly again after a restart.
void InstallExplorerThumbnails();
void RemoveExplorerThumbnails();

// True when the explorer shows File by its thumbnail (a picture file).
bool ExplorerShowsThumbnail(const QString& File);

} // namespace marlith::app
