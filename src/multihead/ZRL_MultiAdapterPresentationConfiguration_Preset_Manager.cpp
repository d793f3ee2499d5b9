/*
 * Keeps the preset list, built-in entries first and then one entry per preset file, together with
 * two working presets: the current one, which is loaded and saved, and the rendered one, which the
 * output draws. A chosen preset is copied into the current preset and from there into the rendered
 * one, either whole or cut down to the listed heads to show. The manager's lock guards the list
 * and the heads-to-show data, and the renderer's rendering lock guards the copy into the rendered
 * preset; both are entered again by nested calls and both can time out. Warp and mask files are
 * requested before and after a switch, outside the rendering lock, so that the frame loop need not
 * wait for the disk.
 */
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"

#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "multihead/ZRL_Multihead_Names.h"
#include "multihead/ZRL_Multihead_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <functional>

namespace marlith {

using TManager = TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;
using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;

namespace {

// Null until a dialog is registered; ExecuteHeadsToShowDialog then returns false. Atomic, so it
// can be set while another thread reads it.
std::atomic<THeadsToShowDialogProc> PresetManagerHeadsToShowDialogHook{nullptr};

bool PresetManagerListHolds(const TDynIntegerArray& List, int32_t Value) {
    return std::find(List.begin(), List.end(), Value) != List.end();
}

} // namespace

void SetHeadsToShowDialogHook(THeadsToShowDialogProc Proc) {
    PresetManagerHeadsToShowDialogHook.store(Proc);
}

// Waits for the manager's lock up to the preset time-out. A time-out is logged with the
// operation's name but not thrown, so the caller has to test the object before it touches shared
// data. Methods that hold the lock call others that take it again, as LoadPresets does with
// LoadPresetFiles and AddAndLoadPreset, so the lock has to allow re-entry by its owner.
TManager::TManagerAccess::TManagerAccess(TManager& Manager, const char* Operation)
    : FManager(Manager), FOk(Manager.FAccessCS.Enter(PresetLockTimeOutMS())) {
    if (!FOk)
        RendererLog(QStringLiteral("TZRL_MultiAdapterPresentationConfiguration_Preset_Manager.") +
                    QLatin1String(Operation) + QStringLiteral(" error: lock not obtained within ") +
                    QString::number(PresetLockTimeOutMS()) + QStringLiteral(" ms"));
}

// Leaves only what was entered: after a time-out another thread still owns the lock.
TManager::TManagerAccess::~TManagerAccess() {
    if (FOk)
        FManager.FAccessCS.Leave();
}

// ---- Life ----------------------------------------------------------------------------

TManager::TZRL_MultiAdapterPresentationConfiguration_Preset_Manager(
    TZRL_MultiheadRenderer* _Assigned_Renderer, bool _UpdateToRendererMode, const QString& _CurrentPrefix) {
    // Starts at 1; the LoadPresets(false) below raises it for the first time.
    FLastChangeTAG.store(1);
    TManagerAccess lock(*this, "Create");
    FAssigned_Renderer = _Assigned_Renderer;
    FUpdateToRendererMode = _UpdateToRendererMode;
    // The prefix names the file that keeps the current preset between runs. LoadPresetFiles skips
    // names containing "Current", so the default never shows up in the list as a preset of its
    // own.
    FCurrent_Prefix = _CurrentPrefix.isEmpty() ? QStringLiteral("Current") : _CurrentPrefix;
    FHeadsToShowCount.store(0);
    FHeadsToShowList.clear();
    FCurrentPresetPTR = nullptr;
    FCurrentPreset = std::make_unique<TPreset>(this);
    FCurrentPreset_Rendered = std::make_unique<TPreset>(this);
    QDir().mkpath(PresetFolder());
    // The list has to be filled before the current preset is loaded: LoadCurrentPreset looks for a
    // listed preset of the same name and, for a nameless current preset, falls back to list entry
    // 1.
    LoadPresets(false);
    LoadCurrentPreset(CurrentFileName());
    FCurrentPreset_Rendered->Load(QString(), false);
}

// Both working presets are saved first, while they, the list and the renderer pointer still exist.
// The lock object is a local of the body, so it is released before the critical section, a member,
// is destroyed. The renderer is only forgotten, not deleted: the manager does not own it.
TManager::~TZRL_MultiAdapterPresentationConfiguration_Preset_Manager() {
    FCurrentPreset->Save(CurrentFileName(), false);
    FCurrentPreset_Rendered->Save(QString(), true);
    TManagerAccess lock(*this, "Destroy");
    FCurrentPresetPTR = nullptr;
    ClearPresets();
    FCurrentPreset.reset();
    FCurrentPreset_Rendered.reset();
    FHeadsToShowList.clear();
    FHeadsToShowCount.store(0);
    FAssigned_Renderer = nullptr;
}

// For callers that need several calls to see the same list. UnLock may follow only when this
// returned true.
bool TManager::Lock() {
    if (FAccessCS.Enter(PresetLockTimeOutMS()))
        return true;
    RendererLog(QStringLiteral(
        "TZRL_MultiAdapterPresentationConfiguration_Preset_Manager.Lock error: lock not obtained"));
    return false;
}

void TManager::UnLock() {
    FAccessCS.Leave();
}

// Without a renderer there is nothing to wait for and the answer is true. LeaveRendering makes the
// same test, so each successful call can be paired with it, renderer or not. False means the wait
// timed out and LeaveRendering must not be called.
bool TManager::EnterRendering() {
    return !FAssigned_Renderer ||
           FAssigned_Renderer->EnterCriticalSection_Rendering(PresetManagerRenderingLockTimeOutMS);
}

void TManager::LeaveRendering() {
    if (FAssigned_Renderer)
        FAssigned_Renderer->LeaveCriticalSection_Rendering();
}

QString TManager::PresetFolder() const {
    return Path_Multihead();
}

// With the default prefix this is the file "Current" plus the preset ending in the preset folder.
QString TManager::CurrentFileName() const {
    return Multihead_FileNameInFolder(PresetFolder(), FCurrent_Prefix, MultiHeadPresetFileType().Ending);
}

// ---- The list ----------------------------------------------------------------------------

void TManager::ClearPresets() {
    // The pointer may refer to a list entry that is about to be destroyed. If it refers to the
    // current preset instead, which is not in the list, it stays valid and is kept.
    for (const auto& p : FPresets)
        if (FCurrentPresetPTR == p.get())
            FCurrentPresetPTR = nullptr;
    FPresets.clear();
    FPresetFiles.clear();
}

// Adds one element to both vectors, which have to stay the same length because AddAndLoadPreset
// reads them with one index. The list owns the preset; the returned pointer survives later
// appends, since only the unique_ptr moves, but not ClearPresets. The caller holds the lock.
TPreset* TManager::AppendPreset(const QString& FileName) {
    FPresets.push_back(std::make_unique<TPreset>(this));
    FPresetFiles.push_back(FileName);
    return FPresets.back().get();
}

// A lock time-out also gives 0, so 0 does not prove that the list is empty.
int32_t TManager::GetPresetsCount() {
    TManagerAccess lock(*this, "GetPresetsCount");
    return lock ? int32_t(FPresets.size()) : 0;
}

// The preset still belongs to the list, and LoadPresets destroys it. The lock is released on
// return, so a caller that goes on using the pointer has to hold Lock() around the call and the
// use.
TPreset* TManager::GetPresets(int32_t Index) {
    TManagerAccess lock(*this, "GetPresets");
    if (!lock || Index < 0 || Index >= int32_t(FPresets.size()))
        return nullptr;
    return FPresets[size_t(Index)].get();
}

// Rebuilds the whole list, so preset pointers obtained earlier become invalid. Built-ins come
// before files, which gives them fixed indexes however many files exist. With LoadOnlyNoUpdate the
// change counter stays as it is.
void TManager::LoadPresets(bool LoadOnlyNoUpdate) {
    TManagerAccess lock(*this, "LoadPresets");
    if (!lock)
        return;
    ClearPresets();
    CreateBuiltinPresets();
    LoadPresetFiles(LoadOnlyNoUpdate);
    if (!LoadOnlyNoUpdate)
        FLastChangeTAG.fetch_add(1);
}

void TManager::CreateBuiltinPresets() {
    const QString arLine = QStringLiteral("for presenting shows with different AR") + QChar(0x00B4) +
                           QStringLiteral("s without readjusting the beamers.");
    const QStringList automaticTail = {
        QStringLiteral("Overlapping is calculated based on the projects Screen-Aspectratio (AR)."),
        QStringLiteral("As overlapping is NOT fixed, you can NOT use this preset"), arLine};
    const QStringList fixedTail = {
        QStringLiteral("Overlapping is calculated for a fixed Screen-Aspectratio (AR)."),
        QStringLiteral("As overlapping is fixed, you can use the preset"), arLine};
    const QStringList hardedge = {QStringLiteral("Each head shows one part of the show without overlapping."),
                                  QStringLiteral("You can use the preset"), arLine};
    const QStringList eyes = {QStringLiteral("Left head shows the view of left eye."),
                              QStringLiteral("Right head shows the view of right eye.")};

    // Read-only first, then name and description, then the switches, the
    // head count, the head fields, and last the layout.
    struct TBuiltin {
        QString Name;
        QStringList Description;
        std::function<void(TPreset&)> Switches;
        int32_t Heads;
        // Called after the head count is set and indexes the heads without a range check, so Heads
        // must be at least the number of heads it touches.
        std::function<void(std::vector<TPreset::THead>&)> HeadFields;
    };
    const auto softedge = [](TPreset& p, TZRL_MultiAdapterPresentationConfiguration_Preset_Mode Mode) {
        p.FFitAspectRatioCF = true;
        p.FDrawSoftedgeMasks = true;
        p.FAutomatic_SoftedgeMaskCalculation = true;
        p.FMode = Mode;
    };
    // Soft edges with the preset ratio from the project, or fixed.
    const auto automaticSoftedge = [softedge](TZRL_MultiAdapterPresentationConfiguration_Preset_Mode Mode) {
        // Captures by value: the returned function is kept in the table and runs after this call
        // has ended, when a reference to Mode would dangle.
        return [softedge, Mode](TPreset& p) {
            softedge(p, Mode);
            p.FAspectratio_Preset_From_Project = true;
        };
    };
    // The ratio is that of the whole preset, not of one head: 16:9 gives 16 / 9, about 1.78,
    // spread over two heads. The direction is fixed to left to right.
    const auto fixedSoftedge = [softedge](float Ratio) {
        return [softedge, Ratio](TPreset& p) {
            softedge(p, pmLeftToRight);
            p.FAspectratio_Preset_From_Project = false;
            p.FAspectratio_Preset = Ratio;
        };
    };
    // Hands the adjustments out by position, the first to head 0, the second to head 1 and so on.
    // The preset needs at least as many heads as there are values.
    const auto adjust =
        [](std::vector<TPreset::THead>& h,
           std::initializer_list<TZRL_SingleAdapterPresentationConfiguration_ViewportAdjustment> A) {
            size_t i = 0;
            for (const auto a : A)
                h[i++].ViewportAdjustment = a;
        };
    const auto adjust2 = [adjust](std::vector<TPreset::THead>& h) {
        adjust(h, {vaRightCentered, vaLeftCentered});
    };
    const auto adjust3 = [adjust](std::vector<TPreset::THead>& h) {
        adjust(h, {vaRightCentered, vaCentered, vaLeftCentered});
    };
    // Hard edges: the heads side by side (or one above the other) at fixed
    // view-plane offsets.
    using TAdjustments = std::vector<TZRL_SingleAdapterPresentationConfiguration_ViewportAdjustment>;
    // Both vectors must have the same length, as the loop runs over Offsets and reads Adjustments
    // with the same index. With Vertical false, {-0.5, 0.5} sets X of head 0 to -0.5 and X of head
    // 1 to 0.5; with Vertical true the same numbers go to Y and X is left alone.
    const auto placed = [](bool Vertical, std::vector<float> Offsets, TAdjustments Adjustments) {
        return [=](std::vector<TPreset::THead>& h) {
            for (size_t i = 0; i < Offsets.size(); ++i) {
                (Vertical ? h[i].Offset_ViewPlanePosition.Y : h[i].Offset_ViewPlanePosition.X) = Offsets[i];
                h[i].ViewportAdjustment = Adjustments[i];
            }
        };
    };
    const auto fitOnly = [](TPreset& p) { p.FFitAspectRatioCF = true; };
    // Stereo output with both aspect ratios from the project, with or
    // without the 3D Vision direct mode and its eye settings.
    const auto stereo = [](TPreset& p, bool DirectMode) {
        p.FFitAspectRatioCF = true;
        p.FAspectratio_Preset_From_Project = true;
        p.FAspectratio_Head_From_Project = true;
        p.FStereo3D_Enable = true;
        p.FStereo3D_Mode_NVidia3DVisionDirectMode = DirectMode;
        p.FStereo3D_Use_NVidia3DVision_EyeSettings = DirectMode;
    };
    const auto stereoEyes = [](std::vector<TPreset::THead>& h) {
        h[0].EyeType = etStereo3DLeftEye;
        h[1].EyeType = etStereo3DRightEye;
    };

    // The order matters: LoadCurrentPreset falls back to index 1, the automatic two-head soft
    // edge, so a new entry belongs behind it. The names all begin with "KTR ", the prefix that
    // ExistsPreset strips before it looks for a file.
    const std::vector<TBuiltin> builtins = {
        {QStringLiteral("KTR 2-heads: Clone"),
         {QStringLiteral("Each head shows the same.")},
         [](TPreset& p) { p.SetFitAspectRatioCF(false); },
         2,
         [](std::vector<TPreset::THead>& h) {
             h[0].Offset_ViewPlanePosition.X = 0;
             h[1].Offset_ViewPlanePosition.X = 0;
         }},
        {QStringLiteral("KTR 2-heads: Softedge Automatic"),
         QStringList{QStringLiteral("Each head shows one part of the show"),
                     QStringLiteral("From left->right, top->bottom")} +
             automaticTail,
         automaticSoftedge(pmLeftToRight), 2, adjust2},
        {QStringLiteral("KTR 2-heads: Softedge Automatic Inverse"),
         QStringList{QStringLiteral("Each head shows one part of the show."),
                     QStringLiteral("From right->left, bottom->top")} +
             automaticTail,
         automaticSoftedge(pmRightToLeft), 2, adjust2},
        {QStringLiteral("KTR 2-heads: Softedge 16:9"),
         QStringList{QStringLiteral("Each head shows one part of the show.")} + fixedTail,
         fixedSoftedge(16.0f / 9.0f), 2, adjust2},
        {QStringLiteral("KTR 2-heads: Softedge 2:1"),
         QStringList{QStringLiteral("Each head shows one part of the show.")} + fixedTail, fixedSoftedge(2),
         2, adjust2},
        {QStringLiteral("KTR 3-heads: Softedge Automatic"),
         QStringList{QStringLiteral("Each head shows one part of the show")} + automaticTail,
         automaticSoftedge(pmLeftToRight), 3, adjust3},
        {QStringLiteral("KTR 3-heads: Softedge 3:1"),
         QStringList{QStringLiteral("Each head shows one part of the show")} + fixedTail, fixedSoftedge(3), 3,
         adjust3},
        {QStringLiteral("KTR 2-heads: Hardedge Left and right"), hardedge, fitOnly, 2,
         placed(false, {-0.5f, 0.5f}, {vaRightCentered, vaLeftCentered})},
        {QStringLiteral("KTR 2-heads: Hardedge top and bottom"), hardedge, fitOnly, 2,
         placed(true, {-0.5f, 0.5f}, {vaRightCentered, vaLeftCentered})},
        {QStringLiteral("KTR 3-heads: Hardedge left, center, right"), hardedge, fitOnly, 3,
         placed(false, {-1, 0, 1}, {vaRightCentered, vaCentered, vaLeftCentered})},
        {QStringLiteral("KTR 3-heads: Hardedge top, center, bottom"), hardedge, fitOnly, 3,
         placed(true, {-1, 0, 1}, {vaCenteredTop, vaCentered, vaCenteredBottom})},
        {QStringLiteral("KTR 2-heads: 3D-Stereo parallel"),
         eyes + QStringList{QStringLiteral("The eyes viewing-direction is parallel.")}, fitOnly, 2,
         [stereoEyes](std::vector<TPreset::THead>& h) {
             stereoEyes(h);
             // The two cameras move by the same amount in opposite directions, 0.06 apart in
             // total, so the middle between the eyes stays at the scene's camera position.
             h[0].Offset_CamPosition.x = -0.03f;
             h[1].Offset_CamPosition.x = 0.03f;
         }},
        {QStringLiteral("KTR 3D-Vision Stereo"),
         QStringList{QStringLiteral("Using nVidia 3D Vision direct mode"),
                     QStringLiteral("3D-Stereo rendering with eye separation and convergence")} +
             eyes,
         [stereo](TPreset& p) { stereo(p, true); }, 2, stereoEyes},
        {QStringLiteral("KTR VR (Alpha)"),
         QStringList{QStringLiteral("Using OpenVR (SteamVR)"),
                     QStringLiteral("3D-Stereo rendering with eye separation and convergence"),
                     QStringLiteral("Active scene(camera) is bound to HMD")} +
             eyes,
         [stereo](TPreset& p) {
             // False switches the 3D Vision direct mode and its eye settings off; the eye
             // projection is taken from the HMD by the flags set next.
             stereo(p, false);
             p.FVR_Enabled = true;
             p.FVR_UseEyeProjectionFromHMD = true;
         },
         2, stereoEyes},
    };

    for (const TBuiltin& b : builtins) {
        // Built-ins have no file. The empty name keeps AddAndLoadPreset from ever matching a file
        // to one of them and loading over it.
        TPreset& p = *AppendPreset(QString());
        TPreset::TWriteAccess w(p, "LoadPresets");
        if (!w)
            continue;
        p.FReadOnly = true;
        p.FName = b.Name;
        p.FDescription = b.Description;
        b.Switches(p);
        // Creates the heads that HeadFields indexes on the next line, so the two cannot change
        // places. Update_Preset comes last, when switches and heads are complete.
        p.SetAdaptersCount_Locked(b.Heads);
        b.HeadFields(p.FAdapterConfigs);
        p.Update_Preset();
    }
}

void TManager::LoadPresetFiles(bool LoadOnlyNoUpdate) {
    TManagerAccess lock(*this, "LoadPresetFiles");
    if (!lock)
        return;
    const QFileInfoList files =
        QDir(PresetFolder())
            .entryInfoList({QStringLiteral("*") + MultiHeadPresetFileType().Ending}, QDir::Files, QDir::Name);
    // Files with "Current" anywhere in the name, in exactly this case, hold a saved working state
    // and are not listed. A user's preset named "Current stage" is therefore left out as well.
    for (const QFileInfo& file : files)
        if (!file.fileName().contains(QLatin1String("Current")))
            AddAndLoadPreset(file.absoluteFilePath(), LoadOnlyNoUpdate);
}

// Lists one file, or loads it again if it is already listed. True says that the lock was obtained
// and the file exists, not that its content could be read; an unreadable new file also gives true
// but adds no entry.
bool TManager::AddAndLoadPreset(const QString& aFileName, bool LoadOnlyNoUpdate) {
    TManagerAccess lock(*this, "AddAndLoadPreset");
    if (!lock || !FileExistsFollowLink(aFileName))
        return false;
    // FPresetFiles holds absolute paths, so the name is brought into the same form before it is
    // compared.
    const QString file = QFileInfo(aFileName).absoluteFilePath();
    // A preset saves to and is deleted as the file of its name. A file
    // whose stored name leads to another file (copied or renamed outside
    // the program) is listed under its own file's name: editing or deleting
    // it must never reach the preset whose name it repeats.
    const auto nameAfterFile = [&](TPreset& Preset) {
        // Example: a copy of preset "A" saved as file "B" still stores the name "A". "A" leads to
        // another file than the one loaded, so the entry is renamed to the file name without its
        // ending, "B". If the stored name leads back to the same file, it is kept.
        const QString ending = MultiHeadPresetFileType().Ending;
        const QString own = QFileInfo(file).fileName();
        if (QFileInfo(Multihead_FileNameInFolder(PresetFolder(), Preset.GetName(), ending)).fileName() == own)
            return;
        const QString name = own.left(own.size() - ending.size());
        RendererLog(QStringLiteral("TZRL_MultiAdapterPresentationConfiguration_Preset_Manager: the preset [") +
                    Preset.GetName() + QStringLiteral("] of ") + file + QStringLiteral(" is listed as [") + name +
                    QStringLiteral("]"));
        Preset.SetName(name);
    };
    // A listed file is loaded into its entry again.
    for (size_t i = 0; i < FPresets.size(); ++i)
        if (!FPresetFiles[i].isEmpty() && FPresetFiles[i] == file) {
            // Loads into the existing object instead of replacing it, so pointers to this entry
            // stay valid. The entry remains listed even if the reload fails.
            if (FPresets[i]->Load(file, false))
                nameAfterFile(*FPresets[i]);
            return true;
        }
    TPreset* preset = AppendPreset(file);
    if (!preset->Load(file, LoadOnlyNoUpdate)) {
        // An unreadable file is not listed as an empty preset.
        FPresets.pop_back();
        // Taken off together with the preset to keep the two vectors parallel.
        FPresetFiles.pop_back();
        return true;
    }
    nameAfterFile(*preset);
    return true;
}

// ---- Current and rendered preset --------------------------------------------------------

void TManager::SetCurrentPreset(TPreset* Value) {
    // The files of the preset are read before the output draws it: read
    // after the copy, the frame loop could ask for them first and read them
    // itself under the rendering lock.
    if (Value)
        LoadHeadsFiles(Value);
    CopyIntoRendered(Value);
    // The rendered preset may hold other heads than the chosen one, as CopyIntoRendered can reduce
    // it to the heads to show; this pass covers what was really taken over.
    LoadRenderedHeadsFiles();
}

void TManager::LoadRenderedHeadsFiles() {
    LoadHeadsFiles(FCurrentPreset_Rendered.get());
}

// Collects the warp and mask names the heads use and asks the renderer for each once, so that it
// has read them before a frame needs them; the results are not used here. Does nothing if the
// calling thread holds the rendering lock, since reading files then would stall the output. Preset
// must not be null.
void TManager::LoadHeadsFiles(TPreset* Preset) {
    if (!FAssigned_Renderer || FAssigned_Renderer->RenderingLockHeldByCaller())
        return;
    const bool masks = Preset->DrawSoftedgeMasks();
    // The names as the frame loop looks them up (an empty mask name is
    // "Default").
    QStringList names;
    QStringList warps;
    const int32_t heads = Preset->GetAdaptersCount();
    for (int32_t i = 0; i < heads; ++i) {
        // Works on a copy of the head, so the names stay usable while other threads change the
        // preset.
        const TPreset::THead head = Preset->AdapterConfigCopy(i);
        if (head.WarpEnabled)
            warps << head.WarpName;
        // Without soft-edge masks the inner loop ends at once and only warps are collected.
        for (int a = vsaLeft; a <= vsaBottom && masks; ++a) {
            const auto area = TZRL_ViewportSoftedgeArea(a);
            if (!Preset->GetActuallyUsingSoftedgeArea(i, area))
                continue;
            const QString& name = head.SoftedgeMaskName[area];
            names << (name.isEmpty() ? QStringLiteral("Default") : Multihead_BareName(name));
        }
    }
    // Heads often share a mask, for instance "Default"; one request per name is enough.
    names.removeDuplicates();
    for (const QString& name : names)
        FAssigned_Renderer->GetSoftedgeMaskByName(name);
    warps.removeDuplicates();
    for (const QString& name : warps)
        FAssigned_Renderer->GetWarpByName(name);
}

// Runs in two stages, Value into the current preset and then the current preset into the rendered
// one, so the output never draws a list entry directly. The second stage copies either the listed
// heads or the whole preset. Reads no files itself: callers request them with LoadHeadsFiles
// outside the rendering lock.
void TManager::CopyIntoRendered(TPreset* Value) {
    TManagerAccess lock(*this, "SetCurrentPreset");
    if (!lock)
        return;
    TPreset* current = FCurrentPreset.get();
    TPreset* rendered = FCurrentPreset_Rendered.get();
    // Value is the current preset itself when only the rendered one has to be rebuilt; copying it
    // onto itself is skipped.
    if (Value != current)
        current->CopyDataFrom(Value, true, true);
    // The rendered preset is overwritten below and cannot serve as its own source. Its values have
    // just been copied into the current preset, so that one takes its place.
    FCurrentPresetPTR = Value == rendered ? current : Value;

    bool subsetDone = false;
    // A subset of heads is not used in LAN client or server mode. EnterRendering stands last so
    // that the lock is taken only when the other conditions hold; the block then leaves it again
    // whether or not there is a list.
    if (FCurrentPresetPTR && FCurrentPresetPTR != rendered && !current->KTRLANClientMode() &&
        !current->KTRLANServerMode() && EnterRendering()) {
        FLastChangeTAG.fetch_add(1);
        const int32_t count = FHeadsToShowCount.load();
        if (count > 0) {
            // The rendered preset shows only the listed heads of the current one.
            FCurrentHeadsToShowDescription.clear();
            rendered->SetWithinUpdate(true);
            // Drops the old heads first, so that none of them survives beside the ones filled in
            // below.
            rendered->SetAdaptersCount(0);
            rendered->CopyDataFrom(current, false, true);
            rendered->SetNoUpdateMode(true);
            rendered->SetAdaptersCount(count);
            const int32_t renderedHeads = rendered->GetAdaptersCount();
            const int32_t currentHeads = current->GetAdaptersCount();
            for (size_t i = 0; i < FHeadsToShowList.size(); ++i) {
                // Numbers beyond the last head are clamped, but the description keeps them as
                // entered. With the list 2,0 and a current preset of 2 heads, rendered head 0
                // becomes clamp(2, 0, 1) = head 1 and rendered head 1 becomes head 0, while the
                // text reads "2,0".
                const int32_t listed = FHeadsToShowList[i];
                FCurrentHeadsToShowDescription += QString::number(listed);
                if (i + 1 < FHeadsToShowList.size())
                    FCurrentHeadsToShowDescription += QLatin1Char(',');
                if (int32_t(i) < renderedHeads)
                    rendered->SetWholeHead(
                        int32_t(i), current->AdapterConfigCopy(std::clamp(listed, 0, currentHeads - 1)));
            }
            rendered->SetWithinUpdate(false);
            if (FAssigned_Renderer)
                FAssigned_Renderer->SetNeedsAdjustGlobalViewPort(true);
            subsetDone = true;
        }
        LeaveRendering();
    }
    // Reached with no heads listed, in LAN mode, or when the first attempt did not get the
    // rendering lock. The whole preset is copied then and the description says "All".
    if (!subsetDone && EnterRendering()) {
        rendered->CopyDataFrom(current, true, true);
        FCurrentHeadsToShowDescription = QStringLiteral("All");
        LeaveRendering();
    }
}

// Returns true only if the file was loaded into the current preset. A refused, missing or
// unreadable file, or a lock time-out, gives false, though a fallback preset may still have been
// activated.
bool TManager::LoadCurrentPreset(const QString& aFileName) {
    // Only preset files of the preset folder are loaded: a name that comes
    // from a peer or a command may not reach any other file.
    const bool inFolder =
        !aFileName.isEmpty() && Multihead_IsFileInFolder(aFileName, PresetFolder(), MultiHeadPresetFileType().Ending);
    if (!aFileName.isEmpty() && !inFolder)
        RendererLog(QStringLiteral("TZRL_MultiAdapterPresentationConfiguration_Preset_Manager.LoadCurrentPreset "
                                   "refused [") +
                    aFileName + QStringLiteral("]: not a preset file of the preset folder"));
    // The file is read before the rendering lock is taken: the output's
    // frame loop waits only while the values are taken over, never for the
    // disk.
    const std::unique_ptr<TZRLIniFile> file =
        inFolder && FileExistsFollowLink(aFileName) ? TPreset::ReadFile(aFileName) : nullptr;
    // So are the warps and soft-edge masks its heads draw (those of the
    // listed preset of its name, which replaces it): read after the preset
    // reached the output, the frame loop could ask for them first and read
    // them itself under the rendering lock.
    if (file) {
        // A scratch preset without a manager: it shows which name and heads the file brings while
        // the current preset is still untouched.
        TPreset incoming(nullptr);
        if (incoming.LoadFromFile(*file, false)) {
            {
                TManagerAccess lock(*this, "LoadCurrentPreset");
                if (lock)
                    for (const auto& p : FPresets)
                        if (TextEquals(p->GetName(), incoming.GetName())) {
                            incoming.CopyDataFrom(p.get(), true, true);
                            break;
                        }
            }
            // Called after the manager's lock is released, so other threads can use the list while
            // the files are read.
            LoadHeadsFiles(&incoming);
        }
    }
    // Held around both the load and the copy, so the frame loop cannot draw a state between them.
    // CopyIntoRendered enters the same lock again inside.
    if (!EnterRendering())
        return false;
    bool result = false;
    {
        TManagerAccess lock(*this, "LoadCurrentPreset");
        if (lock) {
            TPreset* current = FCurrentPreset.get();
            // A file that is no preset leaves the current preset as it is.
            if (file && current->LoadFromFile(*file, false)) {
                // A copy, because CopyIntoRendered overwrites the current preset, including the
                // name being searched for.
                const QString name = current->GetName();
                // The listed preset's settings replace what was just loaded.
                for (const auto& p : FPresets)
                    if (TextEquals(p->GetName(), name)) {
                        CopyIntoRendered(p.get());
                        break;
                    }
                result = true;
            } else if (current->GetName().isEmpty() && FPresets.size() >= 2) {
                // With no usable file and no name yet, the built-in at index 1 gives the output
                // something to show. A current preset that already has a name is kept.
                CopyIntoRendered(FPresets[1].get());
            }
        }
    }
    LeaveRendering();
    // Has to follow LeaveRendering: LoadHeadsFiles returns without doing anything while the caller
    // holds the rendering lock.
    LoadRenderedHeadsFiles();
    return result;
}

// Can write two files from the current preset: the working state under the prefix name and the
// preset under its own name. The preset is then listed or reloaded from its file. Errors are
// collected under the lock and reported after it.
void TManager::SaveCurrentPreset(bool ForceSave, bool SaveCurrentFile, bool SavePresetFile) {
    QString error;
    QString fileName;
    {
        TManagerAccess lock(*this, "SaveCurrentPreset");
        if (!lock)
            return;
        TPreset* current = FCurrentPreset.get();
        const QString name = current->GetName();
        // A nameless preset has no file of its own to go to.
        if (name.isEmpty() || current->NoUpdateMode())
            return;
        // In LAN mode the values normally stay unsaved: a client saves only when forced, a server
        // also when its prefix contains "Server".
        if (!ForceSave &&
            (current->KTRLANClientMode() ||
             (current->KTRLANServerMode() && !FCurrent_Prefix.contains(QLatin1String("Server")))))
            return;
        current->SetName(name); // a writable preset loses the "KTR " prefix
        // Read after SetName, as the file name follows from the name.
        fileName = current->GetFilename();
        if (SaveCurrentFile)
            current->SaveTo(CurrentFileName(), false, &error);
        // Skipped after a failed first save, which also keeps the first error text for the
        // message.
        if (SavePresetFile && error.isEmpty())
            current->SaveTo(fileName, false, &error);
        if (!ApplicationTerminating.load())
            AddAndLoadPreset(fileName, false);
    }
    // Shown without holding the manager's lock.
    if (!error.isEmpty()) {
        RendererLog(QStringLiteral("SaveCurrentPreset exception: ") + error);
        KTRMessageBox(fileName, QStringLiteral("Error saving preset"), MB_OK, DefaultMessageBoxTimeOutMS);
    }
}

// Removes the file belonging to the current preset's name. The current preset keeps its values and
// goes on being shown; only the list is rebuilt, and only if a writable entry used that file.
void TManager::DeleteCurrentPreset() {
    TManagerAccess lock(*this, "DeleteCurrentPreset");
    if (!lock)
        return;
    const QString file = FCurrentPreset->GetFilename();
    if (!FileExistsFollowLink(file) || !QFile::remove(file))
        return;
    FLastChangeTAG.fetch_add(1);
    for (const auto& p : FPresets)
        if (!p->ReadOnly() && TextEquals(p->GetFilename(), file)) {
            // Destroys and refills the list this loop walks through, so the break has to follow at
            // once.
            LoadPresets(false);
            break;
        }
}

// Accepts a file path or a preset name. The manager's lock is not held while the question is open,
// so other threads are not blocked by it. The list itself is not changed: the entry stays until
// LoadPresets runs.
void TManager::DeletePreset(const QString& aName) {
    // Only a preset file of the preset folder is ever deleted: any other
    // text is taken as a preset name.
    QString file = aName;
    if (!Multihead_IsFileInFolder(file, PresetFolder(), MultiHeadPresetFileType().Ending) ||
        !FileExistsFollowLink(file))
        file = Multihead_FileNameInFolder(PresetFolder(), aName, MultiHeadPresetFileType().Ending);
    // Deleting is what loses data, so No is the answer on time-out.
    if (FileExistsFollowLink(file) &&
        KTRMessageBox(QStringLiteral("Really delete preset: ") + aName + QStringLiteral(" ?"),
                      QStringLiteral("Confirm delete..."), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                      DefaultMessageBoxTimeOutMS) == IDYES)
        QFile::remove(file);
    // Raised whatever the answer was.
    FLastChangeTAG.fetch_add(1);
}

// Searches the list first and the preset folder second. A preset found only as a file gives true
// with Index still -1, so Index has to be checked before it is used with GetPresets. pFileName is
// written only on success.
bool TManager::ExistsPreset(const QString& aName, int32_t* Index, QString* pFileName) {
    if (Index)
        *Index = -1;
    TManagerAccess lock(*this, "ExistsPreset");
    if (!lock)
        return false;
    for (size_t i = 0; i < FPresets.size(); ++i)
        if (TextEquals(FPresets[i]->GetName(), aName)) {
            if (Index)
                *Index = int32_t(i);
            if (pFileName)
                *pFileName = FPresets[i]->GetFilename();
            return true;
        }
    // "KTR Show" is looked up as the file "Show", because saved presets lose that prefix.
    QString name = aName;
    if (name.startsWith(QLatin1String("KTR ")))
        name.remove(0, 4);
    const QString file = Multihead_FileNameInFolder(PresetFolder(), name, MultiHeadPresetFileType().Ending);
    if (!FileExistsFollowLink(file))
        return false;
    if (pFileName)
        *pFileName = file;
    return true;
}

// ---- Heads to show ----------------------------------------------------------------------

void TManager::SetCurrentHeadsToShowCount(int32_t Value) {
    // The rendered heads become heads of the current preset, copied under
    // the rendering lock held below: their files are read before it.
    LoadHeadsFiles(FCurrentPreset.get());
    if (!EnterRendering())
        return;
    {
        TManagerAccess lock(*this, "SetCurrentHeadsToShowCount");
        if (lock) {
            // A rendered preset holds at most PresetMaxHeads heads.
            int32_t count =
                Value < 0 || FCurrentPreset->KTRLANClientMode() ? 0 : std::min(Value, PresetMaxHeads);
            // 0 means no selection, so the whole preset is rendered. Negative values and LAN
            // client mode end up here too.
            FHeadsToShowCount.store(count);
            // Keeps the entries that still fit and fills new ones with head 0: 2,1 becomes 2,1,0
            // for a count of 3 and just 2 for a count of 1.
            if (int32_t(FHeadsToShowList.size()) != count)
                FHeadsToShowList.resize(size_t(count), 0);
            // Comes after count and list agree, since CopyIntoRendered sizes the rendered preset
            // by the one and fills it from the other.
            FCurrentPreset->Activate();
        }
    }
    LeaveRendering();
    LoadRenderedHeadsFiles();
}

void TManager::SetCurrentHeadToShow(int32_t Index, int32_t Value) {
    LoadHeadsFiles(FCurrentPreset.get());
    if (!EnterRendering())
        return;
    {
        TManagerAccess lock(*this, "SetCurrentHeadToShow");
        if (lock) {
            // An index outside the list changes nothing. Negative heads become 0; too large ones
            // are stored as they are and clamped when the heads are copied, because the number of
            // heads can change later.
            if (Index >= 0 && Index < int32_t(FHeadsToShowList.size()))
                FHeadsToShowList[size_t(Index)] = Value < 0 ? 0 : Value;
            FCurrentPreset->Activate();
        }
    }
    LeaveRendering();
    LoadRenderedHeadsFiles();
}

// -1 stands for a bad index or a lock time-out; stored entries are never negative, so the two
// cannot be confused.
int32_t TManager::GetCurrentHeadToShow(int32_t Index) {
    TManagerAccess lock(*this, "GetCurrentHeadToShow");
    if (!lock || Index < 0 || Index >= int32_t(FHeadsToShowList.size()))
        return -1;
    return FHeadsToShowList[size_t(Index)];
}

// Gives the text of the last copy, such as "All" or "2,0"; it is empty when the lock was not
// obtained.
QString TManager::CurrentHeadsToShowDescription() {
    TManagerAccess lock(*this, "CurrentHeadsToShowDescription");
    return lock ? FCurrentHeadsToShowDescription : QString();
}

bool TManager::IsHeadInList(int32_t HeadNr, const TDynIntegerArray* LoadOnHeadsList) const {
    return RenderedHeadsInList(LoadOnHeadsList, HeadNr, HeadNr);
}

// The upper bound is open; the search ends at the first index that has no head.
bool TManager::IsAVisibleHeadInList(const TDynIntegerArray* LoadOnHeadsList) const {
    return RenderedHeadsInList(LoadOnHeadsList, 0, INT32_MAX);
}

// Whether the list holds the head ID of a rendered head First..Last; every
// head counts while there is no list or renderer, and outside multi-head
// mode only head 0 does.
bool TManager::RenderedHeadsInList(const TDynIntegerArray* List, int32_t First, int32_t Last) const {
    if (!List || List->empty() || !FAssigned_Renderer)
        return true;
    if (!FAssigned_Renderer->ActuallyUsingMultiheadMode())
        return PresetManagerListHolds(*List, 0);
    const TPreset* rendered = FCurrentPreset_Rendered.get();
    // A rendered preset that cannot be locked counts as not matching.
    if (First < 0 || !rendered->ObjectCS_Enter())
        return false;
    bool result = false;
    for (int32_t i = First; !result && i <= Last; ++i) {
        // Points into the rendered preset, so it may be used only until ObjectCS_Leave below.
        const TPreset::THead* head = rendered->GetAdapterConfig(i);
        // Leaves the loop, not the method, so that the preset's lock is released on this path too.
        if (!head)
            break;
        // The list holds head IDs, not positions in the rendered preset.
        result = PresetManagerListHolds(*List, head->HeadID);
    }
    rendered->ObjectCS_Leave();
    return result;
}

bool TManager::ExecuteHeadsToShowDialog() {
    if (FCurrentPreset_Rendered->KTRLANServerMode())
        return false;
    // Read once into a local, so the pointer tested is the one called even if the hook is changed
    // in between.
    const THeadsToShowDialogProc dialog = PresetManagerHeadsToShowDialogHook.load();
    return dialog && dialog(*this);
}

// Needs no lock for the counter, which is atomic. In multi-head mode the renderer is also told to
// update camera and view, since a changed preset can move them.
void TManager::IncLastChangeTAG() {
    FLastChangeTAG.fetch_add(1);
    if (FAssigned_Renderer && FAssigned_Renderer->ActuallyUsingMultiheadMode())
        FAssigned_Renderer->SetNeedsCameraAndViewUpdate(true);
}

} // namespace marlith
