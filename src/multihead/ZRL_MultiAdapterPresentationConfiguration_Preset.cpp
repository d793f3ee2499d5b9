// The preset object: creation, locking, the head count, the name and every
// accessor. Layout, copying, the file and the network forms are in the
// other ZRL_MultiAdapterPresentationConfiguration_Preset_*.cpp files.

#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"

#include "core/Globale_Definitionen_AccessSection.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_Names.h"
#include "multihead/ZRL_Multihead_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <cstring>

namespace marlith {

using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;

namespace {

// Builds the shared text for a lock that timed out, for example "....GetName error: read access
// not granted within N ms", where N is the time-out in force when the text is built.
QString PresetCoreLockFailure(const char* Operation, const char* Kind) {
    return QStringLiteral("TZRL_MultiAdapterPresentationConfiguration_Preset.") + QLatin1String(Operation) +
           QStringLiteral(" error: ") + QLatin1String(Kind) + QStringLiteral(" access not granted within ") +
           QString::number(PresetLockTimeOutMS()) + QStringLiteral(" ms");
}

// Guards the area values that index the per-head arrays; the accessors call it before they touch a
// head.
bool PresetCoreValidArea(TZRL_ViewportSoftedgeArea Area) {
    return int(Area) < ZRL_ViewportSoftedgeAreaCount;
}

// Only logs the refused number. The calling setter returns right after it, so the old value stays
// in place.
void PresetCoreRefuse(const char* Operation, int Value) {
    RendererLog(QStringLiteral("TZRL_MultiAdapterPresentationConfiguration_Preset.") +
                QLatin1String(Operation) + QStringLiteral(" error: value ") + QString::number(Value) +
                QStringLiteral(" out of range"));
}

// Compares the raw bytes, not the numbers: 0.0 and -0.0 count as different, while two NaNs with
// the same bits count as equal. T has to be a plain value type without pointers to owned data.
template <class T> bool PresetCoreSameBytes(const T& A, const T& B) {
    return std::memcmp(&A, &B, sizeof(T)) == 0;
}

// One time-out for all presets of the process. It is atomic because any thread that takes a preset
// lock reads it.
std::atomic<int> PresetCoreLockTimeOutMS{DefaultPresetLockTimeOutMS};

} // namespace

int PresetLockTimeOutMS() {
    return PresetCoreLockTimeOutMS.load();
}

// Applies to lock attempts that start after the call, on every preset, so a test has to put the
// old value back itself.
void SetPresetLockTimeOutForTesting(int MS) {
    PresetCoreLockTimeOutMS.store(MS);
}

// ---- Lock access ---------------------------------------------------------------

TPreset::TReadAccess::TReadAccess(const TPreset& Preset, const char* Operation)
    : FPreset(Preset), FOk(Preset.FAccessCS->Enter(PresetLockTimeOutMS())) {
    // A refused lock throws nothing. The object is still built, and the caller tests it before
    // using guarded data; ReadLocked is the exception and returns the field in any case.
    if (!FOk)
        RendererLog(PresetCoreLockFailure(Operation, "read"));
}

TPreset::TReadAccess::~TReadAccess() {
    // Leaves only what was entered; a Leave after a time-out would unbalance the lock's count.
    if (FOk)
        FPreset.FAccessCS->Leave();
}

// The exclusive counterpart of TReadAccess. Methods that hold it call others that lock again on
// the same thread, as the constructor does through SetAdaptersCount, so the lock has to allow
// nested entry.
TPreset::TWriteAccess::TWriteAccess(const TPreset& Preset, const char* Operation)
    : FPreset(Preset), FOk(Preset.FAccessCS->EnterForWriting(PresetLockTimeOutMS())) {
    if (!FOk)
        RendererLog(PresetCoreLockFailure(Operation, "write"));
}

TPreset::TWriteAccess::~TWriteAccess() {
    if (FOk)
        FPreset.FAccessCS->LeaveFromWriting();
}

// Serves the preset-wide getters. The copy for the return value is made before r is destroyed, so
// it is taken while the lock is held.
template <class T> T TPreset::ReadLocked(const T& Field, const char* Operation) const {
    TReadAccess r(*this, Operation);
    // A scalar read without the lock after a logged time-out is better than
    // a made-up value.
    return Field;
}

// Common path of most preset-wide setters. It returns true only if the field really changed.
// Counter raises the change tag, Layout recomputes the preset, and both happen under the write
// lock, so readers that hold the lock don't see a new value with an old layout.
template <class T>
bool TPreset::SetLocked(T& Field, const T& Value, bool Counter, bool Layout, const char* Operation) {
    TWriteAccess w(*this, Operation);
    if (!w)
        return false;
    // An equal value ends here with no new change tag and no recomputation, so writing the same
    // setting repeatedly costs only the lock.
    if (Field == Value)
        return false;
    Field = Value;
    if (Counter)
        IncChangeTag();
    // The field is stored before this call, because the recomputation has to work with the new
    // value.
    if (Layout)
        Update_Preset();
    return true;
}

// Runs Get on one head under the read lock and returns its result by value. A time-out or a bad
// index yields Neutral; with 3 heads the valid indexes are 0 to 2, and 3 gives Neutral. The caller
// cannot tell Neutral from a stored value that happens to equal it.
template <class T, class Fn>
T TPreset::ReadHead(int32_t Index, const T& Neutral, Fn Get, const char* Operation) const {
    TReadAccess r(*this, Operation);
    if (!r || Index < 0 || Index >= int32_t(FAdapterConfigs.size()))
        return Neutral;
    return Get(FAdapterConfigs[size_t(Index)]);
}

// Runs Set on one head under the write lock; a time-out or a bad index drops the change. Unlike
// SetLocked it neither compares values, raises the change tag nor calls Update_Preset, so a caller
// that needs the layout recomputed has to see to that itself.
template <class Fn> void TPreset::WriteHead(int32_t Index, Fn Set, const char* Operation) {
    TWriteAccess w(*this, Operation);
    if (!w || Index < 0 || Index >= int32_t(FAdapterConfigs.size()))
        return;
    Set(FAdapterConfigs[size_t(Index)]);
}

// ---- Life ----------------------------------------------------------------------

TPreset::TZRL_MultiAdapterPresentationConfiguration_Preset(TManager* _Assigned_Manager)
    : FAccessCS(std::make_unique<TZRLMultiReadSingleWriteAccessSection>()) {
    // The lock object is made in the initialiser list because this line already uses it.
    TWriteAccess w(*this, "Create");
    FNameChangedSinceLastSaving = false;
    FWithinUpdate.store(1);
    FAssigned_Manager = _Assigned_Manager;
    FReadOnly = false;
    // No real count equals -1, so SetAdaptersCount(1) below does not take its early return for an
    // unchanged count and really creates the first head.
    FNumHeads.store(-1);
    FAdapterConfigs.clear();
    SetAdaptersCount(1);
    FWithinUpdate.store(0);
}

TPreset::~TZRL_MultiAdapterPresentationConfiguration_Preset() {
    {
        // The access object ends with this inner block, while FAccessCS still exists; its
        // destructor needs the lock in order to leave it.
        TWriteAccess w(*this, "Destroy");
        // Raised and not lowered again, since the object ends here.
        FWithinUpdate.fetch_add(1);
        FAdapterConfigs.clear();
        FAssigned_Manager = nullptr;
    }
}

// Holds the read lock across several calls, where a TReadAccess would cover only one scope. Call
// ObjectCS_Leave exactly once after true, and not at all after false.
bool TPreset::ObjectCS_Enter() const {
    if (FAccessCS->Enter(PresetLockTimeOutMS()))
        return true;
    RendererLog(PresetCoreLockFailure("ObjectCS_Enter", "read"));
    return false;
}

void TPreset::ObjectCS_Leave() const {
    FAccessCS->Leave();
}

TZRL_MultiheadRenderer* TPreset::Renderer() const {
    // Null without a manager, so callers have to test the result, as VR_IsCurrentlyEnabled does.
    return FAssigned_Manager ? FAssigned_Manager->Assigned_Renderer() : nullptr;
}

bool TPreset::IsRenderedPresetOfManager() const {
    return FAssigned_Manager && FAssigned_Manager->CurrentPreset_Rendered() == this;
}

// A counter, not a flag, so updates may nest: two calls with true need two with false to bring it
// back to where it was. An unpaired false would take it below its starting value.
void TPreset::SetWithinUpdate(bool Value) {
    if (Value)
        FWithinUpdate.fetch_add(1);
    else
        FWithinUpdate.fetch_sub(1);
}

// ---- Heads -----------------------------------------------------------------------

int32_t TPreset::GetAdaptersCount() const {
    TReadAccess r(*this, "GetAdaptersCount");
    const int32_t count = int32_t(FAdapterConfigs.size());
    // Also brings FNumHeads in line with the real size of the vector. SetAdaptersCount_Locked
    // compares against FNumHeads, so the two must agree. The field is atomic, which allows the
    // store under a mere read lock.
    const_cast<TPreset*>(this)->FNumHeads.store(count);
    return count;
}

void TPreset::SetAdaptersCount(int32_t Value) {
    TWriteAccess w(*this, "SetAdaptersCount");
    if (!w)
        return;
    SetAdaptersCount_Locked(Value);
}

// Takes no lock itself; the caller must hold the write lock. The wanted count is clamped to
// 1..PresetMaxHeads, so 0 gives one head and there is always at least one.
void TPreset::SetAdaptersCount_Locked(int32_t Value) {
    if (Value < 1)
        Value = 1;
    if (Value > PresetMaxHeads)
        Value = PresetMaxHeads;
    // The same count changes nothing: existing heads keep their settings and no layout is
    // computed.
    if (Value == FNumHeads.load())
        return;
    // May move the heads in memory, which makes earlier THead pointers stale. TZRL_HeadPlace
    // exists for holders that have to survive this.
    FAdapterConfigs.resize(size_t(Value));
    TZRL_ColormanagementShaderStatus colour = DefaultColormanagementShaderStatus();
    colour.CalculationMode = cmssMixed;
    // Covers the old heads as well as the new ones. Going from 2 to 3 heads clears the
    // descriptions of heads 0 and 1 too and resets their zoom offset, mask names and colour
    // management; fields not named here keep their values in the surviving heads.
    for (int32_t i = 0; i < Value; ++i) {
        THead& head = FAdapterConfigs[size_t(i)];
        head.AssignedConfiguration = this;
        head.HeadID = i;
        head.HeadDescription.clear();
        head.ShowHeadDescription = false;
        head.Offset_ViewZoom = {1, 1};
        for (int a = vsaLeft; a <= vsaBottom; ++a)
            head.SoftedgeMaskName[size_t(a)] = QStringLiteral("Default");
        head.ColorManagement = colour;
        // The cached mask assignments are dropped, so no head refers to a mask configuration
        // chosen for the earlier arrangement.
        head.SoftedgeMaskActuallyAssignedConfiguration.fill(nullptr);
        head.SoftedgeMaskWarpActuallyAssignedConfiguration.fill(nullptr);
    }
    // Stored before Update_Preset, so the recomputation sees a count that matches the vector.
    FNumHeads.store(Value);
    Update_Preset();
}

// Nothing here restores AssignedConfiguration or HeadID after the assignment, so Source should
// already carry the values that belong to this preset and Index. A copy from AdapterConfigCopy of
// the same head does.
void TPreset::SetWholeHead(int32_t Index, const THead& Source) {
    WriteHead(
        Index, [&](THead& h) { h = Source; }, "SetWholeHead");
}

// ---- Name, description ---------------------------------------------------------------

bool TPreset::ReadOnly() const {
    return ReadLocked(FReadOnly, "ReadOnly");
}

bool TPreset::NameChangedSinceLastSaving() const {
    return ReadLocked(FNameChangedSinceLastSaving, "NameChangedSinceLastSaving");
}

QString TPreset::GetName() const {
    TReadAccess r(*this, "GetName");
    return r ? FName : QString();
}

void TPreset::SetName(const QString& Value) {
    {
        TWriteAccess w(*this, "SetName");
        if (!w)
            return;
        // Giving a name to a preset that has none does not count as a rename; only replacing an
        // existing name by a different one sets the flag.
        if (!FName.isEmpty() && FName != Value)
            FNameChangedSinceLastSaving = true;
        FName = Value;
        // The prefix "KTR " is kept for read-only presets only: on any other preset "KTR Wide" is
        // stored as "Wide". One prefix is removed, so "KTR KTR Wide" becomes "KTR Wide".
        if (!FReadOnly && FName.startsWith(QLatin1String("KTR ")))
            FName.remove(0, 4);
    }
    // The manager is told after the inner block has released the preset's lock, so it is not
    // called with that lock held. After a lock time-out the method has already returned and the
    // manager hears nothing.
    if (FAssigned_Manager)
        FAssigned_Manager->IncChangeTag();
}

QString TPreset::GetFilename() const {
    TReadAccess r(*this, "GetFilename");
    if (!r)
        return QString();
    QString name = FName;
    // Works on a copy and leaves FName alone. The stored name can still begin with the prefix, for
    // instance "KTR Wide" left over from "KTR KTR Wide"; the file name is then built from "Wide".
    if (!FReadOnly && name.startsWith(QLatin1String("KTR ")))
        name.remove(0, 4);
    return Multihead_PresetFileName(name);
}

QStringList TPreset::Description() const {
    TReadAccess r(*this, "Description");
    return r ? FDescription : QStringList();
}

void TPreset::SetDescription(const QStringList& Value) {
    TWriteAccess w(*this, "SetDescription");
    if (w)
        FDescription = Value;
}

// Asks the renderer whether OpenVR is running now. This differs from VR_Enabled, which returns the
// stored setting, and it is false while there is no manager or no renderer.
bool TPreset::VR_IsCurrentlyEnabled() const {
    const TZRL_MultiheadRenderer* renderer = Renderer();
    return renderer && renderer->OpenVR_Active();
}

// ---- Preset-wide getters -------------------------------------------------------------

#define MULTIHEAD_PRESET_GETTER(Type, Name)                                                                  \
    Type TPreset::Name() const {                                                                             \
        return ReadLocked(F##Name, #Name);                                                                   \
    }

// Each line becomes a getter that returns a copy of the field named F plus Name through
// ReadLocked. The name also goes into the log text if the lock times out.
MULTIHEAD_PRESET_GETTER(TZRL_MultiAdapterPresentationConfiguration_Preset_Mode, Mode)
MULTIHEAD_PRESET_GETTER(bool, Aspectratio_Preset_From_Project)
MULTIHEAD_PRESET_GETTER(bool, Aspectratio_Head_From_Project)
MULTIHEAD_PRESET_GETTER(bool, ExpandView)
MULTIHEAD_PRESET_GETTER(bool, ExpandView_From_Project)
MULTIHEAD_PRESET_GETTER(float, Aspectratio_Resulting)
MULTIHEAD_PRESET_GETTER(float, Aspectratio_Preset)
MULTIHEAD_PRESET_GETTER(float, Aspectratio_Head)
MULTIHEAD_PRESET_GETTER(float, Aspectratio_CorrectionFactor)
MULTIHEAD_PRESET_GETTER(float, ViewportZoomCorrectionFactor)
MULTIHEAD_PRESET_GETTER(float, ViewPortScalingFactorMerker)
MULTIHEAD_PRESET_GETTER(bool, DrawSoftedgeMasks)
MULTIHEAD_PRESET_GETTER(bool, Automatic_SoftedgeMaskCalculation)
MULTIHEAD_PRESET_GETTER(TZRL_PointSingle, Resulting_SoftedgeOverlapping)
MULTIHEAD_PRESET_GETTER(float, SoftedgeCorrectionOffset)
MULTIHEAD_PRESET_GETTER(float, SoftedgeCorrectionOffsetY)
MULTIHEAD_PRESET_GETTER(int32_t, SoftedgeCorrectionOffsetCenterBrightness)
MULTIHEAD_PRESET_GETTER(bool, FitAspectRatioCF)
MULTIHEAD_PRESET_GETTER(bool, Fit_ZoomToVPlanePositions)
MULTIHEAD_PRESET_GETTER(bool, Enable_UserViewportZoomFactor)
MULTIHEAD_PRESET_GETTER(TZRL_PointSingle, UserViewportZoomFactor)
MULTIHEAD_PRESET_GETTER(bool, Enable_UserPerHeadZoomFactor)
MULTIHEAD_PRESET_GETTER(TZRL_PointSingle, UserPerHeadZoomFactor)
MULTIHEAD_PRESET_GETTER(bool, Enable_UserCameraViewingAngle)
MULTIHEAD_PRESET_GETTER(float, UserCameraViewingAngle)
MULTIHEAD_PRESET_GETTER(bool, Enable_UserWorldScaling)
MULTIHEAD_PRESET_GETTER(float, UserWorldScaling)
MULTIHEAD_PRESET_GETTER(bool, Enable_UserViewportPositionOffset)
MULTIHEAD_PRESET_GETTER(TZRL_PointSingle, UserViewportPositionOffset)
MULTIHEAD_PRESET_GETTER(bool, Automatic_ViewPlanePosition)
MULTIHEAD_PRESET_GETTER(bool, Automatic_Zoom)
MULTIHEAD_PRESET_GETTER(bool, Automatic_CamDirection)
MULTIHEAD_PRESET_GETTER(bool, Automatic_CamPosition)
MULTIHEAD_PRESET_GETTER(TZRL_PointSingle, AutoOffset_ViewPlanePosition)
MULTIHEAD_PRESET_GETTER(TZRL_PointSingle, AutoOffset_Zoom)
MULTIHEAD_PRESET_GETTER(TD3DVector, AutoOffset_CamDirection)
MULTIHEAD_PRESET_GETTER(TD3DVector, AutoOffset_CamPosition)
MULTIHEAD_PRESET_GETTER(int32_t, NumLines)
MULTIHEAD_PRESET_GETTER(TKTR_VR_Type, VR_Type)
MULTIHEAD_PRESET_GETTER(bool, VR_Enabled)
MULTIHEAD_PRESET_GETTER(bool, VR_UseEyeProjectionFromHMD)
MULTIHEAD_PRESET_GETTER(bool, Stereo3D_Enable)
MULTIHEAD_PRESET_GETTER(bool, Stereo3D_Mode_NVidia3DVisionDirectMode)
MULTIHEAD_PRESET_GETTER(bool, Stereo3D_Use_NVidia3DVision_EyeSettings)
MULTIHEAD_PRESET_GETTER(float, Stereo3D_Convergence_NvAPI)
MULTIHEAD_PRESET_GETTER(float, Stereo3D_SeparationPercentage_NvAPI)
MULTIHEAD_PRESET_GETTER(float, Stereo3D_EyeSeparation_NvAPI)
MULTIHEAD_PRESET_GETTER(float, Stereo3D_Convergence)
MULTIHEAD_PRESET_GETTER(float, Stereo3D_SeparationPercentage)
MULTIHEAD_PRESET_GETTER(float, Stereo3D_EyeSeparation)

#undef MULTIHEAD_PRESET_GETTER

// ---- Preset-wide setters -------------------------------------------------------------

// Layout: recomputes; Counter: raises the change tag.
#define MULTIHEAD_PRESET_SETTER(Type, Name, Counter, Layout)                                                 \
    void TPreset::Set##Name(Type Value) {                                                                    \
        SetLocked(F##Name, Value, Counter, Layout, "Set" #Name);                                             \
    }

MULTIHEAD_PRESET_SETTER(float, Aspectratio_Head, false, true)
MULTIHEAD_PRESET_SETTER(float, Aspectratio_Preset, false, true)
MULTIHEAD_PRESET_SETTER(bool, Aspectratio_Head_From_Project, false, true)
MULTIHEAD_PRESET_SETTER(bool, Aspectratio_Preset_From_Project, false, true)
MULTIHEAD_PRESET_SETTER(bool, Automatic_ViewPlanePosition, false, true)
MULTIHEAD_PRESET_SETTER(bool, Automatic_Zoom, false, true)
MULTIHEAD_PRESET_SETTER(bool, Automatic_CamDirection, false, true)
MULTIHEAD_PRESET_SETTER(bool, Automatic_CamPosition, false, true)
MULTIHEAD_PRESET_SETTER(bool, DrawSoftedgeMasks, false, true)
MULTIHEAD_PRESET_SETTER(bool, FitAspectRatioCF, false, true)
MULTIHEAD_PRESET_SETTER(bool, Fit_ZoomToVPlanePositions, false, true)
MULTIHEAD_PRESET_SETTER(float, Aspectratio_CorrectionFactor, false, false)
MULTIHEAD_PRESET_SETTER(float, SoftedgeCorrectionOffset, true, false)
MULTIHEAD_PRESET_SETTER(float, SoftedgeCorrectionOffsetY, true, false)
MULTIHEAD_PRESET_SETTER(int32_t, SoftedgeCorrectionOffsetCenterBrightness, true, false)
MULTIHEAD_PRESET_SETTER(const TZRL_PointSingle&, Resulting_SoftedgeOverlapping, true, false)
MULTIHEAD_PRESET_SETTER(float, ViewportZoomCorrectionFactor, true, false)
MULTIHEAD_PRESET_SETTER(bool, VR_Enabled, true, false)
MULTIHEAD_PRESET_SETTER(bool, VR_UseEyeProjectionFromHMD, true, false)
MULTIHEAD_PRESET_SETTER(float, Stereo3D_Convergence, true, false)
MULTIHEAD_PRESET_SETTER(float, Stereo3D_Convergence_NvAPI, true, false)
MULTIHEAD_PRESET_SETTER(float, Stereo3D_EyeSeparation, true, false)
MULTIHEAD_PRESET_SETTER(float, Stereo3D_EyeSeparation_NvAPI, true, false)
MULTIHEAD_PRESET_SETTER(float, Stereo3D_SeparationPercentage, true, false)
MULTIHEAD_PRESET_SETTER(float, Stereo3D_SeparationPercentage_NvAPI, true, false)
MULTIHEAD_PRESET_SETTER(bool, Stereo3D_Mode_NVidia3DVisionDirectMode, true, false)
MULTIHEAD_PRESET_SETTER(bool, Stereo3D_Use_NVidia3DVision_EyeSettings, true, false)
MULTIHEAD_PRESET_SETTER(bool, Automatic_SoftedgeMaskCalculation, true, true)
MULTIHEAD_PRESET_SETTER(bool, Stereo3D_Enable, true, true)
MULTIHEAD_PRESET_SETTER(bool, ExpandView, true, true)
MULTIHEAD_PRESET_SETTER(bool, ExpandView_From_Project, true, true)
MULTIHEAD_PRESET_SETTER(const TZRL_PointSingle&, UserViewportZoomFactor, true, true)
MULTIHEAD_PRESET_SETTER(const TZRL_PointSingle&, UserPerHeadZoomFactor, true, true)
MULTIHEAD_PRESET_SETTER(const TZRL_PointSingle&, UserViewportPositionOffset, true, true)
MULTIHEAD_PRESET_SETTER(float, UserCameraViewingAngle, true, true)
MULTIHEAD_PRESET_SETTER(float, UserWorldScaling, true, true)
MULTIHEAD_PRESET_SETTER(bool, Enable_UserCameraViewingAngle, true, true)
MULTIHEAD_PRESET_SETTER(bool, Enable_UserPerHeadZoomFactor, true, true)
MULTIHEAD_PRESET_SETTER(bool, Enable_UserViewportPositionOffset, true, true)

#undef MULTIHEAD_PRESET_SETTER

void TPreset::SetMode(TZRL_MultiAdapterPresentationConfiguration_Preset_Mode Value) {
    // An out-of-range number is refused before the lock is taken, so it cannot reach the field or
    // the layout code.
    if (int(Value) > ZRL_PresetModeMax) {
        PresetCoreRefuse("SetMode", int(Value));
        return;
    }
    TWriteAccess w(*this, "SetMode");
    if (!w || FMode == Value)
        return;
    FMode = Value;
    // The two side-by-side modes switch on automatic positions and automatic mask calculation. The
    // fields are written directly, because going through their setters would recompute the layout
    // once for each. Other modes leave both switches as they are.
    if (Value == pmLeftToRight || Value == pmRightToLeft) {
        FAutomatic_ViewPlanePosition = true;
        FAutomatic_SoftedgeMaskCalculation = true;
    }
    Update_Preset();
}

void TPreset::SetVR_Type(TKTR_VR_Type Value) {
    if (int(Value) > KTR_VR_TypeMax) {
        PresetCoreRefuse("SetVR_Type", int(Value));
        return;
    }
    // Raises the change tag but does not recompute the layout.
    SetLocked(FVR_Type, Value, true, false, "SetVR_Type");
}

// The automatic offsets compare byte by byte.
#define MULTIHEAD_PRESET_AUTOOFFSET_SETTER(Type, Name)                                                       \
    void TPreset::Set##Name(const Type& Value) {                                                             \
        TWriteAccess w(*this, "Set" #Name);                                                                  \
        if (!w || PresetCoreSameBytes(F##Name, Value))                                                       \
            return;                                                                                          \
        F##Name = Value;                                                                                     \
        Update_Preset();                                                                                     \
    }

// These setters recompute the layout but do not raise the change tag themselves. The byte
// comparison stops a rewrite of identical offsets from starting another recomputation.
MULTIHEAD_PRESET_AUTOOFFSET_SETTER(TZRL_PointSingle, AutoOffset_ViewPlanePosition)
MULTIHEAD_PRESET_AUTOOFFSET_SETTER(TZRL_PointSingle, AutoOffset_Zoom)
MULTIHEAD_PRESET_AUTOOFFSET_SETTER(TD3DVector, AutoOffset_CamDirection)
MULTIHEAD_PRESET_AUTOOFFSET_SETTER(TD3DVector, AutoOffset_CamPosition)

#undef MULTIHEAD_PRESET_AUTOOFFSET_SETTER

void TPreset::SetViewPortScalingFactorMerker(float Value) {
    // Stores the value without comparing, without a change tag and without a recomputation, unlike
    // the setters that go through SetLocked.
    TWriteAccess w(*this, "SetViewPortScalingFactorMerker");
    if (w)
        FViewPortScalingFactorMerker = Value;
}

// Switching off keeps the computed layout until the next recomputation.
void TPreset::SetEnable_UserViewportZoomFactor(bool Value) {
    // Value is passed on as the Layout argument too: true raises the tag and recomputes, false
    // raises the tag only.
    SetLocked(FEnable_UserViewportZoomFactor, Value, true, Value, "SetEnable_UserViewportZoomFactor");
}

void TPreset::SetEnable_UserWorldScaling(bool Value) {
    SetLocked(FEnable_UserWorldScaling, Value, true, Value, "SetEnable_UserWorldScaling");
}

void TPreset::SetNumLines(int32_t Value) {
    // Clamped before the comparison, so 0 on a preset that already has 1 line counts as no change.
    if (Value < 1)
        Value = 1;
    SetLocked(FNumLines, Value, true, true, "SetNumLines");
}

// ---- Per head ----------------------------------------------------------------------------

void TZRL_HeadPlace::Assign(TZRL_SingleAdapterPresentationConfiguration* Head) {
    FRecord = Head;
    FPreset = Head ? Head->AssignedConfiguration : nullptr;
    FIndex = FPreset ? FPreset->IndexOfAdapterConfig(Head) : -1;
    // The head is not an element of its preset's vector, for example a copy from
    // AdapterConfigCopy, which still names the preset in AssignedConfiguration. Without a preset,
    // Get falls back to the record's own address, and that record must then stay alive.
    if (FIndex < 0)
        FPreset = nullptr;
}

TZRL_SingleAdapterPresentationConfiguration* TZRL_HeadPlace::Get() const {
    // Looks the head up anew on every call. If the head count has since fallen to the index or
    // below, the result is null, so callers have to test it.
    return FPreset ? FPreset->GetAdapterConfig(FIndex) : FRecord;
}

// Finds the head by address, not by content: an equal copy elsewhere in memory gives -1, as do
// null and a lock time-out.
int32_t TPreset::IndexOfAdapterConfig(const THead* Head) const {
    TReadAccess r(*this, "IndexOfAdapterConfig");
    if (!r || !Head)
        return -1;
    for (size_t i = 0; i < FAdapterConfigs.size(); ++i)
        if (&FAdapterConfigs[i] == Head)
            return int32_t(i);
    return -1;
}

TPreset::THead* TPreset::GetAdapterConfig(int32_t Index) const {
    TReadAccess r(*this, "GetAdapterConfig");
    if (!r || Index < 0 || Index >= int32_t(FAdapterConfigs.size()))
        return nullptr;
    // The lock covers the lookup only. The pointer leads into the vector and is good until a
    // change of the head count moves or removes the head, so fetch it again rather than keep it;
    // use AdapterConfigCopy where a snapshot is enough.
    return const_cast<THead*>(&FAdapterConfigs[size_t(Index)]);
}

TPreset::THead TPreset::AdapterConfigCopy(int32_t Index) const {
    return ReadHead(
        Index, THead{}, [](const THead& h) { return h; }, "AdapterConfigCopy");
}

QString TPreset::GetHeadDescription(int32_t Index) const {
    return ReadHead(
        Index, QString(), [](const THead& h) { return h.HeadDescription; }, "GetHeadDescription");
}

void TPreset::SetHeadDescription(int32_t Index, const QString& Value) {
    WriteHead(
        Index, [&](THead& h) { h.HeadDescription = Value; }, "SetHeadDescription");
}

QString TPreset::GetHeadDescriptionInfoStringWithBrackets(int32_t Index) const {
    return ReadHead(
        Index, QString(),
        [](const THead& h) {
            // "Left" becomes "[Left]", while an empty description stays empty, so a caller can
            // append the result without getting a bare "[]".
            return h.HeadDescription.isEmpty()
                       ? QString()
                       : QStringLiteral("[") + h.HeadDescription + QStringLiteral("]");
        },
        "GetHeadDescriptionInfoStringWithBrackets");
}

TZRL_SingleAdapterPresentationConfiguration_ViewportAdjustment
TPreset::GetViewportAdjustment(int32_t Index) const {
    return ReadHead(
        Index, vaCentered, [](const THead& h) { return h.ViewportAdjustment; }, "GetViewportAdjustment");
}

void TPreset::SetViewportAdjustment(int32_t Index,
                                    TZRL_SingleAdapterPresentationConfiguration_ViewportAdjustment Value) {
    // Checked before WriteHead, which tests only the index and would store any value.
    if (int(Value) > ZRL_ViewportAdjustmentMax) {
        PresetCoreRefuse("SetViewportAdjustment", int(Value));
        return;
    }
    WriteHead(
        Index, [&](THead& h) { h.ViewportAdjustment = Value; }, "SetViewportAdjustment");
}

TZRL_Renderer_HeadEyeType TPreset::GetEyeType(int32_t Index) const {
    // With a bad index or a lock time-out the head counts as a mono eye.
    return ReadHead(
        Index, etMonoEye, [](const THead& h) { return h.EyeType; }, "GetEyeType");
}

void TPreset::SetEyeType(int32_t Index, TZRL_Renderer_HeadEyeType Value) {
    if (int(Value) > ZRL_Renderer_HeadEyeTypeMax) {
        PresetCoreRefuse("SetEyeType", int(Value));
        return;
    }
    WriteHead(
        Index, [&](THead& h) { h.EyeType = Value; }, "SetEyeType");
}

bool TPreset::GetBlackHead(int32_t Index) const {
    return ReadHead(
        Index, false, [](const THead& h) { return h.BlackHead; }, "GetBlackHead");
}

void TPreset::SetBlackHead(int32_t Index, bool Value) {
    WriteHead(
        Index, [&](THead& h) { h.BlackHead = Value; }, "SetBlackHead");
}

TZRL_PointSingle TPreset::GetOffset_ViewPlanePosition(int32_t Index) const {
    return ReadHead(
        Index, TZRL_PointSingle{}, [](const THead& h) { return h.Offset_ViewPlanePosition; },
        "GetOffset_ViewPlanePosition");
}

// A plain store: the offset does not reach the computed layout through this call, in contrast to
// the preset-wide SetAutoOffset_ViewPlanePosition, which recomputes at once.
void TPreset::SetOffset_ViewPlanePosition(int32_t Index, const TZRL_PointSingle& Value) {
    WriteHead(
        Index, [&](THead& h) { h.Offset_ViewPlanePosition = Value; }, "SetOffset_ViewPlanePosition");
}

TZRL_PointSingle TPreset::GetOffset_ViewZoom(int32_t Index) const {
    return ReadHead(
        Index, TZRL_PointSingle{}, [](const THead& h) { return h.Offset_ViewZoom; }, "GetOffset_ViewZoom");
}

void TPreset::SetOffset_ViewZoom(int32_t Index, const TZRL_PointSingle& Value) {
    WriteHead(
        Index, [&](THead& h) { h.Offset_ViewZoom = Value; }, "SetOffset_ViewZoom");
}

TD3DVector TPreset::GetOffset_CamDirection(int32_t Index) const {
    return ReadHead(
        Index, TD3DVector{}, [](const THead& h) { return h.Offset_CamDirection; }, "GetOffset_CamDirection");
}

void TPreset::SetOffset_CamDirection(int32_t Index, const TD3DVector& Value) {
    WriteHead(
        Index, [&](THead& h) { h.Offset_CamDirection = Value; }, "SetOffset_CamDirection");
}

TD3DVector TPreset::GetOffset_CamPosition(int32_t Index) const {
    return ReadHead(
        Index, TD3DVector{}, [](const THead& h) { return h.Offset_CamPosition; }, "GetOffset_CamPosition");
}

void TPreset::SetOffset_CamPosition(int32_t Index, const TD3DVector& Value) {
    WriteHead(
        Index, [&](THead& h) { h.Offset_CamPosition = Value; }, "SetOffset_CamPosition");
}

float TPreset::GetOffset_CamViewingAngle(int32_t Index) const {
    return ReadHead(
        Index, 0.0f, [](const THead& h) { return h.Offset_CamViewingAngle; }, "GetOffset_CamViewingAngle");
}

void TPreset::SetOffset_CamViewingAngle(int32_t Index, float Value) {
    WriteHead(
        Index, [&](THead& h) { h.Offset_CamViewingAngle = Value; }, "SetOffset_CamViewingAngle");
}

// The area is tested before the lock is taken, because the lambda uses it as an array index and
// ReadHead checks the head index only.
bool TPreset::GetResulting_SoftedgeOverlapping(int32_t Index, TZRL_ViewportSoftedgeArea Area) const {
    if (!PresetCoreValidArea(Area))
        return false;
    return ReadHead(
        Index, false, [&](const THead& h) { return h.Resulting_SoftedgeArea[Area]; },
        "GetResulting_SoftedgeOverlapping");
}

// An invalid area is dropped without a log entry, unlike the refused enum values in SetEyeType and
// SetViewportAdjustment.
void TPreset::SetHeadSoftedgeOverlapping(int32_t Index, TZRL_ViewportSoftedgeArea Area, bool Value) {
    if (PresetCoreValidArea(Area))
        WriteHead(
            Index, [&](THead& h) { h.Resulting_SoftedgeArea[Area] = Value; }, "SetHeadSoftedgeOverlapping");
}

// Reads a different flag from the one SetHeadSoftedgeOverlapping writes, so the two can disagree
// for the same head and area.
bool TPreset::GetActuallyUsingSoftedgeArea(int32_t Index, TZRL_ViewportSoftedgeArea Area) const {
    if (!PresetCoreValidArea(Area))
        return false;
    return ReadHead(
        Index, false, [&](const THead& h) { return h.ActuallyUsingSoftedgeArea[Area]; },
        "GetActuallyUsingSoftedgeArea");
}

float TPreset::GetHeadSoftedgeCorrection(int32_t Index, TZRL_ViewportSoftedgeArea Area) const {
    if (!PresetCoreValidArea(Area))
        return 0;
    return ReadHead(
        Index, 0.0f, [&](const THead& h) { return h.SoftedgeCorrection[Area]; }, "GetHeadSoftedgeCorrection");
}

// Stores the number as given, with no range limit, change tag or recomputation.
void TPreset::SetHeadSoftedgeCorrection(int32_t Index, TZRL_ViewportSoftedgeArea Area, float Value) {
    if (PresetCoreValidArea(Area))
        WriteHead(
            Index, [&](THead& h) { h.SoftedgeCorrection[Area] = Value; }, "SetHeadSoftedgeCorrection");
}

} // namespace marlith
