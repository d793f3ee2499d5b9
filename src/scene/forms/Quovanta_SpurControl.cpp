/*
 * Builds the timeline tracks of the global device and the object devices, and decides what happens
 * when commands are created or files are dropped on them. A new command is made by the base class,
 * then CreateCommandAtPosition fits its time to the load command it belongs to, picks a bright or
 * dark value and has AutoCreateAdditionalCommands add the companions. AutoGroupFadeCommandsOf
 * joins colour fades of several tracks, and the drag handlers give curve files to fade commands.
 * Those changes to several commands hold a TCommandListAccessGuard on the command list manager.
 * RegisterQuovantaSpurControlClasses ties the track classes to their creators.
 */
#include "scene/forms/Quovanta_SpurControl.h"

#include "ui/forms/ActionPictures.h"

#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/project/ProjektSettings.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/Quovanta_LoadObjectPaintHooks.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "scene/Quovanta_FadeCommands.h"
#include "timeline/MehrSpurControlHost.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "scene/Quovanta_CommandClassLists.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/forms/Form_KTRBaseClass.h"
#include "ui/forms/controls/Frame_AudioSamplePeakDataViewer.h"
#include "ui/forms/controls/ZRL_Components.h"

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
    // Without a media manager the default settings are used and a millisecond counts as 10000
    // position units, so 500 ms becomes 5000000, the same length as BeforeLoadStart.
    TGlobalMediaManager* media = GlobalMediaManager();
    const TProjectSettings settings = media ? media->ProjectSettingsCopy() : TProjectSettings();
    const int64_t f = settings.ACC_ImageFadeTime;
    const int64_t s = settings.ACC_ImageShowTime;
    Fade = media ? media->MSToPosition(f) : f * 10000;
    Show = media ? media->MSToPosition(s) : s * 10000;
}

// The lists exist once the command classes are registered.
const std::vector<TCommandClass>& Registered(const std::vector<TCommandClass>& (*List)()) {
    // Runs while the arguments of the base constructor are evaluated, so the classes are
    // registered before the base class gets the list.
    RegisterQuovantaCommandClasses();
    return List();
}

} // namespace

// The global track has one fixed address, so its address field is disabled. Its header gets one
// extra button, which switches the backbuffer texture.
TQuovantaGlobalSpurControl::TQuovantaGlobalSpurControl(TBaseCustomMehrSpurControl* Timeline,
                                                       QWidget* SpurPanel)
    : TQuovantaCustomSpurControl(Timeline, SpurPanel, Registered(&QuovantaGlobalSubTrackOrderList),
                                 Registered(&QuovantaGlobalCommandClassList)) {
    OnHeaderPanel_SubtrackArea_GetHint = [this](QString& aHint, TCommandClass aCommandClass, int32_t aAddress,
                                                int32_t, int32_t, int32_t, Qt::KeyboardModifiers) {
        HeaderPanel_SubtrackArea_GetHint(aHint, aCommandClass, aAddress);
    };
    if (AddressField) {
        AddressField->setEnabled(false);
        AddressField->setToolTip(QStringLiteral("There\u00b4s only one global device, which address is zero"));
    }
    // EnabledButton is moved first, because the new button's place is worked out from it. Example:
    // an address field at x 20 with width 30 puts EnabledButton at 51; if that is 16 wide, the new
    // button starts at 68.
    if (QWidget* header = HeaderPanel(); header && EnabledButton) {
        if (AddressField)
            EnabledButton->move(AddressField->x() + AddressField->width() + 1, EnabledButton->y());
        auto* bt = new TZRLSpeedButtonNoSubClassing(header);
        bt->setObjectName(QStringLiteral("DrawToBackbufferTexture_Button"));
        bt->SetAutoUnBorder(true);
        bt->SetFlat(true);
        bt->SetGroupIndex(1);
        bt->SetAllowAllUp(true);
        bt->setText(QStringLiteral("BT"));
        bt->setToolTip(QStringLiteral("Enable backbuffer-texture (BT)\r\n(Changing causes screen reinitialization)"));
        bt->setContextMenuPolicy(Qt::NoContextMenu);
        bt->setGeometry(EnabledButton->x() + EnabledButton->width() + 1, EnabledButton->y(), 20,
                        EnabledButton->height());
        bt->setVisible(true);
        connect(bt, &QAbstractButton::clicked, this, [this] { Toggle_DrawToBackbufferTexture(); });
        DrawToBackbufferTexture_Button = bt;
    }
}

// Sets up the rows first and the header after them, since the group buttons read the groups and
// their visibility from the sub-track settings.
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
    // Two channels are assumed without a media manager or an active project. The clamp keeps the
    // row usable: 0 channels still give one unit, and 64 give 20.
    int32_t channels = 2;
    if (TGlobalMediaManager* media = GlobalMediaManager())
        if (const TProjektSettingsClass* settings = media->GetProjectSettingsOfActiveProject())
            channels = settings->WaveMixerSettings.Channels;
    s.SetSubTrackHeightFactor(2, float(std::clamp(channels, 1, 20)));
    s.Initialize();
    s.EndUpdate(true);
    // Has to come before the group buttons are made: their pressed state is read from the
    // visibility this call sets.
    SubtrackArrangement_Standard(false);
    OnHeaderPanel_SubtrackArea_GetHint = [this](QString& aHint, TCommandClass aCommandClass, int32_t aAddress,
                                                int32_t, int32_t, int32_t, Qt::KeyboardModifiers) {
        HeaderPanel_SubtrackArea_GetHint(aHint, aCommandClass, aAddress);
    };
    if (AddressField)
        AddressField->setToolTip(QStringLiteral("Address of displayed quovanta object-device"));
    // One show/hide button per group of rows.
    if (QWidget* header = HeaderPanel(); header && EnabledButton) {
        if (AddressField)
            EnabledButton->move(AddressField->x() + AddressField->width() + 1, EnabledButton->y());
        for (int32_t g = 0; g < s.GetSubTrackGroupCount(); ++g) {
            const QString name = s.GetSubtrackGroup(g).GroupName;
            auto* b = new TZRLSpeedButtonNoSubClassing(header);
            b->setObjectName(QStringLiteral("SubtrackButton%1").arg(g));
            b->SetAutoUnBorder(true);
            b->SetFlat(true);
            // Each button gets an index of its own, counted from 1, so pressing one doesn't
            // release another.
            b->SetGroupIndex(g + 1);
            b->SetAllowAllUp(true);
            // The group's picture; a group without one shows two letters in
            // a small font, which fit the narrow button. The hint names the
            // group in full.
            const QString picture = QStringLiteral("SubtrackGroup_") + name;
            if (HasActionPicture(picture)) {
                b->SetGlyph(ActionPicture(picture).pixmap(QSize(12, 12), b->devicePixelRatioF()));
            } else {
                // "Object" would show as "Ob".
                b->setText(name.left(2));
                QFont small = b->font();
                small.setPixelSize(8);
                b->setFont(small);
            }
            b->setToolTip(QStringLiteral("Show/hide [") + name + QStringLiteral("] subtracks\r\nRight-click to show only [") +
                          name + QStringLiteral("] subtracks\r\nDouble-click to show ALL subtracks"));
            b->setContextMenuPolicy(Qt::NoContextMenu);
            // The position is provisional; the buttons are arranged together once the loop is
            // through.
            b->setGeometry(0, 0, 10, EnabledButton->height());
            b->SetDown(s.GetSubTrackGroupVisibleI(g));
            // The button of a permanently visible group is created as well and merely hidden, so
            // SubtrackButton gets one entry per group, in group order.
            b->setVisible(!s.GetSubTrackGroupPermanentlyVisibleI(g));
            AttachSubtrackGroupButton(b, g);
            SubtrackButton.push_back(b);
        }
        auto* meters = new TFrame_MultiAudioSamplePeakDataViewer(header);
        meters->setObjectName(QStringLiteral("MultiAudioSamplePeakDataViewer"));
        meters->setAutoFillBackground(false);
        // A 20-pixel strip: the meters lie on their side.
        meters->setFixedHeight(20);
        // A viewer that GetViewer doesn't deliver is skipped.
        for (int32_t n = 0; n < 4; ++n)
            if (TFrame_AudioSamplePeakDataViewer* meter = meters->GetViewer(n))
                meter->SetHorizontal(true);
        // Lies directly below EnabledButton and leaves one pixel free at each side of the header.
        // The strip stays hidden here.
        meters->setGeometry(1, EnabledButton->y() + EnabledButton->height() + 1, header->width() - 2, 20);
        meters->hide();
        FMultiAudioSamplePeakDataViewer = meters;
        // Comes last, when the group buttons and the meter strip both exist.
        ArrangeGroupButtons();
    }
}

// Hides each row and then shows those of the "Object" theme group, in one update bracket, so the
// layout is settled once at EndUpdate. The hiding pass also reaches rows 0 and 1, which the
// constructor marks as permanently visible.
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

// A fade command is bright when at least one value is above zero: 0, 0, 0.2 is bright and 0, 0, 0
// is not. With Rekursiv_Suchen the commands that follow must be bright too, up to the end of the
// chain: bright, bright, dark gives false. Null and commands without fade values count as not
// bright.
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

// Tells whether the picture is still bright after FadeCommand, so that the next fade has to go
// down. IgnoreCommand is the command just being created: it doesn't count as a follower, and when
// it is passed as FadeCommand too, the answer is false.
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
    // With a further fade command and no load command between the two starts (both ends included),
    // the answer is true just when the rest of the chain stays bright.
    return FadeCommandIsBright(next, true);
}

// The base class creates the command; what follows adjusts its time, its values and its
// companions, in this order, because the companions are placed by the reference command's final
// time. Returns nullptr when nothing was created or an exception was caught, so callers must test
// the result.
TCustomCommand* TQuovantaCustomSpurControl::CreateCommandAtPosition(
    TCommandClass ACommandClass, int32_t AAddress, int64_t Position, bool Undo_Merken,
    bool FirstStep_UndoMerken, bool AutoCreateAdditionalCommands, TInsertValuesMode InsertValuesMode,
    bool ChangeValues, std::vector<TCustomCommand*>* ListOfCreatedCommands,
    std::vector<TCustomCommand*>* ListOfCreatedCommandsAdditionalCommands) {
    try {
        const TSBMModus mode = BaseMSControl() ? BaseMSControl()->SpurBearbeitungsModus() : SBM_Normal;
        const bool isLoad =
            ACommandClass && ACommandClass->InheritsFrom(TQuovantaCustomLoadObjectCommand::Class());
        // Leaves before the base call, so in the two modes that insert several sub-track commands
        // a load command is refused without anything being changed.
        if (isLoad &&
            (mode == SBM_InsertSubtrackCommands_Group || mode == SBM_InsertSubtrackCommands_Complete))
            return nullptr;
        TCustomCommand* command = TCustomSubTracksSpurControl::CreateCommandAtPosition(
            ACommandClass, AAddress, Position, Undo_Merken, FirstStep_UndoMerken,
            AutoCreateAdditionalCommands, InsertValuesMode, ChangeValues, ListOfCreatedCommands,
            ListOfCreatedCommandsAdditionalCommands);
        TCommandListmanager* m = CommandListManager();
        if (!command) {
            // A failed creation also clears the manager's actual command, so that no earlier one
            // stays current.
            if (m)
                m->SetActualCommand(nullptr);
            return nullptr;
        }
        bool fadeDirection = true;
        // A command that already has a length from the base class keeps it; the automatic times
        // apply just to one without.
        if ((mode == SBM_Normal || mode == SBM_InsertSubTrackCommands_Single) && command->Dauer() < 1) {
            int64_t fade = 0, show = 0;
            AutomaticTimes(fade, show);
            if (isLoad) {
                // Room for fade-in, show time and fade-out: a fade of 1 s and a show time of 5 s
                // make 7 s.
                command->SetDauer(2 * fade + show);
            } else {
                // This length stays when no load command is found for the new command.
                command->SetDauer(fade);
                TQuovantaObjectLoadObjectCommand* load = nullptr;
                auto* q = dynamic_cast<TQuovantaCustomFadeValuesCommand*>(command);
                if (q && q->FindReferenceLoadObjectCommand(load, -1, true, false, 0, 0, nullptr)) {
                    const int64_t s = command->StartZeit();
                    const int64_t d = command->Dauer();
                    // ASC_Position_ values are points on the timeline, while the ASCTime_ values
                    // used further down are lengths. The examples below take a load command from
                    // 10 s to 22 s whose fade-in ends at 12 s and whose fade-out starts at 20 s.
                    const int64_t fadeInEnd = load->ASC_Position_MoveStartZeit();
                    const int64_t fadeOutStart = load->ASC_Position_MoveDauer();
                    // Between the fades the command may last until the fade-out starts at the
                    // latest: a 2 s fade put at 19 s is cut to 1 s, one at 15 s keeps its 2 s.
                    if (s < fadeOutStart && s >= fadeInEnd) {
                        if (d >= fadeOutStart - s)
                            command->SetDauer(fadeOutStart - s);
                    } else if (s < fadeInEnd && s < load->StartZeit()) {
                        // Ahead of the load command the new one becomes a zero-length command at a
                        // fixed distance: put at 9.9 s, it moves to 9.5 s.
                        command->SetStartZeit(load->StartZeit() - BeforeLoadStart);
                        command->SetDauer(0);
                    } else if (s < fadeInEnd) {
                        // Inside the fade-in it ends together with it: put at 11 s, it lasts 1 s.
                        command->SetDauer(fadeInEnd - s);
                    } else if (d >= load->MaxPosition() - s) {
                        // In the fade-out the command is cut at the load command's last position:
                        // with that at 22 s, a 2 s fade put at 21 s lasts 1 s. One that ends
                        // earlier is left alone and goes on to the choice of direction below.
                        command->SetDauer(load->MaxPosition() - s);
                        if (auto* f = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(command))
                            for (int32_t i = 0; i < f->Num_Values(); ++i)
                                f->SetValue(i, f->DefaultValue(i));
                        // Keeps the defaults just set from being overwritten by the bright or dark
                        // value below.
                        fadeDirection = false;
                    }
                }
            }
        }
        if (fadeDirection && (mode == SBM_Normal || mode == SBM_InsertSubTrackCommands_Single) &&
            ChangeValues && InsertValuesMode == TInsertValuesMode(0) &&
            command->CommandClass()->InheritsFrom(TQuovantaCustomFadeColorValueCommand::Class())) {
            // The cast isn't tested here; it relies on the class check in the condition above.
            auto* f = static_cast<TCustomSubTrackFadeValuesCommand*>(command);
            // The new fade goes the opposite way to the one before it: after a command with values
            // 1, 1, 1 it gets zeros, after a dark one it gets ones. Without a predecessor the
            // command is passed for both parameters, which gives false and so a fade up to 1.
            TCustomCommand* previous = command->CommandAtRelativePos(-1, true);
            const bool down = FadeCommandNeedsFadeDown(previous ? previous : command, command,
                                                       TQuovantaObjectLoadObjectCommand::Class());
            for (int32_t i = 0; i < f->Num_Values(); ++i)
                f->SetValue(i, down ? 0.0f : 1.0f);
        }
        // The parameter hides the method of the same name, hence this->. Merken is false, so the
        // companions get no undo step of their own here. Tracks of the global class are left out.
        if (AutoCreateAdditionalCommands &&
            !SpurControlClass()->InheritsFrom(QuovantaGlobalSpurControlClass()))
            this->AutoCreateAdditionalCommands(command, false, FirstStep_UndoMerken,
                                               ListOfCreatedCommandsAdditionalCommands);
        command->CheckRecalcCalulatedPositions(true, true);
        // The base call was given the same list and may have entered the command already, so it is
        // looked up first.
        if (ListOfCreatedCommands && std::find(ListOfCreatedCommands->begin(), ListOfCreatedCommands->end(),
                                               command) == ListOfCreatedCommands->end())
            ListOfCreatedCommands->push_back(command);
        // Becomes the current command just when it ended up at the requested address and with the
        // requested class.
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
// Commands that come with a new command

namespace {

constexpr int VK_SHIFT_Key = 0x10;

// The top bit of the 16-bit key state is set while the key is held down; the lower bits are masked
// away.
bool ShiftHeld() {
    return (uint16_t(AsyncKeyState(VK_SHIFT_Key)) & 0x8000u) != 0;
}

// A missing list or command is ignored, so callers can pass their optional list straight on.
void AppendOnce(std::vector<TCustomCommand*>* List, TCustomCommand* C) {
    if (List && C && std::find(List->begin(), List->end(), C) == List->end())
        List->push_back(C);
}

// The load command at C's address that C lies ahead of, within the time
// the load command loads in advance: C belongs to it although it starts
// before it.
TQuovantaObjectLoadObjectCommand* LoadCommandAhead(TCommandListmanager& M, const TCustomCommand& C) {
    TCommandList* list = M.GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), C.Address(), false);
    if (!list)
        return nullptr;
    // The index may be negative, hence the lower bound of 0. Deleted commands and those that start
    // no later than C are passed over.
    for (int32_t i = std::max(0, list->IndexOfFirstCommandBehindPosition(C.StartZeit(), -1, -1));
         i < list->GetCommandCount(); ++i) {
        auto* load = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(i));
        if (!load || load->CommandDeleted() || load->StartZeit() <= C.StartZeit())
            continue;
        // The first load command that remains decides, and later ones aren't tried. Example: it
        // starts at 10 s and its minimum position is 8 s; a C at 9.5 s belongs to it, a C at 7 s
        // gives nullptr.
        return load->GetMinPosition() <= C.StartZeit() ? load : nullptr;
    }
    return nullptr;
}

} // namespace

// Handles two cases. A load command gets a colour fade at its start and one at its end; another
// fade command is lined up with its load command and gets a closing command. ReferenceCommand
// itself may be moved on the way. Returns true when something was changed, and does nothing while
// Shift is held or when access to the lists isn't granted.
bool TQuovantaCustomSpurControl::AutoCreateAdditionalCommands(TCustomCommand* ReferenceCommand, bool Merken,
                                                              bool FirstStep_UndoMerken,
                                                              std::vector<TCustomCommand*>* ListOfCreatedCommands) {
    TCommandListmanager* m = CommandListManager();
    if (!ReferenceCommand || !m || ShiftHeld())
        return false;
    bool changed = false;
    std::vector<TCustomCommand*> created;
    {
        TCommandListAccessGuard access(m, true);
        if (!access.Granted())
            return false;
        bool prepared = false;
        // Runs once, just before the first change, so a call that finds nothing to add or move
        // leaves the selection as it was.
        auto prepare = [&] {
            if (prepared)
                return;
            prepared = true;
            m->MultiSelect = true;
            ReferenceCommand->SetSelected(true);
        };
        int64_t fade = 0, show = 0;
        AutomaticTimes(fade, show);
        const int32_t address = ReferenceCommand->Address();
        TCommandClass colour = TQuovantaObjectFadeColorRGBCommand::Class();
        if (auto* load = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(ReferenceCommand)) {
            const int64_t s = load->StartZeit();
            const int64_t e = load->StartZeit() + load->Dauer();
            // One colour command in the load command's span is enough to suppress both companions.
            if (m->NoCommandsInAreaFor(colour, address, s, e, true, nullptr)) {
                prepare();
                if (auto* in = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(CreateSubtrackCommand(
                        colour, address, s, false, FirstStep_UndoMerken, false, ivDefault, false, nullptr, nullptr))) {
                    in->SetDauer(fade);
                    // Values that creation has already set to something other than the defaults
                    // are kept.
                    if (in->AllValuesAreDefault())
                        for (int32_t i = 0; i < std::min(3, in->Num_Values()); ++i)
                            in->SetValue(i, 1.0f);
                    // The load command's own fade-in time is set to the same length, so that both
                    // end together; the fade-out below does the same.
                    load->SetASCTime_MoveStartZeit(fade);
                    in->InvalidateCommand();
                    created.push_back(in);
                    changed = true;
                }
                // Brings the lists up to date, so that the second creation finds the first fade in
                // its place.
                m->UpdateLists(false, true);
                // Ends exactly with the load command: with a load command from 10 s to 17 s and a
                // fade of 1 s, the first fade starts at 10 s and this one at 16 s.
                if (auto* out = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(
                        CreateSubtrackCommand(colour, address, e - fade, false, FirstStep_UndoMerken, false,
                                              ivDefault, false, nullptr, nullptr))) {
                    out->SetDauer(fade);
                    for (int32_t i = 0; i < out->Num_Values(); ++i)
                        out->SetValue(i, out->DefaultValue(i));
                    load->SetASCTime_MoveDauer(fade);
                    out->InvalidateCommand();
                    created.push_back(out);
                    changed = true;
                }
                load->CheckRecalcCalulatedPositions(true, true);
            }
        } else if (auto* q = dynamic_cast<TQuovantaCustomFadeValuesCommand*>(ReferenceCommand);
                   q && !ReferenceCommand->CommandClass()->InheritsFrom(TQuovantaCustomLoadObjectCommand::Class())) {
            TQuovantaObjectLoadObjectCommand* load = nullptr;
            // The reference search can come back empty for a command that lies before its load
            // command, so the one ahead is tried as well.
            if (!q->FindReferenceLoadObjectCommand(load, -1, true, false, 0, 0, nullptr) || !load)
                load = LoadCommandAhead(*m, *q);
            if (load) {
                const int64_t sr = load->StartZeit();
                const int64_t er = load->StartZeit() + load->Dauer();
                TCustomCommand* previous = q->CommandAtRelativePos(-1, true);
                // The command is moved just when it has the load-ahead time to itself: no other
                // command of its class from the minimum position up to the start, and a
                // predecessor that ended before that time.
                if (q->StartZeit() < sr &&
                    m->NoCommandsInAreaFor(q->CommandClass(), FAddress, load->GetMinPosition(), sr, true, q) &&
                    (!previous || previous->StartZeit() + previous->Dauer() < load->GetMinPosition())) {
                    prepare();
                    // Less than 500 ms ahead it snaps to the load command's start, otherwise to
                    // exactly 500 ms ahead with no length. With a start at 10 s, 9.8 s becomes 10
                    // s and 9.2 s becomes 9.5 s.
                    if (q->StartZeit() > sr - BeforeLoadStart) {
                        q->SetStartZeit(sr);
                    } else {
                        q->SetStartZeit(sr - BeforeLoadStart);
                        q->SetDauer(0);
                        // Takes the track's mouse position along to the command's new place.
                        SetMausPosXToBasePos(sr - BeforeLoadStart, false);
                    }
                    changed = true;
                }
                TCustomCommand* next = q->CommandAtRelativePos(1, true);
                // A closing command is added when this one ends within the load command and
                // nothing follows up to its end. A follower that starts exactly at the end already
                // counts as the closing one.
                if (q->StartZeit() + q->Dauer() <= er && (!next || next->StartZeit() > er)) {
                    prepare();
                    // Classes other than the two colour fades close with a zero-length command at
                    // the load command's end.
                    int64_t start = er;
                    int64_t length = 0;
                    if (q->CommandClass() == TQuovantaObjectFadeColorRGBCommand::Class() ||
                        q->CommandClass() == TQuovantaObjectFadeColorACommand::Class()) {
                        // Colour fades close over the fade-out, but not before the reference
                        // command has ended. With a fade-out from 16 s to 17 s, a command ending
                        // at 11 s gets a closing one at 16 s lasting 1 s; one ending at 16.4 s
                        // gets it at 16.4 s lasting 0.6 s.
                        start = std::max(load->ASC_Position_MoveDauer(), q->StartZeit() + q->Dauer());
                        length = std::min(load->ASCTime_MoveDauer(), er - start);
                    }
                    if (TCustomCommand* closing =
                            CreateSubtrackCommand(q->CommandClass(), q->Address(), start, false,
                                                  FirstStep_UndoMerken, false, ivDefault, false, nullptr, nullptr)) {
                        // Start and length are set once more, so they hold whatever creation made
                        // of them; the lower bound keeps a negative length out.
                        closing->SetStartZeit(start);
                        closing->SetDauer(std::max<int64_t>(0, length));
                        closing->SetSelected(true);
                        closing->InvalidateCommand();
                        created.push_back(closing);
                        changed = true;
                    }
                }
            }
        }
        if (changed)
            m->UpdateLists(false, true);
    }
    // Reporting and the undo step come after the guard's block, when access to the lists has been
    // given back.
    for (TCustomCommand* c : created)
        AppendOnce(ListOfCreatedCommands, c);
    if (changed && Merken)
        if (TCommandListProject* p = m->MehrSpurProjekt()) {
            // The new commands are what the step takes back.
            m->UnSelectAll();
            for (TCustomCommand* c : created)
                c->SetSelected(true);
            const QString text = QStringLiteral("quovanta-track: Autocreate additional commands");
            p->UndoManager_Merken(text, true, true, true);
            p->UndoManager_Merken(text, false, true, false);
        }
    return changed;
}

// ---------------------------------------------------------------------------
// Grouping of cross-fades

namespace {

// The first colour command at Address that starts at or after S and no
// later than S + A (with Untouched: only one with its values at their
// defaults).
TCustomSubTrackFadeValuesCommand* CrossFadeColourAt(TCommandListmanager& M, int32_t Address, int64_t S, int64_t A,
                                                     bool Untouched) {
    // The first live command that starts at or after S settles the answer, so the list's order
    // matters. With S at 10 s and A of 1 s, one at 10.5 s is returned; if the first one starts at
    // 11.2 s, the result is nullptr and no later one is tried.
    TCommandList* list = M.GetCommandList(TQuovantaObjectFadeColorRGBCommand::Class(), Address, false);
    for (int32_t i = 0; list && i < list->GetCommandCount(); ++i) {
        auto* c = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(list->GetCommand(i));
        if (!c || c->CommandDeleted() || c->StartZeit() < S)
            continue;
        if (c->StartZeit() + c->Dauer() >= S && c->StartZeit() <= S + A && (!Untouched || c->AllValuesAreDefault()))
            return c;
        return nullptr;
    }
    return nullptr;
}

} // namespace

// Groups the colour fade at the start of a load command with the colour fades that begin on other
// object tracks during its fade-in, so that a cross-fade can be handled as one. Returns true just
// when a group was built; another kind of command, a missing manager or a timeline of another type
// gives false.
bool TQuovantaCustomSpurControl::AutoGroupFadeCommandsOf(TCustomCommand* ReferenceCommand) {
    auto* load = dynamic_cast<TQuovantaObjectLoadObjectCommand*>(ReferenceCommand);
    TCommandListmanager* m = CommandListManager();
    auto* tl = qobject_cast<TMehrSpurControl*>(FBaseMSControl);
    if (!load || !m || !tl)
        return false;
    bool grouped = false;
    try {
        TCommandListAccessGuard access(m, true);
        if (!access.Granted())
            return false;
        m->UpdateLists(false, true);
        // The selection serves as the list of members for BuildGroup, so it is emptied first,
        // collected with multi-select on, and emptied again afterwards.
        m->UnSelectAll();
        m->MultiSelect = true;
        const int64_t s = load->StartZeit();
        const int64_t a = load->ASCTime_MoveStartZeit();
        // This track's own fade joins even if its values have been edited; on the other tracks
        // just fades with default values are taken.
        if (TCustomCommand* own = CrossFadeColourAt(*m, load->Address(), s, a, false))
            own->SetSelected(true);
        // Counts the other tracks' fades alone: this track's own command by itself makes no group.
        int32_t found = 0;
        TFindTrackData search;
        if (tl->FindFirstTrack(this, QuovantaObjectSpurControlClass(), search, false, true, true, false)) {
            do {
                TCustomSpurControl* track = search.ActualTrack;
                // This track's fade has been selected above and mustn't count as a partner.
                if (!track || track == this)
                    continue;
                if (TCustomCommand* c = CrossFadeColourAt(*m, track->Address(), s, a, true)) {
                    c->SetSelected(true);
                    ++found;
                }
            } while (tl->FindNextTrack(search, false));
            tl->FindTrackClose(search);
        }
        if (found > 0) {
            m->UpdateLists(false, true);
            m->BuildGroup(false);
            grouped = true;
        }
        m->UnSelectAll();
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaCustomSpurControl(Address[") + QString::number(FAddress) +
                          QStringLiteral("]).AutoGroupFadeCommandsOf exception: ") + QString::fromUtf8(e.what()));
    }
    return grouped;
}

// ---------------------------------------------------------------------------
// Curve files dropped on fade commands

namespace {

// Gives the first name ending in .crv, in upper or lower case; further curve files in the same
// drop are ignored. An empty result means there is none.
QString FirstCurveFile(const QStringList& Files) {
    for (const QString& f : Files)
        if (f.endsWith(QStringLiteral(".crv"), Qt::CaseInsensitive))
            return f;
    return QString();
}

} // namespace

// Gives the curve to the fade command under the drop, or to the whole selection of fade commands
// if that one is part of it. Commands of other kinds are ignored.
void TQuovantaCustomSpurControl::AssignCurveToCommands(TCustomCommand* Command, const QString& CurveFile) {
    auto* target = dynamic_cast<TQuovantaCustomFadeValuesCommand*>(Command);
    TCommandListmanager* m = CommandListManager();
    if (!target || !m)
        return;
    TCommandListProject* p = m->MehrSpurProjekt();
    const QString text = QStringLiteral("quovanta-track: Assign curve to selected commands");
    std::vector<TQuovantaCustomFadeValuesCommand*> targets;
    // Single mode limits the change to the dropped-on command even when more are selected.
    if (target->Selected() && !MehrSpurControlHost().SingleModeActive()) {
        m->UpdateLists(false, true);
        for (int32_t i = 0; i < m->SelectedCommandsCount(); ++i)
            if (auto* c = dynamic_cast<TQuovantaCustomFadeValuesCommand*>(m->SelectedCommands(i)))
                targets.push_back(c);
    }
    // Also covers a command that wasn't selected: the selection is then replaced by this one
    // command, so that what is marked matches what is changed.
    if (std::find(targets.begin(), targets.end(), target) == targets.end()) {
        targets.clear();
        m->UnSelectAll();
        target->SetSelected(true);
        targets.push_back(target);
    }
    if (p)
        p->UndoManager_Merken(text, true, true, false);
    {
        TCommandListAccessGuard access(m, true);
        if (!access.Granted())
            return;
        for (TQuovantaCustomFadeValuesCommand* c : targets) {
            c->SetCurveName(CurveFile);
            c->InvalidateCommand();
        }
    }
    if (p)
        p->UndoManager_Merken(text, false, true, false);
    if (QWidget* main = window()) {
        main->raise();
        main->activateWindow();
    }
}

// The base class decides first, and what it accepts stays accepted. This adds one case: a curve
// file over a fade command on a timeline that isn't locked. An exception turns the drop down.
void TQuovantaCustomSpurControl::DragOverEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y,
                                               TKTRDragState State, bool& Accept) {
    try {
        TCustomSubTracksSpurControl::DragOverEvent(Sender, Source, X, Y, State, Accept);
        if (Accept || State == TKTRDragState::dsDragLeave || !FBaseMSControl ||
            FBaseMSControl->SpurBearbeitungsModus() == SBM_Locked)
            return;
        if (!FirstCurveFile(Source).isEmpty() &&
            dynamic_cast<TQuovantaCustomFadeValuesCommand*>(FindAnyCommandAtPos(QPoint(X, Y))))
            Accept = true;
    } catch (const std::exception& e) {
        Accept = false;
        QuovantaTrack_Log(QStringLiteral("TQuovantaCustomSpurControl(Address[") + QString::number(FAddress) +
                          QStringLiteral("]).DragOverEvent exception: ") + QString::fromUtf8(e.what()));
    }
}

// The base class gets each drop first. The curve test is then made again at the drop position, as
// this event carries its own file list and coordinates; on a locked timeline no curve is assigned.
void TQuovantaCustomSpurControl::DragDropEvent(QObject* Sender, const QStringList& Source, int32_t X, int32_t Y) {
    try {
        TCustomSubTracksSpurControl::DragDropEvent(Sender, Source, X, Y);
        if (!FBaseMSControl || FBaseMSControl->SpurBearbeitungsModus() == SBM_Locked)
            return;
        const QString curve = FirstCurveFile(Source);
        if (curve.isEmpty())
            return;
        if (auto* c = dynamic_cast<TQuovantaCustomFadeValuesCommand*>(FindAnyCommandAtPos(QPoint(X, Y))))
            AssignCurveToCommands(c, curve);
    } catch (const std::exception& e) {
        QuovantaTrack_Log(QStringLiteral("TQuovantaCustomSpurControl(Address[") + QString::number(FAddress) +
                          QStringLiteral("]).DragDropEvent exception: ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// Pictures and videos dropped on a load command

namespace {

// Created at first use, so the setter works however early it is called. An empty script means that
// the menu is shown to the user.
TFileDroppingMenuScript& FileDroppingMenuScript() {
    static TFileDroppingMenuScript script;
    return script;
}

// The load commands' drop menu: one entry per caption, numbered from 1; a
// click hands its number to the command, unless the command went while the
// menu was open (the menu's loop runs remote commands and timers).
void ShowFileDroppingMenu(TQuovantaObjectLoadObjectCommand& Command, const QStringList& Captions) {
    QMenu menu(QApplication::activeWindow());
    const TCommandWatch watch(&Command);
    for (int32_t i = 0; i < Captions.size(); ++i) {
        const int32_t number = i + 1;
        QAction* entry = menu.addAction(Captions[i]);
        entry->setObjectName(QStringLiteral("PopupMenu_FileDropping_MenuItem") + QString::number(number));
        entry->setData(number);
        entry->setEnabled(true);
        QObject::connect(entry, &QAction::triggered, &menu, [watch, number] {
            // The watch was made from a load command, so the static cast holds; it gives null when
            // the command has gone.
            if (auto* c = static_cast<TQuovantaObjectLoadObjectCommand*>(watch.Command()))
                c->PopupMenu_FileDropping_MenuItemClick(number);
        });
    }
    // A script stands in for the user: it gets the filled menu and returns the entry to trigger,
    // or nullptr for a menu closed without a choice. The menu isn't opened then.
    if (const TFileDroppingMenuScript& script = FileDroppingMenuScript()) {
        if (QAction* chosen = script(menu))
            chosen->trigger();
    } else {
        menu.exec(QCursor::pos());
    }
    // Pending events are handled while the menu object still exists, as it is destroyed on return.
    QCoreApplication::processEvents();
}

} // namespace

// Passing an empty function brings the interactive menu back.
void SetFileDroppingMenuScript(TFileDroppingMenuScript Script) {
    FileDroppingMenuScript() = std::move(Script);
}

// The static initialiser runs its body on the first call alone, so repeated calls register nothing
// twice. Command classes come first, then the load command's drop menu and paint hooks, then the
// tracks that use them.
void RegisterQuovantaSpurControlClasses() {
    static const bool done = [] {
        RegisterQuovantaCommandClasses();
        TQuovantaObjectLoadObjectCommand::SetFileDroppingMenu(ShowFileDroppingMenu);
        InstallQuovantaLoadObjectPaintHooks();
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
        // Unlike the global class, the object class is registered with a test, which is asked per
        // manager and address.
        RegisterSpurControlClass(QuovantaObjectSpurControlClass(),
                                 [](TSpurControlClass, TCommandListmanager& Manager, int32_t Address) {
                                     return QuovantaObjectTrackContainsCommands(Manager, Address);
                                 });
        return true;
    }();
    (void)done;
}

} // namespace marlith
