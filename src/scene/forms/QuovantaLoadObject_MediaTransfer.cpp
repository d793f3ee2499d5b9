// The media pages' values into one load command: what differs is announced
// with its undo text first, then written.

#include "scene/forms/QuovantaLoadObject_MediaPages.h"

#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/forms/ZRL_DSFilterConfiguration_FileSource_Frame.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/QuovantaObjectLoadObjectEditor_Transfer.h"

namespace marlith {

namespace {

// Two missing configurations count as the same and one missing against one present as different;
// SameDataAs is asked only when both exist.
bool SameConfiguration(TZRL_DShowFilterConfiguration* A, TZRL_DShowFilterConfiguration* B) {
    return !A || !B ? A == B : A->SameDataAs(B);
}

} // namespace

// Each rule has the same shape: compare the command with the working description, ask whether the
// change applies to this command, announce, then write. A command that already holds the wanted
// values therefore gets no undo entry. W is read but not written.
void TransferLoadObjectMediaPages(const TLoadObjectTransferHost& Host, const ILoadObjectEditorView& View,
                                  const TLoadObjectWorkingCopy& Copy, TZRL_StreamingMediaDataObject& W, bool ResetConfig,
                                  bool UpdateConfig, TQuovantaObjectLoadObjectCommand& C, bool IsEdited,
                                  TLoadObjectTransferResult& Result) {
    TZRL_StreamingMediaDataObject* d = C.StreamingMediaDataObject();
    if (!d)
        return;
    // The host decides from the command and the state of the rule's apply-to-selected box, which
    // is looked up by object name. A box inside a frame is addressed as frame name, dot, box name,
    // so renaming a control breaks its rule.
    auto applies = [&](const QString& Box) { return Host.Applies(&C, View.Selected(Box)); };
    // Must run before the write it describes, while the command still holds its old values.
    // Result.Changed is set only here, so it stays untouched when no rule fires.
    auto announce = [&](const QString& Description) {
        Host.Announce(&C, Description);
        Result.Changed = true;
    };
    // Both flags lead to a reload at the end; filtersChanged also opens the take-over of the
    // preferred codecs for a file source.
    bool streamChanged = false;
    bool filtersChanged = false;
    // Either informator may be null, so the rules that read them test both first.
    TZRL_MediaInformator* di = d->MediaInformator();
    TZRL_MediaInformator* wi = W.MediaInformator();

    // The command's update bracket holds from the first rule to the last,
    // on every path.
    d->BeginUpdate();
    // Ends the bracket in its destructor, after the last write through D, whichever way the
    // function is left.
    struct TEndUpdate {
        TZRL_StreamingMediaDataObject* D;
        ~TEndUpdate() { D->EndUpdate(false); }
    } endUpdate{d};

    // Both sides must be file sources. A selected command that kept its capture device is passed
    // over, as its file settings would have no meaning.
    if (Copy.New_MediaSource.SourceType == smstFileNameURL && d->SourceType() == smstFileNameURL) {
        bool playersDiffer = false;
        // One differing player is enough to write all four: if only [C] differs, there is one
        // announcement and four writes. Volumes set neither change flag, so they alone cause no
        // reload.
        for (int32_t p = 0; p < LoadObjectWavePlayerCount; ++p)
            playersDiffer |= d->GetAudioMasterVolumeForWavePlayerNr(p) != W.GetAudioMasterVolumeForWavePlayerNr(p);
        if (playersDiffer && applies(QStringLiteral("CheckBox_Selected_WaveplayerAssignment"))) {
            announce(QStringLiteral("AudioMasterVolumeForWavePlayerNr[ABCD]"));
            for (int32_t p = 0; p < LoadObjectWavePlayerCount; ++p)
                d->SetAudioMasterVolumeForWavePlayerNr(p, W.GetAudioMasterVolumeForWavePlayerNr(p));
        }
        // A chosen stream is written only where that kind of stream is
        // taken: index -1 means "not taken", which the stream boxes decide.
        if (Copy.New_MediaSource.StreamVideo && d->StreamVideo() && W.VideoSourceIndex() >= 0 &&
            d->VideoSourceIndex() != W.VideoSourceIndex() && applies(QStringLiteral("CheckBox_Selected_VideoStreamID"))) {
            // With stream 1 chosen and stream 0 in the command, the undo text reads
            // VideoSourceIndex[1] and the command is reloaded.
            announce(QStringLiteral("VideoSourceIndex[%1]").arg(W.VideoSourceIndex()));
            d->SetVideoSourceIndex(W.VideoSourceIndex());
            streamChanged = true;
        }
        if (Copy.New_MediaSource.StreamAudio && d->StreamAudio() && W.AudioSourceIndex() >= 0 &&
            d->AudioSourceIndex() != W.AudioSourceIndex() && applies(QStringLiteral("CheckBox_Selected_AudioStreamID"))) {
            announce(QStringLiteral("AudioSourceIndex[%1]").arg(W.AudioSourceIndex()));
            d->SetAudioSourceIndex(W.AudioSourceIndex());
            streamChanged = true;
        }
        if (di && wi && PreferredFilterConfigurationsDiffer(*di, *wi) &&
            applies(QStringLiteral("Frame_ZRL_DSFilterConfiguration_FileSource.CheckBox_Selected_StreamingMediaFile_FiltersSource"))) {
            // Only announced and flagged at this point; the preferences themselves are written in
            // the codec block further down, if the command takes codecs.
            announce(QStringLiteral("PreferredCodec[..]"));
            filtersChanged = true;
        }
    }

    if (Copy.New_MediaSource.SourceType == smstCaptureDevice && d->SourceType() == smstCaptureDevice) {
        if (di && wi && di->UseRefClock() != wi->UseRefClock() && applies(QStringLiteral("CheckBox_Selected_UseRefClock"))) {
            announce(wi->UseRefClock() ? QStringLiteral("streamingMEDIA-UseRefColock[ON]")
                                       : QStringLiteral("streamingMEDIA-UseRefColock[OFF]"));
            // The clock flag lives in the informator, not in the media object itself, and a change
            // of it needs a reload like a change of stream.
            di->SetUseRefClock(wi->UseRefClock());
            streamChanged = true;
        }
        TZRL_DShowFilterConfiguration* wantedDevice = W.CaptureDeviceConfig();
        if (wantedDevice && !SameConfiguration(d->CaptureDeviceConfig(), wantedDevice) &&
            applies(QStringLiteral("Frame_ZRL_DSFilterConfiguration_CaptureDevice.CheckBox_Selected_Configuration"))) {
            announce(QStringLiteral("CaptureDeviceConfig[..]"));
            // Source name and index are kept in the command beside the device configuration, so
            // they are written together with it; otherwise the command would name one device and
            // hold the settings of another.
            d->SetSourceName(wantedDevice->FilterName());
            d->SetSourceIndex(wantedDevice->FilterIndex());
            d->CaptureDeviceConfig()->CopyDataFrom(wantedDevice);
            streamChanged = filtersChanged = true;
        }
        // Crossbar and additional element follow the same rule, so the table holds only what
        // differs: the two configurations, the frame whose box decides and the undo text.
        const struct {
            TZRL_DShowFilterConfiguration* Mine;
            TZRL_DShowFilterConfiguration* Wanted;
            const char* Frame;
            const char* Undo;
        } roles[] = {
            {d->CrossbarConfig(), W.CrossbarConfig(), "Frame_ZRL_DSFilterConfiguration_Crossbar", "CrossbarConfig[..]"},
            {d->AdditionalVideoFilterConfig(), W.AdditionalVideoFilterConfig(),
             "Frame_ZRL_DSFilterConfiguration_AdditionalVideoFilter", "AdditionalVideoCodec[..]"},
        };
        // A role missing on either side is skipped, since there would be nothing to copy from or
        // into.
        for (const auto& r : roles)
            if (r.Mine && r.Wanted && !SameConfiguration(r.Mine, r.Wanted) &&
                applies(QLatin1String(r.Frame) + QStringLiteral(".CheckBox_Selected_Configuration"))) {
                announce(QLatin1String(r.Undo));
                r.Mine->CopyDataFrom(r.Wanted);
                streamChanged = filtersChanged = true;
            }
    }

    // The further element configurations belong to the edited command.
    if (IsEdited && !d->SameFilterConfiguration(&W)) {
        announce(QStringLiteral("FilterConfiguration[..]"));
        d->CopyFilterConfigurationFrom(&W);
    }

    // The codec data: new preferences are taken by the edited command, and
    // by the selected ones when "Reset/Update" is ticked for them as well;
    // a new file has the used elements found again.
    if (di && wi && (streamChanged || filtersChanged || ResetConfig || UpdateConfig)) {
        // The edited command takes codec data without asking the box; a selected one needs the box
        // ticked.
        const bool takesCodecs =
            IsEdited || View.Selected(QStringLiteral("Frame_ZRL_DSFilterConfiguration_FileSource.CheckBox_Selected_ResetUpdate"));
        // A capture source can reach this point with filtersChanged set by its device, crossbar or
        // additional element; the type test keeps it from taking file codecs.
        if (filtersChanged && takesCodecs && d->SourceType() == smstFileNameURL) {
            announce(QStringLiteral("streamingMEDIA.PreferredData.Update[..]"));
            TakePreferredFilterConfigurations(*di, *wi);
        }
        // Runs after the take-over, so when both apply the reset wins and the preferences just
        // taken are cleared again.
        if (ResetConfig && takesCodecs) {
            announce(QStringLiteral("streamingMEDIA.PreferredData.Reset[..]"));
            // The list may hold null entries for roles without a configuration.
            for (TZRL_DShowFilterConfiguration* p : PreferredFilterConfigurations(*di))
                if (p)
                    p->Reset();
            di->Reset_UsedFilters(true, true, true);
            di->SetNeedsUpdateData(true);
        }
        // Not tied to takesCodecs: a selected command is included whenever its data differs from
        // the working description. The preferred codecs stay; only the used elements are dropped
        // and marked to be found again.
        if (UpdateConfig && !d->SameDataAs(&W, false, true, true, true)) {
            announce(QStringLiteral("streamingMEDIA.UsedData.Reset[..]"));
            di->Reset_UsedFilters(true, true, true);
            di->SetNeedsUpdateData(true);
        }
    }
    // The results are only ever raised to true here, so a request already in Result from an
    // earlier command survives.
    if (streamChanged || filtersChanged) {
        Result.Reload = true;
        Result.ForceImageReload = true;
    }
}

} // namespace marlith
