// "Cancel" of the global settings: the controls that act at once (sound
// devices, channel modes and matrices, colour management, default filters
// and the unused-filter list handed over by "Refresh", file-type links,
// waveform-cache drives, the appearance page and the render API and adapter
// choices) change their owners while the window is open, as a preview.
// What they reach is kept when the window opens and after each apply;
// "Cancel" puts back every group the operator changed since, so the
// settings are as they were before. OK, "Set" and the window's close box
// keep the changes.

#include "audio/WaveMixer.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types.h"
#include "ui/ApplicationStyles.h"
#include "ui/ShadowSettings.h"
#include "ui/forms/Form_KTRBaseClass.h"
#include "ui/forms/KTR_ThemeManager.h"

#include <QPointer>
#include <array>
#include <exception>
#include <map>
#include <optional>
#include <vector>

namespace marlith {

// The values that "Cancel" goes back to. The Has flags and the optionals record whether an owner
// existed when the values were kept; where it did not, its group is left alone instead of being
// overwritten with the defaults below.
struct TGlobalSettingsImmediateValues {
    // Sound: per wave player its device, channel mode and user matrix.
    bool HasMixer = false;
    // The index in these three arrays is the wave player's number, 0 to 3.
    std::array<QString, 4> Devices;
    std::array<TZRL_AudioChannelMixingMode, 4> Modes{};
    // Empty for a player that had no user matrix.
    std::array<std::optional<TZRL_AudioChannelMixerFactors>, 4> Matrices;
    // The output's colour management.
    std::optional<TZRL_ColormanagementShaderStatus> ColorManagement;
    // Filters and codecs.
    bool HasFilters = false;
    QString DefaultSource, DefaultAudio, DefaultVideo;
    QStringList UnusedFilters;
    // The file-type rows the operator switched: the row's link flag and
    // whether the system linked the type, both before the first switch.
    std::map<int, std::pair<bool, bool>> FileTypes;
    // The drives on which waveform overviews are made.
    std::optional<std::array<bool, 24>> Drives;
    // Appearance.
    bool WindowShadows = false;
    TKTRFormShadowSettings GlobalShadows{};
    bool HasHint = false;
    bool HintShadow = false;
    TKTRFormShadowSettings HintShadows{};
    QString Style;
    bool HasTransparency = false;
    uint8_t TransparencyDialogs = 255;
    uint8_t TransparencyHintWindow = 255;
    // What each dialog and the hint window showed.
    std::vector<std::pair<QPointer<TFormKTRBaseClass>, qreal>> Opacities;
    // One colour for each entry of DisplayColorTable(), in that table's order; the entries are
    // matched by position when put back.
    std::vector<uint32_t> Colors;
    uint8_t LocatorAlpha = 255;
    bool HasThemes = false;
    QString ActiveTheme;
    // Screen device: render API, adapter and its automatic choice.
    bool HasRenderer = false;
    int32_t RenderAPI = 0;
    int32_t Adapter = 0;
    bool AutoSelectAdapter = true;
};

TForm_GlobalSettingsDLG::~TForm_GlobalSettingsDLG() = default;

// Gathers the present values in a new object and replaces the kept ones at the very end. If a call
// throws on the way, the earlier values and change marks stay as they were.
void TForm_GlobalSettingsDLG::KeepImmediateValues() {
    auto v = std::make_shared<TGlobalSettingsImmediateValues>();
    if (TWaveMixer* mixer = FDialog->Mixer()) {
        v->HasMixer = true;
        for (int n = 0; n < 4; ++n) {
            v->Devices[size_t(n)] = mixer->GetDevNAMEForWavePlayerNr(n);
            v->Modes[size_t(n)] = mixer->GetAudioChannelModeForWavePlayerNr(n);
            // The factors are copied, not pointed to, since the live matrix is edited in place
            // while the window is open. The same holds for the colour management below.
            if (const TZRL_AudioChannelMixerFactors* f =
                    mixer->GetAudioChannelMixerFactors_UserForWavePlayerNr(n))
                v->Matrices[size_t(n)] = *f;
        }
    }
    if (const TZRL_ColormanagementShaderStatus* live = ColorManagement())
        v->ColorManagement = *live;
    if (const TGlobal_streamingMEDIAObjectsManager* registry = FilterRegistry()) {
        v->HasFilters = true;
        v->DefaultSource = registry->Default_SourceCodecName();
        v->DefaultAudio = registry->Default_AudioCodecName();
        v->DefaultVideo = registry->Default_VideoCodecName();
        v->UnusedFilters = registry->UnusedFilters();
    }
    if (const TGlobalMediaManager* media = FDialog->MediaManager())
        v->Drives = media->AudioGraphicData_AllowedDrives();
    v->WindowShadows = ShowKTRFormWindowShadows();
    v->GlobalShadows = GlobalShadowSettings();
    if (const TFormKTRBaseClass* hint = HintWindow()) {
        v->HasHint = true;
        v->HintShadow = hint->ShowWindowShadow();
        v->HintShadows = hint->Local_Shadow_Settings();
    }
    v->Style = ApplicationStyleName();
    for (const TDisplayColorEntry& e : DisplayColorTable())
        v->Colors.push_back(*e.Value);
    v->LocatorAlpha = LocatorWindowAlpha;
    if (TKTR_ThemeManager* themes = Themes()) {
        v->HasThemes = true;
        v->ActiveTheme = themes->ActiveThemeName();
        // The transparencies are read only when the host has its media manager, and
        // RestoreImmediateValues tests the same before writing them.
        if (themes->Host().MediaManagerExists()) {
            v->HasTransparency = true;
            v->TransparencyDialogs = themes->Host().Transparency_Dialogs();
            v->TransparencyHintWindow = themes->Host().Transparency_HintWindow();
        }
        // Opacity is kept form by form, because a window may show something other than the common
        // value. The QPointer turns null if the form is deleted in the meantime.
        for (TFormKTRBaseClass* d : KTRDialogsList())
            v->Opacities.emplace_back(d, d->windowOpacity());
        if (TFormKTRBaseClass* hint = HintWindow())
            v->Opacities.emplace_back(hint, hint->windowOpacity());
    }
    if (const TZRL_D3D_Renderer* r = Renderer()) {
        v->HasRenderer = true;
        v->RenderAPI = int32_t(r->RenderAPI());
        v->Adapter = r->Used_AdapterIndex();
        v->AutoSelectAdapter = r->FAutoSelect_Adapter.load();
    }
    // From here on these values are the starting point and no group counts as changed, so "Cancel"
    // undoes nothing that was done earlier.
    FImmediateValues = std::move(v);
    FImmediateChanged = 0;
}

// Must be called before the row is switched, because it reads the state that is about to be lost.
void TForm_GlobalSettingsDLG::FileTypeAboutToChange(int Row) {
    ImmediateChanged(igFileTypes);
    // Only the first switch of a row is recorded. A type turned on, off and on again still goes
    // back to its state before the first click.
    if (!FImmediateValues || Row < 0 || Row >= KnownFileTypes().size() ||
        FImmediateValues->FileTypes.count(Row))
        return;
    TGlobalRegistryManager* links = FDialog->Registry();
    const TFileTypeDescr& row = KnownFileTypes()[Row];
    // Keeps two facts that can differ: the row's own flag and what the system says. Without a
    // registry manager the second counts as not linked.
    FImmediateValues->FileTypes[Row] = {row.LinkedToApplication, links && links->IsLinkedToApplication(row)};
}

// Puts back the groups marked in FImmediateChanged and leaves the others untouched. Most values
// are compared first, so that setters with side effects run only where something differs.
void TForm_GlobalSettingsDLG::RestoreImmediateValues() {
    // Holding its own reference keeps the values alive to the end, even if FImmediateValues is
    // replaced while the setters run.
    const std::shared_ptr<TGlobalSettingsImmediateValues> kept = FImmediateValues;
    const uint32_t changed = FImmediateChanged;
    // Cleared before the work starts; a second call finds nothing marked and returns.
    FImmediateChanged = 0;
    if (!kept || !changed)
        return;
    const TGlobalSettingsImmediateValues& v = *kept;
    try {
        TWaveMixer* mixer = v.HasMixer ? FDialog->Mixer() : nullptr;
        if (mixer && (changed & igSoundDevices)) {
            // All four names are compared first, ignoring case. If the operator went back to the
            // old devices by hand, playback is not interrupted.
            bool same = true;
            for (int n = 0; n < 4; ++n)
                same = same && mixer->GetDevNAMEForWavePlayerNr(n).compare(v.Devices[size_t(n)],
                                                                           Qt::CaseInsensitive) == 0;
            if (!same) {
                // As choosing them did: playback stops around the change
                // and goes on as it was.
                TGlobalMediaManager* media = FDialog->MediaManager();
                // The state is read before stopping so that it can be set again afterwards.
                // Without a media manager the devices are changed all the same.
                const TMediaStatus status = media ? media->Status() : msStopped;
                if (media)
                    media->SetStatus(msStopped);
                for (int n = 0; n < 4; ++n)
                    mixer->SetDevNAMEForWavePlayerNr(n, v.Devices[size_t(n)]);
                if (media)
                    media->SetStatus(status);
            }
        }
        if (mixer && (changed & igSoundModes))
            for (int n = 0; n < 4; ++n)
                if (mixer->GetAudioChannelModeForWavePlayerNr(n) != v.Modes[size_t(n)])
                    mixer->SetAudioChannelModeForWavePlayerNr(n, v.Modes[size_t(n)]);
        if (mixer && (changed & igSoundMatrices))
            for (int n = 0; n < 4; ++n)
                if (TZRL_AudioChannelMixerFactors* f =
                        mixer->GetAudioChannelMixerFactors_UserForWavePlayerNr(n);
                    f && v.Matrices[size_t(n)])
                    *f = *v.Matrices[size_t(n)];

        if (changed & igColorManagement)
            if (TZRL_ColormanagementShaderStatus* live = ColorManagement(); live && v.ColorManagement)
                *live = *v.ColorManagement;

        TGlobal_streamingMEDIAObjectsManager* registry = v.HasFilters ? FilterRegistry() : nullptr;
        // Each of the three defaults is set only if its name differs, so changing just the audio
        // filter leaves source and video alone.
        if (registry && (changed & igDefaultFilters)) {
            if (registry->Default_SourceCodecName() != v.DefaultSource)
                registry->SetDefault_SourceCodec(v.DefaultSource);
            if (registry->Default_AudioCodecName() != v.DefaultAudio)
                registry->SetDefault_AudioCodec(v.DefaultAudio);
            if (registry->Default_VideoCodecName() != v.DefaultVideo)
                registry->SetDefault_VideoCodec(v.DefaultVideo);
        }
        if (registry && (changed & igUnusedFilters) && registry->UnusedFilters() != v.UnusedFilters) {
            // The list goes in first, so that the update that follows already works with the
            // restored one.
            registry->SetUnusedFilters(v.UnusedFilters);
            registry->UpdateFromDirectShow(true);
        }

        if (changed & igFileTypes) {
            TGlobalRegistryManager* links = FDialog->Registry();
            for (const auto& [row, before] : v.FileTypes) {
                // The row number is checked against the table as it is now, before it is used as
                // an index.
                if (row < 0 || row >= KnownFileTypes().size())
                    continue;
                // The system's link as it was (the row's flag says which
                // way the registry goes), then the row's own flag.
                SetKnownFileTypeLinked(row, before.second);
                // LinkToApplication acts on the flag set just before. For a row kept with flag
                // false and system link true, the flag is first set to true, the link is made, and
                // the flag then returns to false.
                if (links)
                    links->LinkToApplication(KnownFileTypes()[row]);
                SetKnownFileTypeLinked(row, before.first);
            }
            FNeeds_Update_Associations = false;
        }

        if (changed & igDrives)
            if (TGlobalMediaManager* media = FDialog->MediaManager(); media && v.Drives)
                media->SetAudioGraphicData_AllowedDrives(*v.Drives);

        if (changed & igAppearance) {
            TKTR_ThemeManager* themes = v.HasThemes ? Themes() : nullptr;
            // The style is set only if it differs, apart from letter case, and needs the main
            // window, just as when the operator chooses it.
            if (themes && v.Style.compare(ApplicationStyleName(), Qt::CaseInsensitive) != 0 &&
                themes->Host().MainWindowExists()) {
                SetApplicationStyleName(v.Style);
                themes->Host().ForceNeedsUpdateApplicationStyleName(v.Style);
            }
            SetShowKTRFormWindowShadows(v.WindowShadows);
            SetGlobalShadowSettings(v.GlobalShadows);
            TFormKTRBaseClass* hint = HintWindow();
            if (hint && v.HasHint) {
                hint->SetShowWindowShadow(v.HintShadow);
                hint->SetLocal_Shadow_Settings(v.HintShadows);
                hint->AdaptShadowForm();
            }
            // Comes after the global switch and settings are back, so the forms are adapted to the
            // restored values.
            AdaptAllFormShadows();
            const std::vector<TDisplayColorEntry>& colors = DisplayColorTable();
            // Stops at the shorter of the two lists, so neither is read past its end.
            for (size_t i = 0; i < colors.size() && i < v.Colors.size(); ++i)
                *colors[i].Value = v.Colors[i];
            LocatorWindowAlpha = v.LocatorAlpha;
            if (themes && v.HasTransparency && themes->Host().MediaManagerExists()) {
                TThemeManagerHost& host = themes->Host();
                host.SetTransparency_Dialogs(v.TransparencyDialogs);
                host.SetTransparency_HintWindow(v.TransparencyHintWindow);
                // The dialogs and the hint window show what they showed; a
                // dialog made since takes the value kept.
                for (TFormKTRBaseClass* d : KTRDialogsList())
                    d->setWindowOpacity(qreal(v.TransparencyDialogs) / 255.0);
                // Runs after the loop over the open dialogs, so a form with a kept opacity ends up
                // with that one. For instance, a dialog that showed 1.0 returns to 1.0 even if the
                // common value is 200. Forms deleted since are null and skipped.
                for (const auto& [form, opacity] : v.Opacities)
                    if (form)
                        form->setWindowOpacity(opacity);
            }
            // Set after the values above, because changing them can make the manager drop its
            // active theme.
            if (themes)
                themes->SetActiveThemeName(v.ActiveTheme);
            RepaintTimeline();
        }

        if (changed & igDevice)
            if (TZRL_D3D_Renderer* r = v.HasRenderer ? Renderer() : nullptr) {
                // The API goes first. The adapter in use is read only afterwards, so the
                // comparison below sees the renderer as it stands after a switch of API.
                if (int32_t(r->RenderAPI()) != v.RenderAPI)
                    r->SetRenderAPI(v.RenderAPI);
                r->FAutoSelect_Adapter.store(v.AutoSelectAdapter);
                if (r->Used_AdapterIndex() != v.Adapter)
                    r->SetUsed_AdapterIndex(v.Adapter);
            }
    } catch (const std::exception& e) {
        // The exception ends here and is logged, so it does not reach the caller.
        LogSettingsDialogMessage(QStringLiteral("Global settings dialog: restoring the settings failed: ") +
                                 QString::fromUtf8(e.what()));
    }
}

} // namespace marlith
