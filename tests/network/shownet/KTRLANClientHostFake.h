/*
 * Lets a test play the program behind TKTRLANClientHost without running it. The test sets the
 * public fields, hands the object to the code under test, then compares Calls with the actions it
 * expects, in the order they came. Queries leave no entry in Calls. Opening and closing projects,
 * restoring the output, switching fullscreen and leaving client mode also update the fields, so
 * later queries answer as if the action had happened; the remaining actions are recorded and
 * change nothing else.
 */
#pragma once

// A client host that answers from its fields and records every call that
// changes something ("SetPlaybackRate 1.5", "RestoreQuovantaOutput", ...).

#include "network/shownet/KTR_LAN_ClientHost.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace marlith::test {

class TKTRLANClientHostFake : public TKTRLANClientHost {
public:
    bool ProgramNotRunning() const override { return NotRunning; }
    bool MediaManagerStarted() const override { return Started; }
    bool ProgramBusy() const override { return Busy; }
    bool ProjectLoading() const override { return Loading; }
    void CloseAboutBoxIfSplash() override { Calls << QStringLiteral("CloseAboutBoxIfSplash"); }
    void BringApplicationToFront() override { Calls << QStringLiteral("BringApplicationToFront"); }
    void SetPlaybackRate(double Rate) override {
        // QString::number gives up to six significant digits, so 1.01 is recorded as "1.01" and
        // 1.0 as "1". Rates that differ only beyond that look equal in Calls.
        Calls << QStringLiteral("SetPlaybackRate ") + QString::number(Rate);
    }
    bool RendererScreenReady() const override { return ScreenReady; }
    bool QuovantaEnabled() const override { return Quovanta; }
    bool QuovantaFullscreen() const override { return Fullscreen; }
    bool QuovantaOutputMinimized() const override { return Minimized; }
    void RestoreQuovantaOutput() override {
        Calls << QStringLiteral("RestoreQuovantaOutput");
        Minimized = false;
    }
    int MultiheadPresetChangeTag() const override { return ChangeTag; }
    bool MultiheadPresetInClientMode() const override { return ClientModePreset; }
    void ReloadMultiheadPresetLeavingClientMode() override {
        Calls << QStringLiteral("ReloadMultiheadPresetLeavingClientMode");
        ClientModePreset = false;
    }
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* MultiheadPresetManager() override {
        // A plain pointer that the test owns; the fake neither creates nor deletes it, and it is
        // null until a test sets it.
        return PresetManager;
    }
    void SetMultiheadMode(bool Value) override { Calls << QStringLiteral("Multihead %1").arg(Value); }

    TMehrSpurProjekt* LoadedProject() const override { return Project; }
    // With a Project set, the base class works out the stamp from it; the Stamp field counts only
    // while Project is null.
    int64_t LoadedProjectLastSaveStamp() const override { return Project ? TKTRLANClientHost::LoadedProjectLastSaveStamp() : Stamp; }
    // Open projects match by bare name, as the program's project list does.
    QString OpenedProjectFileName(const QString& FileName) const override {
        // Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole name is compared.
        // "/a/Gala.x" and "gala.x" therefore match.
        const QString bare = FileName.mid(FileName.lastIndexOf(QLatin1Char('/')) + 1);
        // The first match in Opened wins, and the entry is returned as stored, with its own folder
        // and spelling rather than the caller's.
        for (const QString& f : Opened)
            if (f.mid(f.lastIndexOf(QLatin1Char('/')) + 1).compare(bare, Qt::CaseInsensitive) == 0)
                return f;
        return QString();
    }
    bool CloseOpenedProject(const QString& FileName) override {
        // Recorded before anything can refuse, so a refused close appears in Calls too.
        Calls << QStringLiteral("Close ") + FileName;
        // Runs while the project is still listed in Opened, and before CloseRefused is read, so
        // the callback can still decide whether this close succeeds.
        if (OnClose)
            OnClose(FileName);
        if (CloseRefused)
            return false;
        // Compares the full name exactly, unlike OpenedProjectFileName. A caller has to pass the
        // name that lookup returned, or the entry stays in the list.
        Opened.removeAll(FileName);
        if (ProjectFile == FileName) {
            ProjectFile.clear();
            Project = nullptr;
        }
        return true;
    }
    void OpenDownloadedProject(const QString& FileName, bool Reopen) override {
        // The flag is written as 1 or 0. The file name is appended after arg has run, so a percent
        // sign in it is left alone.
        Calls << QStringLiteral("Open %1 ").arg(Reopen) + FileName;
        // Reopening a listed project must not add it twice. Project is not set here; a test that
        // needs the object sets it itself.
        if (!Opened.contains(FileName))
            Opened << FileName;
        ProjectFile = FileName;
    }
    void ReloadSoftedgeMaskWhereUsed(const QString& FileName) override { Calls << QStringLiteral("Mask ") + FileName; }
    void ReloadWarpWhereUsed(const QString& FileName) override { Calls << QStringLiteral("Warp ") + FileName; }
    // Depends on the file name alone, so a project can count as loaded while LoadedProject returns
    // null.
    bool ProjectLoaded() const override { return !ProjectFile.isEmpty(); }
    QString LoadedProjectFileName() const override { return ProjectFile; }
    void CloseAllProjectTabs() override { Calls << QStringLiteral("CloseAllProjectTabs"); }
    void RequestCloseProgram() override { Calls << QStringLiteral("RequestCloseProgram"); }
    bool ExecuteShowNetworkRemoteCommand(const QString& Text) override {
        Calls << QStringLiteral("Execute ") + Text;
        return RunRemoteCommands;
    }
    void SetRendererInfoMode(bool Value) override { Calls << QStringLiteral("InfoMode %1").arg(Value); }
    void SetRendererBlendOutDurationActual(int MS) override { Calls << QStringLiteral("BlendOutDuration %1").arg(MS); }
    void SetRendererBlendOutScreen(bool Value) override { Calls << QStringLiteral("BlendOut %1").arg(Value); }
    void SetQuovantaFullscreen(bool Value) override {
        Calls << QStringLiteral("Fullscreen %1").arg(Value);
        Fullscreen = Value;
    }
    void ReloadQuovantaObjects() override { Calls << QStringLiteral("ReloadQuovantaObjects"); }
    void SetSurfaceFontText(int Address, const QString& Text) override {
        Calls << QStringLiteral("SurfaceFont %1 ").arg(Address) + Text;
    }
    void TriggerPlayerStart(int Address, int64_t Position, int FadeInMS, int ListID, int ListIndex,
                            bool& Triggered, bool& PlayerExists) override {
        Calls << QStringLiteral("Start %1 %2 %3 %4 %5").arg(Address).arg(Position).arg(FadeInMS).arg(ListID).arg(ListIndex);
        // The player is reported as existing even when the start fails.
        Triggered = TriggerSucceeds;
        PlayerExists = true;
    }

    QString ProjectFile;
    QStringList Opened;
    // The projects' closes are refused (they stay open).
    bool CloseRefused = false;
    // Called with each project asked to close, before it closes.
    std::function<void(const QString&)> OnClose;
    int64_t Stamp = 0;
    TMehrSpurProjekt* Project = nullptr;
    bool RunRemoteCommands = false;
    bool TriggerSucceeds = true;
    bool NotRunning = false;
    bool Started = true;
    bool Busy = false;
    bool Loading = false;
    bool ScreenReady = true;
    bool Quovanta = false;
    bool Fullscreen = false;
    bool Minimized = false;
    int ChangeTag = 0;
    bool ClientModePreset = false;
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* PresetManager = nullptr;
    QStringList Calls;
};

} // namespace marlith::test
