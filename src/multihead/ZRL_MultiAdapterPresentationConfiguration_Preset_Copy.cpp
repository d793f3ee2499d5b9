// Whole-preset operations: copying, comparing, the soft-edge mask and
// soft-edge warp lookups, the renderer re-initialisation check and Activate.

#include "core/Globale_Definitionen_Texts.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_Names.h"
#include "multihead/ZRL_Multihead_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <algorithm>

#include <optional>

namespace marlith {

using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;
using THead = TZRL_SingleAdapterPresentationConfiguration;

namespace {

// Everything of a head but its owner; the found-object caches are emptied.
void PresetCopyHeadRecord(THead& Dest, const THead& Source) {
    // The fields are assigned one by one because a plain Dest = Source would bring over the
    // source's owner as well. A field added to THead has to be added here too, or CopyDataFrom and
    // CopyHeadFrom would silently leave the old value in the destination.
    Dest.HeadID = Source.HeadID;
    Dest.HeadDescription = Source.HeadDescription;
    Dest.ShowHeadDescription = Source.ShowHeadDescription;
    Dest.ViewportAdjustment = Source.ViewportAdjustment;
    Dest.EyeType = Source.EyeType;
    Dest.BlackHead = Source.BlackHead;
    Dest.Offset_ViewPlanePosition = Source.Offset_ViewPlanePosition;
    Dest.Offset_ViewZoom = Source.Offset_ViewZoom;
    Dest.Offset_CamDirection = Source.Offset_CamDirection;
    Dest.Offset_CamPosition = Source.Offset_CamPosition;
    Dest.Offset_CamViewingAngle = Source.Offset_CamViewingAngle;
    Dest.Resulting_SoftedgeArea = Source.Resulting_SoftedgeArea;
    Dest.ActuallyUsingSoftedgeArea = Source.ActuallyUsingSoftedgeArea;
    Dest.SoftedgeCorrection = Source.SoftedgeCorrection;
    Dest.SoftedgeManualOffset = Source.SoftedgeManualOffset;
    Dest.WarpEnabled = Source.WarpEnabled;
    Dest.WarpName = Source.WarpName;
    Dest.SoftedgeMaskName = Source.SoftedgeMaskName;
    Dest.SoftedgeMaskWarpEnabled = Source.SoftedgeMaskWarpEnabled;
    Dest.SoftedgeMaskWarpName = Source.SoftedgeMaskWarpName;
    // The cached pointers belong to the names the destination had before. Null makes
    // GetSoftedgeMaskConfiguration and GetSoftedgeMaskWarpConfiguration search again by the names
    // just copied; a kept pointer would go on delivering the mask or warp of the old name.
    Dest.SoftedgeMaskActuallyAssignedConfiguration.fill(nullptr);
    Dest.SoftedgeMaskWarpActuallyAssignedConfiguration.fill(nullptr);
    Dest.ColorManagement = Source.ColorManagement;
}

// Compares the settings of two heads and stops at the first group that differs.
// ShowHeadDescription, ActuallyUsingSoftedgeArea and the cached pointers take no part, so heads
// that differ only there count as the same; the preset file does not store these either.
bool PresetCopySameHead(const THead& A, const THead& B) {
    if (A.HeadID != B.HeadID || !TextEquals(A.HeadDescription, B.HeadDescription) ||
        A.ViewportAdjustment != B.ViewportAdjustment || A.EyeType != B.EyeType || A.BlackHead != B.BlackHead)
        return false;
    // The offsets are compared exactly, without tolerance: a viewing angle of 10.0 against
    // 10.00001 makes the heads different.
    if (!(A.Offset_ViewPlanePosition == B.Offset_ViewPlanePosition) ||
        !(A.Offset_ViewZoom == B.Offset_ViewZoom) || !(A.Offset_CamDirection == B.Offset_CamDirection) ||
        !(A.Offset_CamPosition == B.Offset_CamPosition) ||
        !(A.Offset_CamViewingAngle == B.Offset_CamViewingAngle))
        return false;
    if (A.Resulting_SoftedgeArea != B.Resulting_SoftedgeArea ||
        !(A.SoftedgeCorrection == B.SoftedgeCorrection) ||
        !(A.SoftedgeManualOffset == B.SoftedgeManualOffset))
        return false;
    if (A.WarpEnabled != B.WarpEnabled || !TextEquals(A.WarpName, B.WarpName))
        return false;
    // Masks and their warps have names for the four edges only, so the loop stops at vsaBottom and
    // leaves out vsaCenter. It relies on the four edge values following each other without a gap
    // from vsaLeft to vsaBottom.
    for (int a = vsaLeft; a <= vsaBottom; ++a) {
        const size_t s = size_t(a);
        if (!TextEquals(A.SoftedgeMaskName[s], B.SoftedgeMaskName[s]) ||
            A.SoftedgeMaskWarpEnabled[s] != B.SoftedgeMaskWarpEnabled[s] ||
            !TextEquals(A.SoftedgeMaskWarpName[s], B.SoftedgeMaskWarpName[s]))
            return false;
    }
    return ColormanagementShaderStatusEquals(A.ColorManagement, B.ColorManagement);
}

} // namespace

// Takes over name, description, mode flags and global values of another preset, and its heads if
// CopyHeads is set. Nothing is returned: when a lock times out or this preset is read-only, it
// stays as it was and the caller is not told. A null source and the preset itself are ignored.
void TPreset::CopyDataFrom(TPreset* SourcePreset, bool CopyHeads, bool UpdateNameChangedSinceLastSavingFLAG) {
    if (!SourcePreset || SourcePreset == this)
        return;
    // The frame thread must never see a half-copied rendered preset.
    TZRL_MultiheadRenderer* renderer = Renderer();
    // Evaluated once and kept, because the same answer decides at the end whether the rendering
    // section is left. Asking again there could give another result if the manager switched
    // presets meanwhile, and enter and leave would no longer match.
    const bool rendered = renderer && IsRenderedPresetOfManager();
    if (rendered && !renderer->EnterCriticalSection_Rendering(PresetLockTimeOutMS())) {
        RendererLog(QStringLiteral("TZRL_MultiAdapterPresentationConfiguration_Preset.CopyDataFrom "
                                   "error: rendering lock not obtained"));
        return;
    }
    // Both flags carry results out of the locked block, so that the manager and the renderer are
    // called after the preset locks are released.
    bool copied = false;
    bool stereoEyeValues = false;
    {
        // One lock order everywhere: the rendered preset before any other
        // (its layout updates the current preset while holding its own lock).
        // Copying the rendered preset into the current one therefore takes
        // the source first.
        const bool sourceFirst = SourcePreset->IsRenderedPresetOfManager();
        // The optionals let the read lock be taken either before or after the write lock while
        // both live to the end of the block. If the source is the rendered preset, early is filled
        // and the order is source, then this; otherwise late is filled and the order is this, then
        // source.
        std::optional<TReadAccess> early;
        if (sourceFirst)
            early.emplace(*SourcePreset, "CopyDataFrom");
        TWriteAccess w(*this, "CopyDataFrom");
        std::optional<TReadAccess> late;
        if (!sourceFirst)
            late.emplace(*SourcePreset, "CopyDataFrom");
        // Just one of the two optionals holds a value, and only that one may be dereferenced. The
        // result tells whether the read lock was obtained.
        const bool r = sourceFirst ? bool(*early) : bool(*late);
        // FReadOnly is tested under the write lock, and all three conditions are settled before
        // the first field changes, so a refused copy leaves no partial result.
        if (w && r && !FReadOnly) {
            const TPreset& src = *SourcePreset;
            // Marks the preset as being changed until all values are in, so that no layout is
            // worked out from a mixture of old and new ones. The matching call with false has to
            // be reached on every path through this block.
            SetWithinUpdate(true);
            FReadOnly = false;
            FKTRLANClientMode.store(src.FKTRLANClientMode.load());
            FKTRLANServerMode.store(src.FKTRLANServerMode.load());
            FNoUpdateMode.store(src.FNoUpdateMode.load());
            // Has to run before FName is overwritten, since it compares the old name with the new
            // one. A preset named "Wall" that takes over "Dome" gets true; one that had no name,
            // or already had the same one, gets false. SaveTo uses the flag to decide whether to
            // ask before overwriting a file.
            if (UpdateNameChangedSinceLastSavingFLAG)
                FNameChangedSinceLastSaving = !FName.isEmpty() && !TextEquals(FName, src.FName);
            FName = src.FName;
            FDescription = src.FDescription;
            // Without CopyHeads the number of heads and their settings stay, and only the
            // preset-wide values change.
            if (CopyHeads) {
                // The count goes through SetAdaptersCount_Locked, and the loop then runs to the
                // smaller of the two real sizes. Should the resulting size differ from the one
                // asked for, no index leaves either vector.
                SetAdaptersCount_Locked(int32_t(src.FAdapterConfigs.size()));
                const size_t n = std::min(FAdapterConfigs.size(), src.FAdapterConfigs.size());
                for (size_t i = 0; i < n; ++i)
                    PresetCopyHeadRecord(FAdapterConfigs[i], src.FAdapterConfigs[i]);
            }
            CopyGlobalsFrom_Locked(src);
            // Read after CopyGlobalsFrom_Locked, so it reflects the stereo values just copied and
            // not the former ones. It is worked out here because the fields may only be relied on
            // while the lock is held.
            stereoEyeValues = FStereo3D_Enable && FStereo3D_Mode_NVidia3DVisionDirectMode &&
                              FStereo3D_Use_NVidia3DVision_EyeSettings;
            SetWithinUpdate(false);
            copied = true;
        }
    }
    if (copied && FAssigned_Manager) {
        const TPreset* current = FAssigned_Manager->CurrentPreset();
        // The change tag is raised only if there is a current preset and it is in neither LAN
        // mode. The current preset decides this, which need not be the one copied into.
        if (current && !current->KTRLANClientMode() && !current->KTRLANServerMode())
            FAssigned_Manager->IncChangeTag();
        // A true rendered implies a renderer, so the pointer needs no second test. The requests
        // are made only in multihead mode and only for the rendered preset; a copy into any other
        // preset does not touch the renderer.
        if (rendered && renderer->ActuallyUsingMultiheadMode()) {
            renderer->SetNeedsCameraAndViewUpdate(true);
            renderer->SetNeedsAdjustGlobalViewPort(true);
            renderer->SetNeedsMultihead_ForceCheckForRenderSettingsAdjustments(true);
            if (stereoEyeValues)
                renderer->SetStereo3D_ModeNVida3DVision_SetEyeValues_AtNextCheck(true);
        }
    }
    // Left only after the update requests are set, so the frame thread finds the new values
    // together with the requests that belong to them. There is no guard object, so a return added
    // further up after the section was entered must leave it first.
    if (rendered)
        renderer->LeaveCriticalSection_Rendering();
}

// Expects the caller to hold the write lock of this preset and at least the read lock of Source.
// Name, description, heads and the LAN and no-update flags are not handled here but in
// CopyDataFrom. A new preset-wide setting usually belongs in three places: here, in
// SameDataAs_Locked and in VisitFileGlobals.
void TPreset::CopyGlobalsFrom_Locked(const TPreset& Source) {
    FNumLines = Source.FNumLines;
    FMode = Source.FMode;
    FAutomatic_SoftedgeMaskCalculation = Source.FAutomatic_SoftedgeMaskCalculation;
    FDrawSoftedgeMasks = Source.FDrawSoftedgeMasks;
    FAspectratio_Resulting = Source.FAspectratio_Resulting;
    FAspectratio_Preset_From_Project = Source.FAspectratio_Preset_From_Project;
    FAspectratio_Head_From_Project = Source.FAspectratio_Head_From_Project;
    FFitAspectRatioCF = Source.FFitAspectRatioCF;
    FFit_ZoomToVPlanePositions = Source.FFit_ZoomToVPlanePositions;
    FAutomatic_ViewPlanePosition = Source.FAutomatic_ViewPlanePosition;
    FAutomatic_Zoom = Source.FAutomatic_Zoom;
    FAutomatic_CamDirection = Source.FAutomatic_CamDirection;
    FAutomatic_CamPosition = Source.FAutomatic_CamPosition;
    FAutoOffset_ViewPlanePosition = Source.FAutoOffset_ViewPlanePosition;
    FAutoOffset_Zoom = Source.FAutoOffset_Zoom;
    FAutoOffset_CamDirection = Source.FAutoOffset_CamDirection;
    FAutoOffset_CamPosition = Source.FAutoOffset_CamPosition;
    FAspectratio_CorrectionFactor = Source.FAspectratio_CorrectionFactor;
    // This factor is copied but neither compared by SameDataAs_Locked nor stored in the preset
    // file; the same holds for FViewPortScalingFactorMerker below.
    FViewportZoomCorrectionFactor = Source.FViewportZoomCorrectionFactor;
    FAspectratio_Preset = Source.FAspectratio_Preset;
    FAspectratio_Head = Source.FAspectratio_Head;
    FResulting_SoftedgeOverlapping = Source.FResulting_SoftedgeOverlapping;
    FSoftedgeCorrectionOffset = Source.FSoftedgeCorrectionOffset;
    FSoftedgeCorrectionOffsetY = Source.FSoftedgeCorrectionOffsetY;
    FSoftedgeCorrectionOffsetCenterBrightness = Source.FSoftedgeCorrectionOffsetCenterBrightness;
    FExpandView = Source.FExpandView;
    FExpandView_From_Project = Source.FExpandView_From_Project;
    FEnable_UserViewportZoomFactor = Source.FEnable_UserViewportZoomFactor;
    FUserViewportZoomFactor = Source.FUserViewportZoomFactor;
    FEnable_UserViewportPositionOffset = Source.FEnable_UserViewportPositionOffset;
    FUserViewportPositionOffset = Source.FUserViewportPositionOffset;
    FEnable_UserPerHeadZoomFactor = Source.FEnable_UserPerHeadZoomFactor;
    FUserPerHeadZoomFactor = Source.FUserPerHeadZoomFactor;
    FEnable_UserCameraViewingAngle = Source.FEnable_UserCameraViewingAngle;
    FUserCameraViewingAngle = Source.FUserCameraViewingAngle;
    FEnable_UserWorldScaling = Source.FEnable_UserWorldScaling;
    FUserWorldScaling = Source.FUserWorldScaling;
    FViewPortScalingFactorMerker = Source.FViewPortScalingFactorMerker;
    FStereo3D_Enable = Source.FStereo3D_Enable;
    FStereo3D_Mode_NVidia3DVisionDirectMode = Source.FStereo3D_Mode_NVidia3DVisionDirectMode;
    FStereo3D_Use_NVidia3DVision_EyeSettings = Source.FStereo3D_Use_NVidia3DVision_EyeSettings;
    FStereo3D_Convergence_NvAPI = Source.FStereo3D_Convergence_NvAPI;
    FStereo3D_SeparationPercentage_NvAPI = Source.FStereo3D_SeparationPercentage_NvAPI;
    FStereo3D_EyeSeparation_NvAPI = Source.FStereo3D_EyeSeparation_NvAPI;
    FStereo3D_Convergence = Source.FStereo3D_Convergence;
    FStereo3D_SeparationPercentage = Source.FStereo3D_SeparationPercentage;
    FStereo3D_EyeSeparation = Source.FStereo3D_EyeSeparation;
    FVR_Enabled = Source.FVR_Enabled;
    FVR_UseEyeProjectionFromHMD = Source.FVR_UseEyeProjectionFromHMD;
    FVR_Type = Source.FVR_Type;
}

// Copies one head over another, within a preset or between two. Both numbers count from 0 and must
// name existing heads: with three heads 0 to 2 are accepted, while 3 and -1 give false. The number
// of heads is never changed.
bool TPreset::CopyHeadFrom(TPreset* SourcePreset, int32_t SourceNr, int32_t DestNr) {
    if (!SourcePreset)
        return false;
    if (SourcePreset == this) {
        // Within one preset the write lock covers reading and writing, so no second access to the
        // same preset is taken. The bounds are checked under it, since the number of heads may
        // change before it is held.
        TWriteAccess w(*this, "CopyHeadFrom");
        const int32_t n = int32_t(FAdapterConfigs.size());
        if (!w || DestNr < 0 || DestNr >= n || SourceNr < 0 || SourceNr >= n)
            return false;
        // A copy by value keeps the source apart from the destination even if both numbers are
        // equal. In that case the head keeps its settings and only loses its cached pointers.
        const THead source = FAdapterConfigs[size_t(SourceNr)];
        PresetCopyHeadRecord(FAdapterConfigs[size_t(DestNr)], source);
        return true;
    }
    TWriteAccess w(*this, "CopyHeadFrom");
    TReadAccess r(*SourcePreset, "CopyHeadFrom");
    if (!w || !r || DestNr < 0 || DestNr >= int32_t(FAdapterConfigs.size()) || SourceNr < 0 ||
        SourceNr >= int32_t(SourcePreset->FAdapterConfigs.size()))
        return false;
    PresetCopyHeadRecord(FAdapterConfigs[size_t(DestNr)], SourcePreset->FAdapterConfigs[size_t(SourceNr)]);
    return true;
}

// False means "different or not known": it is also the answer for a null preset and when a lock is
// not obtained in time.
bool TPreset::SameDataAs(const TPreset* Preset) const {
    if (!Preset)
        return false;
    TReadAccess r(*this, "SameDataAs");
    if (!r)
        return false;
    // For a comparison with itself the read lock already held is enough, and a second one on the
    // same preset is not requested.
    if (Preset == this)
        return SameDataAs_Locked(*this);
    TReadAccess other(*Preset, "SameDataAs");
    return other && SameDataAs_Locked(*Preset);
}

// Needs both presets locked for reading. Tests run from preset-wide values to heads and end at the
// first difference. The descriptions are joined before comparing, so the split into list entries
// does not matter: one entry "a\r\nb" equals the two entries "a" and "b". LAN modes and no-update
// mode are left out.
bool TPreset::SameDataAs_Locked(const TPreset& O) const {
    if (!TextEquals(FName, O.FName) ||
        !TextEquals(FDescription.join(QStringLiteral("\r\n")), O.FDescription.join(QStringLiteral("\r\n"))) ||
        FAdapterConfigs.size() != O.FAdapterConfigs.size() || FNumLines != O.FNumLines || FMode != O.FMode ||
        FAspectratio_Preset_From_Project != O.FAspectratio_Preset_From_Project ||
        FAspectratio_Head_From_Project != O.FAspectratio_Head_From_Project ||
        FDrawSoftedgeMasks != O.FDrawSoftedgeMasks ||
        FAutomatic_SoftedgeMaskCalculation != O.FAutomatic_SoftedgeMaskCalculation ||
        FFitAspectRatioCF != O.FFitAspectRatioCF ||
        FFit_ZoomToVPlanePositions != O.FFit_ZoomToVPlanePositions ||
        FAutomatic_ViewPlanePosition != O.FAutomatic_ViewPlanePosition ||
        FAutomatic_Zoom != O.FAutomatic_Zoom || FAutomatic_CamDirection != O.FAutomatic_CamDirection ||
        FAutomatic_CamPosition != O.FAutomatic_CamPosition)
        return false;
    if (!(FAspectratio_CorrectionFactor == O.FAspectratio_CorrectionFactor) ||
        !(FAspectratio_Preset == O.FAspectratio_Preset) || !(FAspectratio_Head == O.FAspectratio_Head) ||
        !(FAutoOffset_ViewPlanePosition == O.FAutoOffset_ViewPlanePosition) ||
        !(FAutoOffset_Zoom == O.FAutoOffset_Zoom) ||
        !(FAutoOffset_CamDirection == O.FAutoOffset_CamDirection) ||
        !(FAutoOffset_CamPosition == O.FAutoOffset_CamPosition) ||
        !(FResulting_SoftedgeOverlapping == O.FResulting_SoftedgeOverlapping) ||
        !(FSoftedgeCorrectionOffset == O.FSoftedgeCorrectionOffset) ||
        !(FSoftedgeCorrectionOffsetY == O.FSoftedgeCorrectionOffsetY) ||
        FSoftedgeCorrectionOffsetCenterBrightness != O.FSoftedgeCorrectionOffsetCenterBrightness ||
        FExpandView != O.FExpandView || FExpandView_From_Project != O.FExpandView_From_Project)
        return false;
    if (FEnable_UserPerHeadZoomFactor != O.FEnable_UserPerHeadZoomFactor ||
        !(FUserPerHeadZoomFactor == O.FUserPerHeadZoomFactor) ||
        FEnable_UserViewportZoomFactor != O.FEnable_UserViewportZoomFactor ||
        !(FUserViewportZoomFactor == O.FUserViewportZoomFactor) ||
        FEnable_UserViewportPositionOffset != O.FEnable_UserViewportPositionOffset ||
        !(FUserViewportPositionOffset == O.FUserViewportPositionOffset) ||
        FEnable_UserCameraViewingAngle != O.FEnable_UserCameraViewingAngle ||
        !(FUserCameraViewingAngle == O.FUserCameraViewingAngle) ||
        FEnable_UserWorldScaling != O.FEnable_UserWorldScaling || !(FUserWorldScaling == O.FUserWorldScaling))
        return false;
    if (FStereo3D_Enable != O.FStereo3D_Enable ||
        FStereo3D_Mode_NVidia3DVisionDirectMode != O.FStereo3D_Mode_NVidia3DVisionDirectMode ||
        !(FStereo3D_Convergence_NvAPI == O.FStereo3D_Convergence_NvAPI) ||
        !(FStereo3D_SeparationPercentage_NvAPI == O.FStereo3D_SeparationPercentage_NvAPI) ||
        !(FStereo3D_EyeSeparation_NvAPI == O.FStereo3D_EyeSeparation_NvAPI) ||
        FStereo3D_Use_NVidia3DVision_EyeSettings != O.FStereo3D_Use_NVidia3DVision_EyeSettings ||
        !(FStereo3D_Convergence == O.FStereo3D_Convergence) ||
        !(FStereo3D_SeparationPercentage == O.FStereo3D_SeparationPercentage) ||
        !(FStereo3D_EyeSeparation == O.FStereo3D_EyeSeparation) || FVR_Enabled != O.FVR_Enabled ||
        FVR_UseEyeProjectionFromHMD != O.FVR_UseEyeProjectionFromHMD || FVR_Type != O.FVR_Type)
        return false;
    // Indexing both vectors with the same i relies on the size comparison at the top of the
    // function.
    for (size_t i = 0; i < FAdapterConfigs.size(); ++i)
        if (!PresetCopySameHead(FAdapterConfigs[i], O.FAdapterConfigs[i]))
            return false;
    return true;
}

// Returns the mask object for one edge of a head and remembers it in the head. Null is returned
// for a bad area or index, a lock not obtained, a preset without heads, a missing renderer or a
// name for which the renderer returns null.
TZRL_SoftedgeMaskConfiguration* TPreset::GetSoftedgeMaskConfiguration(int32_t Index,
                                                                      TZRL_ViewportSoftedgeArea Area) {
    if (int(Area) >= ZRL_ViewportSoftedgeAreaCount || Index < 0)
        return nullptr;
    // Filling the cache (and a missing name) changes the head.
    TWriteAccess w(*this, "GetSoftedgeMaskConfiguration");
    if (!w || FAdapterConfigs.empty())
        return nullptr;
    // An index past the end means the last head: with two heads, index 5 becomes min(5, 1) = 1.
    // GetSoftedgeMaskWarpConfiguration differs here and returns null.
    THead& head = FAdapterConfigs[size_t(std::min<int32_t>(Index, int32_t(FAdapterConfigs.size()) - 1))];
    if (TZRL_SoftedgeMaskConfiguration* found = head.SoftedgeMaskActuallyAssignedConfiguration[Area])
        return found;
    // The name is written into the head, so it is also what a later Save stores and SameDataAs
    // compares.
    if (head.SoftedgeMaskName[Area].isEmpty())
        head.SoftedgeMaskName[Area] = QStringLiteral("Default");
    TZRL_MultiheadRenderer* renderer = Renderer();
    TZRL_SoftedgeMaskConfiguration* found =
        renderer ? renderer->GetSoftedgeMaskByName(Multihead_BareName(head.SoftedgeMaskName[Area])) : nullptr;
    // Null in the cache stands for "not found yet", so an unsuccessful search is repeated on the
    // next call and succeeds once the renderer knows the mask.
    head.SoftedgeMaskActuallyAssignedConfiguration[Area] = found;
    return found;
}

// Works like the mask lookup, but accepts only indexes of existing heads and searches only for an
// edge whose warp is enabled.
TZRL_WarpConfiguration* TPreset::GetSoftedgeMaskWarpConfiguration(int32_t Index,
                                                                  TZRL_ViewportSoftedgeArea Area) {
    if (int(Area) >= ZRL_ViewportSoftedgeAreaCount)
        return nullptr;
    TWriteAccess w(*this, "GetSoftedgeMaskWarpConfiguration");
    if (!w || Index < 0 || Index >= int32_t(FAdapterConfigs.size()))
        return nullptr;
    THead& head = FAdapterConfigs[size_t(Index)];
    if (head.SoftedgeMaskWarpEnabled[Area] && !head.SoftedgeMaskWarpActuallyAssignedConfiguration[Area]) {
        // An empty name is replaced by one made from head index and edge, so each edge has its own
        // default. The file reader uses the same call as its default, which keeps loaded and
        // looked-up names alike.
        if (head.SoftedgeMaskWarpName[Area].isEmpty())
            head.SoftedgeMaskWarpName[Area] = Renderer_DefaultSoftedgeMaskName(QString(), Index, Area);
        TZRL_MultiheadRenderer* renderer = Renderer();
        head.SoftedgeMaskWarpActuallyAssignedConfiguration[Area] =
            renderer ? renderer->GetSoftedgeWarpByName(Multihead_BareName(head.SoftedgeMaskWarpName[Area]))
                     : nullptr;
    }
    return head.SoftedgeMaskWarpActuallyAssignedConfiguration[Area];
}

// Compares what this preset needs with what the renderer was set up for and asks for a
// re-initialisation where they differ. True means at least one was asked for. Only the rendered
// preset of an initialised renderer in multihead mode is considered.
bool TPreset::CheckFor_RendererReInit_BecauseMultiheadSettingsChanged() {
    TZRL_MultiheadRenderer* renderer = Renderer();
    if (!renderer)
        return false;
    // The state is held as a local copy, so the tests below judge the renderer as it was on entry,
    // even after a ForceReInitialize further up.
    const TZRL_MultiheadRendererState state = renderer->RendererState();
    if (!state.Renderer_Initialized || !renderer->ActuallyUsingMultiheadMode() ||
        !IsRenderedPresetOfManager())
        return false;
    // The three settings are copied out under the read lock, and the lock is released before the
    // renderer is called, so no preset lock is held during ForceReInitialize.
    bool vr = false;
    bool stereo = false;
    bool directMode = false;
    {
        TReadAccess r(*this, "CheckFor_RendererReInit_BecauseMultiheadSettingsChanged");
        if (!r)
            return false;
        vr = FVR_Enabled;
        stereo = FStereo3D_Enable;
        directMode = FStereo3D_Mode_NVidia3DVisionDirectMode;
    }
    bool result = false;
    const bool needsTexture = renderer->WarpEnabledForHead(-1) || state.Backbuffer_PostProcessing_Enabled ||
                              state.Used_MultisamplingType != 0;
    // Acts in both directions: a texture that is needed but missing, and one that exists but is no
    // longer needed. It does not return, because the VR and stereo tests below ask with a
    // different first flag and still have to run.
    if (needsTexture != state.Backbuffer_RenderTargetTexture_Enabled) {
        renderer->ForceReInitialize(QStringLiteral("Multihead backbuffer rendertarget-texture mode changed"),
                                    false, false, false, 0);
        result = true;
    }
    if (vr) {
        // VR is not run on the legacy Direct3D 9 interface. The API is changed before the
        // re-initialisation is requested, so that the request already finds the new setting. With
        // another API only a missing Direct3D 11 device leads to a request.
        if (state.RenderAPI == rAPI_Direct3D9_Legacy) {
            renderer->SetRenderAPI(rAPI_Direct3D9_Ex);
            renderer->ForceReInitialize(
                QStringLiteral("VR enabled with Direct3D9 legacy mode enabled -> changing to Direct3D9Ex"),
                true, false, false, 0);
            result = true;
        } else if (!state.HasD3D11Device) {
            renderer->ForceReInitialize(QStringLiteral("VR enabled with missing Direct3D11 device"), true,
                                        false, false, 0);
            result = true;
        }
    }
    if (directMode && stereo && !state.NvAPI_3DVision_DirectMode) {
        renderer->ForceReInitialize(QStringLiteral("Enabled nVidia 3D Vision direct mode"), true, false,
                                    false, 0);
        return true;
    }
    // Reacts to the direct-mode setting alone. If it is still set and only stereo was switched
    // off, neither this test nor the one above applies and the mode stays active.
    if (!directMode && state.NvAPI_3DVision_DirectMode) {
        renderer->ForceReInitialize(QStringLiteral("Disabled nVidia 3D Vision direct mode"), true, false,
                                    false, 0);
        return true;
    }
    return result;
}

// No preset lock is held while the manager switches presets: it takes the
// rendering lock and then preset write locks.
void TPreset::Activate() {
    // A preset without a manager cannot become current, and the call then does nothing.
    if (FAssigned_Manager)
        FAssigned_Manager->SetCurrentPreset(this);
}

} // namespace marlith
