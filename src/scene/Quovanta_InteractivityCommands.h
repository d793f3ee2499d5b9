#pragma once

// The interactivity-settings command of the object track: for its address
// nine settings datasets (fade times, speed and value limits of the nine
// kinds of interactivity value). The fade evaluation reads them through
// GetValue, dataset by dataset, as the class-wide ActualDataSetKind selects.

#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "scene/Quovanta_Commands.h"

#include <array>
#include <atomic>
#include <memory>

namespace marlith {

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

    // The kind GetValue reads (TZRL_InteractivityValueClassType order).
    static int32_t ActualDataSetKind() { return FActualDataSetKind.load(); }
    static void SetActualDataSetKind(int32_t Kind) { FActualDataSetKind.store(Kind); }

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
    static std::atomic<int32_t> FActualDataSetKind;
};

} // namespace marlith
