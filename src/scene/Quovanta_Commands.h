#pragma once

// The bases of every command of the two Quovanta tracks (the global track and
// the object tracks, one per object address 0..299). A Quovanta command is a
// set-value command of a sub-track: it holds a few float values, and the
// devices of the scene manager read and fade them under the play position.
// The commands never act themselves.
//
// Five value-table bases fix the number, names, defaults and limits of the
// values for whole families of commands; the concrete classes are in
// Quovanta_FadeCommands.h and Quovanta_LoadObjectCommand.h.

#include "interactivity/ZRL_CaptureInputCommands.h"
#include "model/commands/SubTrack_Commands.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace marlith {

class TQuovantaObjectLoadObjectCommand;
struct TZRL_SetParametersStatus;

// The two track classes ("TQuovantaGlobalSpurControl" at address 0,
// "TQuovantaObjectSpurControl" at the object addresses 0..299).
TSpurControlClass QuovantaGlobalSpurControlClass();
TSpurControlClass QuovantaObjectSpurControlClass();
inline constexpr int32_t QuovantaObjectAddress_MAX = 299;

// Logs through the program log with the source "quovanta track".
void QuovantaTrack_Log(const QString& Text);
// Whether the track is one of the two Quovanta tracks.
bool IsQuovantaTrack(const TSpurControlView* SpurControl);

// The single-precision limit written 3.4e38 (the single nearest to it, not
// the largest single).
inline constexpr float QuovantaFloatLimit = 3.4e38f;
inline constexpr float QuovantaRotationLimit = 36000.0f;

// What the commands ask of the scene manager's devices. The defaults answer
// as when no device exists: no current values, nothing to update, the
// factory world aspect ratio and the factory settings for new images. The
// scene manager installs its own.
class TQuovantaCommandHooks {
public:
    virtual ~TQuovantaCommandHooks() = default;
    // The current status values of the device that shows commands of Class
    // at Address (the global device for global-track classes): Count singles
    // into Dest. False when no device answers.
    virtual bool CurrentDeviceValues(TCommandClass /*Class*/, int32_t /*Address*/, float* /*Dest*/,
                                     int32_t /*Count*/) {
        return false;
    }
    // The whole set-parameters record the object device of Address shows;
    // false when no device answers.
    virtual bool CurrentSetParametersStatus(int32_t /*Address*/, TZRL_SetParametersStatus& /*Status*/) {
        return false;
    }
    // The object device of Address has to take its commands again;
    // ForceReload: the renderer reloads the object.
    virtual void ForceUpdateToDevice(int32_t /*Address*/, bool /*ForceReload*/) {}
    // The load command Command of Address is deleted or destroyed: the
    // object device of Address lets go of it.
    virtual void LoadObjectCommandReleased(TCustomCommand* /*Command*/, int32_t /*Address*/) {}
    // The renderer's texture format (a Direct3D format number) for images
    // of that alpha method; 21 (32-bit ARGB) by default.
    virtual int32_t ImageTextureFormat(uint8_t /*AlphaCalcMethod*/, bool /*Compressed*/) { return 21; }
    // The renderer's current world aspect ratio.
    virtual float WorldAspectRatio() { return 1.0f; }
    // The project's aspect ratio in the settings of the global device (0:
    // none known).
    virtual float ProjectAspectRatio() { return 0.0f; }
    // The renderer's permanent object kept under IDString goes.
    virtual void RemovePermanentObject(const QString& /*IDString*/) {}
    // Whether the project has media downloaded only when a local head shows
    // them, and whether a visible head of the shown preset is in Heads (an
    // empty list counts as visible).
    virtual bool DownloadOnlyFilesUsedInLocalHeads() { return false; }
    virtual bool IsAVisibleHeadInList(const std::vector<int32_t>& /*Heads*/) { return true; }
    // The largest texture the renderer's device takes; false (and no
    // limit) while no device is known.
    virtual bool MaxTextureSize(uint32_t& /*Width*/, uint32_t& /*Height*/) { return false; }
    // The global device's settings for new images.
    virtual int32_t NewImageMAX_Width() { return 8160; }
    virtual int32_t NewImageMAX_Height() { return 8160; }
    virtual int32_t DEF_ImageTextureSize_Index() { return 9; }
    virtual bool NewImageCOMPRESSED() { return false; }
    virtual bool NewImageTouchFromOutside() { return false; }
    // The shared image cache's modifier image for FileName, counting User
    // as one of its users: true and the name of the loaded image when the
    // cache has it. The default: no image.
    virtual bool AcquireModifierImage(TCustomCommand* /*User*/, int32_t /*Address*/,
                                      const QString& /*FileName*/, QString& /*LoadedName*/) {
        return false;
    }
    // User no longer uses the image it acquired (the modifier device of
    // Address takes its image again).
    virtual void ReleaseModifierImage(TCustomCommand* /*User*/, int32_t /*Address*/) {}
    // Reloads User's image when Rebuild or when its file changed, under the
    // renderer's lock; true and the image's name when it reloaded.
    virtual bool ReloadModifierImage(TCustomCommand* /*User*/, int32_t /*Address*/, bool /*Rebuild*/,
                                     QString& /*LoadedName*/) {
        return false;
    }
    // A new list of the capture-input commands manager, and its return
    // (which first clears the manager's current list when it is this one).
    // The default: the program's manager; without one, no list.
    virtual TQuovantaCaptureInputCommandList* CaptureInputCommandList_Create() {
        return CaptureInputCommandList_CreateInManager();
    }
    virtual void CaptureInputCommandList_Delete(TQuovantaCaptureInputCommandList* List) {
        CaptureInputCommandList_DeleteInManager(List);
    }
    // A sample count of older project files (at the mixer's rate) as a
    // position.
    virtual int64_t SampleToPosition(int64_t Samples);
};

TQuovantaCommandHooks& QuovantaCommandHooks();
// nullptr restores the defaults; the hooks stay the caller's.
void SetQuovantaCommandHooks(TQuovantaCommandHooks* Hooks);

class TQuovantaCustomFadeValuesCommand : public TCustomSubTrackFadeValuesCommand {
public:
    using TCustomSubTrackFadeValuesCommand::TCustomSubTrackFadeValuesCommand;
    static TCommandClass Class();

    // The object load command this command belongs to, on its own address
    // (SearchAddress negative) or on a linked one. See the .cpp for the
    // search order.
    bool FindReferenceLoadObjectCommand(TQuovantaObjectLoadObjectCommand*& BaseCommand, int32_t SearchAddress,
                                        bool AllowSearch, bool CheckForHasData, int32_t AddressDiff,
                                        int32_t ConnectionDiff, bool* FoundDirect);
    // The command of SearchCommandClass on the load command's address in
    // effect at its start and overlapping it.
    bool FindCommandBelowLoadObjectCommand(TCustomCommand* BaseCommand, TCommandClass SearchCommandClass,
                                           TCustomCommand*& FoundCommand);

    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadActualDataFromLocatorPos() override;
    void CheckMoveAddressDeltaY(int32_t& DeltaY, bool TrueCommandsInProgress_FalseSelected) override;
    int32_t BelongsToSubtrackTheme_ID(bool /*GroupMode*/) const override { return 0; }
};

class TQuovantaCustomFadeColorValueCommand : public TQuovantaCustomFadeValuesCommand {
public:
    using TQuovantaCustomFadeValuesCommand::TQuovantaCustomFadeValuesCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 3; }
    QString Value_Names(int32_t Index) const override;
    bool Simulated() const override { return true; }
    TAnfasserMode AnfasserMode() const override { return amUpDown; }
};

class TQuovantaCustomFadePositionCommand : public TQuovantaCustomFadeValuesCommand {
public:
    using TQuovantaCustomFadeValuesCommand::TQuovantaCustomFadeValuesCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 3; }
    QString Value_Names(int32_t Index) const override;
    float MinValue(int32_t /*Index*/) const override { return -QuovantaFloatLimit; }
    float MaxValue(int32_t /*Index*/) const override { return QuovantaFloatLimit; }
    TAnfasserMode AnfasserMode() const override { return amUpDown; }
};

class TQuovantaCustomFadeScaleCommand : public TQuovantaCustomFadePositionCommand {
public:
    using TQuovantaCustomFadePositionCommand::TQuovantaCustomFadePositionCommand;
    static TCommandClass Class();
    float DefaultValue(int32_t /*Index*/) const override { return 1.0f; }
};

class TQuovantaCustomFadeRotationCommand : public TQuovantaCustomFadeValuesCommand {
public:
    using TQuovantaCustomFadeValuesCommand::TQuovantaCustomFadeValuesCommand;
    static TCommandClass Class();
    int32_t Num_Values() const override { return 3; }
    QString Value_Names(int32_t Index) const override;
    float MinValue(int32_t /*Index*/) const override { return -QuovantaRotationLimit; }
    float MaxValue(int32_t /*Index*/) const override { return QuovantaRotationLimit; }
    float AddValue() const override { return 1.0f; }
    int32_t Mul100Modulo() const override { return 36000; }
    TAnfasserMode AnfasserMode() const override { return amUpDown; }
    // Snaps to the default within one step on either side (the set-value
    // base snaps only when a step crosses it).
    void Add_Value(float& ResultValue, int32_t Steps, int32_t Index) override;
    using TQuovantaCustomFadeValuesCommand::Add_Value;
};

// Commands that set parameters of their own at their start (no fade values,
// no length); they stay in effect until the next command of their sub-track.
class TQuovantaCustomSetParametersCommand : public TQuovantaCustomFadeValuesCommand {
public:
    using TQuovantaCustomFadeValuesCommand::TQuovantaCustomFadeValuesCommand;
    static TCommandClass Class();
    bool AllValuesAreDefault() const override { return true; }
    // A marker at the start: a line, with a triangle chosen by PaintMethod
    // when there is room, over the fill when the parameters are not the
    // defaults.
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    bool IsPosInCommand(TSpurControlView* SpurControl, QPoint APos, TRect* ExtendsRect,
                        bool CheckWithTolerance) override;
    // The marker drawn on the timeline (0: the small corner triangle; 1 and
    // 2: the triangle over the row).
    virtual int32_t PaintMethod() const { return 0; }

private:
    // The start pixel and the marker's width (at most the row's height, up
    // to the next command).
    void MarkerExtent(TSpurControlView* SpurControl, int32_t Top, int32_t Bottom, int32_t& X, int32_t& XEnd,
                      int32_t& XNext) const;
};

// The base of the two load commands of the object track.
class TQuovantaCustomLoadObjectCommand : public TQuovantaCustomFadeValuesCommand {
public:
    using TQuovantaCustomFadeValuesCommand::TQuovantaCustomFadeValuesCommand;
    static TCommandClass Class();
    // An open frame over the command's row (no bottom edge).
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    bool IsPosInCommand(TSpurControlView* SpurControl, QPoint APos, TRect* ExtendsRect,
                        bool CheckWithTolerance) override;
};

} // namespace marlith
