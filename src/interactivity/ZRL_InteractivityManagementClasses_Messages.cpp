#include "interactivity/ZRL_InteractivityManagementClasses.h"

#include "core/FloatText.h"
#include "core/Global_Log.h"
#include "core/MessageText.h"

#include <cmath>
#include <stdexcept>

namespace marlith {

namespace {

const QString InputDataKeyword = QStringLiteral("^IA_InputData=");
const QString LiveCorrectionKeyword = QStringLiteral("^IA_InputLiveCorrectionData=");

std::atomic<const TInteractivityValueLookup*> InstalledLookup{nullptr};

// A field that cannot be taken; the reader logs it and applies nothing.
class EInteractivityMessage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString FlagText(bool Value) {
    return Value ? QStringLiteral("-1") : QStringLiteral("0");
}

// Single-precision values travel widened to double, 15 significant digits.
QString ValueText(float Value) {
    return FloatToGeneralText(static_cast<double>(Value));
}

void AddField(QString& Out, const QString& Field) {
    Out += Field;
    Out += QLatin1Char(';');
}

class TInteractivityFieldReader {
public:
    explicit TInteractivityFieldReader(QString Params) : FParams(std::move(Params)) {}

    QString Next(const char* What) {
        if (FParams.isEmpty())
            throw EInteractivityMessage(std::string("missing field ") + What);
        return ExtractFieldText(FParams, QStringLiteral(";"), true);
    }
    int64_t Int(const char* What) {
        const QString text = Next(What).trimmed();
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        if (!ok)
            throw EInteractivityMessage(std::string("'") + text.toStdString() + "' is not an integer (" + What + ")");
        return v;
    }
    int32_t Int32(const char* What, int64_t Min, int64_t Max) {
        const int64_t v = Int(What);
        if (v < Min || v > Max)
            throw EInteractivityMessage(std::string(What) + " " + std::to_string(v) + " out of range");
        return static_cast<int32_t>(v);
    }
    float Float(const char* What) {
        const QString text = Next(What).trimmed();
        double v = 0;
        if (!GeneralTextToFloat(text, v, false, false) || !std::isfinite(v) ||
            std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max()))
            throw EInteractivityMessage(std::string("'") + text.toStdString() + "' is not a finite value (" +
                                        What + ")");
        return static_cast<float>(v);
    }
    bool Flag(const char* What) {
        const QString text = Next(What).trimmed();
        if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
            return false;
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok)
            throw EInteractivityMessage(std::string("'") + text.toStdString() + "' is not a flag (" + What + ")");
        return v != 0.0;
    }

private:
    QString FParams;
};

TZRL_InteractivityValueClass* FindValueObject(int32_t Type, int32_t Address) {
    const TInteractivityValueLookup* lookup = InstalledLookup.load();
    TZRL_InteractivityValueClass* object =
        lookup != nullptr ? lookup->FindValueObject(static_cast<TZRL_InteractivityValueClassType>(Type), Address)
                          : nullptr;
    if (object == nullptr)
        throw EInteractivityMessage("no device with address " + std::to_string(Address) + " for " +
                                    InteractivityValueClassTypeNames(Type).toStdString());
    return object;
}

// The four fields both messages start with, and the value object they name.
struct TInteractivityMessageHead {
    int64_t StartTime = 0;
    int64_t OffsetTime = 0;
    TZRL_InteractivityValueClass* Object = nullptr;
};

// False for a value type outside 0 .. 8 (refused without a word); a damaged
// field or an address without a device throws.
bool ReadMessageHead(TInteractivityFieldReader& R, TInteractivityMessageHead& Head) {
    const int64_t type = R.Int("value type");
    if (!IsValidInteractivityValueClassType(static_cast<int32_t>(std::clamp<int64_t>(type, -1, 9))))
        return false;
    const int32_t address = R.Int32("address", 0, InteractivityMaxDeviceAddress);
    Head.StartTime = R.Int("start time");
    Head.OffsetTime = R.Int("offset");
    Head.Object = FindValueObject(static_cast<int32_t>(type), address);
    return true;
}

// Cuts the message off Text; false when Text is not this message.
bool CutMessage(const QString& Keyword, const QString& Text, QString& Params) {
    if (Text.isEmpty())
        return false;
    QString input = Text;
    return ExtractMessageText(Keyword, input, Params, true);
}

void LogRefused(const char* Reader, const std::exception& E) {
    CallLogHook(QStringLiteral("Exception in ") + QLatin1String(Reader) + QStringLiteral(": ") +
                   QString::fromStdString(E.what()),
               true, InteractivityLogSource(), false);
}

} // namespace

void SetInteractivityValueLookup(const TInteractivityValueLookup* Lookup) {
    InstalledLookup.store(Lookup);
}

const TInteractivityValueLookup* InteractivityValueLookup() {
    return InstalledLookup.load();
}

QString Build_InteractivityInputDataString(int32_t ProcessingDestination, int32_t DestAddress, int64_t StartPos,
                                           int64_t Offset, const std::vector<float>& Values,
                                           const std::vector<bool>& ValuesInUse,
                                           TZRL_InteractivityValueCalcType ValueCalcType,
                                           float AddToValuesMultiplicator, int64_t FadeInTime, int64_t ExistsTime,
                                           int64_t FadeOutTime, bool CompleteOverride) {
    QString out = InputDataKeyword;
    AddField(out, QString::number(ProcessingDestination));
    AddField(out, QString::number(DestAddress));
    AddField(out, QString::number(StartPos));
    AddField(out, QString::number(Offset));
    AddField(out, QString::number(Values.size()));
    for (float v : Values)
        AddField(out, ValueText(v));
    for (bool b : ValuesInUse)
        AddField(out, FlagText(b));
    AddField(out, QString::number(ValueCalcType));
    AddField(out, ValueText(AddToValuesMultiplicator));
    AddField(out, QString::number(FadeInTime));
    AddField(out, QString::number(ExistsTime));
    AddField(out, QString::number(FadeOutTime));
    AddField(out, FlagText(CompleteOverride));
    return out + MessageEndTag();
}

QString Build_InteractivityInputLiveCorrectionDataString(int32_t ProcessingDestination, int32_t DestAddress,
                                                         int64_t StartPos, int64_t Offset,
                                                         const std::vector<TZRL_InteractivityValueData>& ValueData) {
    QString out = LiveCorrectionKeyword;
    AddField(out, QString::number(ProcessingDestination));
    AddField(out, QString::number(DestAddress));
    AddField(out, QString::number(StartPos));
    AddField(out, QString::number(Offset));
    AddField(out, QString::number(ValueData.size()));
    for (const TZRL_InteractivityValueData& d : ValueData) {
        AddField(out, ValueText(d.FValue_Soll));
        AddField(out, ValueText(d.FSpeed_Begin));
        AddField(out, ValueText(d.FValue_Begin));
        AddField(out, ValueText(d.FValue_Ist));
    }
    return out + MessageEndTag();
}

bool Eval_InteractivityInputDataString(const QString& Text) {
    QString params;
    if (!CutMessage(InputDataKeyword, Text, params))
        return false;
    try {
        TInteractivityFieldReader r(params);
        TInteractivityMessageHead h;
        if (!ReadMessageHead(r, h))
            return false;
        TZRL_InteractivityValueClass* object = h.Object;
        const int64_t startTime = h.StartTime;
        const int64_t offsetTime = h.OffsetTime;
        const int32_t n = r.Int32("value count", 0, object->Num_Limits());
        std::vector<float> values(static_cast<size_t>(n));
        for (float& v : values)
            v = r.Float("value");
        std::vector<bool> inUse(static_cast<size_t>(n));
        for (int32_t j = 0; j < n; ++j)
            inUse[static_cast<size_t>(j)] = r.Flag("value in use");
        const auto calcType =
            static_cast<TZRL_InteractivityValueCalcType>(r.Int32("combination", 0, InteractivityValueCalcTypeCount - 1));
        const float multiplier = r.Float("multiplier");
        const int64_t fadeIn = r.Int("fade-in time");
        const int64_t exists = r.Int("exists time");
        const int64_t fadeOut = r.Int("fade-out time");
        const bool completeOverride = r.Flag("complete override");
        object->UpdateInput(startTime, offsetTime, values, inUse, calcType, multiplier, fadeIn, exists, fadeOut,
                            completeOverride);
        return true;
    } catch (const std::exception& e) {
        LogRefused("Eval_InteractivityInputDataString", e);
        return false;
    }
}

bool Eval_InteractivityInputLiveCorrectionDataString(const QString& Text) {
    QString params;
    if (!CutMessage(LiveCorrectionKeyword, Text, params))
        return false;
    try {
        TInteractivityFieldReader r(params);
        TInteractivityMessageHead h;
        if (!ReadMessageHead(r, h))
            return false;
        TZRL_InteractivityValueClass* object = h.Object;
        const int64_t startTime = h.StartTime;
        const int64_t offsetTime = h.OffsetTime;
        // A correction carries the state of every value of the object.
        const int32_t n = r.Int32("value count", object->Num_Limits(), object->Num_Limits());
        std::vector<float> soll(static_cast<size_t>(n)), speed(soll.size()), begin(soll.size()), ist(soll.size());
        for (size_t j = 0; j < soll.size(); ++j) {
            soll[j] = r.Float("target");
            speed[j] = r.Float("speed");
            begin[j] = r.Float("begin");
            ist[j] = r.Float("current");
        }
        object->UpdateInputLiveCorrection(startTime, offsetTime, soll, ist, speed, begin);
        return true;
    } catch (const std::exception& e) {
        LogRefused("Eval_InteractivityInputLiveCorrectionDataString", e);
        return false;
    }
}

} // namespace marlith
