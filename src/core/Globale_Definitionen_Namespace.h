#pragma once

// Shell items: one file or special folder with its name, type, folder and
// link flags, size and times. Shortcuts are symbolic links: the link record
// holds the link file and its target.

#include "core/Globale_Typen.h"

#include <QDateTime>
#include <QStandardPaths>
#include <QString>
#include <cstdint>
#include <memory>

namespace marlith {

inline constexpr int ShellLinkTextLength = 260;

// The contents of a shortcut; every text holds at most 260 characters
// (longer ones are cut) and is zero-terminated.
struct TShellLinkInfoStruct {
    char16_t FullPathAndNameOfLinkFile[ShellLinkTextLength + 1] = {};
    char16_t FullPathAndNameOfFileToExecute[ShellLinkTextLength + 1] = {};
    char16_t ParamStringsOfFileToExecute[ShellLinkTextLength + 1] = {};
    char16_t FullPathAndNameOfWorkingDirectroy[ShellLinkTextLength + 1] = {};
    char16_t Description[ShellLinkTextLength + 1] = {};
    char16_t FullPathAndNameOfFileContiningIcon[ShellLinkTextLength + 1] = {};
    int32_t IconIndex = 0;
    uint16_t HotKey = 0;
    int32_t ShowCommand = 0;
    // The target's size and times (zero when it could not be read).
    TFileTime TargetCreationTime;
    TFileTime TargetLastAccessTime;
    TFileTime TargetLastWriteTime;
    int64_t TargetSize = 0;
};
using PShellLinkInfoStruct = TShellLinkInfoStruct*;

// Copies Text into a link record field, cut at 260 characters.
void SetShellLinkText(char16_t (&Field)[ShellLinkTextLength + 1], const QString& Text);
QString ShellLinkText(const char16_t (&Field)[ShellLinkTextLength + 1]);

class TNamespace {
public:
    // Never fails: an item that cannot be read has OffLine true. A relative
    // name of an existing file is completed with the current folder.
    static std::unique_ptr<TNamespace> CreateFromFileName(const QString& FileName);
    static std::unique_ptr<TNamespace> CreateFromSpecialNameSpace(QStandardPaths::StandardLocation Location);
    // The file time of DateTime's fields; UseLocalTimeZone reads them as
    // local time, else as UTC. Zero for an invalid DateTime.
    static TFileTime ConvertDateTimeToFileTime(const QDateTime& DateTime, bool UseLocalTimeZone);

    // Makes a shortcut (symbolic link) to the item in pDestinationFolder;
    // failures are logged.
    bool AddLinkTo(const QString& pDestinationFolder);

    bool OffLine() const { return FOffline; }
    bool Filesystem() const { return FFilesystem; }
    QString NameForParsing() const { return FOriginalFileName; }
    const QString& FileType() const { return FFileType; }
    bool Folder() const { return FFolder; }
    bool Link() const { return FLink; }
    PShellLinkInfoStruct LinkInfo() { return &FShellLinkInfoStruct; }
    TFileTime CreationTimeRaw() const { return FCreationTimeRaw; }
    TFileTime LastAccessTimeRaw() const { return FLastAccessTimeRaw; }
    TFileTime LastWriteTimeRaw() const { return FLastWriteTimeRaw; }
    const QDateTime& CreationTime() const { return FCreationTime; }
    const QDateTime& LastAccessTime() const { return FLastAccessTime; }
    const QDateTime& LastWriteTime() const { return FLastWriteTime; }
    int64_t SizeOfFileInt64() const { return FFileSize; }
    // Size / 1024 with "." every three digits and " KB".
    QString SizeOfFileKB_Str() const;

private:
    TNamespace() = default;
    void ReadItem(const QString& Name);

    QString FOriginalFileName;
    bool FFolder = false;
    bool FOffline = true;
    bool FFilesystem = false;
    QString FFileType;
    int64_t FFileSize = 0;
    TFileTime FCreationTimeRaw, FLastAccessTimeRaw, FLastWriteTimeRaw;
    QDateTime FCreationTime, FLastAccessTime, FLastWriteTime;
    bool FLink = false;
    TShellLinkInfoStruct FShellLinkInfoStruct;
};

} // namespace marlith
