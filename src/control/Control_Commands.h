#pragma once

// The markers of the control track: the control marker (pause, stop, jump or
// run remote commands when playback passes it, run remote commands when a
// jump lands on it) and the web control-state marker (a state that browsers
// show from its position on). Both have no length and live on channels of
// the one control track (address 0).

#include "model/commands/SubTrack_Commands.h"

#include <QString>
#include <array>
#include <cstdint>

class QImage;

namespace marlith {

// What a control marker does when playback passes it.
enum TControlEvent : uint8_t {
    SSE_Idle,
    SSE_Pause,
    SSE_Stop,
    SSE_GotoZeroAndPause,
    SSE_GotoZeroAndStop,
    SSE_GotoZeroAndStart,
    SSE_GotoIDAndPause,
    SSE_GotoIDAndStop,
    SSE_GotoIDAndStart,
    SSE_ExecRemoteCommand,
};
inline constexpr int ControlEventCount = 10;
// The action's name for lists and hints ("No action (Marker)", "PAUSE", ...).
QString ControlEventName(int32_t Action);
// The description format ("Goto ID: %s  and PAUSE", empty for 0 and 9).
QString ControlEventFormat(int32_t Action);

// Whether a jump caused by a marker starts a freeze screen.
enum TZRL_FreezeScreenEnableMode : uint8_t { fsemAutoIfGlobal, fsemAuto, fsemON, fsemOFF };
inline constexpr int FreezeScreenEnableModeCount = 4;
QString FreezeScreenEnableModeShortText(int32_t Mode);
QString FreezeScreenEnableModeLongText(int32_t Mode);

// How a freeze ends (the renderer's modes, stored as 0..2).
enum TControlFreezeScreenMode : uint8_t { cfmWaitUntilLoaded, cfmImmediate, cfmFreezeUntilManualOFF };
QString FreezeScreenModeText(int32_t Mode);

inline constexpr uint32_t ControlColorNone = 0x1FFFFFFF;

// The control track class ("TControlSpurControl", address 0 only).
TSpurControlClass ControlSpurControlClass();

// What the marker painting asks of the control track it paints on. The
// control track implements it beside its track view.
class TControlTrackPaintView {
public:
    virtual ~TControlTrackPaintView() = default;
    // Whether text button Index (0 "ID" .. 8 "W") is down.
    virtual bool ControlTextButtonDown(int32_t Index) const = 0;
    virtual int32_t ControlTrackClientWidth() const = 0;
};

// The action images, 16 x 16, indexed by TControlEvent (owned by the control
// manager; a null image while none is installed).
const QImage* ControlActionImage(int32_t Action);
void SetControlActionImages(const std::array<QImage, ControlEventCount>* Images);

class TControlCommand : public TCustomSubTrackCommand {
public:
    using TCustomSubTrackCommand::TCustomSubTrackCommand;
    static TCommandClass Class();

    QString ID() const { return FID; }
    void SetID(const QString& Value);
    uint32_t IDColor() const { return FIDColor; }
    void SetIDColor(uint32_t Value);
    int32_t Action_Vorwards() const { return FAction_Vorwards; }
    void SetAction_Vorwards(int32_t Value);
    QString GotoID_Vorwards() const { return FGotoID_Vorwards; }
    void SetGotoID_Vorwards(const QString& Value);
    int32_t Action_Backwards() const { return FAction_Backwards; }
    void SetAction_Backwards(int32_t Value);
    QString GotoID_Backwards() const { return FGotoID_Backwards; }
    void SetGotoID_Backwards(const QString& Value);
    QString OnJumpHereExecuteCommand() const { return FOnJumpHereExecuteCommand; }
    void SetOnJumpHereExecuteCommand(const QString& Value);
    int32_t FreezeScreenEnabledMode() const { return FFreezeScreenEnabledMode; }
    void SetFreezeScreenEnabledMode(int32_t Value);
    int32_t FreezeScreenTimeOutMS() const { return FFreezeScreenTimeOutMS; }
    void SetFreezeScreenTimeOutMS(int32_t Value);
    int32_t FreezeScreenFadeDurationMS() const { return FFreezeScreenFadeDurationMS; }
    void SetFreezeScreenFadeDurationMS(int32_t Value);
    int32_t FreezeScreenMode() const { return FFreezeScreenMode; }
    void SetFreezeScreenMode(int32_t Value);
    bool OnContinue_WaitForReady() const { return FOnContinue_WaitForReady; }
    void SetOnContinue_WaitForReady(bool Value);
    bool OnContinue_SyncToVideoEnd() const { return FOnContinue_SyncToVideoEnd; }
    void SetOnContinue_SyncToVideoEnd(bool Value);
    bool OnGotoFrom_SyncToVideoEnd() const { return FOnGotoFrom_SyncToVideoEnd; }
    void SetOnGotoFrom_SyncToVideoEnd(bool Value);
    int32_t OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress() const {
        return FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress;
    }
    void SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(int32_t Value);
    int32_t OnContinue_SyncToVideoEnd_OfPlayerAtAddress() const {
        return FOnContinue_SyncToVideoEnd_OfPlayerAtAddress;
    }
    void SetOnContinue_SyncToVideoEnd_OfPlayerAtAddress(int32_t Value);
    QString WebClientCommand() const { return FWebClientCommand; }
    void SetWebClientCommand(const QString& Value);

    // The text lines the track's buttons choose (also what the painting
    // draws).
    QStringList PaintTextLines(const TControlTrackPaintView& Track) const;

    void SetDauer(int64_t Value) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void PaintSubtrackContents(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
    bool CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) override;

protected:
    const std::type_info* BinaryTailComparedBy() const override { return &typeid(TControlCommand); }
    bool BinaryTailSame(const TCustomCommand& Probe) const override;

private:
    template <class T> void Store(T& Field, const T& Value);
    // An action read from a file: outside 0..9 it becomes SSE_Idle (logged).
    int32_t CheckedAction(int64_t Value, const char* What) const;

    QString FID;
    uint32_t FIDColor = ControlColorNone;
    int32_t FAction_Vorwards = SSE_Idle;
    QString FGotoID_Vorwards;
    int32_t FAction_Backwards = SSE_Idle;
    QString FGotoID_Backwards;
    QString FOnJumpHereExecuteCommand;
    int32_t FFreezeScreenEnabledMode = fsemAuto;
    int32_t FFreezeScreenTimeOutMS = -1;
    int32_t FFreezeScreenFadeDurationMS = -1;
    int32_t FFreezeScreenMode = cfmWaitUntilLoaded;
    bool FOnContinue_WaitForReady = false;
    bool FOnContinue_SyncToVideoEnd = false;
    bool FOnGotoFrom_SyncToVideoEnd = false;
    int32_t FOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress = -1;
    int32_t FOnContinue_SyncToVideoEnd_OfPlayerAtAddress = -1;
    QString FWebClientCommand;
};

class TKTRWebControlStateCommand : public TCustomSubTrackCommand {
public:
    using TCustomSubTrackCommand::TCustomSubTrackCommand;
    static TCommandClass Class();

    QString ControlStateID() const { return FControlStateID; }
    void SetControlStateID(const QString& Value);
    uint32_t ControlStateColor() const { return FControlStateColor; }
    void SetControlStateColor(uint32_t Value);
    QString ControlStateCommand() const { return FControlStateCommand; }
    void SetControlStateCommand(const QString& Value);
    // Eight upper-case hexadecimal digits of the colour.
    QString ControlStateColorHEXStr() const { return FControlStateColorHEXStr; }

    void SetDauer(int64_t Value) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void PaintSubtrackContents(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;

private:
    QString FControlStateColorHEXStr = QStringLiteral("1FFFFFFF");
    QString FControlStateCommand;
    QString FControlStateID;
    uint32_t FControlStateColor = ControlColorNone;
};

// The description of a marker's forward (Forward) or backward action; empty
// for anything that is not a control marker.
QString ControlActionText(const TCustomCommand* Command, bool OnlyWithParameter, bool Forward);

// Binds both classes to the class registry and gives them their sub-track
// numbers (0 markers, 1 states); once per process.
void RegisterControlCommandClasses();

} // namespace marlith
