/*
 * Keeps the choice of one filter (category, filter, pins and output format) for a media object,
 * stores it in section files and binary streams, and creates the filter from it. The fields are
 * read and written under one lock that a thread may take again while it holds it. Setters do not
 * call the media object or its player directly: they queue the calls, which run once the outermost
 * lock is left. Loading and copying go through the same setters under one outer lock, so those
 * calls see the finished set of values. The category index leads everywhere, because a negative
 * one clears names and ends a stored record early.
 */
#include "media/ZRL_DShowFilterConfiguration.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/Globale_Definitionen_Texts.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_StreamingMediaDataObject_Base.h"

namespace marlith {

// Scope guard for the lock: every return path leaves it, and leaving the outermost one runs the
// queued calls.
class TZRL_DShowFilterConfiguration::TLock {
public:
    explicit TLock(TZRL_DShowFilterConfiguration& C) : FConfig(C) { FConfig.EnterLock(); }
    ~TLock() { FConfig.LeaveLock(); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    TZRL_DShowFilterConfiguration& FConfig;
};

TZRL_DShowFilterConfiguration::TZRL_DShowFilterConfiguration(TZRL_StreamingMediaDataObject_Base* _Assigned_StreamingMediaDataObject)
    : FAssigned_StreamingMediaDataObject(_Assigned_StreamingMediaDataObject) {}

TZRL_DShowFilterConfiguration::~TZRL_DShowFilterConfiguration() {
    // Waits for a current holder.
    std::lock_guard wait(FAccessCS);
}

// The depth is changed only while FAccessCS is held, so it counts the nested holds of the one
// thread that owns the lock.
void TZRL_DShowFilterConfiguration::EnterLock() {
    FAccessCS.lock();
    ++FLockDepth;
}

void TZRL_DShowFilterConfiguration::LeaveLock() {
    // Only the outermost leave goes on to the queue. When CopyDataFrom holds the lock (depth 1)
    // and SetFilterIndex takes it again (2), leaving the setter gives 1 and its calls stay queued
    // until CopyDataFrom leaves.
    if (--FLockDepth > 0 || FPendingCalls.empty()) {
        FAccessCS.unlock();
        return;
    }
    std::vector<std::function<void()>> calls;
    // Taken out while still locked, so each call runs once, and calls queued meanwhile go into a
    // fresh list. They run after the unlock because they enter the media object, which may ask
    // this configuration from another thread. As this happens inside the guard's destructor, an
    // exception leaving a call would end the program.
    calls.swap(FPendingCalls);
    FAccessCS.unlock();
    for (auto& call : calls)
        call();
}

// Call it with the lock held: the lock guards the list, and leaving it is what runs the call.
void TZRL_DShowFilterConfiguration::AfterUnlock(std::function<void()> Call) { FPendingCalls.push_back(std::move(Call)); }

void TZRL_DShowFilterConfiguration::NotifyConfigurationChanged() {
    // A notice during an update is dropped, not kept; the last EndUpdate sends one in its place.
    // The counter is read when the queued call runs, not when it was queued, so BeginUpdate must
    // still be in force when the outermost lock is left.
    if (FUpdateCounter.load() > 0)
        return;
    TZRL_StreamingMediaDataObject_Base* d = FAssigned_StreamingMediaDataObject;
    if (!d || d->Released())
        return;
    if (d->HasAssignedPlayer())
        d->TriggerUpdateAssignedPlayer();
}

// Runs after the lock is left: the description is asked first, then the
// configuration takes the resulting source name.
void TZRL_DShowFilterConfiguration::ApplyCaptureRule(bool NameChanged, int32_t Index, const QString& Name) {
    // Applies only while the media object is a capture device and this is its own capture
    // configuration; for any other configuration the change stays local.
    TZRL_StreamingMediaDataObject_Base* d = FAssigned_StreamingMediaDataObject;
    if (!d || d->SourceType() != smstCaptureDevice || d->CaptureDeviceConfig() != this)
        return;
    if (!NameChanged) {
        d->SetSourceIndex(Index);
        return;
    }
    d->SetSourceName(Name);
    // The object may settle on another name than the one given, so its answer is read back. It is
    // stored directly, since SetFilterName would queue this rule again for a differing name, and
    // the lock is taken only after the calls into the object.
    const QString result = d->SourceName();
    TLock lock(*this);
    FFilterName = result;
}

// ---------------------------------------------------------------------------
// Properties

#define ZRL_DSFC_GETTER(Type, Name)                                                                                    \
    Type TZRL_DShowFilterConfiguration::Name() {                                                                       \
        TLock lock(*this);                                                                                             \
        return F##Name;                                                                                                \
    }
// Each getter returns a copy made under the lock, so a text cannot change while the caller uses
// it. Two getter calls in a row are two separate holds.
ZRL_DSFC_GETTER(TGUID, CategoryCLSID)
ZRL_DSFC_GETTER(int32_t, CategoryIndex)
ZRL_DSFC_GETTER(QString, CategoryName)
ZRL_DSFC_GETTER(int32_t, FilterIndex)
ZRL_DSFC_GETTER(QString, FilterName)
ZRL_DSFC_GETTER(QString, FilterNameDescr)
ZRL_DSFC_GETTER(TGUID, FilterCLSID)
ZRL_DSFC_GETTER(int32_t, PinIndex_PreferredVideoIn)
ZRL_DSFC_GETTER(int32_t, PinIndex_PreferredVideoOut)
ZRL_DSFC_GETTER(int32_t, MediaFormatIndex_PreferredVideoOut)
ZRL_DSFC_GETTER(int32_t, MediaFormatPreferredVideoOut_SourceX)
ZRL_DSFC_GETTER(int32_t, MediaFormatPreferredVideoOut_SourceY)
ZRL_DSFC_GETTER(int32_t, MediaFormatPreferredVideoOut_DestX)
ZRL_DSFC_GETTER(int32_t, MediaFormatPreferredVideoOut_DestY)
ZRL_DSFC_GETTER(int32_t, MediaFormatPreferredVideoOut_Frametime)
#undef ZRL_DSFC_GETTER

void TZRL_DShowFilterConfiguration::SetCategoryCLSID(const TGUID& Value) {
    // This setter and those for the category name, the filter description and the filter GUID just
    // store the value: they queue neither the capture rule nor a notice to the player.
    TLock lock(*this);
    FCategoryCLSID = Value;
}

void TZRL_DShowFilterConfiguration::SetCategoryName(const QString& Value) {
    TLock lock(*this);
    FCategoryName = Value;
}

void TZRL_DShowFilterConfiguration::SetFilterNameDescr(const QString& Value) {
    TLock lock(*this);
    FFilterNameDescr = Value;
}

void TZRL_DShowFilterConfiguration::SetFilterCLSID(const TGUID& Value) {
    TLock lock(*this);
    FFilterCLSID = Value;
}

// Every negative value means no category and is stored as -1, so -7 becomes -1. Changing to it
// also clears the names and the filter index directly, without the capture rule or a notice; pins
// and format stay. If the index is already -1 the method returns early, and names set since then
// are kept.
void TZRL_DShowFilterConfiguration::SetCategoryIndex(int32_t Value) {
    TLock lock(*this);
    if (Value < -1)
        Value = -1;
    if (Value == FCategoryIndex)
        return;
    FCategoryIndex = Value;
    if (Value < 0) {
        FCategoryName.clear();
        FFilterName.clear();
        FFilterNameDescr.clear();
        FFilterIndex = -1;
    }
}

// An unchanged index queues nothing. Otherwise the capture rule is queued before the notice, so
// the media object has the new index when its player is told to update.
void TZRL_DShowFilterConfiguration::SetFilterIndex(int32_t Value) {
    TLock lock(*this);
    if (Value == FFilterIndex)
        return;
    FFilterIndex = Value;
    AfterUnlock([this, Value] { ApplyCaptureRule(false, Value, QString()); });
    AfterUnlock([this] { NotifyConfigurationChanged(); });
}

void TZRL_DShowFilterConfiguration::SetFilterName(const QString& Value) {
    TLock lock(*this);
    if (Value == FFilterName)
        return;
    FFilterName = Value;
    // The -1 is not used: with a changed name the rule looks only at the name. It must run before
    // the notice, as it may still replace FFilterName.
    AfterUnlock([this, Value] { ApplyCaptureRule(true, -1, Value); });
    AfterUnlock([this] { NotifyConfigurationChanged(); });
}

// Shared by the setters for pins and format. Field must be a member of this object, as this
// object's lock guards it. Each real change queues its own notice, so three changed fields mean
// three notices unless BeginUpdate and EndUpdate enclose them.
bool TZRL_DShowFilterConfiguration::SetIntField(int32_t& Field, int32_t Value) {
    TLock lock(*this);
    if (Field == Value)
        return false;
    Field = Value;
    AfterUnlock([this] { NotifyConfigurationChanged(); });
    return true;
}

void TZRL_DShowFilterConfiguration::SetPinIndex_PreferredVideoIn(int32_t Value) {
    SetIntField(FPinIndex_PreferredVideoIn, Value);
}
void TZRL_DShowFilterConfiguration::SetPinIndex_PreferredVideoOut(int32_t Value) {
    // Limited to -1 to 100, so 250 is kept as 100 and -5 as -1. Loaded and copied values pass here
    // too; the other pin and format setters take the value as it is.
    SetIntField(FPinIndex_PreferredVideoOut, std::clamp(Value, -1, 100));
}
void TZRL_DShowFilterConfiguration::SetMediaFormatIndex_PreferredVideoOut(int32_t Value) {
    SetIntField(FMediaFormatIndex_PreferredVideoOut, Value);
}
void TZRL_DShowFilterConfiguration::SetMediaFormatPreferredVideoOut_SourceX(int32_t Value) {
    SetIntField(FMediaFormatPreferredVideoOut_SourceX, Value);
}
void TZRL_DShowFilterConfiguration::SetMediaFormatPreferredVideoOut_SourceY(int32_t Value) {
    SetIntField(FMediaFormatPreferredVideoOut_SourceY, Value);
}
void TZRL_DShowFilterConfiguration::SetMediaFormatPreferredVideoOut_DestX(int32_t Value) {
    SetIntField(FMediaFormatPreferredVideoOut_DestX, Value);
}
void TZRL_DShowFilterConfiguration::SetMediaFormatPreferredVideoOut_DestY(int32_t Value) {
    SetIntField(FMediaFormatPreferredVideoOut_DestY, Value);
}
void TZRL_DShowFilterConfiguration::SetMediaFormatPreferredVideoOut_Frametime(int32_t Value) {
    SetIntField(FMediaFormatPreferredVideoOut_Frametime, Value);
}

// Calls nest and must be paired with EndUpdate; while one is open no notice reaches the player.
void TZRL_DShowFilterConfiguration::BeginUpdate() { FUpdateCounter.fetch_add(1); }

void TZRL_DShowFilterConfiguration::EndUpdate() {
    // fetch_sub gives the value before the subtraction, so only the step from 1 to 0 notifies;
    // with two open updates the first EndUpdate stays quiet. The notice is sent even if nothing
    // was changed.
    if (FUpdateCounter.fetch_sub(1) == 1)
        NotifyConfigurationChanged();
}

// ---------------------------------------------------------------------------
// Reset, copy, compare

bool TZRL_DShowFilterConfiguration::Reset() {
    // The name is asked for before the lock is taken, which keeps calls into the media object
    // outside it.
    TZRL_StreamingMediaDataObject_Base* d = FAssigned_StreamingMediaDataObject;
    return ResetForSourceName(d ? d->SourceName() : QString());
}

bool TZRL_DShowFilterConfiguration::ResetForSourceName(const QString& SourceName) {
    {
        // The fields are written directly, not through the setters, so the reset itself queues no
        // capture rule and no notice. The block ends the lock before the media object is asked
        // below.
        TLock lock(*this);
        FCategoryIndex = -1;
        FCategoryName.clear();
        FFilterIndex = -1;
        FFilterName.clear();
        FFilterNameDescr.clear();
        FFilterCLSID = TGUID{};
        FPinIndex_PreferredVideoIn = -1;
        FPinIndex_PreferredVideoOut = -1;
        FMediaFormatIndex_PreferredVideoOut = -1;
        FMediaFormatPreferredVideoOut_SourceX = 0;
        FMediaFormatPreferredVideoOut_SourceY = 0;
        FMediaFormatPreferredVideoOut_DestX = 0;
        FMediaFormatPreferredVideoOut_DestY = 0;
        FMediaFormatPreferredVideoOut_Frametime = 0;
    }
    TZRL_StreamingMediaDataObject_Base* d = FAssigned_StreamingMediaDataObject;
    // A network source named by URL gets its filter choice back straight after the reset. The
    // capture rule queued by that does nothing, since the source type here is not a capture
    // device, but the player may still be notified.
    if (d && d->CaptureDeviceConfig() == this && d->SourceType() == smstFileNameURL)
        CheckNDISourceConfiguration(this, SourceName);
    return false;
}

namespace dsfc_detail {

// A copy of all values of one configuration, so that two configurations can be compared or copied
// without holding both locks.
struct TConfigValues {
    TGUID CategoryCLSID;
    int32_t CategoryIndex;
    QString CategoryName;
    TGUID FilterCLSID;
    int32_t FilterIndex;
    QString FilterName;
    QString FilterNameDescr;
    int32_t PinIn, PinOut, FormatIndex, SourceX, SourceY, DestX, DestY, Frametime;
};

TConfigValues ConfigValuesOf(TZRL_DShowFilterConfiguration& C) {
    // The values are matched to the members by position alone. Most are plain int32_t, so a
    // swapped pair would compile and silently exchange, say, the input and output pin; keep both
    // lists in the same order.
    return TConfigValues{C.CategoryCLSID(),
                         C.CategoryIndex(),
                         C.CategoryName(),
                         C.FilterCLSID(),
                         C.FilterIndex(),
                         C.FilterName(),
                         C.FilterNameDescr(),
                         C.PinIndex_PreferredVideoIn(),
                         C.PinIndex_PreferredVideoOut(),
                         C.MediaFormatIndex_PreferredVideoOut(),
                         C.MediaFormatPreferredVideoOut_SourceX(),
                         C.MediaFormatPreferredVideoOut_SourceY(),
                         C.MediaFormatPreferredVideoOut_DestX(),
                         C.MediaFormatPreferredVideoOut_DestY(),
                         C.MediaFormatPreferredVideoOut_Frametime()};
}

} // namespace dsfc_detail

// The category index and filter index take no part: two configurations that differ only in
// FilterIndex, 2 against 5, count as the same. The GUIDs and names identify the filter instead.
bool TZRL_DShowFilterConfiguration::SameDataAs(TZRL_DShowFilterConfiguration* FSource) {
    if (!FSource)
        return false;
    if (FSource == this)
        return true;
    // The source's values are read under its own lock, then compared under
    // this one: never both locks at once.
    const dsfc_detail::TConfigValues s = dsfc_detail::ConfigValuesOf(*FSource);
    TLock lock(*this);
    return FCategoryCLSID == s.CategoryCLSID && FFilterCLSID == s.FilterCLSID &&
           TextEquals(FCategoryName, s.CategoryName) && TextEquals(FFilterName, s.FilterName) &&
           TextEquals(FFilterNameDescr, s.FilterNameDescr) && FPinIndex_PreferredVideoIn == s.PinIn &&
           FPinIndex_PreferredVideoOut == s.PinOut && FMediaFormatIndex_PreferredVideoOut == s.FormatIndex &&
           FMediaFormatPreferredVideoOut_SourceX == s.SourceX && FMediaFormatPreferredVideoOut_SourceY == s.SourceY &&
           FMediaFormatPreferredVideoOut_DestX == s.DestX && FMediaFormatPreferredVideoOut_DestY == s.DestY &&
           FMediaFormatPreferredVideoOut_Frametime == s.Frametime;
}

// Returns true only when values were taken over. No source, the object itself or a source with the
// same data gives false and leaves the media object untouched; as the indexes are not compared, a
// difference in them alone copies nothing.
bool TZRL_DShowFilterConfiguration::CopyDataFrom(TZRL_DShowFilterConfiguration* FSource) {
    if (!FSource || SameDataAs(FSource))
        return false;
    const dsfc_detail::TConfigValues s = dsfc_detail::ConfigValuesOf(*FSource);
    {
        // Held over all setters, so other threads never see a half-copied choice and the queued
        // calls wait for the last field.
        TLock lock(*this);
        SetCategoryCLSID(s.CategoryCLSID);
        // Must come before the names and the filter index: a change to a negative category clears
        // them, and the setters below then put the source's values in. The other way round they
        // would be lost.
        SetCategoryIndex(s.CategoryIndex);
        SetCategoryName(s.CategoryName);
        SetFilterCLSID(s.FilterCLSID);
        SetFilterIndex(s.FilterIndex);
        // The capture rules run in the order they were queued, index first and then name, so for a
        // capture device the name the media object answers with is the one that remains.
        SetFilterName(s.FilterName);
        SetFilterNameDescr(s.FilterNameDescr);
        SetPinIndex_PreferredVideoIn(s.PinIn);
        SetPinIndex_PreferredVideoOut(s.PinOut);
        SetMediaFormatIndex_PreferredVideoOut(s.FormatIndex);
        SetMediaFormatPreferredVideoOut_SourceX(s.SourceX);
        SetMediaFormatPreferredVideoOut_SourceY(s.SourceY);
        SetMediaFormatPreferredVideoOut_DestX(s.DestX);
        SetMediaFormatPreferredVideoOut_DestY(s.DestY);
        SetMediaFormatPreferredVideoOut_Frametime(s.Frametime);
    }
    // The lock is already left here, so the queued rules and notices have run before the media
    // object drops its used filters and is marked for an update.
    if (TZRL_StreamingMediaDataObject_Base* d = FAssigned_StreamingMediaDataObject) {
        d->Reset_UsedFilters(true, true, true);
        d->SetNeedsUpdateData(true);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Stored forms

namespace dsfc_detail {

// With index text 3 the key is "3DSFC_FilterName_" when Prefix is set, else "DSFC_FilterName_3".
// Reading must use the same IndexStr and Prefix as writing.
QString KeyOf(const char* Name, const QString& IndexStr, bool Prefix) {
    return Prefix ? IndexStr + QLatin1String(Name) : QLatin1String(Name) + IndexStr;
}

// A missing or empty text leaves the value; an unreadable one gives the
// empty GUID.
void ReadGuidKey(TSectionItemDatei& F, const QString& Section, const QString& Key, TGUID& Value) {
    const QString text = F.ReadString(Section, Key, QString());
    if (!text.isEmpty())
        Value = TextToTGUID(text);
}

// The present value serves as the default, so a missing key changes nothing.
int32_t ReadIntKey(TSectionItemDatei& F, const QString& Section, const QString& Key, int32_t Current) {
    return static_cast<int32_t>(F.ReadInteger(Section, Key, Current));
}

} // namespace dsfc_detail

void TZRL_DShowFilterConfiguration::WriteData(TSectionItemDatei& ZielDatei, const QString& Section,
                                              const QString& IndexStr, bool Prefix) {
    using dsfc_detail::KeyOf;
    TLock lock(*this);
    ZielDatei.WriteInteger(Section, KeyOf("DSFC_CategoryIndex_", IndexStr, Prefix), FCategoryIndex);
    // Without a category only the index is stored. Other keys from an earlier write are not
    // removed, but LoadData stops at the same point and does not read them.
    if (FCategoryIndex < 0)
        return;
    ZielDatei.WriteString(Section, KeyOf("DSFC_CategoryCLSID_", IndexStr, Prefix), GUIDToText(FCategoryCLSID));
    ZielDatei.WriteString(Section, KeyOf("DSFC_CategoryName_", IndexStr, Prefix), FCategoryName);
    ZielDatei.WriteString(Section, KeyOf("DSFC_FilterCLSID_", IndexStr, Prefix), GUIDToText(FFilterCLSID));
    ZielDatei.WriteInteger(Section, KeyOf("DSFC_FilterIndex_", IndexStr, Prefix), FFilterIndex);
    ZielDatei.WriteString(Section, KeyOf("DSFC_FilterName_", IndexStr, Prefix), FFilterName);
    ZielDatei.WriteString(Section, KeyOf("DSFC_FilterNameDescr_", IndexStr, Prefix), FFilterNameDescr);
    ZielDatei.WriteInteger(Section, KeyOf("DSFC_PinIndex_PreferredVideoOut_", IndexStr, Prefix), FPinIndex_PreferredVideoOut);
    ZielDatei.WriteInteger(Section, KeyOf("DSFC_PinIndex_PreferredVideoIn_", IndexStr, Prefix), FPinIndex_PreferredVideoIn);
    ZielDatei.WriteInteger(Section, KeyOf("DSFC_MediaFormatIndex_PreferredVideoOut_", IndexStr, Prefix),
                           FMediaFormatIndex_PreferredVideoOut);
    // The five format values are stored only with a chosen format; LoadData makes the same test.
    if (FMediaFormatIndex_PreferredVideoOut < 0)
        return;
    ZielDatei.WriteInteger(Section, KeyOf("DSFC_MediaFormatPreferredVideoOut_SourceX_", IndexStr, Prefix),
                           FMediaFormatPreferredVideoOut_SourceX);
    ZielDatei.WriteInteger(Section, KeyOf("DSFC_MediaFormatPreferredVideoOut_SourceY_", IndexStr, Prefix),
                           FMediaFormatPreferredVideoOut_SourceY);
    ZielDatei.WriteInteger(Section, KeyOf("DSFC_MediaFormatPreferredVideoOut_DestX_", IndexStr, Prefix),
                           FMediaFormatPreferredVideoOut_DestX);
    ZielDatei.WriteInteger(Section, KeyOf("DSFC_MediaFormatPreferredVideoOut_DestY_", IndexStr, Prefix),
                           FMediaFormatPreferredVideoOut_DestY);
    ZielDatei.WriteInteger(Section, KeyOf("DSFC_MediaFormatPreferredVideoOut_Frametime_", IndexStr, Prefix),
                           FMediaFormatPreferredVideoOut_Frametime);
}

void TZRL_DShowFilterConfiguration::LoadData(TSectionItemDatei& ZielDatei, const QString& Section,
                                             const QString& IndexStr, bool Prefix) {
    using dsfc_detail::KeyOf;
    using dsfc_detail::ReadIntKey;
    // Held for the whole load: the setters only queue their calls, so the media object and the
    // player hear of the change once all values are in.
    TLock lock(*this);
    auto key = [&](const char* Name) { return KeyOf(Name, IndexStr, Prefix); };
    // Read first because a change to a negative index clears the names. If the key is missing the
    // present index stays, and with 0 or more the remaining keys are still read.
    SetCategoryIndex(ReadIntKey(ZielDatei, Section, key("DSFC_CategoryIndex_"), FCategoryIndex));
    if (FCategoryIndex < 0)
        return;
    // Preset with the present GUID, because ReadGuidKey leaves the value alone when the text is
    // missing or empty. The same is done for the filter GUID below.
    TGUID guid = FCategoryCLSID;
    dsfc_detail::ReadGuidKey(ZielDatei, Section, key("DSFC_CategoryCLSID_"), guid);
    SetCategoryCLSID(guid);
    SetCategoryName(ZielDatei.ReadString(Section, key("DSFC_CategoryName_"), FCategoryName));
    guid = FFilterCLSID;
    dsfc_detail::ReadGuidKey(ZielDatei, Section, key("DSFC_FilterCLSID_"), guid);
    SetFilterCLSID(guid);
    SetFilterIndex(ReadIntKey(ZielDatei, Section, key("DSFC_FilterIndex_"), FFilterIndex));
    SetFilterName(ZielDatei.ReadString(Section, key("DSFC_FilterName_"), FFilterName));
    SetFilterNameDescr(ZielDatei.ReadString(Section, key("DSFC_FilterNameDescr_"), FFilterNameDescr));
    // The setter's limit applies here, so a stored 250 loads as 100.
    SetPinIndex_PreferredVideoOut(ReadIntKey(ZielDatei, Section, key("DSFC_PinIndex_PreferredVideoOut_"), FPinIndex_PreferredVideoOut));
    SetPinIndex_PreferredVideoIn(ReadIntKey(ZielDatei, Section, key("DSFC_PinIndex_PreferredVideoIn_"), FPinIndex_PreferredVideoIn));
    SetMediaFormatIndex_PreferredVideoOut(ReadIntKey(ZielDatei, Section, key("DSFC_MediaFormatIndex_PreferredVideoOut_"),
                                                     FMediaFormatIndex_PreferredVideoOut));
    // With no format chosen, the source, destination and frame time values keep what they had
    // before the load.
    if (FMediaFormatIndex_PreferredVideoOut < 0)
        return;
    SetMediaFormatPreferredVideoOut_SourceX(ReadIntKey(ZielDatei, Section, key("DSFC_MediaFormatPreferredVideoOut_SourceX_"),
                                                       FMediaFormatPreferredVideoOut_SourceX));
    SetMediaFormatPreferredVideoOut_SourceY(ReadIntKey(ZielDatei, Section, key("DSFC_MediaFormatPreferredVideoOut_SourceY_"),
                                                       FMediaFormatPreferredVideoOut_SourceY));
    SetMediaFormatPreferredVideoOut_DestX(ReadIntKey(ZielDatei, Section, key("DSFC_MediaFormatPreferredVideoOut_DestX_"),
                                                     FMediaFormatPreferredVideoOut_DestX));
    SetMediaFormatPreferredVideoOut_DestY(ReadIntKey(ZielDatei, Section, key("DSFC_MediaFormatPreferredVideoOut_DestY_"),
                                                     FMediaFormatPreferredVideoOut_DestY));
    SetMediaFormatPreferredVideoOut_Frametime(ReadIntKey(ZielDatei, Section, key("DSFC_MediaFormatPreferredVideoOut_Frametime_"),
                                                         FMediaFormatPreferredVideoOut_Frametime));
}

// Short form with the number after the name: Index 4 reads "DSFC_CategoryIndex_4". The lock taken
// here is the outer one, so queued calls run when this overload returns.
void TZRL_DShowFilterConfiguration::LoadData(TSectionItemDatei& ZielDatei, const QString& Section, int32_t Index) {
    TLock lock(*this);
    LoadData(ZielDatei, Section, QString::number(Index), false);
}

// Counterpart of the loading overload, with the same key form; keep the two alike, or stored
// values are not found again.
void TZRL_DShowFilterConfiguration::WriteData(TSectionItemDatei& ZielDatei, const QString& Section, int32_t Index) {
    TLock lock(*this);
    WriteData(ZielDatei, Section, QString::number(Index), false);
}

// There are no keys, so the order is the format: any change here needs the same change in
// BinaryReadData. A record has 1 value without a category, 10 without a chosen format and 15 in
// full.
void TZRL_DShowFilterConfiguration::BinaryWriteData(TZRLFileStream& Datei) {
    TLock lock(*this);
    Datei.WriteInteger(FCategoryIndex);
    if (FCategoryIndex < 0)
        return;
    Datei.WriteString(GUIDToText(FCategoryCLSID));
    Datei.WriteString(FCategoryName);
    Datei.WriteString(GUIDToText(FFilterCLSID));
    Datei.WriteInteger(FFilterIndex);
    Datei.WriteString(FFilterName);
    Datei.WriteString(FFilterNameDescr);
    Datei.WriteInteger(FPinIndex_PreferredVideoIn);
    Datei.WriteInteger(FPinIndex_PreferredVideoOut);
    Datei.WriteInteger(FMediaFormatIndex_PreferredVideoOut);
    if (FMediaFormatIndex_PreferredVideoOut < 0)
        return;
    Datei.WriteInteger(FMediaFormatPreferredVideoOut_SourceX);
    Datei.WriteInteger(FMediaFormatPreferredVideoOut_SourceY);
    Datei.WriteInteger(FMediaFormatPreferredVideoOut_DestX);
    Datei.WriteInteger(FMediaFormatPreferredVideoOut_DestY);
    Datei.WriteInteger(FMediaFormatPreferredVideoOut_Frametime);
}

// Must consume exactly what BinaryWriteData wrote, or everything after this record in the stream
// is read from the wrong place.
void TZRL_DShowFilterConfiguration::BinaryReadData(TZRLFileStream& Datei) {
    TLock lock(*this);
    SetCategoryIndex(Datei.ReadInteger());
    // Testing the field after the setter is sound: the limit to -1 keeps the sign, so the branch
    // matches the one taken when writing.
    if (FCategoryIndex < 0)
        return;
    // Unlike the section form there is no missing key here, so the stored GUID always replaces the
    // present one.
    SetCategoryCLSID(TextToTGUID(Datei.ReadString()));
    SetCategoryName(Datei.ReadString());
    SetFilterCLSID(TextToTGUID(Datei.ReadString()));
    SetFilterIndex(Datei.ReadInteger());
    SetFilterName(Datei.ReadString());
    SetFilterNameDescr(Datei.ReadString());
    SetPinIndex_PreferredVideoIn(Datei.ReadInteger());
    SetPinIndex_PreferredVideoOut(Datei.ReadInteger());
    SetMediaFormatIndex_PreferredVideoOut(Datei.ReadInteger());
    // A record without a chosen format ends here; reading on would take values that belong to
    // whatever follows it.
    if (FMediaFormatIndex_PreferredVideoOut < 0)
        return;
    SetMediaFormatPreferredVideoOut_SourceX(Datei.ReadInteger());
    SetMediaFormatPreferredVideoOut_SourceY(Datei.ReadInteger());
    SetMediaFormatPreferredVideoOut_DestX(Datei.ReadInteger());
    SetMediaFormatPreferredVideoOut_DestY(Datei.ReadInteger());
    SetMediaFormatPreferredVideoOut_Frametime(Datei.ReadInteger());
}

// ---------------------------------------------------------------------------
// Creating the chosen filter

bool TZRL_DShowFilterConfiguration::GetBaseFilterFromFilterName(gst::TElementPtr& BaseFilter) {
    // Emptied first, so a caller never keeps an older filter after a failure.
    BaseFilter.reset();
    TLock lock(*this);
    TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager();
    // Locals take the result, so a failed search leaves the stored GUID and index as they were.
    TGUID clsid;
    int32_t index = -1;
    if (FFilterName.isEmpty() || !m || !m->FindFilterGUIDAndIndexByName_DSFilters(FFilterName, BaseFilter, clsid, index))
        return false;
    // Stored directly: the name has not changed, so neither the capture rule nor a notice is due.
    // A name that is found without an element still updates both fields, yet the method returns
    // false.
    FFilterCLSID = clsid;
    FFilterIndex = index;
    return BaseFilter != nullptr;
}

bool TZRL_DShowFilterConfiguration::GetBaseFilterFromCaptureFilterName(gst::TElementPtr& BaseFilter,
                                                                       gst::TPipeline* aGraphToAddFilterTo) {
    BaseFilter.reset();
    TLock lock(*this);
    TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager();
    if (FFilterName.isEmpty() || !m)
        return false;
    bool result = false;
    // A network provider is created from the stored filter GUID; filters of every other category
    // are looked up by name, which also refreshes the GUID and index. FFilterName must be set in
    // both cases.
    if (FCategoryCLSID == KSCATEGORY_BDA_NETWORK_PROVIDER) {
        BaseFilter = m->CreateBDANetworkProvider(FFilterCLSID);
        result = BaseFilter != nullptr;
    } else {
        TGUID clsid;
        int32_t index = -1;
        // True means the name was found; BaseFilter can still be empty then, so callers should
        // test it as well.
        result = m->FindFilterGUIDAndIndexByName_CaptureFilters(FFilterName, BaseFilter, clsid, index);
        if (result) {
            FFilterCLSID = clsid;
            FFilterIndex = index;
        }
    }
    // Depends on the element, not on the result; without a graph the caller just gets the filter.
    if (BaseFilter && aGraphToAddFilterTo)
        aGraphToAddFilterTo->AddElement(BaseFilter);
    return result;
}

bool TZRL_DShowFilterConfiguration::ReadPropertysFromFilter() {
    TLock lock(*this);
    TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager();
    // Needs both positions and both names; with one missing, no filter is created.
    if (!m || FFilterIndex < 0 || FCategoryIndex < 0 || FFilterName.isEmpty() || FCategoryName.isEmpty())
        return false;
    // The filter is made only for this question, and the local reference is let go on return. No
    // field of the configuration changes.
    gst::TElementPtr filter = m->CreateFilterAtCategoryPosition(FCategoryIndex, FCategoryName, FFilterIndex, FFilterName);
    return filter && filter->HasWritableProperties();
}

bool TZRL_DShowFilterConfiguration::WritePropertysToFilter() {
    TLock lock(*this);
    return false;
}

// ---------------------------------------------------------------------------

bool CheckNDISourceConfiguration(TZRL_DShowFilterConfiguration* Config, const QString& SourceName) {
    // The comparison is case-sensitive and looks only at the start; any other name returns false
    // with the configuration unchanged.
    if (!Config || !SourceName.startsWith(QLatin1String("ndi://")))
        return false;
    const int32_t category = FilterCategoryPosition(CLSID_LegacyAmFilterCategory);
    // The index goes before the category name, since a change to a negative index would clear it.
    Config->SetCategoryIndex(category);
    Config->SetCategoryCLSID(CLSID_LegacyAmFilterCategory);
    Config->SetCategoryName(FilterCategoryName(category));
    // Of these four setters only this one queues the capture rule and a notice, and only if the
    // name differs, so a repeated check stays quiet. The filter index and GUID are not set here;
    // GetBaseFilterFromFilterName fills them once it finds the name.
    Config->SetFilterName(QStringLiteral("NDI Source"));
    return true;
}

} // namespace marlith
