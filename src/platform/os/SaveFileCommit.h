#pragma once

class QSaveFile;

namespace marlith::os {

// Puts a QSaveFile's new content in place only when all of it reached the
// temporary file: the buffered bytes are written first, and a failure there
// (a full disk) abandons the new file and answers false, the old file left
// as it was. QSaveFile::commit alone takes such a failure for success and
// would rename the cut file over the old one. Writes that fail before (the
// answers of write) are the caller's to check.
bool CommitSaveFile(QSaveFile& File);

} // namespace marlith::os
