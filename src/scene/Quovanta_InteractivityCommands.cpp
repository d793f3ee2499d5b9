// The interactivity-settings command: its nine datasets, their stored forms
// and the values the fade evaluation reads.

#include "scene/Quovanta_InteractivityCommands.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"

namespace marlith {

// ---------------------------------------------------------------------------
// Capture-input commands

TCommandClass TQuovantaGlobalSetCaptureCommandsCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TQuovantaGlobalSetCaptureCommandsCommand>(
        "TQuovantaGlobalSetCaptureCommandsCommand", TQuovantaCustomSetParametersCommand::Class(),
        [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 93;
            F.CommandName = "Global: Capture-input commands";
            F.HasSubTrackCell = true;
            F.SubTrackNr = -1;
            F.SpurControlClass = QuovantaGlobalSpurControlClass();
            F.MAXAddress = 0;
        });
    return &Info;
}

TQuovantaGlobalSetCaptureCommandsCommand::TQuovantaGlobalSetCaptureCommandsCommand(
    const TCommandCreateArgs& Args)
    : TQuovantaCustomSetParametersCommand(Args),
      FCaptureInputCommandList(QuovantaCommandHooks().CaptureInputCommandList_Create()) {}

TQuovantaGlobalSetCaptureCommandsCommand::~TQuovantaGlobalSetCaptureCommandsCommand() {
    if (FCaptureInputCommandList)
        QuovantaCommandHooks().CaptureInputCommandList_Delete(FCaptureInputCommandList);
}

void TQuovantaGlobalSetCaptureCommandsCommand::WriteData(TSectionItemDatei& ZielDatei,
                                                         const QString& Section) {
    TQuovantaCustomSetParametersCommand::WriteData(ZielDatei, Section);
    if (FCaptureInputCommandList)
        FCaptureInputCommandList->WriteData(ZielDatei, Section);
}

bool TQuovantaGlobalSetCaptureCommandsCommand::LoadData(TSectionItemDatei& ZielDatei,
                                                        const QString& Section) {
    if (!TQuovantaCustomSetParametersCommand::LoadData(ZielDatei, Section))
        return false;
    if (FCaptureInputCommandList)
        FCaptureInputCommandList->LoadData(ZielDatei, Section);
    return true;
}

void TQuovantaGlobalSetCaptureCommandsCommand::BinaryWriteData(TZRLFileStream& Datei) {
    TQuovantaCustomSetParametersCommand::BinaryWriteData(Datei);
    if (FCaptureInputCommandList)
        FCaptureInputCommandList->BinaryWriteData(Datei);
}

bool TQuovantaGlobalSetCaptureCommandsCommand::BinaryReadData(TZRLFileStream& Datei) {
    if (!TQuovantaCustomSetParametersCommand::BinaryReadData(Datei))
        return false;
    return !FCaptureInputCommandList || FCaptureInputCommandList->BinaryReadData(Datei);
}

// ---------------------------------------------------------------------------
// Interactivity settings

std::atomic<int32_t> TQuovantaInteractivitySettingsCommand::FActualDataSetKind{0};

TCommandClass TQuovantaInteractivitySettingsCommand::Class() {
    static const TCommandClassInfo Info = TCommandClassInfo::Derive<TQuovantaInteractivitySettingsCommand>(
        "TQuovantaInteractivitySettingsCommand", TQuovantaCustomFadeValuesCommand::Class(),
        [](TCommandClassFacts& F) {
            F.CommandClass_GUID = 190;
            F.CommandName = "Interactivity: settings";
            F.HasSubTrackCell = true;
            F.SubTrackNr = -1;
        });
    return &Info;
}

TQuovantaInteractivitySettingsCommand::TQuovantaInteractivitySettingsCommand(const TCommandCreateArgs& Args)
    : TQuovantaCustomFadeValuesCommand(Args) {
    for (int32_t k = 0; k < InteractivityValueClassTypeCount; ++k)
        FDataSets[size_t(k)] = std::make_unique<TZRL_InteractivityCommandSettingsDataset>(
            TZRL_InteractivityValueClassType(k), DefaultInteractivityValues(k));
    FActualDataSetKind.store(0);
}

TQuovantaInteractivitySettingsCommand::~TQuovantaInteractivitySettingsCommand() = default;

TZRL_InteractivityCommandSettingsDataset*
TQuovantaInteractivitySettingsCommand::GetDataSet(int32_t Index) const {
    static constexpr std::array<TZRL_InteractivityValueClassType, InteractivityValueClassTypeCount>
        EditorOrder{ivct_Object_RGB,     ivct_Object_A,        ivct_Object_Position,
                    ivct_Object_Scaling, ivct_Object_Rotation, ivct_Mask_Position,
                    ivct_Mask_Scaling,   ivct_Mask_Rotation,   ivct_Shader};
    return Index >= 0 && Index < InteractivityValueClassTypeCount ? DataSetOfKind(EditorOrder[size_t(Index)])
                                                                  : nullptr;
}

TZRL_InteractivityCommandSettingsDataset*
TQuovantaInteractivitySettingsCommand::DataSetOfKind(int32_t Kind) const {
    return Kind >= 0 && Kind < InteractivityValueClassTypeCount ? FDataSets[size_t(Kind)].get() : nullptr;
}

float TQuovantaInteractivitySettingsCommand::GetValue(int32_t Index) const {
    const TZRL_InteractivityCommandSettingsDataset* d = DataSetOfKind(FActualDataSetKind.load());
    return d && Index >= 0 && Index < d->ValuesCount() ? d->GetValue(Index) : 0.0f;
}

const float* TQuovantaInteractivitySettingsCommand::GetValues(int32_t Count, float* Buffer) const {
    for (int32_t i = 0; i < Count; ++i)
        Buffer[i] = GetValue(i);
    return Buffer;
}

bool TQuovantaInteractivitySettingsCommand::AllValuesAreDefault() const {
    for (const auto& d : FDataSets)
        if (!d->AllValuesAreDefault())
            return false;
    return true;
}

void TQuovantaInteractivitySettingsCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TQuovantaCustomFadeValuesCommand::WriteData(ZielDatei, Section);
    for (const auto& d : FDataSets)
        d->WriteData(ZielDatei, Section);
}

bool TQuovantaInteractivitySettingsCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    if (!TQuovantaCustomFadeValuesCommand::LoadData(ZielDatei, Section))
        return false;
    for (const auto& d : FDataSets)
        d->LoadData(ZielDatei, Section);
    return true;
}

void TQuovantaInteractivitySettingsCommand::BinaryWriteData(TZRLFileStream& Datei) {
    TQuovantaCustomFadeValuesCommand::BinaryWriteData(Datei);
    for (const auto& d : FDataSets)
        d->BinaryWriteData(Datei);
}

bool TQuovantaInteractivitySettingsCommand::BinaryReadData(TZRLFileStream& Datei) {
    if (!TQuovantaCustomFadeValuesCommand::BinaryReadData(Datei))
        return false;
    for (const auto& d : FDataSets)
        if (!d->BinaryReadData(Datei))
            return false;
    return true;
}

QString TQuovantaInteractivitySettingsCommand::GetModeDescription(TMehrSpurmodus AMode,
                                                                  TGetModeDescriptionLevels Level) {
    if (AMode == TMehrSpurmodus(0))
        return QString();
    QString result;
    for (const auto level : {gmdlFirst, gmdlMiddle, gmdlLast})
        if (Level.Contains(level))
            result += TQuovantaCustomFadeValuesCommand::GetModeDescription(AMode, {level});
    return result;
}

} // namespace marlith
