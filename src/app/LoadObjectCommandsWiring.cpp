#include "app/LoadObjectCommandsWiring.h"

#include "core/MessageBox.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions_CodecScan.h"
#include "editor/forms/mainwindow/MainActions_Edit.h"
#include "editor/forms/mainwindow/MainActions_StreamingMedia.h"
#include "editor/forms/mainwindow/MainActions_Window.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_ModifierLoadObjectCommand.h"
#include "scene/forms/Quovanta_SpurControl.h"
#include "timeline/MehrSpurControlHost.h"

#include <QPointer>
#include <QTimer>
#include <cstdlib>

namespace marlith::app {

namespace {

TQuovantaObjectLoadObjectCommand* LoadObjectCommand(TCustomCommand* C) {
    return C && C->CommandClass()->InheritsFrom(TQuovantaObjectLoadObjectCommand::Class())
               ? static_cast<TQuovantaObjectLoadObjectCommand*>(C)
               : nullptr;
}

TZRL_MediaInformator* Streams(TCustomCommand* C) {
    TQuovantaObjectLoadObjectCommand* load = LoadObjectCommand(C);
    TZRL_StreamingMediaDataObject* media = load ? load->StreamingMediaDataObject() : nullptr;
    return media ? media->MediaInformator() : nullptr;
}

// The object track of the timeline nearest to Target (by place in the
// track list) other than Target: a selected one first, else any.
TSpurControlView* NearestObjectTrack(TMehrSpurControlView* Timeline, TSpurControlView* Target) {
    if (!Timeline)
        return nullptr;
    int32_t at = -1;
    for (int32_t i = 0; i < Timeline->GetTrackCount() && at < 0; ++i)
        if (Timeline->GetTrack(i) == Target)
            at = i;
    for (const bool selectedOnly : {true, false}) {
        TSpurControlView* best = nullptr;
        int32_t distance = 0;
        for (int32_t i = 0; i < Timeline->GetTrackCount(); ++i) {
            TSpurControlView* t = Timeline->GetTrack(i);
            if (!t || t == Target || !dynamic_cast<TQuovantaObjectSpurControl*>(t) ||
                (selectedOnly && !t->TrackSelected()))
                continue;
            const int32_t d = at < 0 ? i : std::abs(i - at);
            if (!best || d < distance) {
                best = t;
                distance = d;
            }
        }
        if (best)
            return best;
    }
    return nullptr;
}

void InstallStreamingMediaHooks(TFormMehrspurEditor& Main) {
    TStreamingMediaHooks& sm = Main.StreamingMedia().Hooks;
    sm.IsLoadObjectCommand = [](TCustomCommand* C) { return LoadObjectCommand(C) != nullptr; };
    sm.Media = [](TCustomCommand* C) -> TZRL_StreamingMediaDataObject* {
        TQuovantaObjectLoadObjectCommand* load = LoadObjectCommand(C);
        return load ? load->StreamingMediaDataObject() : nullptr;
    };
    // What the medium holds, as its streams were found.
    sm.HasStreams = [](TCustomCommand* C) {
        TZRL_MediaInformator* info = Streams(C);
        return info && (info->AudioStreamCount() > 0 || info->VideoStreamCount() > 0);
    };
    sm.SourceDuration = [](TCustomCommand* C) -> int64_t {
        TZRL_MediaInformator* info = Streams(C);
        TZRL_MediaStreamInfos* first = info ? info->GetMediaStreamInfos(0) : nullptr;
        return first ? first->Duration() : 0;
    };
    sm.FadeColorClass = [] { return TQuovantaObjectFadeColorRGBCommand::Class(); };
    sm.Extent = [](TCustomCommand* C, bool Start) -> int64_t {
        TQuovantaObjectLoadObjectCommand* load = LoadObjectCommand(C);
        if (!load)
            return 0;
        return Start ? load->ASCTime_MoveStartZeit() : load->ASCTime_MoveDauer();
    };
    sm.SetExtent = [](TCustomCommand* C, bool Start, int64_t Value) {
        if (TQuovantaObjectLoadObjectCommand* load = LoadObjectCommand(C)) {
            if (Start)
                load->SetASCTime_MoveStartZeit(Value);
            else
                load->SetASCTime_MoveDauer(Value);
        }
    };
    sm.OtherObjectTrack = [timeline = sm.Timeline](TSpurControlView* Target) {
        return NearestObjectTrack(timeline ? timeline() : nullptr, Target);
    };
    // A new load command as the track makes one, with its colour fades.
    sm.CreateCommand = [](TSpurControlView* Track, int64_t Start,
                          std::vector<TCustomCommand*>& Along) -> TCustomCommand* {
        auto* track = dynamic_cast<TQuovantaObjectSpurControl*>(Track);
        if (!track)
            return nullptr;
        std::vector<TCustomCommand*> extra;
        TCustomCommand* c =
            track->CreateCommandAtPosition(TQuovantaObjectLoadObjectCommand::Class(), track->Address(), Start,
                                           false, false, true, ivDefault, true, nullptr, &extra);
        if (!c)
            return nullptr;
        for (TCustomCommand* e : extra)
            if (e != c)
                Along.push_back(e);
        if (TCommandListmanager* m = c->ParentCommandListManager())
            m->UpdateLists(false, true);
        return c;
    };
    // The new command takes the old one's media and settings. Its images
    // come once the edit gave the command lists back (the reload may ask
    // for missing files, never under the lock the edit holds); the command
    // is looked for again then, it may have gone.
    sm.LoadReferenceData = [&Main, timeline = sm.Timeline](TCustomCommand* From, TCustomCommand* To) {
        TQuovantaObjectLoadObjectCommand* to = LoadObjectCommand(To);
        if (!to || !From)
            return;
        to->LoadReferenceDataFromCommand(From, false);
        QTimer::singleShot(0, &Main, [timeline, guid = to->CommandGUID()] {
            TMehrSpurControlView* c = timeline ? timeline() : nullptr;
            TMehrSpurProjekt* p = c ? c->MehrSpurProjekt() : nullptr;
            TCommandListmanager* m = p ? p->CommandListManager() : nullptr;
            TQuovantaObjectLoadObjectCommand* load = nullptr;
            {
                TCommandListAccessGuard access(m, false);
                if (m && access.Granted())
                    load = LoadObjectCommand(m->CommandByGUID(guid));
            }
            if (load && !load->CommandDeleted())
                load->Reload(false, true);
        });
    };
}

void InstallReloadHook(TFormMehrspurEditor& Main) {
    Main.EditActions().Hooks.ReloadCommand = [](TCustomCommand* C, bool Rebuild) {
        if (TQuovantaObjectLoadObjectCommand* load = LoadObjectCommand(C))
            load->Reload(Rebuild, true);
        else if (C && C->CommandClass()->InheritsFrom(TQuovantaModifierLoadObjectCommand::Class()))
            static_cast<TQuovantaModifierLoadObjectCommand*>(C)->Reload(Rebuild);
    };
}

// The scan asks and tells with no lock held (it gives the command lists back
// before either box).
void InstallCodecScanBoxes(TFormMehrspurEditor& Main) {
    TMainWindowParts* parts = TMainWindowParts::Of(Main);
    if (!parts)
        return;
    TCodecScanHooks& c = parts->CodecScan().Hooks;
    c.AskYesNo = [](const QString& Text, const QString& Caption, int32_t TimeOutMS) {
        switch (KTRMessageBox(Text, Caption, MB_YESNO | MB_ICONQUESTION, TimeOutMS)) {
        case IDYES:
            return TCodecScanAnswer::Yes;
        case IDNO:
            return TCodecScanAnswer::No;
        default:
            return TCodecScanAnswer::TimedOut;
        }
    };
    c.ShowResult = [](const QString& Text, const QString& Caption, int32_t TimeOutMS) {
        KTRMessageBox(Text, Caption, MB_OK | MB_ICONINFORMATION, TimeOutMS);
    };
}

// The data line above each load command (its media's caption) follows the
// main window's information mode for tracks: "Off" leaves it out. The
// object track installed the drawing's other hooks with its class.
void InstallPaintInformationMode(TFormMehrspurEditor& Main) {
    TQuovantaLoadObjectPaintHooks hooks = QuovantaLoadObjectPaintHooks();
    hooks.InformationModeData = [main = QPointer<TFormMehrspurEditor>(&Main)] {
        return !main || main->Settings.InformationsMode_Track != 0;
    };
    // The object track's header writes its data lines in "Data" and the load
    // command's comment in "Comments"; "Off" leaves both out.
    hooks.HeaderInformationMode = [main = QPointer<TFormMehrspurEditor>(&Main)] {
        return main ? main->Settings.InformationsMode_Headerpanel : 1;
    };
    SetQuovantaLoadObjectPaintHooks(hooks);
}

} // namespace

void InstallLoadObjectCommandsWiring(TFormMehrspurEditor& Main) {
    InstallStreamingMediaHooks(Main);
    InstallReloadHook(Main);
    InstallCodecScanBoxes(Main);
    InstallPaintInformationMode(Main);
}

} // namespace marlith::app
