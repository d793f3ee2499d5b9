#pragma once

// How the show model asks whether a used file changed on disk. The file
// cache answers once it exists; until then a small table of each file's size
// and write time (GetFileInfoData) answers.

#include <QString>
#include <atomic>
#include <cstdint>

namespace marlith {

class TCachedFileChangeSource {
public:
    virtual ~TCachedFileChangeSource() = default;
    // Notes the file as it is now (done when the used-files list is built).
    virtual void Remember(const QString& FileName) = 0;
    // The file's entry exists and either it differs from what was noted (the
    // entry is updated at NowMS) or it was updated after SinceMS (both on
    // the program clock).
    virtual bool FileChanged(const QString& FileName, int64_t SinceMS, int64_t NowMS) = 0;
};

// The installed source; the size-and-time table when none is installed.
TCachedFileChangeSource& CachedFileChangeSource();
// Installs Source (nullptr restores the table); it must outlive its use.
void SetCachedFileChangeSource(TCachedFileChangeSource* Source);

// Raised around each query of the file cache and around opening a project:
// file checks are running.
extern std::atomic<int32_t> FileCheckCounter;

} // namespace marlith
