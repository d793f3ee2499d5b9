#pragma once

// A multi-head preset: which display heads exist, where each sits on the view
// plane, how neighbouring heads overlap with soft edges, and which warp, masks
// and colour management each uses. Every preset belongs to a preset manager
// (TZRL_MultiAdapterPresentationConfiguration_Preset_Manager) or to nobody
// (network presets, snapshots).
//
// Locking: each preset has a reader/writer section. Getters take it for
// reading, every change takes it for writing (also loading, reading a network
// form and filling the found-object caches). Both kinds nest in a thread;
// every wait is bounded (PresetLockTimeOutMS()) and a lock that is not obtained
// is logged and the operation skipped. A thread that reads and then writes
// (an upgrade) therefore never waits without limit.
//
// Change signalling: LastChangeTAG rises with the setters that count and with
// a layout computation that changed anything that SameDataAs compares.

#include "multihead/ZRL_Multihead_Types.h"

#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace marlith {

class TZRLMultiReadSingleWriteAccessSection;
class TZRL_MultiAdapterPresentationConfiguration_Preset;
class TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;
class TZRL_MultiheadRenderer;
class TZRL_SoftedgeMaskConfiguration;
class TZRL_WarpConfiguration;
class TZRLIniFile;

// The waiting time of every preset lock and of the manager's lock: 10000 ms
// unless a test shortens it.
inline constexpr int DefaultPresetLockTimeOutMS = 10000;
int PresetLockTimeOutMS();
void SetPresetLockTimeOutForTesting(int MS);
inline constexpr int32_t PresetMaxHeads = 100;

enum TZRL_MultiAdapterPresentationConfiguration_Preset_Mode : uint8_t {
    pmDirect = 0,
    pmLeftToRight = 1,
    pmRightToLeft = 2
};
inline constexpr int ZRL_PresetModeMax = pmRightToLeft;

// Where a head's viewport sits inside the head when the aspect ratios differ.
enum TZRL_SingleAdapterPresentationConfiguration_ViewportAdjustment : uint8_t {
    vaCentered = 0,
    vaLeftTop = 1,
    vaCenteredTop = 2,
    vaRightTop = 3,
    vaLeftCentered = 4,
    vaRightCentered = 5,
    vaLeftBottom = 6,
    vaCenteredBottom = 7,
    vaRightBottom = 8
};
inline constexpr int ZRL_ViewportAdjustmentMax = vaRightBottom;

using TZRL_SoftedgeAreaBoolArray = std::array<bool, ZRL_ViewportSoftedgeAreaCount>;
using TZRL_SoftedgeAreaFloatArray = std::array<float, ZRL_ViewportSoftedgeAreaCount>;
using TZRL_SoftedgeAreaStringArray = std::array<QString, ZRL_ViewportSoftedgeAreaCount>;

// Two single-precision values (a point on the view plane, a zoom pair).
struct TZRL_PointSingle {
    float X = 0;
    float Y = 0;
    friend bool operator==(const TZRL_PointSingle&, const TZRL_PointSingle&) = default;
};

// The configuration of one head. A value-initialised record is all zero,
// false, empty or null.
struct TZRL_SingleAdapterPresentationConfiguration {
    TZRL_MultiAdapterPresentationConfiguration_Preset* AssignedConfiguration = nullptr; // not owned
    int32_t HeadID = 0;
    QString HeadDescription;
    TZRL_SingleAdapterPresentationConfiguration_ViewportAdjustment ViewportAdjustment = vaCentered;
    TZRL_Renderer_HeadEyeType EyeType = etMonoEye;
    bool BlackHead = false;
    TZRL_PointSingle Offset_ViewPlanePosition;
    TZRL_PointSingle Offset_ViewZoom;
    TD3DVector Offset_CamDirection{};
    TD3DVector Offset_CamPosition{};
    float Offset_CamViewingAngle = 0;
    TZRL_SoftedgeAreaBoolArray Resulting_SoftedgeArea{};
    TZRL_SoftedgeAreaFloatArray SoftedgeCorrection{};
    TZRL_SoftedgeAreaFloatArray SoftedgeManualOffset{};
    TZRL_SoftedgeAreaStringArray SoftedgeMaskName;
    std::array<TZRL_SoftedgeMaskConfiguration*, ZRL_ViewportSoftedgeAreaCount>
        SoftedgeMaskActuallyAssignedConfiguration{};
    bool WarpEnabled = false;
    QString WarpName;
    TZRL_SoftedgeAreaBoolArray SoftedgeMaskWarpEnabled{};
    TZRL_SoftedgeAreaStringArray SoftedgeMaskWarpName;
    std::array<TZRL_WarpConfiguration*, ZRL_ViewportSoftedgeAreaCount>
        SoftedgeMaskWarpActuallyAssignedConfiguration{};
    TZRL_ColormanagementShaderStatus ColorManagement{};
    TZRL_SoftedgeAreaBoolArray ActuallyUsingSoftedgeArea{};
    bool ShowHeadDescription = false;
};
using PZRL_SingleAdapterPresentationConfiguration = TZRL_SingleAdapterPresentationConfiguration*;

// A head record kept across modal questions and dialogs. A head of a preset
// is kept as its preset and place: the preset's heads move when their count
// changes (a head configuration from the show server), so it is looked up
// at each use (nil once gone). A record of no preset is the keeper's and is
// used as it is.
class TZRL_HeadPlace {
public:
    void Assign(TZRL_SingleAdapterPresentationConfiguration* Head);
    TZRL_SingleAdapterPresentationConfiguration* Get() const;

private:
    TZRL_SingleAdapterPresentationConfiguration* FRecord = nullptr;
    TZRL_MultiAdapterPresentationConfiguration_Preset* FPreset = nullptr;
    int32_t FIndex = -1;
};

class TZRL_MultiAdapterPresentationConfiguration_Preset {
public:
    using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;
    using TManager = TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;
    using THead = TZRL_SingleAdapterPresentationConfiguration;

    // A preset with the defaults and one head.
    explicit TZRL_MultiAdapterPresentationConfiguration_Preset(TManager* _Assigned_Manager);
    virtual ~TZRL_MultiAdapterPresentationConfiguration_Preset();
    TZRL_MultiAdapterPresentationConfiguration_Preset(const TPreset&) = delete;
    TPreset& operator=(const TPreset&) = delete;

    // Shared access for a caller that reads several values or head records
    // at once (the renderer's viewport computation); false when not obtained.
    bool ObjectCS_Enter() const;
    void ObjectCS_Leave() const;

    // The layout computation: every head's view-plane position, zoom, camera
    // steps and soft-edge areas from the mode, heads, lines and aspect
    // ratios. Always answers false.
    bool Update_Preset();

    // Copying, comparing, soft-edge lookups, renderer checks.
    void CopyDataFrom(TPreset* SourcePreset, bool CopyHeads, bool UpdateNameChangedSinceLastSavingFLAG);
    bool CopyHeadFrom(TPreset* SourcePreset, int32_t SourceNr, int32_t DestNr);
    bool SameDataAs(const TPreset* Preset) const;
    TZRL_SoftedgeMaskConfiguration* GetSoftedgeMaskConfiguration(int32_t Index,
                                                                 TZRL_ViewportSoftedgeArea Area);
    TZRL_WarpConfiguration* GetSoftedgeMaskWarpConfiguration(int32_t Index, TZRL_ViewportSoftedgeArea Area);
    bool CheckFor_RendererReInit_BecauseMultiheadSettingsChanged();
    // Makes this preset the manager's current one.
    void Activate();

    // The preset file. Load answers whether the file was read; a missing or
    // unreadable file changes nothing and writes nothing. Save answers
    // whether the preset was written to disk.
    bool Load(const QString& FileName, bool LoadOnlyNoUpdate);
    // Load in two steps, for callers that hold a lock the output's frame
    // thread waits for: ReadFile reads the file into memory before that
    // lock is taken (nullptr, said in the log, when it is missing, cannot
    // be read or holds no preset); LoadFromFile then takes its values over.
    static std::unique_ptr<TZRLIniFile> ReadFile(const QString& FileName);
    bool LoadFromFile(const TZRLIniFile& File, bool LoadOnlyNoUpdate);
    bool Save(const QString& FileName, bool ForceSaving);
    // The same; ErrorText says why the file could not be read or written,
    // and stays empty when nothing was written on purpose (a read-only
    // preset, or an overwrite the operator refused).
    bool Save(const QString& FileName, bool ForceSaving, QString& ErrorText) {
        return SaveTo(FileName, ForceSaving, &ErrorText);
    }

    // The network text forms.
    QString AdapterConfigToString(int32_t AdapterConfigIndex) const;
    bool StringToAdapterConfig(int32_t AdapterConfigIndex, QString& InputStr);
    QString PresetMainConfigToString() const;
    bool StringToPresetMainConfig(QString& InputStr);

    // ---- State --------------------------------------------------------------
    TManager* Assigned_Manager() const { return FAssigned_Manager; }
    bool WithinUpdate() const { return FWithinUpdate.load() > 0; }
    void SetWithinUpdate(bool Value);
    int32_t LastChangeTAG() const { return FLastChangeTAG.load(); }
    bool ReadOnly() const;
    bool NameChangedSinceLastSaving() const;
    QString Name() const { return GetName(); }
    QString GetName() const;
    void SetName(const QString& Value);
    QString Filename() const { return GetFilename(); }
    QString GetFilename() const;
    QStringList Description() const;
    void SetDescription(const QStringList& Value);
    bool NoUpdateMode() const { return FNoUpdateMode.load(); }
    void SetNoUpdateMode(bool Value) { FNoUpdateMode.store(Value); }
    bool KTRLANClientMode() const { return FKTRLANClientMode.load(); }
    void SetKTRLANClientMode(bool Value) { FKTRLANClientMode.store(Value); }
    bool KTRLANServerMode() const { return FKTRLANServerMode.load(); }
    void SetKTRLANServerMode(bool Value) { FKTRLANServerMode.store(Value); }
    int32_t AdaptersCount() const { return GetAdaptersCount(); }
    int32_t GetAdaptersCount() const;
    void SetAdaptersCount(int32_t Value);
    // The renderer's OpenVR support is active (not the preset's own switch).
    bool VR_IsCurrentlyEnabled() const;

    // ---- Preset-wide values (getters read under the lock) --------------------
    TZRL_MultiAdapterPresentationConfiguration_Preset_Mode Mode() const;
    bool Aspectratio_Preset_From_Project() const;
    bool Aspectratio_Head_From_Project() const;
    bool ExpandView() const;
    bool ExpandView_From_Project() const;
    float Aspectratio_Resulting() const;
    float Aspectratio_Preset() const;
    float Aspectratio_Head() const;
    float Aspectratio_CorrectionFactor() const;
    float ViewportZoomCorrectionFactor() const;
    float ViewPortScalingFactorMerker() const;
    bool DrawSoftedgeMasks() const;
    bool Automatic_SoftedgeMaskCalculation() const;
    TZRL_PointSingle Resulting_SoftedgeOverlapping() const;
    float SoftedgeCorrectionOffset() const;
    float SoftedgeCorrectionOffsetY() const;
    int32_t SoftedgeCorrectionOffsetCenterBrightness() const;
    bool FitAspectRatioCF() const;
    bool Fit_ZoomToVPlanePositions() const;
    bool Enable_UserViewportZoomFactor() const;
    TZRL_PointSingle UserViewportZoomFactor() const;
    bool Enable_UserPerHeadZoomFactor() const;
    TZRL_PointSingle UserPerHeadZoomFactor() const;
    bool Enable_UserCameraViewingAngle() const;
    float UserCameraViewingAngle() const;
    bool Enable_UserWorldScaling() const;
    float UserWorldScaling() const;
    bool Enable_UserViewportPositionOffset() const;
    TZRL_PointSingle UserViewportPositionOffset() const;
    bool Automatic_ViewPlanePosition() const;
    bool Automatic_Zoom() const;
    bool Automatic_CamDirection() const;
    bool Automatic_CamPosition() const;
    TZRL_PointSingle AutoOffset_ViewPlanePosition() const;
    TZRL_PointSingle AutoOffset_Zoom() const;
    TD3DVector AutoOffset_CamDirection() const;
    TD3DVector AutoOffset_CamPosition() const;
    int32_t NumLines() const;
    TKTR_VR_Type VR_Type() const;
    bool VR_Enabled() const;
    bool VR_UseEyeProjectionFromHMD() const;
    bool Stereo3D_Enable() const;
    bool Stereo3D_Mode_NVidia3DVisionDirectMode() const;
    bool Stereo3D_Use_NVidia3DVision_EyeSettings() const;
    float Stereo3D_Convergence_NvAPI() const;
    float Stereo3D_SeparationPercentage_NvAPI() const;
    float Stereo3D_EyeSeparation_NvAPI() const;
    float Stereo3D_Convergence() const;
    float Stereo3D_SeparationPercentage() const;
    float Stereo3D_EyeSeparation() const;

    // Setters. Layout setters recompute the layout; counting setters raise
    // LastChangeTAG; nothing happens when the value is the stored one.
    // Out-of-range enumeration values are refused (logged).
    void SetMode(TZRL_MultiAdapterPresentationConfiguration_Preset_Mode Value);
    void SetAspectratio_Head(float Value);
    void SetAspectratio_Preset(float Value);
    void SetAspectratio_Head_From_Project(bool Value);
    void SetAspectratio_Preset_From_Project(bool Value);
    void SetAutomatic_ViewPlanePosition(bool Value);
    void SetAutomatic_Zoom(bool Value);
    void SetAutomatic_CamDirection(bool Value);
    void SetAutomatic_CamPosition(bool Value);
    void SetAutoOffset_ViewPlanePosition(const TZRL_PointSingle& Value);
    void SetAutoOffset_Zoom(const TZRL_PointSingle& Value);
    void SetAutoOffset_CamDirection(const TD3DVector& Value);
    void SetAutoOffset_CamPosition(const TD3DVector& Value);
    void SetDrawSoftedgeMasks(bool Value);
    void SetFitAspectRatioCF(bool Value);
    void SetFit_ZoomToVPlanePositions(bool Value);
    void SetAspectratio_CorrectionFactor(float Value);
    void SetViewPortScalingFactorMerker(float Value);
    void SetSoftedgeCorrectionOffset(float Value);
    void SetSoftedgeCorrectionOffsetY(float Value);
    void SetSoftedgeCorrectionOffsetCenterBrightness(int32_t Value);
    void SetResulting_SoftedgeOverlapping(const TZRL_PointSingle& Value);
    void SetViewportZoomCorrectionFactor(float Value);
    void SetVR_Enabled(bool Value);
    void SetVR_Type(TKTR_VR_Type Value);
    void SetVR_UseEyeProjectionFromHMD(bool Value);
    void SetStereo3D_Convergence(float Value);
    void SetStereo3D_Convergence_NvAPI(float Value);
    void SetStereo3D_EyeSeparation(float Value);
    void SetStereo3D_EyeSeparation_NvAPI(float Value);
    void SetStereo3D_SeparationPercentage(float Value);
    void SetStereo3D_SeparationPercentage_NvAPI(float Value);
    void SetStereo3D_Mode_NVidia3DVisionDirectMode(bool Value);
    void SetStereo3D_Use_NVidia3DVision_EyeSettings(bool Value);
    void SetAutomatic_SoftedgeMaskCalculation(bool Value);
    void SetStereo3D_Enable(bool Value);
    void SetExpandView(bool Value);
    void SetExpandView_From_Project(bool Value);
    void SetUserViewportZoomFactor(const TZRL_PointSingle& Value);
    void SetUserPerHeadZoomFactor(const TZRL_PointSingle& Value);
    void SetUserViewportPositionOffset(const TZRL_PointSingle& Value);
    void SetUserCameraViewingAngle(float Value);
    void SetUserWorldScaling(float Value);
    void SetEnable_UserCameraViewingAngle(bool Value);
    void SetEnable_UserPerHeadZoomFactor(bool Value);
    void SetEnable_UserViewportPositionOffset(bool Value);
    void SetEnable_UserViewportZoomFactor(bool Value);
    void SetEnable_UserWorldScaling(bool Value);
    void SetNumLines(int32_t Value);

    // ---- Per head (Index from 0) ---------------------------------------------
    // Getters answer a neutral value for an index outside the heads; setters
    // then do nothing. Setters neither recompute nor count.
    //
    // The record stays valid only until the head count changes: hold
    // ObjectCS_Enter while using it on another thread than the main thread.
    THead* GetAdapterConfig(int32_t Index) const;
    // The place of a record of this preset's heads; -1 for another one.
    // Code that keeps a head across a modal question keeps its place and
    // looks the record up again afterwards.
    int32_t IndexOfAdapterConfig(const THead* Head) const;
    // A copy of the head record (default record outside the heads).
    THead AdapterConfigCopy(int32_t Index) const;
    QString GetHeadDescription(int32_t Index) const;
    void SetHeadDescription(int32_t Index, const QString& Value);
    QString GetHeadDescriptionInfoStringWithBrackets(int32_t Index) const;
    TZRL_SingleAdapterPresentationConfiguration_ViewportAdjustment GetViewportAdjustment(int32_t Index) const;
    void SetViewportAdjustment(int32_t Index,
                               TZRL_SingleAdapterPresentationConfiguration_ViewportAdjustment Value);
    TZRL_Renderer_HeadEyeType GetEyeType(int32_t Index) const;
    void SetEyeType(int32_t Index, TZRL_Renderer_HeadEyeType Value);
    bool GetBlackHead(int32_t Index) const;
    void SetBlackHead(int32_t Index, bool Value);
    TZRL_PointSingle GetOffset_ViewPlanePosition(int32_t Index) const;
    void SetOffset_ViewPlanePosition(int32_t Index, const TZRL_PointSingle& Value);
    TZRL_PointSingle GetOffset_ViewZoom(int32_t Index) const;
    void SetOffset_ViewZoom(int32_t Index, const TZRL_PointSingle& Value);
    TD3DVector GetOffset_CamDirection(int32_t Index) const;
    void SetOffset_CamDirection(int32_t Index, const TD3DVector& Value);
    TD3DVector GetOffset_CamPosition(int32_t Index) const;
    void SetOffset_CamPosition(int32_t Index, const TD3DVector& Value);
    float GetOffset_CamViewingAngle(int32_t Index) const;
    void SetOffset_CamViewingAngle(int32_t Index, float Value);
    bool GetResulting_SoftedgeOverlapping(int32_t Index, TZRL_ViewportSoftedgeArea Area) const;
    void SetHeadSoftedgeOverlapping(int32_t Index, TZRL_ViewportSoftedgeArea Area, bool Value);
    bool GetActuallyUsingSoftedgeArea(int32_t Index, TZRL_ViewportSoftedgeArea Area) const;
    float GetHeadSoftedgeCorrection(int32_t Index, TZRL_ViewportSoftedgeArea Area) const;
    void SetHeadSoftedgeCorrection(int32_t Index, TZRL_ViewportSoftedgeArea Area, float Value);

private:
    friend class TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;

    // Scoped access to the preset's lock; false when not obtained in time
    // (logged with the operation's name).
    class TReadAccess {
    public:
        TReadAccess(const TPreset& Preset, const char* Operation);
        ~TReadAccess();
        explicit operator bool() const { return FOk; }

    private:
        const TPreset& FPreset;
        bool FOk;
    };
    class TWriteAccess {
    public:
        TWriteAccess(const TPreset& Preset, const char* Operation);
        ~TWriteAccess();
        explicit operator bool() const { return FOk; }

    private:
        const TPreset& FPreset;
        bool FOk;
    };

    template <class T> T ReadLocked(const T& Field, const char* Operation) const;
    // Stores Value when it differs; Counter raises the change tag, Layout
    // recomputes. Answers whether it changed.
    template <class T>
    bool SetLocked(T& Field, const T& Value, bool Counter, bool Layout, const char* Operation);
    template <class T, class Fn>
    T ReadHead(int32_t Index, const T& Neutral, Fn Get, const char* Operation) const;
    template <class Fn> void WriteHead(int32_t Index, Fn Set, const char* Operation);

    void IncChangeTag() { FLastChangeTAG.fetch_add(1); }
    TZRL_MultiheadRenderer* Renderer() const;
    bool IsRenderedPresetOfManager() const;
    void SetAdaptersCount_Locked(int32_t Value);
    void CopyGlobalsFrom_Locked(const TPreset& Source);
    bool SameDataAs_Locked(const TPreset& Other) const;
    void LayoutHeads_Locked(int32_t& HeadsPerLine);
    void SoftedgeAreas_Locked(int32_t HeadsPerLine);
    void AutomaticSteps_Locked();
    bool SaveTo(const QString& FileName, bool ForceSaving, QString* ErrorText);
    // Visits the keys of section "MAPCP_GlobalSettings" after the first
    // three, in file order (the preset file).
    template <class V> void VisitFileGlobals(V& Visitor);
    // Visits the fields of the network main form in order.
    template <class V> void VisitNetMainForm(V& Visitor);
    // Replaces head Index by a whole copy of Source (the manager's subset).
    void SetWholeHead(int32_t Index, const THead& Source);

    std::unique_ptr<TZRLMultiReadSingleWriteAccessSection> FAccessCS;
    std::atomic<int32_t> FWithinUpdate{0};
    std::atomic<int32_t> FLastChangeTAG{0};
    bool Update_Preset_Rekursion = false;
    bool FNameChangedSinceLastSaving = false;
    bool FReadOnly = false;
    QString FName;
    QStringList FDescription;
    std::atomic<bool> FNoUpdateMode{false};
    std::atomic<bool> FKTRLANClientMode{false};
    std::atomic<bool> FKTRLANServerMode{false};
    TZRL_MultiAdapterPresentationConfiguration_Preset_Mode FMode = pmDirect;
    bool FFitAspectRatioCF = true;
    bool FDrawSoftedgeMasks = false;
    bool FAspectratio_Preset_From_Project = false;
    bool FAspectratio_Head_From_Project = false;
    bool FExpandView = false;
    bool FExpandView_From_Project = true;
    bool FAutomatic_ViewPlanePosition = true;
    bool FAutomatic_Zoom = false;
    bool FAutomatic_CamDirection = false;
    bool FAutomatic_CamPosition = false;
    bool FFit_ZoomToVPlanePositions = false;
    TZRL_PointSingle FAutoOffset_ViewPlanePositionBase{0, 0};
    TZRL_PointSingle FAutoOffset_ViewPlanePosition{1, 0};
    TZRL_PointSingle FAutoOffset_Zoom{1, 0};
    TD3DVector FAutoOffset_CamDirection{28, 0, 0};
    TD3DVector FAutoOffset_CamPosition{1, 0, 0};
    float FAspectratio_Resulting = 0;
    float FAspectratio_Head = 4.0f / 3.0f;
    float FAspectratio_Preset = 4.0f / 3.0f;
    float FAspectratio_CorrectionFactor = 1;
    float FViewportZoomCorrectionFactor = 1;
    float FViewPortScalingFactorMerker = 0;
    TZRL_PointSingle FUserViewportZoomFactor{1, 1};
    TZRL_PointSingle FUserViewportPositionOffset{0, 0};
    TZRL_PointSingle FUserPerHeadZoomFactor{1, 1};
    std::atomic<int32_t> FNumHeads{1};
    int32_t FNumLines = 0;
    std::vector<THead> FAdapterConfigs;
    bool FStereo3D_Enable = false;
    bool FStereo3D_Mode_NVidia3DVisionDirectMode = false;
    float FStereo3D_Convergence_NvAPI = 0;
    float FStereo3D_SeparationPercentage_NvAPI = 10;
    float FStereo3D_EyeSeparation_NvAPI = 0.035f;
    bool FStereo3D_Use_NVidia3DVision_EyeSettings = true;
    float FStereo3D_Convergence = 0;
    float FStereo3D_SeparationPercentage = 10;
    float FStereo3D_EyeSeparation = 0.035f;
    bool FVR_Enabled = false;
    bool FVR_UseEyeProjectionFromHMD = true;
    TKTR_VR_Type FVR_Type = vrtOpenVR;
    TZRL_PointSingle FResulting_SoftedgeOverlapping{0, 0};
    float FSoftedgeCorrectionOffset = 0;
    float FSoftedgeCorrectionOffsetY = 0;
    int32_t FSoftedgeCorrectionOffsetCenterBrightness = 0;
    bool FAutomatic_SoftedgeMaskCalculation = true;
    bool FEnable_UserViewportZoomFactor = false;
    bool FEnable_UserPerHeadZoomFactor = false;
    bool FEnable_UserViewportPositionOffset = false;
    float FUserCameraViewingAngle = 1;
    bool FEnable_UserCameraViewingAngle = false;
    float FUserWorldScaling = 1;
    bool FEnable_UserWorldScaling = false;
    TManager* FAssigned_Manager = nullptr; // not owned
};

// Called with the file name each time a preset file is read from disk,
// before it is read (tests see there which locks are held); nullptr: none.
using TPresetFileReadHook = void (*)(const QString& FileName);
void SetPresetFileReadHook(TPresetFileReadHook Hook);

} // namespace marlith
