#pragma once

// Commands that live in one sub-track of a sub-track track, and the
// set-value commands among them: a fixed number of float values per class
// that devices fade to over the command's duration (see
// SubTrack_FadeEvaluation.h).

#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "model/commands/CommandList_Manager_Command.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace marlith {

class TCurve;
struct TSubTrackRow;

// The track class of sub-track commands (`TCustomSubTracksSpurControl`).
TSpurControlClass CustomSubTracksSpurControlClass();

// The track cursor of an edit-parameters mode (which of a set-value
// command's values the mouse edits).
int32_t EditParametersModeCursor(TEditParametersMode Mode);

// Logs through the program log with the source "Custom track".
void LogCustomTrackMessage(const QString& Text);

// Where a sub-track command is drawn in its track, as last prepared.
struct TSubTrackCommandPixels {
    int32_t StartPixel = 0;
    int32_t EndPixel = 0;
    int32_t LengthPixel = 0;
    int32_t YTopPixel = 0;
    int32_t YBottomPixel = 0;
};

class TCustomSubTrackCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class();

    // ----- class functions (asked of a class descriptor) -----
    // The class's sub-track number; -1 without a cell.
    static int32_t SubTrackNrOf(TCommandClass AClass);
    // Stores aNummer in the class's cell; the resulting number.
    static int32_t CalcSubTrackNr(TCommandClass AClass, int32_t aNummer);
    static bool CommandSubtrack_Visible(TCommandClass AClass, TSpurControlView* aSpurControl);
    static int32_t CommandSubtrack_Top(TCommandClass AClass, TSpurControlView* aSpurControl);
    static int32_t CommandSubtrack_Height(TCommandClass AClass, TSpurControlView* aSpurControl);
    static int32_t CommandSubtrack_Bottom(TCommandClass AClass, TSpurControlView* aSpurControl);
    static int32_t CommandSubtrack_BottomEnhaced(TCommandClass AClass, TSpurControlView* aSpurControl) {
        return CommandSubtrack_Bottom(AClass, aSpurControl);
    }
    int32_t SubTrackNr() const { return SubTrackNrOf(CommandClass()); }

    // ----- own virtual operations -----
    virtual void PaintSubtrackContents(TSpurControlView* /*SpurControl*/, int32_t /*Ebene*/,
                                       QPainter* /*SpurGraph*/) {}
    virtual TMehrSpurmodus CalcSubtrackMehrSpurModus(TSpurControlView* /*SpurControl*/, TScanCommandMode /*Mode*/,
                                                     const TRect& /*ExtendsRect*/) {
        return msmIdle;
    }
    // The theme number grouped insertion uses; -1 in the base.
    virtual int32_t BelongsToSubtrackTheme_ID(bool /*GroupMode*/) const { return -1; }

    // ----- stretch to the next command (the sub-track command's own flag) -----
    bool StretchToNext() const { return FSubTrackStretchToNext; }
    void SetStretchToNext(bool Value);
    void CheckStretchToNext();

    // ----- placement -----
    void PositionAndPositionPlusDauerToPixels(TSpurControlView* SpurControl);
    // Fills Pixels with the command's row; false when the row's channel count
    // had to grow first (the next paint draws the command).
    bool PrepareDrawingBasics(TSpurControlView* SpurControl);
    const TSubTrackCommandPixels& Pixels() const { return FPixels; }
    // Whether SpurControl is a sub-track track that shows this class.
    bool OnOwnSubTrackTrack(TSpurControlView* SpurControl) const;

    // ----- overrides -----
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    int32_t GetSubtrack_Y(TSpurControlView* SpurControl) const override;
    bool IsPosInCommand(TSpurControlView* SpurControl, QPoint APos, TRect* ExtendsRect,
                        bool CheckWithTolerance) override;
    bool CommandInY(TSpurControlView* SpurControl, int32_t Y1, int32_t Y2) const override;
    TMehrSpurmodus CalcCommandMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode) override;
    bool CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) override;

protected:
    bool BinaryTailSame(const TCustomCommand& Probe) const override;
    // The pen colour of the outline by selection and duration.
    uint32_t OutlineColor() const;
    TSubTrackCommandPixels FPixels;

private:
    bool FSubTrackStretchToNext = false;
};

// For every entry of Source that is not nullptr: the class's sub-track number
// becomes its index in Source and the class is appended to Destination.
void RegisterSubTrackCommandClasses(const std::vector<TCommandClass>& Source,
                                    std::vector<TCommandClass>* Destination);

enum TAnfasserMode : uint8_t { amNone, amUpDown };

// The interpolation modes of a set-value command.
inline constexpr int32_t InterpolationModeCount = 5;
QString InterpolationLongName(int32_t Mode);
QString InterpolationShortName(int32_t Mode);

class TCustomSubTrackFadeValuesCommand : public TCustomSubTrackCommand {
public:
    explicit TCustomSubTrackFadeValuesCommand(const TCommandCreateArgs& Args);
    ~TCustomSubTrackFadeValuesCommand() override;
    static TCommandClass Class();

    // ----- the values' class facts (overridden per class) -----
    virtual float AddValue() const { return 0.01f; }
    virtual int32_t ValueTypes(int32_t /*Index*/) const { return 0; }
    virtual QString Value_Names(int32_t Index) const;
    virtual QString Value_Tangent_Prev_Names(int32_t Index) const;
    virtual QString Value_Tangent_Next_Names(int32_t Index) const;
    virtual float DefaultValue(int32_t /*Index*/) const { return 0.0f; }
    virtual float MinValue(int32_t /*Index*/) const { return 0.0f; }
    virtual float MaxValue(int32_t /*Index*/) const { return 1.0f; }
    virtual float FullColorValue(int32_t /*Index*/) const { return 1.0f; }
    virtual bool Simulated() const { return false; }
    virtual bool SimAsLine() const { return false; }
    virtual uint32_t SimColor() const { return 0xFFFFFF; }
    virtual int32_t Mul100Modulo() const { return 0; }
    virtual int32_t Num_Values() const { return 0; }
    virtual TAnfasserMode AnfasserMode() const { return amNone; }
    virtual int32_t Used_Num_Values() const { return Num_Values(); }
    virtual QString Used_Value_Names(int32_t Index) const { return Value_Names(Index); }

    // ----- values -----
    virtual void SetInterpolation(int32_t Value) { FInterpolation = Value; }
    int32_t Interpolation() const { return FInterpolation; }
    float Interpolationfactor() const { return FInterpolationfactor; }
    void SetInterpolationfactor(float Value) { FInterpolationfactor = Value; }
    // Clamped to MinValue..MaxValue; ignored out of range.
    virtual void SetValue(int32_t Index, float Wert);
    virtual float GetValue(int32_t Index) const;
    virtual void SetValue_Integer(int32_t Index, int32_t Wert) { SetValue(Index, float(Wert)); }
    virtual int32_t GetValue_Integer(int32_t Index) const;
    float GetValue_Tangent_Prev(int32_t Index) const;
    float GetValue_Tangent_Next(int32_t Index) const;
    // The first Count values as GetValue gives them (0 beyond the class's
    // values), in one call, for the fade evaluation on the devices' threads:
    // the command's own values when it holds that many, else Buffer filled.
    // Valid while the command is unchanged (the caller holds the
    // command-list lock). A class that computes GetValue overrides this too.
    // (Inline, so that the evaluation can call the common form directly.)
    virtual const float* GetValues(int32_t Count, float* Buffer) const { return ValueSpan(FValue, Count, Buffer); }
    // The first Count start or end tangents in the same way.
    const float* GetValues_Tangent_Prev(int32_t Count, float* Buffer) const {
        return ValueSpan(FValue_Tangent_Prev, Count, Buffer);
    }
    const float* GetValues_Tangent_Next(int32_t Count, float* Buffer) const {
        return ValueSpan(FValue_Tangent_Next, Count, Buffer);
    }
    void SetValue_Tangent_Prev(int32_t Index, float Value);
    void SetValue_Tangent_Next(int32_t Index, float Value);
    void Setze_Value(float Wert, int32_t Index);
    virtual bool AllValuesAreDefault() const;
    // One mouse step (or Steps of them) on a value: stops at the default
    // when one command is selected, then clamps.
    virtual void Add_Value(float& ResultValue, int32_t Steps, int32_t Index);
    void Add_Value(int32_t Steps, int32_t Index);
    const float* AddressOfValues() const { return FValue.data(); }
    const float* AddressOfValues_Tangent_Prev() const { return FValue_Tangent_Prev.data(); }
    const float* AddressOfValues_Tangent_Next() const { return FValue_Tangent_Next.data(); }

    // ----- curve -----
    TCurve* Curve() const { return FCurve; }
    QString CurveName() const { return FCurveName; }
    void SetCurveName(const QString& Value);

    // The value handle at the command's end, top of its row.
    QRect Rect_Anfasser_FadeValues(TSpurControlView* aSpurControl, int32_t ChannelNr);
    // The colour of a value set in the simulation strip (red in the low byte).
    uint32_t SimulationColor(const float* Values) const;

    // ----- overrides -----
    void LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) override;
    bool UsedFileNamesToStringList(QStringList& AStringList) override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    void Paint(TSpurControlView* SpurControl, int32_t Ebene, QPainter* SpurGraph) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;
    TMehrSpurmodus CalcSubtrackMehrSpurModus(TSpurControlView* SpurControl, TScanCommandMode Mode,
                                             const TRect& ExtendsRect) override;
    bool CommandMehrSpurModusVerarbeitung(TSpurControlView* SpurControl) override;

    // The size of the default handle picture (width, height).
    static QSize AnfasserSize();

protected:
    // The arrays get the class's value count and defaults (the class facts
    // are virtual, so this runs once the object is complete).
    void AfterCreate() override;
    bool BinaryTailSame(const TCustomCommand& Probe) const override;

private:
    QString ValueLine(int32_t Index, bool Always) const;
    // Source itself when it holds Count values, else Buffer: Source's
    // values, then zeros.
    static const float* ValueSpan(const std::vector<float>& Source, int32_t Count, float* Buffer) {
        return int32_t(Source.size()) >= Count ? Source.data() : PaddedValues(Source, Count, Buffer);
    }
    static const float* PaddedValues(const std::vector<float>& Source, int32_t Count, float* Buffer);

    float FInterpolationfactor = 1.0f;
    std::vector<float> FValue;
    std::vector<float> FValue_Tangent_Prev;
    std::vector<float> FValue_Tangent_Next;
    TCurve* FCurve = nullptr;
    QString FCurveName;
    int32_t FInterpolation = 0;
};

} // namespace marlith
