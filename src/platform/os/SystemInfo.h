#pragma once

class QString;

namespace marlith::os {

// One line describing the operating system, for the log's first lines.
QString OperatingSystemText();

// The folder for per-user runtime files (sockets and locks of the running
// instance): the session's XDG_RUNTIME_DIR; without one, the user's own
// "marlith2-<uid>" in the temp folder (mode 0700).
QString RuntimeFolder();

// Makes Folder (mode 0700) unless it exists; true when it is a folder (not a
// link) of this user that no one else may enter (its mode is set to 0700
// when it was wider).
bool PrivateFolderOfUser(const QString& Folder);

} // namespace marlith::os
