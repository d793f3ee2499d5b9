#pragma once

// The runtime of the control track: performs the markers that playback
// passes, answers the marker lookups of the transport actions, the remote
// commands and the commander window, runs a marker's jump-here texts after a
// jump, builds the HTML list of the markers for browsers, keeps the action
// images and stores whether control events are enabled in the project.

#include "control/Control_Commands.h"
#include "control/ZRL_RemoteCommands_Targets.h"
#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "model/project/ProjektSettings.h"

#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace marlith {

class TCommandList;
class TCommandListmanager;
class TGlobalMediaManager;

// What the manager asks of the main window, the timeline, the scene manager
// and the interpreter. The defaults act on the media manager alone (pause and
// stop through its status), start no freeze and run texts through the
// program's interpreter; the main window installs its own.
class TControlManagerHooks {
public:
    virtual ~TControlManagerHooks() = default;
    virtual void PausePlaying(TGlobalMediaManager& G);
    virtual void StopPlaying(TGlobalMediaManager& G);
    // The main window starts playback again once the renderer is ready.
    virtual void SetStartPlaying(bool /*Value*/) {}
    // The timeline's scroll bar.
    virtual void ScrollTimelineTo(int64_t /*Position*/) {}
    // The timeline's previous locator position (Fallback when unknown).
    virtual int64_t OldLocator(int64_t Fallback) { return Fallback; }
    virtual bool GlobalFreezeScreenEnabled() { return false; }
    virtual void BeginGlobalFreezeScreen(int32_t /*Mode*/, int32_t /*TimeOutMS*/, int32_t /*FadeDurationMS*/,
                                         int32_t /*EnableMode*/) {}
    // This instance follows a show-network server.
    virtual bool NETClientIdentified();
    // Runs a marker text with the origin of the control track; BasePosition
    // and BaseChannel are the interpreter's base for the run (-1, 0: none).
    virtual bool ExecuteRemoteText(const QString& Text, int64_t BasePosition, int32_t BaseChannel);
};

// The methods above whose default only answers empty, for the program's
// list of the hooks it installs (THostHooks); a new one is added here too.
#define MARLITH_CONTROL_MANAGER_HOOKS_METHODS(X) X(SetStartPlaying) X(ScrollTimelineTo) X(OldLocator) \
    X(GlobalFreezeScreenEnabled) X(BeginGlobalFreezeScreen)

class TControlManager final : public TMediaOwnedManager,
                              public TControlManagerSettingsExchange,
                              public TRemoteCommandsControlManager {
public:
    // Media: the media manager that owns the manager (nullptr: the global
    // one). Hooks: nullptr for the defaults.
    explicit TControlManager(TGlobalMediaManager* Media = nullptr);
    ~TControlManager() override;

    void SetHooks(TControlManagerHooks* Hooks);
    // The hooks in force (the defaults when none were set).
    TControlManagerHooks* Hooks() const { return FHooks; }

    // ----- settings -----
    bool Enabled() const { return FSettings.Enabled; }
    void SetEnabled(bool Value);
    TControlManagerSettings GetSettings() const override { return FSettings; }
    void SetSettings(const TControlManagerSettings& Value) override;
    void SaveValues(TSectionItemDatei& ProjektDatei) override;
    void LoadValues(TSectionItemDatei& ProjektDatei) override;
    bool IgnoreActionNextRun() const { return FIgnoreActionNextRun; }
    void SetIgnoreActionNextRun(bool Value) { FIgnoreActionNextRun = Value; }
    // Tests: the next remote command a marker runs is dropped (its marker's
    // line is still logged), as a lost command would be.
    void DropNextMarkerCommandForTesting() { FTestDropMarkerCommand = true; }
    int32_t Address() const { return FAddress; }

    // ----- images -----
    const QImage& ActionImage(int32_t Action) const;
    void UpdateImagelist();

    // ----- playback -----
    // Performs the markers playback passed from Position to Position2; true
    // when one paused, stopped or moved the transport or ran remote texts.
    bool ExecControlEventAtPos(int64_t Position, int64_t Position2);
    TControlEvent ControlEventAtPos(int64_t OldLocator, int64_t Locator);

    // ----- lookups -----
    TCustomCommand* CommandAtPos(int64_t Pos, int32_t Channel, bool FindFirstCommandBeforeIt);
    int64_t PositionOfCommandNo(int32_t Index) override;
    int64_t PositionOfCommandWithID(const QString& ID) override;
    int64_t GetNextPosition(int64_t Pos, int32_t Channel) override;
    int64_t GetPrevPosition(int64_t Pos, int32_t Channel) override;
    int64_t GetNextPositionByID(int64_t Pos) override;
    int64_t GetPrevPositionByID(int64_t Pos) override;
    bool LastPositionFound() const override { return FLastPositionFound; }
    TCustomCommand* LastCommandFound() const { return FLastCommandFound; }
    // Copies the found marker's options into the media manager and answers
    // its jump-here text (the interpreter runs it after the current text).
    QString LastCommandFound_OnJumpHere() override;
    // The same, running the text at once.
    bool LastCommandFound_Execute_OnJumpHereExecuteCommand();
    bool Execute_OnJumpHereExecuteCommand(TCustomCommand* aCommand);
    int32_t GetControlCommandsIndex(int64_t Pos);
    QString GetCommentAtPos(int64_t Pos);
    void SetCommentAtPos(int64_t Pos, const QString& Wert);
    int32_t GetLastChangedTag();
    QString GetControlCommandsStringList(bool CommentsOnly = false);

    // The marker data a jump needs after the list lock was left.
    struct TMarkerCopy {
        bool Valid = false;
        bool OnContinue_WaitForReady = false;
        bool OnContinue_SyncToVideoEnd = false;
        bool OnGotoFrom_SyncToVideoEnd = false;
        int32_t OnContinue_SyncToVideoEnd_OfPlayerAtAddress = -1;
        int32_t OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress = -1;
        QString OnJumpHere;
    };

private:
    TGlobalMediaManager* Media() const;
    TCommandListmanager* Commands() const;
    TCommandList* List(TCommandListmanager* Manager) const;
    void ClearFound();
    void Found(TCustomCommand* C);
    // Lookups on a list the caller holds shared.
    TCustomCommand* CommandAtPosIn(TCommandList* L, int64_t Pos, int32_t Channel, bool FindFirst);
    int64_t PositionOfCommandWithIDIn(TCommandList* L, const QString& ID);
    int64_t NextPrevByIDIn(TCommandList* L, int64_t Pos, bool Next);
    void ApplyContinueOptions(const TMarkerCopy& M, bool Always);
    // Runs the marker's jump-here text unless the show stays stopped;
    // Starting: the show starts from the marker once the jump is made.
    bool RunJumpHere(const TMarkerCopy& M, bool Starting = false);

    TGlobalMediaManager* FMedia;
    TControlManagerHooks FDefaultHooks;
    TControlManagerHooks* FHooks;
    TControlManagerSettings FSettings;
    int32_t FAddress = 0;
    bool FLastPositionFound = false;
    TCustomCommand* FLastCommandFound = nullptr;
    bool FIgnoreActionNextRun = false;
    bool FTestDropMarkerCommand = false;
    std::array<QImage, ControlEventCount> FActionImages;
};

// The control manager the media manager owns (nullptr: none).
TControlManager* GlobalControlManager();

// Creates a control manager for a media manager's factory.
std::unique_ptr<TMediaOwnedManager> CreateControlManager();

} // namespace marlith
