#include "scene/forms/Quovanta_SpurControl.h"

#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/forms/Form_KTRBaseClass.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <exception>

namespace marlith {

TQuovantaCustomSpurControl::TQuovantaCustomSpurControl(TBaseCustomMehrSpurControl* Timeline,
                                                       QWidget* SpurPanel,
                                                       const std::vector<TCommandClass>& Order,
                                                       const std::vector<TCommandClass>& Classes)
    : TCustomSubTracksSpurControl(Timeline, SpurPanel, Order, Classes) {}

namespace {

// 500 ms: a command before its load command's start moves that far ahead of
// it.
constexpr int64_t BeforeLoadStart = 5000000;

// The automatic fade (F) and show (S) times of the project settings, as
// positions.
void AutomaticTimes(int64_t& Fade, int64_t& Show) {
    TGlobalMediaManager* media = GlobalMediaManager();
    const TProjectSettings settings = media ? media->ProjectSettingsCopy() : TProjectSettings();
    const int64_t f = settings.ACC_ImageFadeTime;
    const int64_t s = settings.ACC_ImageShowTime;
    Fade = media ? media->MSToPosition(f) : f * 10000;
    Show = media ? media->MSToPosition(s) : s * 10000;
}

// The lists exist once the command classes are registered.
const std::vector<TCommandClass>& Registered(const std::vector<TCommandClass>& (*List)()) {
    RegisterQuovantaCommandClasses();
    return List();
}

} // namespace

TQuovantaGlobalSpurControl::TQuovantaGlobalSpurControl(TBaseCustomMehrSpurControl* Timeline,
                                                       QWidget* SpurPanel)
    : TQuovantaCustomSpurControl(Timeline, SpurPanel, Registered(&QuovantaGlobalSubTrackOrderList),
                                 Registered(&QuovantaGlobalCommandClassList)) {}

TQuovantaObjectSpurControl::TQuovantaObjectSpurControl(TBaseCustomMehrSpurControl* Timeline,
                                                       QWidget* SpurPanel)
    : TQuovantaCustomSpurControl(Timeline, SpurPanel, Registered(&QuovantaObjectSubTrackOrderList),
                                 Registered(&QuovantaObjectCommandClassList)) {
    // Row 0 (no commands) is a fixed 16-pixel strip, the load-object row is
    // three units high and both always show; the audio-volume row is one
    // unit per output channel of the project's mixer.
    TSubTrackSettings& s = *SubTrackSettings();
    s.BeginUpdate();
    s.SetSubTrackPermanentlyVisible(0, true);
    s.SetSubTrackFixedHeight(0, true);
    s.SetSubTrackHeight(0, 16);
    s.SetSubTrackPermanentlyVisible(1, true);
    s.SetSubTrackHeightFactor(1, 3.0f);
    int32_t channels = 2;
    if (TGlobalMediaManager* media = GlobalMediaManager())
        if (const TProjektSettingsClass* settings = media->GetProjectSettingsOfActiveProject())
            channels = settings->WaveMixerSettings.Channels;
    s.SetSubTrackHeightFactor(2, float(std::clamp(channels, 1, 20)));
    s.Initialize();
    s.EndUpdate(true);
    SubtrackArrangement_Standard(false);
}

void TQuovantaObjectSpurControl::SubtrackArrangement_Standard(bool FitHeight) {
    TSubTrackSettings& s = *SubTrackSettings();
    s.BeginUpdate();
    for (int32_t i = 0; i < s.GetSubTracks_Total(); ++i)
        s.SetSubTrackVisible(i, false);
    for (int32_t i = 0; i < s.GetSubTracks_Total(); ++i)
        if (s.GetSubtrackData(i)->SubTrackThemeGroupName == QLatin1String("Object"))
            s.SetSubTrackVisible(i, true);
    s.EndUpdate(FitHeight);
}

bool TQuovantaCustomSpurControl::FadeCommandIsBright(TCustomCommand* aCommand, bool Rekursiv_Suchen) {
    auto* c = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(aCommand);
    if (!c)
        return false;
    bool bright = false;
    for (int32_t i = 0; i < c->Num_Values() && !bright; ++i)
        bright = c->GetValue(i) > 0.0f;
    if (!bright || !Rekursiv_Suchen)
        return bright;
    TCustomCommand* next = c->CommandAtRelativePos(1, true);
    return !next || FadeCommandIsBright(next, true);
}

bool TQuovantaCustomSpurControl::FadeCommandNeedsFadeDown(TCustomCommand* FadeCommand,
                                                          TCustomCommand* IgnoreCommand,
                                                          TCommandClass LoadObjectReferenceCommandClass) {
    if (!FadeCommand || FadeCommand == IgnoreCommand || !FadeCommandIsBright(FadeCommand, false))
        return false;
    TCustomCommand* next = FadeCommand->CommandAtRelativePos(1, true);
    if (!next || next == IgnoreCommand)
        return true;
    // A load command between the two starts ends the fade.
    if (TCommandListmanager* m = FadeCommand->ParentCommandListManager())
        if (TCommandList* loads =
                m->GetCommandList(LoadObjectReferenceCommandClass, FadeCommand->Address(), false))
            for (int32_t i = 0; i < loads->GetCommandCount(); ++i)
                if (TCustomCommand* l = loads->GetCommand(i);
                    l && l->StartZeit() >= FadeCommand->StartZeit() && l->StartZeit() <= next->StartZeit())
                    return true;
    return FadeCommandIsBright(next, true);
}

TCustomCommand* TQuovantaCustomSpurControl::CreateCommandAtPosition(
    TCommandClass ACommandClass, int32_t AAddress, int64_t Position, bool Undo_Merken,
    bool FirstStep_UndoMerken, bool AutoCreateAdditionalCommands, TInsertValuesMode InsertValuesMode,
    bool ChangeValues, std::vector<TCustomCommand*>* ListOfCreatedCommands,
    std::vector<TCustomCommand*>* ListOfCreatedCommandsAdditionalCommands) {
    try {
        const TSBMModus mode = BaseMSControl() ? BaseMSControl()->SpurBearbeitungsModus() : SBM_Normal;
        const bool isLoad =
            ACommandClass && ACommandClass->InheritsFrom(TQuovantaCustomLoadObjectCommand::Class());
        if (isLoad &&
            (mode == SBM_InsertSubtrackCommands_Group || mode == SBM_InsertSubtrackCommands_Complete))
            return nullptr;
        TCustomCommand* command = TCustomSubTracksSpurControl::CreateCommandAtPosition(
            ACommandClass, AAddress, Position, Undo_Merken, FirstStep_UndoMerken,
            AutoCreateAdditionalCommands, InsertValuesMode, ChangeValues, ListOfCreatedCommands,
            ListOfCreatedCommandsAdditionalCommands);
        TCommandListmanager* m = CommandListManager();
        if (!command) {
            if (m)
                m->SetActualCommand(nullptr);
            return nullptr;
        }
        bool fadeDirection = true;
        if ((mode == SBM_Normal || mode == SBM_InsertSubTrackCommands_Single) && command->Dauer() < 1) {
            int64_t fade = 0, show = 0;
            AutomaticTimes(fade, show);
            if (isLoad) {
                command->SetDauer(2 * fade + show);
            } else {
                command->SetDauer(fade);
                TQuovantaObjectLoadObjectCommand* load = nullptr;
                auto* q = dynamic_cast<TQuovantaCustomFadeValuesCommand*>(command);
                if (q && q->FindReferenceLoadObjectCommand(load, -1, true, false, 0, 0, nullptr)) {
                    const int64_t s = command->StartZeit();
                    const int64_t d = command->Dauer();
                    const int64_t fadeInEnd = load->ASC_Position_MoveStartZeit();
                    const int64_t fadeOutStart = load->ASC_Position_MoveDauer();
                    if (s < fadeOutStart && s >= fadeInEnd) {
                        if (d >= fadeOutStart - s)
                            command->SetDauer(fadeOutStart - s);
                    } else if (s < fadeInEnd && s < load->StartZeit()) {
                        command->SetStartZeit(load->StartZeit() - BeforeLoadStart);
                        command->SetDauer(0);
                    } else if (s < fadeInEnd) {
                        command->SetDauer(fadeInEnd - s);
                    } else if (d >= load->MaxPosition() - s) {
                        command->SetDauer(load->MaxPosition() - s);
                        if (auto* f = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(command))
                            for (int32_t i = 0; i < f->Num_Values(); ++i)
                                f->SetValue(i, f->DefaultValue(i));
                        fadeDirection = false;
                    }
                }
            }
        }
        if (fadeDirection && (mode == SBM_Normal || mode == SBM_InsertSubTrackCommands_Single) &&
            ChangeValues && InsertValuesMode == TInsertValuesMode(0) &&
            command->CommandClass()->InheritsFrom(TQuovantaCustomFadeColorValueCommand::Class())) {
            auto* f = static_cast<TCustomSubTrackFadeValuesCommand*>(command);
            TCustomCommand* previous = command->CommandAtRelativePos(-1, true);
            const bool down = FadeCommandNeedsFadeDown(previous ? previous : command, command,
                                                       TQuovantaObjectLoadObjectCommand::Class());
            for (int32_t i = 0; i < f->Num_Values(); ++i)
                f->SetValue(i, down ? 0.0f : 1.0f);
        }
        command->CheckRecalcCalulatedPositions(true, true);
        if (ListOfCreatedCommands && std::find(ListOfCreatedCommands->begin(), ListOfCreatedCommands->end(),
                                               command) == ListOfCreatedCommands->end())
            ListOfCreatedCommands->push_back(command);
        if (m && command->Address() == AAddress && command->CommandClass() == ACommandClass)
            m->SetActualCommand(command);
        return command;
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaCustomSpurControl(Address[") + QString::number(Address()) +
                          QStringLiteral("]).CreateCommandAtPosition exception: ") +
                          QString::fromUtf8(e.what()));
        return nullptr;
    }
}

// ---------------------------------------------------------------------------
// Pictures and videos dropped on a load command

namespace {

TFileDroppingMenuScript& FileDroppingMenuScript() {
    static TFileDroppingMenuScript script;
    return script;
}

// The load commands' drop menu: one entry per caption, numbered from 1; a
// click hands its number to the command.
void ShowFileDroppingMenu(TQuovantaObjectLoadObjectCommand& Command, const QStringList& Captions) {
    QMenu menu(QApplication::activeWindow());
    for (int32_t i = 0; i < Captions.size(); ++i) {
        const int32_t number = i + 1;
        QAction* entry = menu.addAction(Captions[i]);
        entry->setObjectName(QStringLiteral("PopupMenu_FileDropping_MenuItem") + QString::number(number));
        entry->setData(number);
        entry->setEnabled(true);
        QObject::connect(entry, &QAction::triggered, &menu,
                         [&Command, number] { Command.PopupMenu_FileDropping_MenuItemClick(number); });
    }
    if (const TFileDroppingMenuScript& script = FileDroppingMenuScript()) {
        if (QAction* chosen = script(menu))
            chosen->trigger();
    } else {
        menu.exec(QCursor::pos());
    }
    QCoreApplication::processEvents();
}

} // namespace

void SetFileDroppingMenuScript(TFileDroppingMenuScript Script) {
    FileDroppingMenuScript() = std::move(Script);
}

TCustomCommand* TQuovantaObjectSpurControl::DropTargetCommand(const QStringList& Source, int32_t X, int32_t Y) {
    if (Source.size() != 1 || !(IsImageFile(Source.front()) || IsVideoFile(Source.front())))
        return nullptr;
    if (!FBaseMSControl || FBaseMSControl->SpurBearbeitungsModus() == SBM_Locked)
        return nullptr;
    return dynamic_cast<TQuovantaObjectLoadObjectCommand*>(FindAnyCommandAtPos(QPoint(X, Y)));
}

void TQuovantaObjectSpurControl::DragOverEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y,
                                               TKTRDragState State, bool& Accept) {
    TQuovantaCustomSpurControl::DragOverEvent(Sender, Source, X, Y, State, Accept);
    if (!Accept && State != TKTRDragState::dsDragLeave && DropTargetCommand(Source, X, Y))
        Accept = true;
}

void TQuovantaObjectSpurControl::DragDropEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y) {
    TQuovantaCustomSpurControl::DragDropEvent(Sender, Source, X, Y);
    if (!DropTargetCommand(Source, X, Y))
        return;
    // The drop runs under the program's locks; the menu waits for the
    // operator, so it comes once the drop has let them go. The command is
    // looked for again then: the show may have changed meanwhile.
    const QString file = Source.front();
    const QPoint at(X, Y);
    QTimer::singleShot(0, this, [this, file, at] {
        if (auto* command = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(
                DropTargetCommand(QStringList{file}, at.x(), at.y())))
            command->PopupMenu_FileDropping_Execute(file);
    });
}

void RegisterQuovantaSpurControlClasses() {
    static const bool done = [] {
        RegisterQuovantaCommandClasses();
        TQuovantaObjectLoadObjectCommand::SetFileDroppingMenu(ShowFileDroppingMenu);
        RegisterSpurControlCreator(QuovantaGlobalSpurControlClass(), [](TMehrSpurControl* T, QWidget* P) {
            return static_cast<TCustomSpurControl*>(new TQuovantaGlobalSpurControl(T, P));
        });
        RegisterSpurControlCreator(QuovantaObjectSpurControlClass(), [](TMehrSpurControl* T, QWidget* P) {
            return static_cast<TCustomSpurControl*>(new TQuovantaObjectSpurControl(T, P));
        });
        // After the creators, which bind the classes without a test: the
        // scene manager's used addresses are those of object tracks that
        // hold commands.
        RegisterSpurControlClass(QuovantaGlobalSpurControlClass());
        RegisterSpurControlClass(QuovantaObjectSpurControlClass(),
                                 [](TSpurControlClass, TCommandListmanager& Manager, int32_t Address) {
                                     return QuovantaObjectTrackContainsCommands(Manager, Address);
                                 });
        return true;
    }();
    (void)done;
}

} // namespace marlith
