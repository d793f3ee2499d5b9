#pragma once

class QString;

namespace marlith::os {

// One line describing the operating system, for the log's first lines.
QString OperatingSystemText();

// The folder for per-user runtime files (sockets and locks of the running
// instance); created with mode 0700 when missing.
QString RuntimeFolder();

} // namespace marlith::os
