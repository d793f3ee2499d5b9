// A first show made as a newcomer makes it, through the program started in
// this process on the X display with the PipeWire null sink: the main output
// plays on the system's default output without being chosen, "New project..."
// from the Project menu sets up a project of one wave track, a generated
// WAV dropped on that track is refused with a reason while the project is
// locked and lands after unlocking, and Space plays it: the sink's recording
// holds the tone while the locator readout and the level meter move.

#include "audio/DirectSoundManager.h"
#include "audio/WaveCommands.h"
#include "audio/WaveMixer.h"
#include "audio/forms/WaveSpurControl.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/tools/Form_HintText.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/forms/NewMPSettings_DLG.h"
#include "support/ProgramHarness.h"
#include "support/SinkRecording.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/forms/controls/Frame_AudioSamplePeakDataViewer.h"
#include "ui/PaintPacing.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <cstdlib>
#include <gtest/gtest.h>

namespace marlith {
namespace programfirstshow {

using test::TestHome;
using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int32_t Rate = test::SinkRate;
constexpr double ClipSeconds = 8.0;

std::vector<double> Tone() { return test::WanderingTone(ClipSeconds, 441.0, 60.0, 0.25, 11); }

void WriteToneWav(const QString& File, const std::vector<double>& Samples) {
    ASSERT_TRUE(test::WriteStereoToneWav(File, Samples, Rate));
}

// Answers the modal questions the program asks while the test waits: the
// new project's tracks (one wave track), and closes any other modal window,
// whose class is kept for the failure message.
class TModalAnswers : public QObject {
public:
    TModalAnswers() {
        FPoll.setInterval(50);
        QObject::connect(&FPoll, &QTimer::timeout, this, [this] { Answer(); });
        FPoll.start();
    }
    QStringList Others;
    int TrackQuestions = 0;

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* tracks = qobject_cast<TForm_NewMPSettingsDLG*>(modal)) {
            ++TrackQuestions;
            for (QSpinBox* s : {tracks->SpinEdit_NDVEXTracks, tracks->SpinEdit_NControlTrack,
                                tracks->SpinEdit_NQuovantaObjectTracks, tracks->SpinEdit_NDMXTracks})
                if (s)
                    s->setValue(0);
            tracks->SpinEdit_NAudioTracks->setValue(1);
            tracks->Button_OK->click();
            return;
        }
        Others << QString::fromLatin1(modal->metaObject()->className()) + QLatin1Char(' ') + modal->windowTitle();
        modal->close();
    }
    QTimer FPoll;
};

std::vector<TWaveReferenceCommand*> WaveClips(TGlobalMediaManager* Gmm) {
    std::vector<TWaveReferenceCommand*> clips;
    TCommandListmanager* m = Gmm ? Gmm->CommandListManager() : nullptr;
    if (!m)
        return clips;
    TCommandsSearchStruct s;
    for (TCustomCommand* c = m->FindFirstCommand(s); c; c = m->FindNextCommand(s))
        if (auto* w = dynamic_cast<TWaveReferenceCommand*>(c))
            clips.push_back(w);
    return clips;
}

class TProgramFirstShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            GTEST_SKIP() << "no PipeWire sink (started by the test services)";
        if (test::TSinkRecorder::Program().isEmpty())
            GTEST_SKIP() << "pw-record is not installed";
        Folder = TestHome() + QStringLiteral("/shows/first");
        ASSERT_TRUE(QDir().mkpath(Folder));
    }
    QString Folder;
};

TEST_F(TProgramFirstShowTest, NewProjectDropUnlockAndPlayIntoTheDefaultOutput) {
    const std::vector<double> tone = Tone();
    const QString clip = Folder + QStringLiteral("/tone.wav");
    WriteToneWav(clip, tone);

    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    app::TProgram& program = harness.Program();
    TFormMehrspurEditor* main = program.MainWindow();
    TGlobalMediaManager* gmm = program.MediaManager();
    TWaveMixer* mixer = program.WaveMixer();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(gmm, nullptr);
    ASSERT_NE(mixer, nullptr);

    // Nothing was chosen: the main output plays on the sound server, not
    // into the discard device.
    auto* sound = dynamic_cast<TDirectSoundManager*>(gmm->DirectSoundManager());
    ASSERT_NE(sound, nullptr);
    const int32_t device = mixer->GetDevIDForWavePlayerNr(0);
    EXPECT_EQ(sound->GetDirectSoundDeviceDescr(device).Name, QStringLiteral("pipewire"))
        << "player A plays on " << mixer->GetDevNAMEForWavePlayerNr(0).toStdString();

    // "New project..." in the Project menu and on the Project tool panel.
    QAction* newProject = main->Actions().Action(QStringLiteral("Action_Project_NewProject"));
    ASSERT_NE(newProject, nullptr);
    QAction* entry = TProgramHarness::MenuEntry(main->menuBar(), newProject);
    ASSERT_NE(entry, nullptr) << "no menu entry for a new project";
    EXPECT_EQ(entry->text(), QStringLiteral("New project..."));
    EXPECT_TRUE(entry->isEnabled());
    QWidget* panel = main->findChild<QWidget*>(QStringLiteral("scExPanel_Project"));
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->findChild<QWidget*>(QStringLiteral("scButton_Project_NewProject")), nullptr);

    // The name is given without its ending; the project takes the program's.
    const QString named = Folder + QStringLiteral("/First Show");
    main->SaveDialogHook = [named](const QString&, const QString&, int&) { return named; };
    {
        TModalAnswers answers;
        entry->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return main->ActiveProjekt() && !gmm->GetIsBusyLoadingOrSaving() && !main->SheetOpening(); },
            60000))
            << "no project after \"New project...\"; modal windows: "
            << answers.Others.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(answers.TrackQuestions, 1);
        EXPECT_TRUE(answers.Others.isEmpty()) << answers.Others.join(QStringLiteral(", ")).toStdString();
    }
    main->SaveDialogHook = nullptr;
    EXPECT_TRUE(main->ActiveProjekt()->ProjektDateiName().startsWith(named + QLatin1Char('.')))
        << main->ActiveProjekt()->ProjektDateiName().toStdString();

    TMehrSpurControlView* view = nullptr;
    ASSERT_TRUE(main->AssignedMehrSpurControl(view));
    auto* timeline = dynamic_cast<TMehrSpurControl*>(view);
    ASSERT_NE(timeline, nullptr);
    const QList<TWaveSpurControl*> tracks = main->findChildren<TWaveSpurControl*>();
    ASSERT_EQ(tracks.size(), 1);
    TWaveSpurControl* track = tracks.front();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return track->isVisible() && track->width() > 100; }, 10000));
    const QPoint at(track->width() / 8, track->height() / 2);

    // Locked: the drop is refused and the status bar and the hint window say
    // why and how to unlock.
    // An action runs only while the window's idle update has it enabled.
    auto triggerEnabled = [&](const char* Name) {
        QAction* a = main->Actions().Action(QLatin1String(Name));
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return a->isEnabled(); }, 5000)) << Name << " stays disabled";
        a->trigger();
    };
    if (timeline->SpurBearbeitungsModus() != SBM_Locked)
        triggerEnabled("Action_EditMode_Lock");
    ASSERT_EQ(timeline->SpurBearbeitungsModus(), SBM_Locked);
    EXPECT_FALSE(TProgramHarness::DropFileOn(track, at, clip));
    EXPECT_TRUE(WaveClips(gmm).empty());
    const QString unlock = QStringLiteral("\"Unlock: Editing and playback\"");
    // Said at once (later log lines take the status bar over again).
    EXPECT_TRUE(main->StatusPanel_Hint()->text().contains(unlock))
        << "status bar: " << main->StatusPanel_Hint()->text().toStdString();
    EXPECT_TRUE(main->StatusPanel_Hint()->text().contains(QStringLiteral("locked")));
    ASSERT_NE(main->HintWindow(), nullptr);
    EXPECT_TRUE(main->HintWindow()->NextHintText().contains(unlock) ||
                main->HintWindow()->ActualHintText().contains(unlock))
        << main->HintWindow()->NextHintText().toStdString();

    // Unlocked, the drop lands as a clip of the file.
    triggerEnabled("Action_EditMode_UnLock");
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return timeline->SpurBearbeitungsModus() != SBM_Locked; }, 5000))
        << "still locked after \"Unlock: Editing and playback\"";
    EXPECT_TRUE(TProgramHarness::DropFileOn(track, at, clip));
    std::vector<TWaveReferenceCommand*> clips;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !(clips = WaveClips(gmm)).empty(); }, 10000))
        << "the drop did not land";
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(QFileInfo(clips.front()->WaveDateiName()).fileName(), QStringLiteral("tone.wav"));
    const int64_t start = clips.front()->StartZeit();

    // Space plays from the clip's start, recorded from the sink.
    test::TSinkRecorder recorder;
    const QString recording = Folder + QStringLiteral("/played.wav");
    ASSERT_TRUE(recorder.Start(recording, error)) << error.toStdString();
    const qint64 recordedBefore = QFile(recording).size();
    gmm->SetPlayPosition(start);
    auto* readout = main->findChild<TMouseUpDownEdit*>(QStringLiteral("MouseUpDownEdit_ZeitAnzeige"));
    ASSERT_NE(readout, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !readout->text().isEmpty(); }, 5000));
    main->activateWindow();
    QApplication::setActiveWindow(main);
    QTest::keyClick(main->windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000))
        << "Space did not start the show";
    const QString readoutAtStart = readout->text();
    TFrame_AudioSamplePeakDataViewer* meter = timeline->MainWaveAussteuerung(0);
    ASSERT_NE(meter, nullptr);
    const qint64 twoSeconds = recordedBefore + qint64(Rate) * 4 * 2;
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return QFile(recording).size() >= twoSeconds; }, 20000))
        << "the recording stalled";
    // The readout and the meter moved while the show played.
    EXPECT_NE(readout->text(), readoutAtStart);
    EXPECT_GT(gmm->GetPlayPosition(), start + Second);
    EXPECT_GT(meter->Meter().FPeakSampleMaxAlltime[0], 0.05) << "the level meter did not move";
    QTest::keyClick(main->windowHandle(), Qt::Key_Space);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() != msPlaying; }, 5000));

    const test::TStereoFrames played = recorder.Stop(error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // The recording is the clip's tone from its start.
    test::TStereoFrames mix(size_t(Rate) * 3);
    for (size_t f = 0; f < mix.size(); ++f)
        mix[f] = {float(tone[f]), float(tone[f])};
    const size_t from = Rate * 3 / 10, to = Rate * 3 / 2;
    ASSERT_GT(played.size(), to) << "too short a recording";
    const test::TSinkAlignment aligned =
        test::AlignRecording(played, mix, from, to, recorder.ServerGaps(), recorder.Witness());
    EXPECT_TRUE(aligned.Covered) << "the recording does not hold the clip's tone";
    EXPECT_LT(aligned.Rms, 0.01) << "lag " << aligned.Lag << " frames";
    EXPECT_EQ(aligned.Mismatches, 0) << "the recording differs from the clip from frame "
                                     << aligned.FirstMismatch;
    ASSERT_NE(harness.Program().WaveMixer(), nullptr);
    EXPECT_EQ(harness.Program().WaveMixer()->StarvedClipBlocks(), 0);
    EXPECT_EQ(harness.Program().WaveMixer()->DropOuts(), 0);

    ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
}

// The menu entries as the window's action tables give them: caption and
// primary key (empty: none).
struct TMenuEntryFixture {
    const char* Action;
    const char* Caption;
    const char* Key;
};
const TMenuEntryFixture MenuFixture[] = {
    {"Action_Project_NewProject", "New project...", "Ctrl+N"},
    {"Action_Project_Openproject", "Open project...", "Ctrl+Shift+O"},
    {"Action_Project_Saveproject", "Save project", "Ctrl+Alt+S"},
    {"Action_Project_SaveProjectAs", "Save project as...", "Ctrl+Shift+S"},
    {"Action_CloseProject", "Close project", ""},
    {"Action_Playback_Start_NoIcon", "Start", ""},
    {"Action_Playback_Pause_NoIcon", "Pause", ""},
    {"Action_Playback_Stop_NoIcon", "Stop", ""},
    {"Action_Playback_StartPause", "Toggle Start / Pause", "Space"},
    {"Action_Playback_StopPause", "Toggle Stop / Pause", ""},
    {"Action_ShortCut_GlobalPosition_Next", "Fast vorward", "Right"},
    {"Action_ShortCut_GlobalPosition_Prev", "Fast backward", "Left"},
    {"Action_Playback_Playmode", "Area mode", ""},
    {"Action_Playback_Playmode_Normal", "Normal", ""},
    {"Action_Playback_Playmode_Looparea", "Loop area", ""},
    {"Action_Playback_Playmode_Excludearea", "Exclude area", ""},
    {"Action_Playback_Scrollmode", "Scroll mode", ""},
    {"Action_Playback_ScrollMode_Noscrolling", "No scrolling", ""},
    {"Action_Playback_ScrollMode_Pagescrolling", "Page scrolling", ""},
    {"Action_Playback_ScrollMode_Softscrolling", "Soft scrolling", ""},
    {"Action_Goto_NextControlCommand", "Goto next control-command", "PgDown"},
    {"Action_Goto_PrevControlCommand", "Goto previous control-command", "PgUp"},
    {"Action_EditMode_UnLock", "Unlock: Editing and playback", ""},
    {"Action_EditMode_Lock", "Lock: Playback only", ""},
};

// Every entry of the main window's menus: each action once, each with a
// caption, none of them the name of a menu itself, and the entries of the
// table as it gives them.
TEST(TProgramMenusTest, EveryEntryOnceWithItsCaptionAndKey) {
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TFormMehrspurEditor* main = harness.Program().MainWindow();
    ASSERT_NE(main, nullptr);

    std::map<QAction*, QStringList> places;
    // Entries that open a submenu of their own (the Area and Scroll modes).
    std::set<QAction*> submenuEntries;
    QStringList empty;
    std::function<void(QMenu*, const QString&)> walk = [&](QMenu* Menu, const QString& Path) {
        for (QAction* a : Menu->actions()) {
            if (a->isSeparator())
                continue;
            const QString caption = QString(a->text()).remove(QLatin1Char('&'));
            const QString path = Path + QStringLiteral(" > ") + caption;
            if (caption.trimmed().isEmpty())
                empty << Path + QStringLiteral(" > [") + a->objectName() + QLatin1Char(']');
            if (QMenu* sub = a->menu()) {
                submenuEntries.insert(a);
                walk(sub, path);
            } else {
                places[a] << path;
            }
        }
    };
    for (QAction* top : main->menuBar()->actions())
        if (QMenu* menu = top->menu())
            walk(menu, QString(top->text()).remove(QLatin1Char('&')));
    ASSERT_FALSE(places.empty());
    EXPECT_TRUE(empty.isEmpty()) << empty.join(QStringLiteral(", ")).toStdString();
    for (const auto& [action, paths] : places) {
        EXPECT_EQ(paths.size(), 1) << action->objectName().toStdString() << " at "
                                   << paths.join(QStringLiteral(", ")).toStdString();
        EXPECT_FALSE(action->objectName().startsWith(QStringLiteral("Action_Main")))
            << "the menu's own action is an entry: " << paths.join(QStringLiteral(", ")).toStdString();
    }

    for (const TMenuEntryFixture& f : MenuFixture) {
        QAction* a = main->Actions().Action(QLatin1String(f.Action));
        ASSERT_NE(a, nullptr) << f.Action;
        EXPECT_TRUE(places.count(a) || submenuEntries.count(a)) << f.Action << " is not in the menus";
        EXPECT_EQ(QString(a->text()).remove(QLatin1Char('&')), QString::fromUtf8(f.Caption)) << f.Action;
        EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText),
                  QKeySequence(QString::fromLatin1(f.Key)).toString(QKeySequence::PortableText))
            << f.Action;
    }
    // Keys the desktop keeps for itself (switching windows, its own
    // commands) are never an entry's.
    const QKeySequence reserved[] = {
        QKeySequence(Qt::ALT | Qt::Key_Tab),
        QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Tab),
        QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Backtab),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Tab),
        QKeySequence(Qt::CTRL | Qt::Key_Tab),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Delete),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Backspace),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T),
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L),
        QKeySequence(Qt::ALT | Qt::Key_F2),
        QKeySequence(Qt::ALT | Qt::Key_Space),
    };
    for (QAction* a : main->findChildren<QAction*>())
        for (const QKeySequence& key : a->shortcuts())
            for (const QKeySequence& r : reserved)
                EXPECT_NE(key, r) << a->objectName().toStdString() << " takes "
                                  << key.toString().toStdString();

    // An entry the program checks shows its state: the output is on.
    QAction* screen = main->Actions().Action(QStringLiteral("Action_quovanta_EnableDisable"));
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return screen->isCheckable() && screen->isChecked(); }, 10000))
        << "\"" << screen->text().toStdString() << "\" shows no check mark";
    ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
}

// A project holding a command of a kind the program does not know opens, and
// says so where the operator looks, not only in the log.
TEST(TProgramOpenFailuresTest, CommandsOfUnknownKindsAreSaidWhenTheProjectOpens) {
    const QString folder = TestHome() + QStringLiteral("/shows/unknown");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString project = folder + QStringLiteral("/Unknown.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(
        project, 60 * Second, {{QStringLiteral("TWaveSpurControl"), 80}},
        {{QStringLiteral("Type=99999"), QStringLiteral("CommandGUID=31"), QStringLiteral("Address=0"),
          QStringLiteral("StartTime=0"), QStringLiteral("Duration=10000000")}}));
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TFormMehrspurEditor* main = harness.Program().MainWindow();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    // The hint window keeps it; the status bar shows it until the next log
    // line.
    ASSERT_NE(main->HintWindow(), nullptr);
    EXPECT_TRUE(main->HintWindow()->NextHintText().contains(QStringLiteral("does not know")) ||
                main->HintWindow()->ActualHintText().contains(QStringLiteral("does not know")))
        << main->HintWindow()->NextHintText().toStdString();
    ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
}

// While the show plays, the idle pass changes the locator readout's text
// several hundred times a second; the main window paints it no more often
// than the screen refreshes, and the last paint shows where the play stopped.
TEST(TProgramPaintPaceTest, TheReadoutIsPaintedAtTheScreensPaceAndEndsAtTheStop) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString project = folder.path() + QStringLiteral("/Pace.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(project, 3600 * Second, {{QStringLiteral("TControlSpurControl"), 50}},
                                                  {}));
    TProgramHarness harness;
    QString error;
    ASSERT_TRUE(harness.Start(error)) << error.toStdString();
    TFormMehrspurEditor* main = harness.Program().MainWindow();
    TGlobalMediaManager* gmm = harness.Program().MediaManager();
    ASSERT_TRUE(main && gmm);
    ASSERT_TRUE(harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    auto* readout = main->findChild<TMouseUpDownEdit*>(QStringLiteral("MouseUpDownEdit_ZeitAnzeige"));
    ASSERT_NE(readout, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return readout->isVisible() && !readout->text().isEmpty(); }, 10000));

    // Each paint of the readout with the text it painted, and each change of
    // its text.
    struct TPaints : QObject {
        QLineEdit* Field = nullptr;
        int Paints = 0, Changes = 0;
        QString LastPainted, LastText;
        bool eventFilter(QObject*, QEvent* Event) override {
            if (Event->type() == QEvent::Paint) {
                ++Paints;
                LastPainted = Field->text();
            }
            return false;
        }
    } paints;
    paints.Field = readout;
    readout->installEventFilter(&paints);
    QObject::connect(readout, &QLineEdit::textChanged, &paints, [&](const QString&) { ++paints.Changes; });

    gmm->SetPlayPosition(0);
    gmm->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 10000));
    paints.Paints = paints.Changes = 0;
    QElapsedTimer clock;
    clock.start();
    TProgramHarness::RunFor(2000);
    const int paintsPlaying = paints.Paints, changesPlaying = paints.Changes;
    const int64_t playedMS = clock.elapsed();
    gmm->SetStatus(msStopped);
    TProgramHarness::RunFor(300);

    const QScreen* screen = main->screen();
    const int64_t interval = TPaintPacing::IntervalForRefreshRate(screen ? screen->refreshRate() : 0.0);
    EXPECT_GT(changesPlaying, 10) << "the readout did not follow the play";
    EXPECT_GT(paintsPlaying, 0);
    // One paint a refresh at the most (and one at the start of the span).
    EXPECT_LE(paintsPlaying, playedMS / interval + 2)
        << paintsPlaying << " paints and " << changesPlaying << " text changes in " << playedMS << " ms";
    // Nothing asked for is lost: the last paint shows the stopped position.
    EXPECT_FALSE(readout->text().isEmpty());
    EXPECT_EQ(paints.LastPainted, readout->text());
    readout->removeEventFilter(&paints);
    ASSERT_TRUE(harness.Stop(error)) << error.toStdString();
}

} // namespace programfirstshow
} // namespace marlith
