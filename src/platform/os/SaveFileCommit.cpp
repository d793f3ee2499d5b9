#include "platform/os/SaveFileCommit.h"

#include <QSaveFile>

namespace marlith::os {

bool CommitSaveFile(QSaveFile& File) {
    if (!File.isOpen())
        return false;
    if (!File.flush()) {
        // The temporary file goes when the object does; errorString keeps
        // the failed write's reason.
        File.cancelWriting();
        return false;
    }
    return File.commit();
}

} // namespace marlith::os
