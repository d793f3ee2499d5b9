#pragma once

// What the show-network server needs of the program around it: the main
// window's state, the media manager's live clock, the renderer's black and
// freeze screens, the open project and the files it uses, the multi-head
// preset, the scene's texts and the capture-input commands. The owners of
// those parts install an implementation; until then the safe defaults below
// answer (no project, no file may be fetched, nothing to push).

#include "network/shownet/KTR_LAN_ConnectionManager.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace marlith {

class TKTRLANServerClientsListItem;
class TZRL_MultiAdapterPresentationConfiguration_Preset;
class TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;

// This computer's own screen as the server's local-screen group sets it.
struct TKTRLANServerLocalScreen {
    // The server's multi-head preset on this screen, with the own-screen
    // heads (Heads, indexes into the preset) or all of them (AllHeads, or
    // no heads assigned).
    bool Multihead = false;
    bool AllHeads = false;
    std::vector<int> Heads;
    // The heads side by side in the output window (windowed multihead).
    bool Simulate = false;
    // Black and freeze screen reach the clients, not this screen.
    bool PreviewMode = false;
    bool operator==(const TKTRLANServerLocalScreen&) const = default;
};

// The project-name answer's facts (file times are Windows file times).
struct TKTRLANServerProjectInfo {
    QString FileName;
    int64_t Size = 0;
    int64_t LastWriteTime = 0;
    int64_t LastSaveTime = 0;
};

class TKTRLANServerHost {
public:
    virtual ~TKTRLANServerHost() = default;

    // ----- main window and program -----
    // Set from start until the main window finished its start-up, and again
    // from the end of its closing: the server ignores its sockets then.
    virtual bool ProgramNotRunning() const { return false; }
    // The program is closing (new connections are refused).
    virtual bool ProgramShuttingDown() const { return false; }

    // ----- media manager -----
    virtual bool MediaPlaying() const { return false; }
    // The master's status, position and rate for the clients to follow;
    // false while there is nothing to follow.
    virtual bool MediaState(TKTRNETMediaState& /*State*/) const { return false; }
    // The current position of live clock stream 0 (100-ns units).
    virtual int64_t LiveClockStream0Position() const { return 0; }

    // ----- renderer and scene -----
    // The blend-out duration in ms: the actual one when it is at least 1,
    // else the default one.
    virtual int BlendOutDurationMS() const { return 0; }
    virtual bool FreezeScreenOn() const { return false; }
    virtual int FreezeScreenFadeDurationMS() const { return 0; }
    // The colour-management status text (empty: none to send).
    virtual QString ColorManagementStatusText() const { return QString(); }
    // The surface-font text of object device Address (0..299).
    virtual QString SurfaceFontText(int /*Address*/) const { return QString(); }
    // The renderer's preset manager, which the server's Multihead page edits;
    // nullptr while there is no renderer. Main thread.
    virtual TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* MultiheadPresetManager() const {
        return nullptr;
    }
    // Puts this computer's screen in the state Screen; Previous is the state
    // applied before (all off the first time). Main thread.
    virtual void ApplyLocalScreen(const TKTRLANServerLocalScreen& /*Screen*/,
                                  const TKTRLANServerLocalScreen& /*Previous*/) {}
    // The renderer's current multi-head preset; nullptr while there is no
    // renderer. Main thread.
    virtual const TZRL_MultiAdapterPresentationConfiguration_Preset* MultiheadPreset() const { return nullptr; }
    // The head configuration text for a client (the multi-head preset with
    // its heads); empty while there is no preset. Default: built from
    // MultiheadPreset.
    virtual QString MultiheadConfigurationString(const TKTRLANServerClientsListItem& Client) const;
    // The warp and soft-edge files of the current preset that exist, as
    // full names in the warp and mask folders. Default: from
    // MultiheadPreset.
    virtual QStringList MultiheadPresetFiles() const;
    // One device-status field as the clients number them: 0 the scene's
    // global device enabled, 1 the control track's device enabled, 2..301
    // object device 0..299 enabled, 302..309 wave mixer address 0..7 muted.
    virtual bool DeviceStatusField(int /*Field*/) const { return false; }
    // The devices on/off status message. Default: the 310 fields of
    // DeviceStatusField.
    virtual QString DevicesONOFFStatusString() const;

    // ----- the open show -----
    // False while no project is open (or it is being renamed).
    virtual bool ProjectInfo(TKTRLANServerProjectInfo& /*Info*/) const { return false; }
    virtual bool ProjectLoading() const { return false; }
    // The full path of a file the open show uses whose name is Name (a full
    // path or a bare file name, compared without case); empty when the show
    // uses no such file. A peer may fetch only these files (and the
    // project, the undo steps, the warp and soft-edge files of their
    // folders).
    virtual QString ShowFileNamed(const QString& /*Name*/) const { return QString(); }
    // The NET-edit base-level fields (eight, separated by ";"); false when
    // no project is open.
    virtual bool NETEditBaseLevelFields(QString& /*Fields*/) const { return false; }

    // ----- capture-input commands -----
    virtual void ClientTriggered(bool /*Begin*/, int /*ListID*/, int /*ListIndex*/) {}
    virtual void ResetCaptureClientData() {}
    // One capture frame: its blob reports ("^CaptureMotionData=" parameter
    // texts) between a begin and an end.
    virtual void ProcessCaptureMotionData_Begin() {}
    virtual void ProcessCaptureMotionData(const QString& /*Param*/, int /*FrameNr*/) {}
    virtual void ProcessCaptureMotionData_End() {}
    // Runs the operator's commands for a capture input time-out (local
    // commands of the operator's own settings).
    virtual void ExecuteInputTimeOutCommands(const QString& /*Commands*/) {}
};

// The methods above whose default only answers empty, for the program's
// list of the hooks it installs (THostHooks); a new one is added here too.
#define MARLITH_KTRLAN_SERVER_HOST_METHODS(X) X(ProgramNotRunning) X(ProgramShuttingDown) X(MediaPlaying) \
    X(MediaState) X(LiveClockStream0Position) X(BlendOutDurationMS) X(FreezeScreenOn) \
    X(FreezeScreenFadeDurationMS) X(ColorManagementStatusText) X(SurfaceFontText) X(MultiheadPreset) \
    X(DeviceStatusField) X(ProjectInfo) X(ProjectLoading) X(ShowFileNamed) X(NETEditBaseLevelFields) \
    X(ClientTriggered) X(ResetCaptureClientData) X(ProcessCaptureMotionData_Begin) \
    X(ProcessCaptureMotionData) X(ProcessCaptureMotionData_End) X(ExecuteInputTimeOutCommands)

} // namespace marlith
