#include "app/DVexTrackWiring.h"

#include "app/ProgramForms.h"
#include "audio/WaveCommands.h"
#include "audio/WaveTrackView.h"
#include "devices/Import_Manager.h"
#include "devices/forms/DVex_DeviceSettingsDLG.h"
#include "devices/forms/DVex_SpurControl.h"
#include "devices/forms/ImportML1Curves_DLG.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions_DVEX.h"
#include "editor/forms/settings/ProjektSettings_DLG.h"
#include "editors/forms/Form_CurveEditor.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QDialog>
#include <QPointer>

namespace marlith::app {

namespace {

TCommandListmanager* Manager() {
    TGlobalMediaManager* g = GlobalMediaManager();
    return g ? g->CommandListManager() : nullptr;
}

std::vector<TCustomCommand*> Selected(TCommandClass Class) {
    std::vector<TCustomCommand*> result;
    TCommandListmanager* m = Manager();
    if (!m)
        return result;
    TSelCommandSearchStruct s;
    for (TCustomCommand* c = m->FindFirstSelectedCommand(Class, s); c; c = m->FindNextSelectedCommand(s))
        result.push_back(c);
    return result;
}

} // namespace

void InstallDVexTrackWiring(TProgramForms& Forms) {
    TDVEXSpurControl::RegisterClass();
    TFormMehrspurEditor* window = Forms.FormMehrspurEditor;
    if (!window)
        return;
    window->DVEX().Hooks.OpenDeviceSettings = [](int32_t DevNr) {
        if (TDVEXDeviceSettingsDLG* d = DVEXDeviceSettingsDLG())
            d->Execute(DevNr, 0);
    };
    TDVEXCommandHooks& h = window->DVEX().Commands;
    h.EnterExclusive = [] {
        TCommandListmanager* m = Manager();
        return m && m->Enter_CS_CommandListManager(true, nullptr, CommandListAccess_Infinite);
    };
    h.LeaveExclusive = [] {
        if (TCommandListmanager* m = Manager())
            m->Leave_CS_CommandListManager(true, nullptr);
    };
    h.ProjectOpen = [] { return Manager() != nullptr; };
    h.SelectedLamps = [] {
        std::vector<TDVEXLampItem> result;
        for (TCustomCommand* c : Selected(TDVEXLampCommand::Class()))
            result.push_back({c, c->CommandClass()->InheritsFrom(TDVEXFlashCommand::Class())});
        return result;
    };
    h.SelectCurves = [](const QString& Title, bool& Fade, bool& FlashUp, bool& FlashDown) {
        TFlashCommandCurveSelectorDLG* d = FlashCommandCurveSelectorDLG();
        if (!d || d->Execute(Title) != QDialog::Accepted)
            return false;
        Fade = d->SelectFadeCurve;
        FlashUp = d->SelectFlashUpCurve;
        FlashDown = d->SelectFlashDownCurve;
        return true;
    };
    h.ClearCurves = [](const TDVEXLampItem& Item, bool Fade, bool FlashUp, bool FlashDown, bool Apply) {
        auto* lamp = static_cast<TDVEXLampCommand*>(Item.Command);
        auto* flash = Item.Flash ? static_cast<TDVEXFlashCommand*>(lamp) : nullptr;
        const bool has = (Fade && !lamp->CurveName().isEmpty()) ||
                         (flash && FlashUp && !flash->FlashUpCurveName().isEmpty()) ||
                         (flash && FlashDown && !flash->FlashDownCurveName().isEmpty());
        if (Apply && has) {
            if (Fade)
                lamp->SetCurveName(QString());
            if (flash && FlashUp)
                flash->SetFlashUpCurveName(QString());
            if (flash && FlashDown)
                flash->SetFlashDownCurveName(QString());
            lamp->Refresh();
        }
        return has;
    };
    h.SelectedTransports = [] {
        std::vector<void*> result;
        for (TCustomCommand* c : Selected(TDVEXTransportCommand::Class()))
            result.push_back(c);
        return result;
    };
    h.IsRelative = [](void* T) { return static_cast<TDVEXTransportCommand*>(T)->IsRelativeTransport(); };
    h.SetRelative = [](void* T, bool Relative) {
        auto* t = static_cast<TDVEXTransportCommand*>(T);
        t->SetIsRelativeTransport(Relative);
        DVEXDeviceHooks().SetRecalcTransportCommandsBeforeDisplaying(t->Address());
        t->Refresh();
    };
    h.Merken = [](const QString& Text, bool Before) {
        TCommandListmanager* m = Manager();
        if (TCommandListProject* p = m ? m->MehrSpurProjekt() : nullptr)
            p->UndoManager_Merken(Text, Before, true, false);
    };
    // A slideshow's music line becomes an audio clip; its length is the
    // play-to position less the play-from position the clip took.
    SetML1WaveClipMaker([](TCommandListmanager* M, int32_t Address, int64_t Start, const QString& WaveFile,
                           int64_t PlayFrom, int64_t PlayTo) -> TCustomCommand* {
        auto* clip = NewCommand<TWaveReferenceCommand>(M);
        clip->SetAddress(Address);
        clip->SetStartZeit(Start);
        clip->SetWaveDateiName(WaveFile);
        clip->SetPlayFromPosition(PlayFrom);
        clip->SetDauer(PlayTo - clip->PlayFromPosition());
        M->Select(clip);
        return clip;
    });
    TML1DiaSchauHooks show;
    show.WaveTrackClass = WaveSpurControlClass();
    show.TakeProjectSettings = [](TMehrSpurProjekt* P) {
        TMehrSpurControlView* timeline = P ? P->MehrSpurControl() : nullptr;
        TProjektSettingsDialog* d = ProjektSettingsDialog();
        if (d && timeline && timeline->ProjektSettings())
            d->Execute(timeline->ProjektSettings(), QStringLiteral("Clock"));
    };
    SetML1DiaSchauHooks(std::move(show));
    // The curve import's destination starts in the folder of the open project.
    if (TML1_CurveImport_DLG* d = ML1_CurveImport_DLG())
        d->LastProjectFileName = [w = QPointer<TFormMehrspurEditor>(window)] {
            TMehrSpurProjekt* p = w ? w->ActiveProjekt() : nullptr;
            return p ? p->ProjektDateiName() : QString();
        };
}

} // namespace marlith::app
