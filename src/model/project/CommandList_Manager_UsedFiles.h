#pragma once

// The lists of used files of one command-list manager, its folder watch and
// its changed-file scan (inside the command-list manager only).

#include "model/commands/CommandList_Manager.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QFileSystemWatcher;

namespace marlith {

struct TUsedFolder {
    QString Folder;   // ends in "/"
    int Handle = 0;   // 1 watched, 0 waiting, -1 failed, -2 not watched
    int Signals = 0;  // change signals since the last pass
    // The used files in the folder: watched too, since a folder watch tells
    // only of names coming and going, not of a file written anew.
    QStringList Files;
};

struct TUsedFilesState {
    TUsedFilesState();
    ~TUsedFilesState();

    std::recursive_mutex CS;
    QStringList UsedFiles; // sorted without case
    std::vector<std::pair<QString, int>> UsedFileNames; // bare name, index in UsedFiles
    std::vector<TUsedFolder> UsedFolders; // sorted without case
    QStringList ActiveFolders;
    int32_t ScanIndex = -1;
    int64_t ScanStartTime = 0;
    int64_t FolderWatcherNextUpdateTime = 0;
    int32_t ScanForUsedFoldersChanged_ScanListIndex = 0;
    int64_t ScanAndUpdateLastDate = 0;
    int64_t ScanAndUpdateNextDate = 0;
    bool WatcherNeedsSync = false;
    // The used files the last rebuild collected under the lists' lock, not
    // yet sorted into UsedFiles, UsedFileNames and UsedFolders.
    QStringList PendingFiles;
    std::atomic<bool> Pending{false};
    std::unique_ptr<QFileSystemWatcher> Watcher; // main thread only
    std::function<int64_t()> Clock;
    TUsedFilesMediaState Media;
};

std::unique_ptr<TUsedFilesState> NewUsedFilesState();

} // namespace marlith
