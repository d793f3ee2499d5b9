#include "core/Versions_Manager.h"

#include "core/Globale_Definitionen.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace marlith {

namespace {
std::atomic<TVersions_Manager::TGetMaxVersions> VersionsGetHook{nullptr};
std::atomic<TVersions_Manager::TSetMaxVersions> VersionsSetHook{nullptr};
} // namespace

TVersions_Manager::TVersions_Manager(bool SettingsInGlobalINI) : FSettingsInGlobalINI(SettingsInGlobalINI) {
    LoadValues();
}

TVersions_Manager::~TVersions_Manager() { SaveValues(); }

void TVersions_Manager::SetMaxVersions(int Value) { FMaxVersions = std::clamp(Value, 0, 9); }

void TVersions_Manager::LoadValues() {
    if (!FSettingsInGlobalINI)
        return;
    int value = 0;
    if (auto get = VersionsGetHook.load(); get && get(value))
        SetMaxVersions(value);
}

void TVersions_Manager::SaveValues() {
    if (!FSettingsInGlobalINI)
        return;
    if (auto set = VersionsSetHook.load())
        set(FMaxVersions);
}

void TVersions_Manager::SetGlobalSettingsAccess(TGetMaxVersions Get, TSetMaxVersions Set) {
    VersionsGetHook.store(Get);
    VersionsSetHook.store(Set);
}

QString TVersions_Manager::BackupFileName(const QString& FileName, int Number) {
    // The extension keeps its place; "_Backup_" and the digit follow it.
    return FileName + QStringLiteral("_Backup_") + QString::number(std::clamp(Number, 0, 9));
}

void TVersions_Manager::ShiftBackups(const QString& FileName) {
    QFile::remove(BackupFileName(FileName, FMaxVersions));
    for (int n = FMaxVersions; n >= 1; --n) {
        const QString older = BackupFileName(FileName, n - 1);
        if (QFileInfo::exists(older))
            QFile::rename(older, BackupFileName(FileName, n));
    }
}

bool TVersions_Manager::Save(const QString& FileName) {
    // Only an existing file (a link counts when its target exists) is
    // rotated; a folder of that name is left alone.
    if (!QFileInfo(FileName).isFile())
        return false;
    ShiftBackups(FileName);
    return QFile::rename(FileName, BackupFileName(FileName, 0));
}

bool TVersions_Manager::SaveCopy(const QString& FileName) {
    if (!QFileInfo(FileName).isFile())
        return false;
    ShiftBackups(FileName);
    const QString backup = BackupFileName(FileName, 0);
    QFile::remove(backup);
    // The file is only ever replaced by renaming a new one over it, never
    // changed in place, so a second name for its bytes is as good as a copy
    // and costs no writing; a copy where the file system has no hard links.
    if (::link(QFile::encodeName(FileName).constData(), QFile::encodeName(backup).constData()) == 0)
        return true;
    return QFile::copy(FileName, backup);
}

QString TVersions_Manager::FreeNewestBackup(const QString& FileName) {
    ShiftBackups(FileName);
    const QString backup = BackupFileName(FileName, 0);
    QFile::remove(backup);
    return backup;
}

} // namespace marlith
