#pragma once

// The interactivity-settings command of the object track: for its address
// nine settings datasets (fade times, speed and value limits of the nine
// kinds of interactivity value). The fade evaluation reads them through
// GetValue, dataset by dataset, as the class-wide ActualDataSetKind selects.

#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "scene/Quovanta_Commands.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace marlith {

class TCommandListmanager;
class TCustomCommand;

// Where the objects' interactivity limits are published: the web server's
// list of object commands with its lock, which the computation of one
// address holds throughout and re-enters to publish (re-entrant for its
// holder).
class TQuovantaWebCommandsPublisher {
public:
    virtual ~TQuovantaWebCommandsPublisher() = default;
    virtual void Access_Enter() = 0;
    virtual void Access_Leave() = 0;
    // The list's change tag after the update.
    virtual int32_t AddOrUpdateCommandsForObjectByID(const QString& ID, const QString& Commands,
                                                     const QString& Comment) = 0;
};
// nullptr: the limits are computed and kept by the devices, published
// nowhere. The publisher stays the caller's; setting waits for a running
// computation.
void SetQuovantaWebCommandsPublisher(TQuovantaWebCommandsPublisher* Publisher);

// What an object device keeps of its last publication; empty at the start
// and after a reset.
struct TQuovantaInteractivityLimitsState {
    const TCustomCommand* LoadObjectCommand = nullptr;
    const TCustomCommand* Command = nullptr;
    bool LocatorWithin = false;
    int32_t WebCommandsLastChangedTag = 0;
};

// The object device's side of the limits computation of one address.
struct TQuovantaInteractivityLimitsTarget {
    // The device's interactivity values by kind (nullptr: the device has no
    // value of that kind; it is neither faded nor listed).
    std::array<TZRL_InteractivityValueClass*, InteractivityValueClassTypeCount> Values{};
    // The changed marks of the object and of the same-address mask
    // coordinates (nullptr: none).
    bool* ObjectStatusChanged = nullptr;
    bool* MaskStatusChanged = nullptr;
    // Takes the new limits text as the object's web commands.
    std::function<void(const QString& Commands)> SetWebCommands;
};

// The global track's capture-input command: while the play position lies
// at or after it, its list is the capture-input commands manager's current
// list (the global device decides).
class TQuovantaGlobalSetCaptureCommandsCommand : public TQuovantaCustomSetParametersCommand {
public:
    explicit TQuovantaGlobalSetCaptureCommandsCommand(const TCommandCreateArgs& Args);
    ~TQuovantaGlobalSetCaptureCommandsCommand() override;
    static TCommandClass Class();

    // Owned by the command; nullptr without a capture-input commands manager.
    TQuovantaCaptureInputCommandList* CaptureInputCommandList() const { return FCaptureInputCommandList; }

    float MaxValue(int32_t /*Index*/) const override { return 0.0f; }
    int32_t BelongsToSubtrackTheme_ID(bool /*GroupMode*/) const override { return 0; }
    // The list's keys and record follow the command's own.
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;

private:
    TQuovantaCaptureInputCommandList* FCaptureInputCommandList = nullptr;
};

class TQuovantaInteractivitySettingsCommand : public TQuovantaCustomFadeValuesCommand {
public:
    explicit TQuovantaInteractivitySettingsCommand(const TCommandCreateArgs& Args);
    ~TQuovantaInteractivitySettingsCommand() override;
    static TCommandClass Class();

    // In the editors' order: colour, alpha, position, scaling, rotation,
    // mask position, mask scaling, mask rotation, shader; nullptr beyond.
    TZRL_InteractivityCommandSettingsDataset* GetDataSet(int32_t Index) const;
    static constexpr int32_t DataSetCount() { return InteractivityValueClassTypeCount; }
    // The dataset of a kind (TZRL_InteractivityValueClassType order).
    TZRL_InteractivityCommandSettingsDataset* DataSetOfKind(int32_t Kind) const;

    // The kind GetValue reads on the calling thread
    // (TZRL_InteractivityValueClassType order): each thread that evaluates
    // the datasets selects its own kind, so an evaluation never reads the
    // kind another thread selected.
    static int32_t ActualDataSetKind();
    static void SetActualDataSetKind(int32_t Kind);
    // Value Index of the dataset of Kind (0 outside it).
    float GetValueOfKind(int32_t Kind, int32_t Index) const;

    // Fades the datasets of the address's settings commands at APosition
    // into the device's interactivity values and, when the load command,
    // the command in force or whether APosition lies inside that command
    // changed since State, publishes the limits of the command in force
    // under "D[" + Address + "]" and updates State.
    static void CalcInteractivityLimits(TCommandListmanager* Commands, int32_t Address, int64_t APosition,
                                        const TCustomCommand* Actual_LoadObjectCommand,
                                        TQuovantaInteractivityLimitsState& State,
                                        const TQuovantaInteractivityLimitsTarget& Target);
    // The limits text of one dataset: empty when none of its limits is in
    // force. Descriptions are escaped for the markup they sit in.
    static QString LimitsText(const TZRL_InteractivityCommandSettingsDataset& DataSet);

    float DefaultValue(int32_t /*Index*/) const override { return 0.0f; }
    int32_t BelongsToSubtrackTheme_ID(bool GroupMode) const override { return GroupMode ? 11 : 0; }
    // Value Index of the selected kind's dataset (0 outside it).
    float GetValue(int32_t Index) const override;
    const float* GetValues(int32_t Count, float* Buffer) const override;
    // The values are edited in the datasets.
    void SetValue(int32_t /*Index*/, float /*Wert*/) override {}
    bool AllValuesAreDefault() const override;
    void WriteData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool LoadData(TSectionItemDatei& ZielDatei, const QString& Section) override;
    bool BinaryReadData(TZRLFileStream& Datei) override;
    void BinaryWriteData(TZRLFileStream& Datei) override;
    QString GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) override;

private:
    // In storage order (the kinds' order).
    std::array<std::unique_ptr<TZRL_InteractivityCommandSettingsDataset>, InteractivityValueClassTypeCount>
        FDataSets;
};

} // namespace marlith
