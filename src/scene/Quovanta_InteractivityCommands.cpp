// The interactivity-settings command: its nine datasets, their stored forms
// and the values the fade evaluation reads.

#include "scene/Quovanta_InteractivityCommands.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/SubTrack_FadeEvaluation.h"

#include <algorithm>
#include <mutex>

namespace marlith {

namespace {

// Serialises the limits computations of all addresses and guards the
// publisher against being replaced under a running computation.
std::recursive_mutex& LimitsCS() {
    // The static is made on first use, and C++ makes that initialisation thread-safe. The mutex is
    // recursive, so a thread that already holds it during a computation can take it again, for
    // instance from a callback, without blocking itself.
    static std::recursive_mutex cs;
    return cs;
}
// Written and read under LimitsCS only. The pointer is borrowed; nullptr means that
// CalcInteractivityLimits publishes to no list and takes no second lock.
TQuovantaWebCommandsPublisher* Publisher = nullptr;

// The kind the datasets answer GetValue with, per thread.
thread_local int32_t ThreadDataSetKind = 0;

// The order the kinds are evaluated and listed in.
constexpr std::array<TZRL_InteractivityValueClassType, InteractivityValueClassTypeCount> KindOrder{
    ivct_Object_RGB,      ivct_Object_A,      ivct_Object_Position, ivct_Object_Rotation, ivct_Object_Scaling,
    ivct_Mask_Position,   ivct_Mask_Rotation, ivct_Mask_Scaling,    ivct_Shader};

// Decides which changed mark a fade sets: the three mask kinds report to the mask's mark, the
// other kinds to the object's.
bool IsMaskKind(int32_t Kind) {
    return Kind == ivct_Mask_Position || Kind == ivct_Mask_Rotation || Kind == ivct_Mask_Scaling;
}

// Markup-safe text for an attribute value (as the web server escapes its
// own attributes).
QString Escaped(const QString& Text) {
    // Reserves the unescaped length; each replaced character lets the string grow beyond it.
    QString out;
    out.reserve(Text.size());
    for (const QChar c : Text) {
        // Each source character is looked at once, so the ampersand of an entity written here is
        // not escaped again. Text that already holds an entity does get its ampersand escaped, and
        // so shows as it was typed.
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

// The single widened to double, 15 significant digits, "." as separator.
QString LimitNumber(float Value) {
    // The digits show the single's real value, not its shortest form: 0.5f gives "0.5", but 0.1f
    // gives "0.100000001490116".
    return QString::number(double(Value), 'g', 15);
}

// Sets the calling thread's kind for one evaluation and restores it.
class TDataSetKindScope {
public:
    // The earlier kind is kept in the object, so scopes may be nested: the inner one gives back
    // the outer one's kind, also when an exception leaves the block.
    explicit TDataSetKindScope(int32_t Kind) : FBefore(ThreadDataSetKind) { ThreadDataSetKind = Kind; }
    ~TDataSetKindScope() { ThreadDataSetKind = FBefore; }
    // A copy would restore the kind a second time, at the wrong moment.
    TDataSetKindScope(const TDataSetKindScope&) = delete;
    TDataSetKindScope& operator=(const TDataSetKindScope&) = delete;

private:
    int32_t FBefore;
};

} // namespace

// Waits until a computation of another thread has let go of the lock. When this returns, no other
// thread's computation still uses the old publisher, so the caller may then destroy it.
void SetQuovantaWebCommandsPublisher(TQuovantaWebCommandsPublisher* Value) {
    std::lock_guard lock(LimitsCS());
    Publisher = Value;
}

// ---------------------------------------------------------------------------
// Capture-input commands

TCommandClass TQuovantaGlobalSetCaptureCommandsCommand::Class() {
    // Made once; each call returns the same address.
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

// The list comes from the command hooks and may be nullptr. The methods below therefore test it
// before each use.
TQuovantaGlobalSetCaptureCommandsCommand::TQuovantaGlobalSetCaptureCommandsCommand(
    const TCommandCreateArgs& Args)
    : TQuovantaCustomSetParametersCommand(Args),
      FCaptureInputCommandList(QuovantaCommandHooks().CaptureInputCommandList_Create()) {}

// What the hook created goes back through the matching hook.
TQuovantaGlobalSetCaptureCommandsCommand::~TQuovantaGlobalSetCaptureCommandsCommand() {
    if (FCaptureInputCommandList)
        QuovantaCommandHooks().CaptureInputCommandList_Delete(FCaptureInputCommandList);
}

void TQuovantaGlobalSetCaptureCommandsCommand::WriteData(TSectionItemDatei& ZielDatei,
                                                         const QString& Section) {
    // The base part comes first, as in LoadData.
    TQuovantaCustomSetParametersCommand::WriteData(ZielDatei, Section);
    if (FCaptureInputCommandList)
        FCaptureInputCommandList->WriteData(ZielDatei, Section);
}

bool TQuovantaGlobalSetCaptureCommandsCommand::LoadData(TSectionItemDatei& ZielDatei,
                                                        const QString& Section) {
    // Only the base part decides whether the load succeeds; the list then reads its own keys from
    // the same section.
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
    // When the base part fails the stream no longer stands at the start of the list's record, so
    // the list is not read.
    if (!TQuovantaCustomSetParametersCommand::BinaryReadData(Datei))
        return false;
    // Without a list nothing more is read and the result is true; with one, its failure is the
    // command's failure.
    return !FCaptureInputCommandList || FCaptureInputCommandList->BinaryReadData(Datei);
}

// ---------------------------------------------------------------------------
// Interactivity settings

int32_t TQuovantaInteractivitySettingsCommand::ActualDataSetKind() {
    // The selection belongs to the calling thread and not to a command, so it holds for each
    // settings command this thread reads.
    return ThreadDataSetKind;
}

void TQuovantaInteractivitySettingsCommand::SetActualDataSetKind(int32_t Kind) {
    // Stays in force on this thread until it is set again; TDataSetKindScope is the form that
    // restores it by itself.
    ThreadDataSetKind = Kind;
}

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
    // Dataset k sits at index k and is made for kind k with the defaults of that kind.
    // DataSetOfKind relies on this, and the other methods rely on no entry being empty.
    for (int32_t k = 0; k < InteractivityValueClassTypeCount; ++k)
        FDataSets[size_t(k)] = std::make_unique<TZRL_InteractivityCommandSettingsDataset>(
            TZRL_InteractivityValueClassType(k), DefaultInteractivityValues(k));
    // Selects kind 0 on the constructing thread only; other threads keep their selection.
    ThreadDataSetKind = 0;
}

TQuovantaInteractivitySettingsCommand::~TQuovantaInteractivitySettingsCommand() = default;

TZRL_InteractivityCommandSettingsDataset*
TQuovantaInteractivitySettingsCommand::GetDataSet(int32_t Index) const {
    // This order differs from the storage order and from KindOrder: index 3 is scaling here, while
    // KindOrder has rotation there. An editor index must therefore go through this table and must
    // not be used as a kind.
    static constexpr std::array<TZRL_InteractivityValueClassType, InteractivityValueClassTypeCount>
        EditorOrder{ivct_Object_RGB,     ivct_Object_A,        ivct_Object_Position,
                    ivct_Object_Scaling, ivct_Object_Rotation, ivct_Mask_Position,
                    ivct_Mask_Scaling,   ivct_Mask_Rotation,   ivct_Shader};
    return Index >= 0 && Index < InteractivityValueClassTypeCount ? DataSetOfKind(EditorOrder[size_t(Index)])
                                                                  : nullptr;
}

TZRL_InteractivityCommandSettingsDataset*
TQuovantaInteractivitySettingsCommand::DataSetOfKind(int32_t Kind) const {
    // The dataset stays owned by the command. A kind outside the range gives nullptr, which
    // GetValueOfKind turns into 0.
    return Kind >= 0 && Kind < InteractivityValueClassTypeCount ? FDataSets[size_t(Kind)].get() : nullptr;
}

float TQuovantaInteractivitySettingsCommand::GetValue(int32_t Index) const {
    // The fade evaluation passes only an index, so the kind has to come from the thread's
    // selection.
    return GetValueOfKind(ThreadDataSetKind, Index);
}

float TQuovantaInteractivitySettingsCommand::GetValueOfKind(int32_t Kind, int32_t Index) const {
    const TZRL_InteractivityCommandSettingsDataset* d = DataSetOfKind(Kind);
    // An index past the dataset's own count reads as 0, so callers may ask for more values than
    // the kind has.
    return d && Index >= 0 && Index < d->ValuesCount() ? d->GetValue(Index) : 0.0f;
}

const float* TQuovantaInteractivitySettingsCommand::GetValues(int32_t Count, float* Buffer) const {
    // Buffer must have room for Count singles. With Count 4 and a dataset of 3 values the fourth
    // entry becomes 0.
    for (int32_t i = 0; i < Count; ++i)
        Buffer[i] = GetValue(i);
    return Buffer;
}

bool TQuovantaInteractivitySettingsCommand::AllValuesAreDefault() const {
    // One changed dataset is enough to make the whole command count as changed, whatever kind is
    // selected.
    for (const auto& d : FDataSets)
        if (!d->AllValuesAreDefault())
            return false;
    return true;
}

void TQuovantaInteractivitySettingsCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TQuovantaCustomFadeValuesCommand::WriteData(ZielDatei, Section);
    // All the datasets write into the command's own section, in storage order.
    for (const auto& d : FDataSets)
        d->WriteData(ZielDatei, Section);
}

bool TQuovantaInteractivitySettingsCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    if (!TQuovantaCustomFadeValuesCommand::LoadData(ZielDatei, Section))
        return false;
    // The base part alone can refuse the keyed load.
    for (const auto& d : FDataSets)
        d->LoadData(ZielDatei, Section);
    return true;
}

void TQuovantaInteractivitySettingsCommand::BinaryWriteData(TZRLFileStream& Datei) {
    TQuovantaCustomFadeValuesCommand::BinaryWriteData(Datei);
    // The record carries no kind marks between the datasets, so their order is part of the format
    // and has to stay the one BinaryReadData uses.
    for (const auto& d : FDataSets)
        d->BinaryWriteData(Datei);
}

bool TQuovantaInteractivitySettingsCommand::BinaryReadData(TZRLFileStream& Datei) {
    if (!TQuovantaCustomFadeValuesCommand::BinaryReadData(Datei))
        return false;
    // Stops at the first dataset that fails, because the ones after it would start reading at the
    // wrong place.
    for (const auto& d : FDataSets)
        if (!d->BinaryReadData(Datei))
            return false;
    return true;
}

QString TQuovantaInteractivitySettingsCommand::GetModeDescription(TMehrSpurmodus AMode,
                                                                  TGetModeDescriptionLevels Level) {
    // Mode 0 has no description.
    if (AMode == TMehrSpurmodus(0))
        return QString();
    QString result;
    // The base is asked for one level at a time, so the parts always come in the order first,
    // middle, last. For a Level of last and first the text is the first part followed by the last.
    for (const auto level : {gmdlFirst, gmdlMiddle, gmdlLast})
        if (Level.Contains(level))
            result += TQuovantaCustomFadeValuesCommand::GetModeDescription(AMode, {level});
    return result;
}

// ---------------------------------------------------------------------------
// Limits of the command in force

QString TQuovantaInteractivitySettingsCommand::LimitsText(const TZRL_InteractivityCommandSettingsDataset& D) {
    // Index -1 asks for the dataset as a whole. An empty result adds nothing to the object's text.
    if (!D.GetLimits_Unlocked(-1))
        return QString();
    QString text = QStringLiteral("<Command Type='") + Escaped(D.CommandDesc()) + QStringLiteral("'>");
    if (!D.DatasetDescription().isEmpty())
        text += QStringLiteral("<Description='") + Escaped(D.DatasetDescription()) + QStringLiteral("'>");
    // A channel without a limit in force is left out, but the others keep their numbers: with
    // limits on 0 and 2 the text names Channel 0 and Channel 2.
    for (int32_t i = 0; i < D.LimitsCount(); ++i) {
        if (!D.GetLimits_Unlocked(i))
            continue;
        text += QStringLiteral("<Channel='") + QString::number(i) + QStringLiteral("'");
        if (const QString description = D.GetLimit_Description(i); !description.isEmpty())
            text += QStringLiteral(" Description='") + Escaped(description) + QStringLiteral("'");
        text += QStringLiteral(" Limit_Min='") + LimitNumber(D.GetLimit_Min(i)) + QStringLiteral("'") +
                QStringLiteral(" Limit_Max='") + LimitNumber(D.GetLimit_Max(i)) + QStringLiteral("'>");
    }
    return text + QStringLiteral("</Command>");
}

void TQuovantaInteractivitySettingsCommand::CalcInteractivityLimits(
    TCommandListmanager* Commands, int32_t Address, int64_t APosition, const TCustomCommand* Actual_LoadObjectCommand,
    TQuovantaInteractivityLimitsState& State, const TQuovantaInteractivityLimitsTarget& Target) {
    // Without a list at this address there is nothing to fade or publish, and State stays as it
    // is. This is settled before the lock is taken.
    TCommandList* list = Commands ? Commands->GetCommandList(Class(), Address, false) : nullptr;
    if (!list)
        return;
    // The order is this lock first and the publisher's access second. Code that needs both must
    // take them in the same order, or two threads can block each other.
    std::lock_guard serial(LimitsCS());
    TQuovantaWebCommandsPublisher* publisher = Publisher;
    // The publisher's access has no guard object: it is left once in the catch block and once at
    // the normal end, so a new return inside the try block would leave it held.
    if (publisher)
        publisher->Access_Enter();
    try {
        const QString webID = QStringLiteral("D[") + QString::number(Address) + QStringLiteral("]");
        // An empty list has no command in force. The cast also gives nullptr when the lookup finds
        // no command.
        const auto* inForce = list->CommandCount() > 0
                                  ? dynamic_cast<const TQuovantaInteractivitySettingsCommand*>(
                                        list->GetCommand(list->IndexOfLastCommandInPosition(APosition, -1)))
                                  : nullptr;
        const bool within = inForce && inForce->GetMinPosition() <= APosition;
        // Commands are compared by address and not by content.
        const bool changed = Actual_LoadObjectCommand != State.LoadObjectCommand || inForce != State.Command ||
                             within != State.LocatorWithin;
        QString limits;
        // The calculation type is set before the loop below reads and writes the values.
        if (inForce) {
            // The mask values keep their own calculation type.
            for (const int32_t kind : {ivct_Object_RGB, ivct_Object_A, ivct_Object_Position, ivct_Object_Rotation,
                                       ivct_Object_Scaling, ivct_Shader})
                if (TZRL_InteractivityValueClass* v = Target.Values[size_t(kind)])
                    v->SetCalculationType(inForce->DataSetOfKind(kind)->CalculationType());
        }
        for (const TZRL_InteractivityValueClassType kind : KindOrder) {
            TZRL_InteractivityValueClass* value = Target.Values[size_t(kind)];
            if (value) {
                // The defaults are those of the kind's default value (zeros
                // before the interactivity layer is up).
                const TZRL_InteractivityValueClass* defaults = DefaultInteractivityValues(kind);
                // Capped so that both fixed arrays can hold the values.
                const int32_t n = std::min(value->Num_AValues(), FadeValuesMAX);
                // The fade starts from the device's present values, and entries past n stay 0.
                std::array<float, FadeValuesMAX> current{}, defaultValues{};
                for (int32_t i = 0; i < n; ++i) {
                    current[size_t(i)] = value->GetAValue(i);
                    defaultValues[size_t(i)] = defaults ? defaults->GetAValue(i) : 0.0f;
                }
                // Selects the dataset for the fade call below, which reads the commands through
                // GetValue. The selection ends with this block, before the limits text is made.
                TDataSetKindScope scope(kind);
                CalcFadeValueFor_CustomSubTrackSetValueCommand(
                    list, APosition, current.data(), defaultValues.data(), n,
                    IsMaskKind(kind) ? Target.MaskStatusChanged : Target.ObjectStatusChanged, nullptr, nullptr, -1);
                // Writes the result back also when the fade left the values as they were.
                value->SetAValues(current.data(), n);
            }
            // Only kinds the device has a value for are listed, in KindOrder.
            if (changed && inForce && value)
                if (const TZRL_InteractivityCommandSettingsDataset* d = inForce->DataSetOfKind(kind))
                    limits += LimitsText(*d);
        }
        // Without a change nothing is published. With no command in force the text is empty, and
        // publishing it replaces the previous limits.
        if (changed) {
            const QString comment = inForce ? inForce->GetComment() : QString();
            if (Target.SetWebCommands)
                Target.SetWebCommands(limits);
            if (publisher)
                State.WebCommandsLastChangedTag = publisher->AddOrUpdateCommandsForObjectByID(webID, limits, comment);
            // State is updated after publishing: if a call above throws, the old state remains and
            // the next call tries again.
            State.LoadObjectCommand = Actual_LoadObjectCommand;
            State.Command = inForce;
            State.LocatorWithin = within;
        }
    } catch (...) {
        // Gives the publisher's access back before the exception goes on to the caller; the
        // LimitsCS guard releases itself.
        if (publisher)
            publisher->Access_Leave();
        throw;
    }
    if (publisher)
        publisher->Access_Leave();
}

} // namespace marlith
