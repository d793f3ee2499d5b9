#pragma once

#include <QString>

namespace marlith {

// Keeps numbered backups of a file that is about to be overwritten:
// F + "_Backup_0" (newest) ... F + "_Backup_<MaxVersions>", the number
// appended to the file's extension.
class TVersions_Manager {
public:
    explicit TVersions_Manager(bool SettingsInGlobalINI);
    ~TVersions_Manager();
    TVersions_Manager(const TVersions_Manager&) = delete;
    TVersions_Manager& operator=(const TVersions_Manager&) = delete;

    int MaxVersions() const { return FMaxVersions; }
    void SetMaxVersions(int Value); // clamped to 0..9

    void LoadValues();
    void SaveValues();

    // Rotates the backups of FileName; true when FileName itself became
    // backup 0 (it no longer exists afterwards).
    bool Save(const QString& FileName);
    // Rotates the backups of FileName the same way, but backup 0 becomes a
    // copy of FileName (a second name of its bytes where the file system
    // allows), which stays in place: for a caller that replaces the file, by
    // renaming a new one over it, only after the new content is complete.
    // True when the backup was made.
    bool SaveCopy(const QString& FileName);
    // Rotates the backups of FileName the same way and frees the name of
    // backup 0 for a caller that writes it itself; returns that name.
    QString FreeNewestBackup(const QString& FileName);

    static QString BackupFileName(const QString& FileName, int Number);

    // Where the global "MaxVersions" setting lives (the media manager's
    // settings); installed by its owner, absent until then.
    using TGetMaxVersions = bool (*)(int& Value);
    using TSetMaxVersions = void (*)(int Value);
    static void SetGlobalSettingsAccess(TGetMaxVersions Get, TSetMaxVersions Set);

private:
    // Drops the oldest backup and moves the others one number up.
    void ShiftBackups(const QString& FileName);

    int FMaxVersions = 2;
    bool FSettingsInGlobalINI;
};

} // namespace marlith
