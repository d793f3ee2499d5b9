// The main window's idle pass: every periodic main-thread task of the
// program in one ordered pass, reached from the event loop going idle and
// from the media manager's queued call.
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "editor/forms/tools/Form_HintText.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/ShowModel_Interfaces.h"
#include "ui/SysInfosSource.h"
#include "ui/WindowFramework.h"
#include "ui/forms/Form_KTRBaseClass.h"
#include "ui/forms/Progress_Dlg.h"
#include "ui/forms/Sys_Infos_Thread.h"
#include "ui/forms/controls/ZRL_Components.h"
#include "ui/forms/controls/ZRL_ValueInformators.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDate>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

// CloseRequested asks for a close and CloseIssued is the latch that goes with it. Both roads into
// a pass take the latch with exchange(true), which returns the old value, so just the first of
// them to get there calls close().
std::atomic<bool> CloseRequested{false};
std::atomic<bool> CloseIssued{false};

namespace {
// Set while a pass runs; a pass entered through message processing inside
// another one returns at once.
bool MainProcessingRunning = false;
// How late past twice its interval the worker's pass must be before a
// wake-up of the event loop runs one instead.
constexpr int64_t IdleOverdueMarginMS = 20;

// Without a media manager the text falls back to whole seconds, cut and not rounded: 61999 ms
// gives "61 s".
QString RunningTimeText(uint64_t MS) {
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        return gmm->MSToTimeStr(static_cast<int64_t>(MS));
    return QString::number(MS / 1000) + QStringLiteral(" s");
}
} // namespace

// ---------------------------------------------------------------------------
// Playback rules

TPlaybackRulesResult EvaluatePlaybackRules(const TPlaybackRulesInput& In) {
    // Works from its input alone and changes nothing outside. The result is a list of requests
    // which RunPlaybackRules carries out, so the rules can be followed without a media manager or
    // a view.
    TPlaybackRulesResult r;
    if (!In.Playing || In.DelayedStartPending)
        return r;
    int64_t pos = In.NewPosition;
    const int64_t old = In.OldPosition;
    const bool forwards = In.Rate > 0.0;
    const bool backwards = In.Rate < 0.0;
    // When a jump or an event has already acted on this step, old and new position no longer
    // describe one plain run of playback. The area and end rules are then skipped and just the old
    // position is brought up to date.
    if (!In.JumpOrEventActed) {
        const int64_t a = In.AreaStart;
        const int64_t b = In.AreaStop;
        // An empty area (start equal to stop) switches the area rule off, but the project-end rule
        // below still applies.
        if (a != b && In.Mode == pmLoopBereich) {
            // The step must cross the border, not merely lie behind it. With an area of 1000 to
            // 5000 at rate 1, a step from 4980 to 5020 jumps to 1000, while playback started at
            // 6000 runs on.
            const bool fw = forwards && old < pos && old <= b && pos >= b;
            const bool bw = backwards && old > pos && old >= a && pos <= a;
            if (fw || bw) {
                // The ignore flag lets one crossing through without a jump. It is asked to be
                // cleared at the crossing in either case, so the next one counts again.
                if (!In.IgnoreFlag) {
                    r.CheckFreezeScreen = true;
                    r.Jump = true;
                    r.JumpTo = fw ? a : b;
                    // The end test below has to see the landing point and not the overshoot. With
                    // area 1000 to 5000 and a project end of 5000, a position of 5020 would
                    // otherwise count as past the end and replace the jump to 1000 by one to 0.
                    pos = r.JumpTo;
                    if (In.ScrollFollows) {
                        if (fw && a < In.ViewFirst) {
                            r.Scroll = true;
                            // Half a view width is subtracted to bring the target to the middle:
                            // target 1000 with a width of 400 scrolls to 800.
                            r.ScrollTo = a - In.ViewWidth / 2;
                        } else if (bw && b > In.ViewFirst) {
                            r.Scroll = true;
                            r.ScrollTo = b - In.ViewWidth / 2;
                        }
                    }
                }
                r.ClearIgnoreFlag = true;
            }
        } else if (a != b && In.Mode == pmExcludeBereich) {
            // The mirror image of the loop rule: the jump happens on entering the area and lands
            // on its far border. With 2000 to 3000, a forward step from 1990 to 2010 goes to 3000,
            // and a backward step from 3010 to 2990 goes to 2000.
            const bool fw = forwards && old < pos && old <= a && pos >= a;
            const bool bw = backwards && old > pos && old >= b && pos <= b;
            if (fw || bw) {
                if (!In.IgnoreFlag) {
                    r.CheckFreezeScreen = true;
                    r.Jump = true;
                    r.JumpTo = fw ? b : a;
                    pos = r.JumpTo;
                }
                r.ClearIgnoreFlag = true;
            }
        }
        const int64_t end = In.ProjectEnd;
        // The direction is part of the test, so a wrap cannot trigger the opposite one: after a
        // forward jump to 0 the position is at the start, but beforeStart needs a negative rate.
        const bool pastEnd = forwards && pos >= end;
        const bool beforeStart = backwards && pos <= 0;
        if ((pastEnd || beforeStart) && !In.NETClientIdentified) {
            // In loop mode the whole project wraps around. This is reached with an empty area, or
            // when playback started beyond the area and so never crossed its border.
            if (In.Mode == pmLoopBereich) {
                r.CheckFreezeScreen = true;
                r.Jump = true;
                r.JumpTo = pastEnd ? 0 : end;
                r.Scroll = true;
                r.ScrollTo = r.JumpTo;
            } else {
                r.Pause = true;
                r.Clamp = true;
                // The inner max keeps the upper bound from falling below 0, which std::clamp
                // requires. With an end of 10000, a position of 10040 is clamped to 10000.
                r.ClampTo = std::clamp<int64_t>(pos, 0, std::max<int64_t>(end, 0));
                // Returns without asking for the old position to be updated. The next pass finds
                // playback paused, and RunPlaybackRules brings it up to date there.
                return r;
            }
        }
    }
    r.UpdateOldPosition = true;
    return r;
}

// ---------------------------------------------------------------------------
// Idle slots

const std::vector<QString>& TFormMehrspurEditor::IdleSlotsAlways() {
    // The order here is the order in which RunPass runs the slots, busy or not. The names are
    // matched as text in RunPass and in SetWindowIdleAction, so a renamed slot must be changed
    // there too.
    static const std::vector<QString> slots{QStringLiteral("Output"), QStringLiteral("Hint"),
                                            QStringLiteral("NETClient"), QStringLiteral("Main"),
                                            QStringLiteral("Log")};
    return slots;
}

// These slots run after the ones in IdleSlotsAlways, and only if the program is neither busy nor
// opening a sheet nor inactive when RunPass reaches them.
const std::vector<QString>& TFormMehrspurEditor::IdleSlotsWhenNotBusy() {
    static const std::vector<QString> slots{
        QStringLiteral("RemoteCommands"), QStringLiteral("LANAdapter"),  QStringLiteral("ToolWindows"),
        QStringLiteral("ControlTrackCommander"), QStringLiteral("WaveEditor"), QStringLiteral("CurveEditor"),
        QStringLiteral("Explorer"),       QStringLiteral("MediaPlayer"), QStringLiteral("PJLink"),
        QStringLiteral("TCPIPClient"),    QStringLiteral("TCPIPServer"), QStringLiteral("WebServer")};
    return slots;
}

// A slot holds one action: a second registration replaces the first and an empty action removes
// it. The result is false for a name in neither list, since RunPass would never look such a slot
// up.
bool TFormMehrspurEditor::SetWindowIdleAction(const QString& Slot, TIdleAction Action) {
    const auto& a = IdleSlotsAlways();
    const auto& b = IdleSlotsWhenNotBusy();
    if (std::find(a.begin(), a.end(), Slot) == a.end() && std::find(b.begin(), b.end(), Slot) == b.end())
        return false;
    if (Action)
        FSlotActions[Slot] = std::move(Action);
    else
        FSlotActions.erase(Slot);
    return true;
}

// Added actions run in the order they were added, after the slots that run always, and also while
// the program is busy. RunPass calls them without testing for an empty one, so the caller must
// pass something callable.
void TFormMehrspurEditor::AddIdleAction(TIdleAction Action) {
    FExtraIdleActions.push_back(std::move(Action));
}

// The pass times are compared with each other, so they must all be read here. The source depends
// on whether a media manager exists, which is why users of the difference have to cope with a step
// backwards.
int64_t TFormMehrspurEditor::IdleClock() const {
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        return gmm->Now();
    return ProgramClockMS();
}

// Returns a copy taken under the lock that RunPass holds while it writes the text, so the caller
// may be on another thread.
QString TFormMehrspurEditor::Str_IdleFrequency() const {
    std::lock_guard guard(CS_Str_IdleFrequency);
    return FStr_IdleFrequency;
}

// An installed hook decides alone. Otherwise the left button counts only while the application is
// active.
bool TFormMehrspurEditor::MouseDown() const {
    if (PrimaryMouseButtonDown)
        return PrimaryMouseButtonDown();
    return ApplicationActive.load() && (QGuiApplication::mouseButtons() & Qt::LeftButton);
}

// An image already waiting is not added again, so several requests before its turn lead to a
// single reload. The comparison is by object identity.
void TFormMehrspurEditor::QueueImageToUpdate(std::shared_ptr<TReloadableImage> Image) {
    if (!Image)
        return;
    std::lock_guard guard(FImagesToUpdateCS);
    if (std::find(FImagesToUpdate.begin(), FImagesToUpdate.end(), Image) == FImagesToUpdate.end())
        FImagesToUpdate.push_back(std::move(Image));
}

int TFormMehrspurEditor::ImagesToUpdateCount() const {
    std::lock_guard guard(FImagesToUpdateCS);
    return static_cast<int>(FImagesToUpdate.size());
}

// Only notes the wish; the switch happens at the start of a later pass, in RunPass. If two names
// arrive before that pass, the last one is used.
void TFormMehrspurEditor::ForceNeedsUpdateApplicationStyleName(const QString& Name) {
    ApplicationStyleNameToSet = Name;
    FNeedsUpdateApplicationStyleName = true;
}

// ---------------------------------------------------------------------------
// The two roads into a pass

void TFormMehrspurEditor::InstallRoadTwo() {
    // A valid connection means the road is already installed, so repeated calls do not connect
    // twice. With no dispatcher the method leaves nothing behind and can be called again later.
    if (FAboutToBlock)
        return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher)
        return;
    // The event loop is about to wait: post one call of the idle event. The
    // wait that follows that call's own processing posts nothing, so an idle
    // program sleeps until the next real event.
    FAboutToBlock = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        if (FRoad2JustRan) {
            FRoad2JustRan = false;
            return;
        }
        // FRoad2Posted keeps at most one call in the queue, however often the loop wakes before it
        // is processed.
        if (FRoad2Posted || FClosing || !IdlePassOverdue())
            return;
        FRoad2Posted = true;
        // Queued so that the pass runs as an ordinary event and not inside the dispatcher's
        // signal. With this window as context, Qt drops the call if the window is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                FRoad2Posted = false;
                FRoad2JustRan = true;
                ApplicationEventsIdle_MainthreadOnly();
            },
            Qt::QueuedConnection);
    });
}

bool TFormMehrspurEditor::IdlePassOverdue() const {
    // Until the media manager's worker queues the passes (start-up, no media
    // manager) the event loop's road is the only one.
    TGlobalMediaManager* gmm = GlobalMediaManager();
    if (!gmm || !StartupFinished.load() || !gmm->WorkerThreadActive() || !gmm->ThreadRunning())
        return true;
    // Afterwards the worker queues each pass when it is due; a wake-up of the
    // event loop (a timer, a repaint, input, a thread's queued call) makes up
    // only for a pass that is overdue, or every wake-up would run a pass of
    // its own.
    int64_t interval = gmm->QueueIdleAction_FreqeqncyMS();
    // At rest the longer of the two intervals counts. With 10 ms while playing, a pass is overdue
    // after 2 * 10 + 20 = 40 ms; with 100 ms at rest, after 220 ms. NextIdleTime holds the end of
    // the last pass, not a time in the future.
    if (gmm->Status() != msPlaying)
        interval = std::max<int64_t>(interval, gmm->QueueIdleAction_AtRestMS());
    return IdleClock() - NextIdleTime >= 2 * interval + IdleOverdueMarginMS;
}

void TFormMehrspurEditor::ApplicationEventsIdle_MainthreadOnly() {
    ApplicationEventsIdle();
    // The order of the two tests matters: exchange is reached only when a close was asked for. The
    // other way round, the first ordinary pass would use up the latch and a later request would do
    // nothing.
    if (CloseRequested.load() && !CloseIssued.exchange(true))
        close();
}

void TFormMehrspurEditor::ApplicationEventsIdle() {
    if (ApplicationTerminating.load() || FClosing)
        return;
    bool done = false;
    Application_UpdateMainProcessing(done);
    // The media manager is told even when the pass was turned away as nested or not yet due,
    // because the call it may have queued has been dealt with either way.
    if (TGlobalMediaManager* gmm = GlobalMediaManager())
        gmm->IdleActionDone();
}

void TFormMehrspurEditor::DoIdleActionSynchronized() {
    if (ApplicationTerminating.load())
        return;
    // The pass has its own handler inside; this one also covers what follows it, such as
    // IdleActionDone, and keeps a standard exception from reaching the caller.
    try {
        ApplicationEventsIdle();
    } catch (const std::exception& e) {
        LogEditorMessage(QStringLiteral("DoIdleActionSynchronized() exception: ") + QString::fromUtf8(e.what()));
    }
    // Once the media manager's worker queues the passes, the event loop's
    // road rarely runs: a close asked for by a remote command or the show
    // network is issued from here too, from the event loop and not inside
    // this pass (closing winds down the media manager that queued it).
    if (CloseRequested.load() && !CloseIssued.load())
        QTimer::singleShot(0, this, [this] {
            if (CloseRequested.load() && !CloseIssued.exchange(true))
                close();
        });
}

// A bare pass: it neither reports to the media manager nor issues a requested close.
void TFormMehrspurEditor::DoIdleAction() {
    bool done = false;
    Application_UpdateMainProcessing(done);
}

// ---------------------------------------------------------------------------
// The pass

void TFormMehrspurEditor::Application_UpdateMainProcessing(bool& Done) {
    Done = true;
    if (ApplicationTerminating.load() || FClosing)
        return;
    if (MainProcessingRunning)
        return;
    MainProcessingRunning = true;
    try {
        const int64_t previous = CurrentIdleTime;
        CurrentIdleTime = IdleClock();
        // The first pass has no predecessor and adds nothing. A clock that stands still or steps
        // back is skipped too, as the difference would wrap to a huge value when cast to unsigned.
        if (previous > 0 && CurrentIdleTime > previous)
            SoftwareRunningTime += static_cast<uint64_t>(CurrentIdleTime - previous);
        if (FHintWindow && !FFirstHintShown && FHintWindow->IsFirstHint()) {
            FFirstHintShown = true;
            FHintWindow->SetHintText(QStringLiteral("Hello ;-)"), false);
        }
        // NextIdleTime is set after the work, so the time a pass takes does not count as waiting.
        // A pass starting at 1000 and lasting 30 ms leaves 1030, and the next may start from 1031.
        if (!ApplicationInactive.load() && !SessionEnding.load() && CurrentIdleTime > NextIdleTime) {
            RunPass(CurrentIdleTime);
            NextIdleTime = IdleClock();
        }
    } catch (const std::exception& e) {
        // A failed pass moves the time on as well, so it does not look overdue and get repeated
        // immediately.
        NextIdleTime = IdleClock();
        LogEditorMessage(QStringLiteral("IdleAction error: ") + QString::fromUtf8(e.what()));
    }
    MainProcessingRunning = false;
    // Files handed over by another process open at the first ready pass.
    if (StartupFinished.load() && !ApplicationInactive.load() && !IsBusy() && !FSheetOpening &&
        GlobalMediaManager()) {
        // This runs after the guard is cleared, so passes entered while the files open are not
        // turned away. The call with false follows only when the check with true succeeded, and
        // SilentStart ends only when a second check finds nothing left.
        if (CheckRegistryForApplicationCommands(true)) {
            CheckRegistryForApplicationCommands(false);
            if (!CheckRegistryForApplicationCommands(true))
                SilentStart.store(false);
        }
    }
}

void TFormMehrspurEditor::RunPass(int64_t Now) {
    // A style switch takes the whole pass; the remaining work waits for the next one.
    // SwitchApplicationStyle clears the flag, without which each pass would end here.
    if (FNeedsUpdateApplicationStyleName) {
        SwitchApplicationStyle();
        return;
    }
    ++IdleLoopNr;
    ++IdleFreqCounter;
    if (FSysInfos)
        FSysInfos->FIdleLoopNr.store(uint32_t(IdleLoopNr));
    // NextTimeToDisplayIdleFreq holds the time of the last readout, and the count is divided by
    // the time that really passed. 63 passes in 1050 ms give "60 ". At least 1000 ms have passed,
    // so the divisor is never zero.
    if (Now - NextTimeToDisplayIdleFreq >= 1000) {
        QString text;
        try {
            const double seconds = static_cast<double>(Now - NextTimeToDisplayIdleFreq) / 1000.0;
            // In the default rounding mode nearbyint takes halves to the even number: 125 passes
            // in 2000 ms are 62.5 and show as 62.
            text = QString::number(std::llround(std::nearbyint(IdleFreqCounter / seconds))) +
                   QLatin1Char(' ');
        } catch (const std::exception& e) {
            text = QString::fromUtf8(e.what());
        }
        {
            std::lock_guard guard(CS_Str_IdleFrequency);
            FStr_IdleFrequency = text;
        }
        IdleFreqCounter = 0;
        NextTimeToDisplayIdleFreq = Now;
    }
    // Repeats the handler at most every 100 ms while the mouse button is held. The first check
    // that finds the button up drops the handler, so it has to be set again for the next press.
    if (Periodically_Timed_Event && Now - Next_Periodically_Timed_Event >= 100) {
        if (MouseDown()) {
            Periodically_Timed_Event(this);
            Next_Periodically_Timed_Event = Now;
        } else {
            Periodically_Timed_Event = nullptr;
        }
    }
    if (Now - NextLogInfoStillAliveTime > 60000) {
        LogEditorMessage(QStringLiteral("[") + QDate::currentDate().toString(Qt::ISODate) +
                         QStringLiteral("] Software running time: ") + RunningTimeText(SoftwareRunningTime));
        NextLogInfoStillAliveTime = Now;
    }

    TGlobalMediaManager* gmm = GlobalMediaManager();
    TMehrSpurControlView* control = nullptr;
    if (AssignedMehrSpurControl(control)) {
        UpdateStatusBarTempHint();
        if (!FSheetOpening) {
            // The position is read once, and the rules, the locator and the readout below all work
            // from this value.
            if (gmm)
                ActualPlayPosition = gmm->GetPlayPosition();
            // The rules come before the drawing, so after a jump the locator is set to the landing
            // point and not to the overshoot.
            if (!IsBusy() && !NETClientIdentified())
                RunPlaybackRules();
            if (isVisible()) {
                if (FNeedsRefreshLocatorWindow) {
                    // Cleared before the repaint is asked for, so a request made during that call
                    // is kept for the next pass.
                    FNeedsRefreshLocatorWindow = false;
                    control->Invalidate_Tracks(true, true, nullptr, false);
                }
                if (auto* media = dynamic_cast<TMediaMehrSpurControl*>(control))
                    media->SetLocator(ActualPlayPosition);
                // The readout follows the play position (it writes only a
                // changed text).
                LocatorAnzeige();
                control->IdleAction(Now);
                // A gap of more than 19 ms limits the level meters to about 50 updates a second,
                // however fast the passes follow.
                if (Now - NextIdleTime_Update_WavePeakDisplays > 19) {
                    if (PassHooks.UpdateLevelMeters)
                        PassHooks.UpdateLevelMeters();
                    NextIdleTime_Update_WavePeakDisplays = Now;
                }
            }
        }
    }

    if (gmm)
        gmm->IdleAction(this, Now);

    // Built-in work of a slot comes before the action registered for it. A slot with neither is
    // simply passed over, so windows may register at any time.
    auto runSlot = [&](const QString& name) {
        if (name == QLatin1String("Main")) {
            IdleAction(Now);
            return;
        }
        if (name == QLatin1String("Hint") && FHintWindow)
            FHintWindow->IdleAction(Now);
        if (name == QLatin1String("RemoteCommands"))
            if (TZRL_RemoteCommands_Manager* manager = RemoteCommands_Manager())
                if (StartupFinished.load())
                    manager->ExecuteQueuedCommands();
        auto it = FSlotActions.find(name);
        if (it != FSlotActions.end() && it->second)
            it->second(Now);
    };
    for (const QString& name : IdleSlotsAlways())
        runSlot(name);
    if (TProgressDialog* progress = KTRProgressDialog())
        progress->IdleAction(Now);
    for (const TIdleAction& action : FExtraIdleActions)
        action(Now);
    // Tested here and not at the start of the pass, since the work above may have made the program
    // busy or begun to open a sheet.
    if (!IsBusy() && !FSheetOpening && !ApplicationInactive.load()) {
        for (const QString& name : IdleSlotsWhenNotBusy())
            runSlot(name);
        // Walks a copy, so the iterators stay valid if a dialog's action changes the list. The
        // dialog listed last goes first.
        const std::vector<TFormKTRBaseClass*> dialogs = KTRDialogsList();
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
            (*it)->IdleAction(Now);
    }
    TZRLSpeedButton::UnBorderBorderedButtonsWithNoMouseIn();

    if (Now - NextIdleActionTime >= 200)
        RunTwoHundredMsBlock(Now);
}

// Gathers the state for EvaluatePlaybackRules, lets the hooks act on the step first, then carries
// out the result. RunPass must have read ActualPlayPosition before, as it is the new position of
// the step.
void TFormMehrspurEditor::RunPlaybackRules() {
    TGlobalMediaManager* gmm = GlobalMediaManager();
    TMehrSpurControlView* control = nullptr;
    if (!gmm || !AssignedMehrSpurControl(control))
        return;
    TPlaybackRulesInput in;
    in.Playing = gmm->Status() == msPlaying;
    in.DelayedStartPending = gmm->NextStartPlaybackTime() != 0;
    if (!in.Playing || in.DelayedStartPending) {
        // A requested start waits here, pass after pass, while the renderer reports that it is
        // busy. The request is cleared before the hook runs, so a pass caused by the hook does not
        // start it twice.
        if (StartPlaying && !(PassHooks.RendererBusy && PassHooks.RendererBusy())) {
            if (gmm->Status() != msPaused)
                gmm->SetStatus(msPaused);
            StartPlaying = false;
            if (PassHooks.Global_StartPlaying)
                PassHooks.Global_StartPlaying();
        }
        // While playback rests the old position follows along. Otherwise moving from 1000 to 8000
        // in pause would look like a played step at the next start and could trigger events and
        // area borders in between.
        oldPlayposition = ActualPlayPosition;
        return;
    }
    in.Rate = gmm->GetPlaybackRate();
    in.OldPosition = oldPlayposition;
    in.NewPosition = ActualPlayPosition;
    in.AreaStart = control->AreaStart();
    in.AreaStop = control->AreaStop();
    in.ProjectEnd = control->ScrollBarMax();
    in.Mode = FPlaymode;
    in.IgnoreFlag = PassHooks.IgnoreFlag && PassHooks.IgnoreFlag();
    in.NETClientIdentified = NETClientIdentified();
    // No movement means no events. The goto check goes first, and control events are tried only if
    // it did not act, so one step is not handled twice.
    if (oldPlayposition != ActualPlayPosition) {
        bool acted = PassHooks.CheckExec_OnGotoFrom && PassHooks.CheckExec_OnGotoFrom(oldPlayposition, ActualPlayPosition);
        if (!acted && PassHooks.ExecControlEventAtPos)
            acted = PassHooks.ExecControlEventAtPos(oldPlayposition, ActualPlayPosition);
        in.JumpOrEventActed = acted;
    }
    // The view interface does not tell its first visible position yet, so
    // the loop rule does not scroll the view; the project-end rule does.
    in.ScrollFollows = false;
    const TPlaybackRulesResult r = EvaluatePlaybackRules(in);
    if (r.ClearIgnoreFlag && PassHooks.ClearIgnoreFlag)
        PassHooks.ClearIgnoreFlag();
    if (r.CheckFreezeScreen && PassHooks.CheckForFreezeScreen)
        PassHooks.CheckForFreezeScreen();
    if (r.Jump) {
        gmm->SetPlayPosition(r.JumpTo);
        // The position is read back from the media manager, so the view and the next step start
        // from what it really holds.
        ActualPlayPosition = gmm->GetPlayPosition();
    }
    if (r.Scroll)
        control->SetScrollBarPosition(r.ScrollTo);
    if (r.Pause) {
        // Paused before the position is set, so playback does not run on from the clamped
        // position.
        gmm->SetStatus(msPaused);
        gmm->SetPlayPosition(r.ClampTo);
        ActualPlayPosition = gmm->GetPlayPosition();
    }
    // The status is asked again because a rule or hook may have stopped playback since it was read
    // above.
    if (r.UpdateOldPosition && gmm->Status() == msPlaying)
        oldPlayposition = ActualPlayPosition;
}

// The time is noted first, so the gap of 200 ms is measured from the start of one block to the
// start of the next. RunPass calls this last, after the slots and dialogs.
void TFormMehrspurEditor::RunTwoHundredMsBlock(int64_t Now) {
    NextIdleActionTime = Now;
    if (PassHooks.PollSystemVolume)
        PassHooks.PollSystemVolume();
    // One image per block, taken out of the queue before it reloads so the
    // lock is not held meanwhile and a queued image stays alive.
    if (!IsBusy() && !FClosing && PassHooks.RendererReady && PassHooks.RendererReady()) {
        std::shared_ptr<TReloadableImage> image;
        {
            std::lock_guard guard(FImagesToUpdateCS);
            if (!FImagesToUpdate.empty()) {
                image = FImagesToUpdate.front();
                FImagesToUpdate.erase(FImagesToUpdate.begin());
            }
        }
        if (image)
            image->Reload();
    }
    RunSysInfosBlock();
    if (!IsBusy()) {
        // Request 1 waits until the mouse button is up, so nothing is saved during a drag. Only
        // request 3 is reset here; 1 and 2 stay set, and their hooks may run again at the next
        // block.
        switch (WindowManagerRequest.load()) {
        case 1:
            if (!MouseDown()) {
                if (PassHooks.SaveWindowSettings)
                    PassHooks.SaveWindowSettings();
                if (PassHooks.PostponeRendererInit)
                    PassHooks.PostponeRendererInit();
            }
            break;
        case 2:
            if (PassHooks.RestoreWindowSettings)
                PassHooks.RestoreWindowSettings();
            break;
        case 3:
            WindowManagerRequest.store(0);
            break;
        default:
            break;
        }
    }
}

// Sets up the two rows once. The flag is set before the rows are tested, so they must exist by the
// first call.
void TFormMehrspurEditor::InitializeValueInformators() {
    if (FValueInformatorsInitialized)
        return;
    FValueInformatorsInitialized = true;
    const struct {
        TZRLMultiValueInformator* Row;
        const char* Suffix;
        const char* Caption;
    } rows[] = {{ZRLMultiValueInformator_GPU, " f/s", " FPS"}, {ZRLMultiValueInformator_IDLE, " /s", " UPS"}};
    for (const auto& r : rows) {
        if (!r.Row)
            continue;
        // The measuring thread is given the same rows and may already be running, so each row is
        // locked during the set-up. The value count comes first, since the graph at index 0 is
        // fetched afterwards.
        r.Row->Lock();
        r.Row->SetNumValues(1);
        if (TZRLSingleValueInformator* graph = r.Row->GetValueInformator(0)) {
            graph->SetValueSuffix(QLatin1String(r.Suffix));
            graph->SetCaption(QLatin1String(r.Caption));
        }
        r.Row->Unlock();
    }
}

// This getter and the two below give an empty text or 0.0 as long as FVolumeSpeed does not exist.
QString TFormMehrspurEditor::InfoStr_CPUUsage() const {
    return FVolumeSpeed ? FVolumeSpeed->GetInfoStr_CPUUsage() : QString();
}

QString TFormMehrspurEditor::InfoStr_HDUsage() const {
    return FVolumeSpeed ? FVolumeSpeed->GetInfoStr_HDUsage() : QString();
}

double TFormMehrspurEditor::CPU_Total_Current() const {
    return FVolumeSpeed ? FVolumeSpeed->CPU_Total_Current() : 0.0;
}

void TFormMehrspurEditor::RunSysInfosBlock() {
    // Created on first use and before the thread, which gets a plain pointer to it. The object
    // must therefore outlive the thread.
    if (!FSysInfos)
        FSysInfos = std::make_unique<TSysInfosAtomicSource>();
    if (PassHooks.RendererInfos)
        PassHooks.RendererInfos(*FSysInfos);
    // The thread starts once; a failed start is tried again at the next
    // block.
    if (ShowCPUInfos.load() && !CPU_Infos_Thread && ZRLMultiValueInformator_GPU && ZRLMultiValueInformator_IDLE) {
        LogEditorMessage(QStringLiteral("TSys_Infos_Thread.Create..."));
        try {
            // If the constructor throws, the assignment does not happen and the pointer stays
            // empty, which is what makes the next block try again.
            CPU_Infos_Thread = std::make_unique<TSys_Infos_Thread>(FSysInfos.get(), ZRLMultiValueInformator_GPU,
                                                                   ZRLMultiValueInformator_IDLE);
            LogEditorMessage(QStringLiteral("TSys_Infos_Thread.Create... DONE"));
        } catch (const std::exception& e) {
            LogEditorMessage(QStringLiteral("TSys_Infos_Thread.Create... ") + QString::fromUtf8(e.what()));
        }
    }
    // The usage the thread measured becomes the main window's texts, which
    // the media manager hands out (the web server's "cpu" channel).
    if (FVolumeSpeed) {
        FVolumeSpeed->SetInfoStr_Usage(FSysInfos->InfoStr_CPUUsage(), FSysInfos->InfoStr_CPUUsageShort(),
                                       FSysInfos->InfoStr_HDUsage());
        FVolumeSpeed->SetCPU_Total_Current(FSysInfos->CPU_Total_Current());
    }
    InitializeValueInformators();
    // The rows the thread changed repaint while the area shows.
    if (FPanelInfosContent && FPanelInfosContent->isVisible())
        for (TZRLMultiValueInformator* row : {ZRLMultiValueInformator_GPU, ZRLMultiValueInformator_IDLE})
            if (row && row->NeedsRedraw()) {
                // Cleared before the repaint is requested: a change the thread makes in between
                // sets the flag again and is drawn at the next block instead of being lost.
                row->SetNeedsRedraw(false);
                row->InvalidateRow();
            }
}

void TFormMehrspurEditor::SwitchApplicationStyle() {
    // A copy, so the log lines and the hook use the same name even if another style is asked for
    // during the switch.
    const QString name = ApplicationStyleNameToSet;
    LogEditorMessage(QStringLiteral("Setting style: [") + name + QStringLiteral("]..."));
    // The switch restyles and lays out every window on this thread and
    // touches nothing the renderer draws from (the system colours have a
    // lock of their own), so the output's frame thread and object loader
    // go on meanwhile: a switch while the show plays drops no frames.
    try {
        LogEditorMessage(QStringLiteral("Setting style: [") + name + QStringLiteral("]...prepared forms"));
        // Without a hook the switch counts as failed and is logged as such.
        const bool ok = PassHooks.SetStyle && PassHooks.SetStyle(name);
        if (ok) {
            LogEditorMessage(QStringLiteral("Setting style: [") + name +
                             QStringLiteral("]...style set, updating forms..."));
            LogEditorMessage(QStringLiteral("Setting style: [") + name + QStringLiteral("]...OK"));
        } else {
            LogEditorMessage(QStringLiteral("Setting style: [") + name + QStringLiteral("] FAILED"));
        }
    } catch (const std::exception& e) {
        LogEditorMessage(QStringLiteral("Setting style: [") + name + QStringLiteral("]...Exception: ") +
                         QString::fromUtf8(e.what()));
    }
    // Cleared after success, failure and exception alike. If a failed switch left it set, RunPass
    // would return at its first test every time and no other idle work would run.
    FNeedsUpdateApplicationStyleName = false;
    UpdateStyleMenuChecks();
}

} // namespace marlith
