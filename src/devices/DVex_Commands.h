#pragma once

// The commands of a D-VEX track: the lamp fade and the flash, the slide
// transport, the closed shutter, the standby, the relay switch, the RS-232 /
// MIDI data and the IR command of one device on the D-VEX bus. They hold
// values only; the D-VEX device reads them under the play position.

#include "devices/DVex_DeviceHooks.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/editing/CommandList_Manager_ScalerData.h"

#include <QRect>
#include <QString>
#include <array>
#include <cstdint>

class QImage;

namespace marlith {

class TCurve;

// The cursors the D-VEX commands give their track.
inline constexpr int32_t crDVEXMoveX = 120;
inline constexpr int32_t crDVEXMoveXY = 121;
inline constexpr int32_t crDVEXMoveDuration = 124;
inline constexpr int32_t crDVEXMoveFadeIn = 135;
inline constexpr int32_t crDVEXMoveFadeOut = 136;
inline constexpr int32_t crDVEXMoveFadeCommandSpecial = 140;
inline constexpr int32_t crDVEXMoveFadeCommand = 141;
inline constexpr int32_t crDVEXMoveSlideNr = 145;
inline constexpr int32_t crDVEXMoveSlideCommand = 146;
inline constexpr int32_t crDVEXMoveShutterCommand = 148;
inline constexpr int32_t crDVEXMoveFlashCommand = 150;
inline constexpr int32_t crDVEXMovePeriod = 151;
inline constexpr int32_t crDVEXChangeRelaisState = 154;
// The system's vertical sizing cursor.
inline constexpr int32_t crDVEXSizeNS = -7;

// The pictures the drawing of relay, RS-232 and IR commands uses.
enum TDVEXPicture : uint8_t { dpRelaisOpen, dpRelaisClose, dpRS232Command, dpIRCommand };

// What the drawing and the mouse modes of the D-VEX commands ask of the
// D-VEX track beside its track view.
class TDVEXTrackPaintView {
public:
    virtual ~TDVEXTrackPaintView() = default;
    // The part of the track being painted.
    virtual QRect DVEXSpurClipRect() const = 0;
    // Timeline units per pixel.
    virtual double DVEXSamplesPerPixel() const = 0;
    // A picture of the track unit; nullptr while it has none.
    virtual const QImage* DVEXPicture(TDVEXPicture /*Picture*/) const { return nullptr; }
};

// The D-VEX track class ("TDVEXSpurControl"); its highest address is the
// number of devices - 1.
TSpurControlClass DVEXSpurControlClass();

// The common base of every D-VEX command: address range, raster of 50 ms and
// which device class takes which command.
class TDVEXCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();
    static constexpr int64_t Raster = 500'000;

    bool CanUseAddress(int32_t AAddress) const override;
    int64_t RasterWert() const override { return Raster; }
};

// Fades the lamp from the brightness the previous lamp command left to its
// destination, along a curve or linearly.
class TDVEXLampCommand : public TDVEXCommand {
public:
    explicit TDVEXLampCommand(const TCommandCreateArgs& Args);
    ~TDVEXLampCommand() override;
    static TCommandClass Class();

    int32_t EndHelligkeit() const { return FEndHelligkeit; }
    void SetEndHelligkeit(int32_t Value);
    QString CurveName() const { return FCurveName; }
    void SetCurveName(const QString& Value);
    TCurve* Curve() const { return FCurve; }

    // y of a brightness on a track of height Height, and back (truncating).
    static int32_t HelligkeitToYPixel(int32_t Helligkeit, int32_t Height);
    static int32_t YPixelToHelligkeit(int32_t Y, int32_t Height);

    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) override;
    int SortCompareWith(const TCustomCommand* ACommand) const override;
    bool UsedFileNamesToStringList(QStringList& AStringList) override;
    void Refresh() override;
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    bool IsPosInCommand(TSpurControlView* SpurControl, QPoint APos, TRect* ExtendsRect,
                        bool CheckWithTolerance) override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
    bool CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;

    // The brightness in percent at position P after a previous brightness B.
    virtual float CalcBrightness(int64_t P, float B);
    // The same after the previous lamp command's destination.
    virtual float BrightnessAtPosition(int64_t P);

    // Pixels of the last drawing.
    int32_t StartPixel = 0;
    int32_t StartSimPixel = 0;
    int32_t EndPixel = 0;
    int32_t EndSimPixel = 0;

protected:
    // The destination of the previous command of the lamp list (0 without).
    int32_t PrevEndHelligkeit();
    // Sets one of the command's curves: Name and Curve are the fields.
    void SetCurveField(const QString& Value, QString& Name, TCurve*& Curve);
    // The curve names after reading, looked up on the local search paths
    // when this instance follows a show-network server.
    virtual void RelocateCurvesAfterRead();

private:
    int32_t FEndHelligkeit = 0;
    TCurve* FCurve = nullptr;
    QString FCurveName;
};

// Where a flash command's fades and period were when scaling began.
class TDVEXFlashCommandScalerData : public TCommandScalerData {
public:
    using TCommandScalerData::TCommandScalerData;
    int64_t Init_FadeIn = 0;
    int64_t Init_FadeOut = 0;
    int64_t Init_Period = 0;
};

// Makes the lamp flash with a period, fading the flashing in and out, and
// ends at its destination brightness.
class TDVEXFlashCommand : public TDVEXLampCommand {
public:
    explicit TDVEXFlashCommand(const TCommandCreateArgs& Args);
    ~TDVEXFlashCommand() override;
    static TCommandClass Class();

    int64_t Period() const { return FPeriod; }
    int64_t PossiblePeriod() const { return FPossiblePeriod; }
    void SetPeriod(int64_t Value);
    int64_t FadeIn() const { return FFadeIn; }
    int64_t PossibleFadeIn() const { return FPossibleFadeIn; }
    void SetFadeIn(int64_t Value);
    int64_t FadeOut() const { return FFadeOut; }
    int64_t PossibleFadeOut() const { return FPossibleFadeOut; }
    void SetFadeOut(int64_t Value);
    QString FlashUpCurveName() const { return FFlashUpCurveName; }
    void SetFlashUpCurveName(const QString& Value);
    QString FlashDownCurveName() const { return FFlashDownCurveName; }
    void SetFlashDownCurveName(const QString& Value);
    TCurve* FlashUpCurve() const { return FFlashUpCurve; }
    TCurve* FlashDownCurve() const { return FFlashDownCurve; }

    // Brings period and fades within the duration (in update mode only).
    bool CheckFlashParameters();

    bool RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void CommandScaler_ScaleExecute() override;
    void CommandScalerData_Update() override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) override;
    bool UsedFileNamesToStringList(QStringList& AStringList) override;
    float CalcBrightness(int64_t P, float B) override;
    float BrightnessAtPosition(int64_t P) override;
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
    bool CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;

protected:
    void AfterCreate() override;
    void RelocateCurvesAfterRead() override;

private:
    // A fade length clamped to 0..duration and put on the raster.
    int64_t CheckedFade(int64_t Value) const;

    int64_t FPeriod = 500'000;
    int64_t FPossiblePeriod = 500'000;
    int64_t FFadeIn = 0;
    int64_t FPossibleFadeIn = 0;
    int64_t FFadeOut = 0;
    int64_t FPossibleFadeOut = 0;
    QString FFlashUpCurveName;
    QString FFlashDownCurveName;
    TCurve* FFlashUpCurve = nullptr;
    TCurve* FFlashDownCurve = nullptr;
};

// Moves the tray to a slide number, or by a number of steps; its duration is
// the time the change takes, computed by the device.
class TDVEXTransportCommand : public TDVEXCommand {
public:
    using TDVEXCommand::TDVEXCommand;
    ~TDVEXTransportCommand() override;
    static TCommandClass Class();
    static constexpr int32_t NewTraySlideNr = 255;

    int32_t SlideNr() const { return FSlideNr; }
    void SetSlideNr(int32_t Value);
    int32_t DirectReadWrite_SlideNr() const { return FSlideNr; }
    void SetDirectReadWrite_SlideNr(int32_t Value) { FSlideNr = Value; }
    int32_t SlideSteps() const { return FSlideSteps; }
    void SetSlideSteps(int32_t Value);
    int32_t DirectReadWrite_SlideSteps() const { return FSlideSteps; }
    void SetDirectReadWrite_SlideSteps(int32_t Value) { FSlideSteps = Value; }
    bool IsRelativeTransport() const { return FIsRelativeTransport; }
    void SetIsRelativeTransport(bool Value) { FIsRelativeTransport = Value; }

    void SetStartZeit(int64_t Value) override;
    void SetDauer(int64_t Value) override;
    void SetAddress(int32_t Value) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    QString CommandDescription(bool ShortForm) const override;
    bool CheckDauer(bool ForcedCheck) override;
    void MoveStartZeitAndFitDauer(int64_t Delta) override;
    void Refresh() override;
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    bool IsPosInCommand(TSpurControlView* SpurControl, QPoint APos, TRect* ExtendsRect,
                        bool CheckWithTolerance) override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
    bool CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;

private:
    int32_t FSlideNr = 0;
    int32_t FSlideSteps = 0;
    bool FIsRelativeTransport = false;
};

// Keeps the shutter closed for the command's duration.
class TDVEXShutterCommand : public TDVEXCommand {
public:
    using TDVEXCommand::TDVEXCommand;
    static TCommandClass Class();
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    bool IsPosInCommand(TSpurControlView* SpurControl, QPoint APos, TRect* ExtendsRect,
                        bool CheckWithTolerance) override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
};

// Keeps the projector in standby for the command's duration.
class TDVEXStandbyCommand : public TDVEXCommand {
public:
    using TDVEXCommand::TDVEXCommand;
    static TCommandClass Class();
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    bool IsPosInCommand(TSpurControlView* SpurControl, QPoint APos, TRect* ExtendsRect,
                        bool CheckWithTolerance) override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
};

enum TRelaisAction : uint8_t { raRelaisNoAction, raRelaisOpen, raRelaisClose };
// The four relays after a command; true = closed.
using TRelaisState = std::array<bool, 4>;

// Opens, closes or leaves each of the four relays of a relay adapter.
class TDVEXRelaisCommand : public TDVEXCommand {
public:
    using TDVEXCommand::TDVEXCommand;
    ~TDVEXRelaisCommand() override;
    static TCommandClass Class();

    // raRelaisOpen outside 0..3.
    TRelaisAction GetRelaisAction(int32_t Index) const;
    // Ignored outside 0..3.
    void SetRelaisAction(int32_t Index, TRelaisAction Action);

    void SetStartZeit(int64_t Value) override;
    void SetDauer(int64_t Value) override;
    void SetAddress(int32_t Value) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void Refresh() override;
    bool IsPosInCommand(TSpurControlView* SpurControl, QPoint APos, TRect* ExtendsRect,
                        bool CheckWithTolerance) override;
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;

    // The relay state after the previous relay command (all open without).
    TRelaisState PrevRelaisState();

    // The relay state after this command (written by the device).
    TRelaisState RelaisState{};

private:
    std::array<TRelaisAction, 4> FRelaisAction{};
};

// Sends a string of bytes through an RS-232 / MIDI adapter.
class TDVEXRS232Command : public TDVEXCommand {
public:
    using TDVEXCommand::TDVEXCommand;
    static TCommandClass Class();

    // The duration: the time to send the data to the adapter (SendTime)
    // and the adapter's delay after every byte.
    int64_t CalcDauer(int64_t* SendTime = nullptr) const;

    void SetDauer(int64_t Value) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void Refresh() override;
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;

    // The data as the hint shows it (STR, INT, HEX and the delay).
    QString DataText() const;

    TDynByteArray RS232Data;
    uint8_t RS232Delay = 0;
};

// Sends one of the 64 IR commands of an IR adapter.
class TDVEXIRCommand : public TDVEXCommand {
public:
    using TDVEXCommand::TDVEXCommand;
    static TCommandClass Class();

    int64_t CalcDauer() const { return 0; }

    void SetDauer(int64_t Value) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    void Refresh() override;
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;

    uint8_t IR_Command_ID = 0;
    uint8_t IR_Command_nRepeat = 0;
};

// Repaints, for Command's class and address, the range from the previous
// command's start to the next one's (the largest position without one).
void DVEXRepaintToNeighbours(TCustomCommand* Command);

// Binds the D-VEX command classes to their entries of the class registry;
// once per process.
void RegisterDVEXCommandClasses();

} // namespace marlith
