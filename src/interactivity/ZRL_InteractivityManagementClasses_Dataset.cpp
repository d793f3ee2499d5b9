#include "interactivity/ZRL_InteractivityManagementClasses.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"

namespace marlith {

TZRL_InteractivityCommandSettingsDataset::TZRL_InteractivityCommandSettingsDataset(
    TZRL_InteractivityValueClassType ProcessingDestination, const TZRL_InteractivityValueClass* DefaultInteractivityValue)
    : FProcessingDestination(ProcessingDestination),
      FID(QStringLiteral("InteractivityDataset[") + InteractivityValueClassTypeNames(ProcessingDestination) +
          QLatin1Char(']')),
      FCommandDesc(QStringLiteral("IA_") + InteractivityValueClassTypeNames(ProcessingDestination)),
      FDefaultInteractivityValue(DefaultInteractivityValue) {
    const int32_t n = DefaultInteractivityValue != nullptr ? DefaultInteractivityValue->Num_Limits()
                                                           : InteractivityValueClassTypeValueCount(ProcessingDestination);
    FValues.assign(static_cast<size_t>(2 * n + 5), 0.0f);
    FLimitsCount = (2 * n + 5 - 4) / 2;
    FLimitDescriptions.resize(static_cast<size_t>(FLimitsCount));
}

float TZRL_InteractivityCommandSettingsDataset::GetValue(int32_t Index) const {
    if (Index < 0 || Index >= ValuesCount())
        return 0.0f;
    return FValues[static_cast<size_t>(Index)];
}

int32_t TZRL_InteractivityCommandSettingsDataset::ValueIndexOfLimit(int32_t Index, bool Max) const {
    if (Index < 0 || Index >= FLimitsCount)
        return -1;
    const int64_t at = 4 + 2 * int64_t(Index) + (Max ? 1 : 0);
    return at < ValuesCount() ? static_cast<int32_t>(at) : -1;
}

float TZRL_InteractivityCommandSettingsDataset::GetLimit_Min(int32_t Index) const {
    const int32_t at = ValueIndexOfLimit(Index, false);
    return at < 0 ? 0.0f : FValues[static_cast<size_t>(at)];
}

void TZRL_InteractivityCommandSettingsDataset::SetLimit_Min(int32_t Index, float Value) {
    const int32_t at = ValueIndexOfLimit(Index, false);
    if (at >= 0)
        FValues[static_cast<size_t>(at)] = Value;
}

float TZRL_InteractivityCommandSettingsDataset::GetLimit_Max(int32_t Index) const {
    const int32_t at = ValueIndexOfLimit(Index, true);
    return at < 0 ? 0.0f : FValues[static_cast<size_t>(at)];
}

void TZRL_InteractivityCommandSettingsDataset::SetLimit_Max(int32_t Index, float Value) {
    const int32_t at = ValueIndexOfLimit(Index, true);
    if (at >= 0)
        FValues[static_cast<size_t>(at)] = Value;
}

QString TZRL_InteractivityCommandSettingsDataset::GetLimit_Description(int32_t Index) const {
    if (Index < 0 || Index >= FLimitsCount)
        return {};
    return FLimitDescriptions[static_cast<size_t>(Index)];
}

void TZRL_InteractivityCommandSettingsDataset::SetLimit_Description(int32_t Index, const QString& Value) {
    if (Index < 0 || Index >= FLimitsCount)
        return;
    FLimitDescriptions[static_cast<size_t>(Index)] = Value;
}

bool TZRL_InteractivityCommandSettingsDataset::GetLimits_Unlocked(int32_t Index) const {
    if (Index < 0) {
        for (int32_t i = 0; i < FLimitsCount; ++i)
            if (GetLimit_Max(i) > GetLimit_Min(i))
                return true;
        return false;
    }
    if (Index >= FLimitsCount)
        return false;
    return GetLimit_Max(Index) > GetLimit_Min(Index);
}

bool TZRL_InteractivityCommandSettingsDataset::AllValuesAreDefault() const {
    for (int32_t i = 0; i < ValuesCount(); ++i) {
        const float def = FDefaultInteractivityValue != nullptr ? FDefaultInteractivityValue->GetAValue(i) : 0.0f;
        // A NaN on either side compares unequal.
        if (!(FValues[static_cast<size_t>(i)] == def))
            return false;
    }
    return true;
}

void TZRL_InteractivityCommandSettingsDataset::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) const {
    const QString s = Section + FID;
    ZielDatei.WriteInteger(s, QStringLiteral("Fading"), FCalculationType);
    ZielDatei.WriteFloat(s, QStringLiteral("Time_FadeOut"), FValues[2]);
    ZielDatei.WriteFloat(s, QStringLiteral("Time_FadeIn"), FValues[0]);
    ZielDatei.WriteFloat(s, QStringLiteral("Time_Exists"), FValues[1]);
    ZielDatei.WriteFloat(s, QStringLiteral("Speed"), FValues[3]);
    for (int32_t i = 0; i < FLimitsCount; ++i) {
        ZielDatei.WriteFloat(s, QStringLiteral("Limit_Min") + QString::number(i), GetLimit_Min(i));
        ZielDatei.WriteFloat(s, QStringLiteral("Limit_Max") + QString::number(i), GetLimit_Max(i));
    }
    for (int32_t i = 0; i < FLimitsCount; ++i)
        ZielDatei.WriteText(s, QStringLiteral("Limit_Descr") + QString::number(i),
                            FLimitDescriptions[static_cast<size_t>(i)]);
    ZielDatei.WriteText(s, QStringLiteral("Dataset_Descr"), FDatasetDescription);
}

void TZRL_InteractivityCommandSettingsDataset::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    const QString s = Section + FID;
    // Every key defaults to the value held now, so a missing key keeps it.
    const int64_t fading = ZielDatei.ReadInteger(s, QStringLiteral("Fading"), FCalculationType);
    if (fading == ivcalcType_Hermite || fading == ivcalcType_Linear)
        FCalculationType = static_cast<TZRL_InteractivityValueCalculationType>(fading);
    auto readFloat = [&](const QString& Key, float& Value) {
        Value = static_cast<float>(ZielDatei.ReadFloat(s, Key, Value));
    };
    readFloat(QStringLiteral("Time_FadeOut"), FValues[2]);
    readFloat(QStringLiteral("Time_FadeIn"), FValues[0]);
    readFloat(QStringLiteral("Time_Exists"), FValues[1]);
    readFloat(QStringLiteral("Speed"), FValues[3]);
    for (int32_t i = 0; i < FLimitsCount; ++i) {
        readFloat(QStringLiteral("Limit_Min") + QString::number(i), FValues[static_cast<size_t>(4 + 2 * i)]);
        readFloat(QStringLiteral("Limit_Max") + QString::number(i), FValues[static_cast<size_t>(5 + 2 * i)]);
    }
    for (int32_t i = 0; i < FLimitsCount; ++i) {
        QString& d = FLimitDescriptions[static_cast<size_t>(i)];
        d = ZielDatei.ReadText(s, QStringLiteral("Limit_Descr") + QString::number(i), d);
    }
    FDatasetDescription = ZielDatei.ReadText(s, QStringLiteral("Dataset_Descr"), FDatasetDescription);
}

bool TZRL_InteractivityCommandSettingsDataset::BinaryWriteData(TZRLFileStream& Datei) const {
    bool ok = Datei.WriteInteger(FCalculationType);
    for (float v : FValues)
        ok = Datei.WriteFloat(v) && ok;
    for (const QString& d : FLimitDescriptions)
        ok = Datei.WriteString(d) && ok;
    return Datei.WriteString(FDatasetDescription) && ok;
}

bool TZRL_InteractivityCommandSettingsDataset::BinaryReadData(TZRLFileStream& Datei) {
    // The layout has no count of its own: the values are read for this
    // destination, and only a complete record is taken.
    const int64_t fixedBytes = 4 + int64_t(FValues.size()) * 8 + int64_t(FLimitsCount + 1) * 4;
    if (!Datei.IsOpen() || Datei.Size() - Datei.Position() < fixedBytes) {
        TZRLFileStream::LogStreamMessage(QStringLiteral("Interactivity dataset ") + FID +
                                         QStringLiteral(": the stream ends before the record"));
        return false;
    }
    const bool failedBefore = Datei.ReadFailed();
    const int32_t fading = Datei.ReadInteger();
    std::vector<float> values(FValues.size());
    for (float& v : values)
        v = static_cast<float>(Datei.ReadFloat());
    std::vector<QString> descriptions(FLimitDescriptions.size());
    for (QString& d : descriptions)
        d = Datei.ReadString();
    const QString datasetDescription = Datei.ReadString();
    // A text cut short or damaged leaves the record as it was.
    if (!failedBefore && Datei.ReadFailed()) {
        TZRLFileStream::LogStreamMessage(QStringLiteral("Interactivity dataset ") + FID +
                                         QStringLiteral(": a text of the record cannot be read"));
        return false;
    }
    if (fading == ivcalcType_Hermite || fading == ivcalcType_Linear)
        FCalculationType = static_cast<TZRL_InteractivityValueCalculationType>(fading);
    FValues = std::move(values);
    FLimitDescriptions = std::move(descriptions);
    FDatasetDescription = datasetDescription;
    return true;
}

} // namespace marlith
