#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace marlith {

// The attributes an entry may have to be listed. On Linux: hidden = the name
// starts with "."; read-only = not writable by us; system = neither file nor
// folder (devices, pipes, sockets); volume id never occurs.
enum TAttrOption : uint8_t { ffReadOnly, ffHidden, ffSystem, ffVolumeID, ffDirectory, ffArchive };

class TAttrOptions {
public:
    constexpr TAttrOptions() = default;
    constexpr TAttrOptions(std::initializer_list<TAttrOption> Members) {
        for (TAttrOption m : Members)
            FBits = uint8_t(FBits | (1u << m));
    }
    constexpr bool Contains(TAttrOption A) const { return (FBits >> A) & 1u; }
    constexpr void Include(TAttrOption A) { FBits = uint8_t(FBits | (1u << A)); }
    constexpr void Exclude(TAttrOption A) { FBits = uint8_t(FBits & ~(1u << A)); }
    // The Windows attribute bits: 1, 2, 4, 8, 16, 32.
    constexpr uint8_t Mask() const { return FBits; }
    constexpr bool operator==(const TAttrOptions&) const = default;

private:
    uint8_t FBits = 0;
};

// Lists the entries of one folder, or of a folder and every folder below it
// (breadth-first), that match a file-name filter and the attributes. Files and
// folders are also kept apart (FileList, FolderList). A folder reached again
// through a symbolic link is not scanned twice, so link loops end.
class TFindFile {
public:
    using TNotifyEvent = std::function<void(TFindFile& Sender)>;
    using TNewPathEvent = std::function<void(TFindFile& Sender, const QString& NewPath, bool& Abort)>;

    TFindFile();

    // Runs a scan: clears the results, fires BeforeExecute, scans, fires
    // AfterExecute.
    void Execute();

    bool Recurse() const { return FRecurse; }
    void SetRecurse(bool Value) { FRecurse = Value; }
    const QString& Directory() const { return FDirectory; }
    void SetDirectory(const QString& Value) { FDirectory = Value; }
    // Wildcards "*" and "?", compared ignoring case; "*.*" lists every name.
    const QString& Filter() const { return FFilter; }
    void SetFilter(const QString& Value) { FFilter = Value; }
    TAttrOptions Attributes() const { return FAttribs; }
    void SetAttributes(TAttrOptions Value) { FAttribs = Value; }

    // Every listed entry (full path) in scan order, files and folders mixed.
    const QStringList& Files() const { return FFiles; }
    void SetFiles(const QStringList& Value) { FFiles = Value; }
    // The listed files only, and the listed folders only, in scan order.
    const QStringList& FileList() const { return FFileList; }
    const QStringList& FolderList() const { return FFolderList; }

    // Sum of the low 32 bits of the listed sizes (wraps).
    int32_t TotalSpace() const { return FTotalSpace; }
    int32_t TotalDir() const { return FTotalDir; }
    int32_t TotalFile() const { return FTotalFile; }
    bool Abort() const { return FAbort; }

    TNotifyEvent BeforeExecute;
    TNotifyEvent AfterExecute;
    // Fired before each folder is listed; setting Abort stops the scan.
    TNewPathEvent OnNewPath;

private:
    void ScanFolder(const QString& Folder);
    void WalkTree(const QString& Start);

    bool FAbort = false;
    int32_t FTotalSpace = 0;
    int32_t FTotalDir = 0;
    int32_t FTotalFile = 0;
    TAttrOptions FAttribs{ffReadOnly, ffHidden, ffSystem, ffArchive};
    QString FDirectory;
    bool FRecurse = false;
    QString FFilter = QStringLiteral("*.*");
    QStringList FFiles;
    QStringList FFileList;
    QStringList FFolderList;
};

} // namespace marlith
