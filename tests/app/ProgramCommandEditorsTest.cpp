// The program started in this process and worked as the operator works it:
// a show with a control track and a wave track with volume points, unlocked
// from the Edit menu; the command editors opened on their commands as a
// double-click opens them, what is typed into them answered as the editor
// answers it, and OK, Cancel, Undo and Redo seen in the show and its saved
// file.

#include "ProgramSavedProject.h"
#include "audio/WaveCommands.h"
#include "audio/forms/WaveSpurControl.h"
#include "control/Control_Commands.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "control/forms/ControlStateCommandsCommandEditor_DLG.h"
#include "audio/forms/VolumeCommandEditor_DLG.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "editors/forms/CustomSubTrackCommandEditor_DLG.h"
#include "editors/forms/Frame_CustomSubtrackValue_Edit.h"
#include "model/commands/SubTrack_Commands.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/project/Undo_Manager.h"
#include "support/BoxRecorder.h"
#include "support/ProgramFixture.h"
#include "timeline/MehrSpurControlHost.h"
#include "ui/forms/controls/Frame_KTR_ColorBox.h"
#include "ui/forms/controls/ZRL_Components_Edit.h"
#include "timeline/forms/MehrSpurControl.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace marlith {
namespace programcommandeditors {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int32_t FirstPointGUID = 201;
constexpr int32_t SecondPointGUID = 202;

class TProgramCommandEditorsTest : public test::TProgramTest {
protected:
    // The lines of a command's section: of class Type, at address 0 from
    // Start for Duration (seconds), with More after them.
    static QStringList CommandLines(int Type, int32_t GUID, int64_t Start, int64_t Duration,
                                    const QStringList& More = {}) {
        return QStringList{QStringLiteral("Type=%1").arg(Type), QStringLiteral("CommandGUID=%1").arg(GUID),
                           QStringLiteral("Address=0"), QStringLiteral("StartTime=%1").arg(Start * Second),
                           QStringLiteral("Duration=%1").arg(Duration * Second)} +
               More;
    }
    // Writes Project, the show Name of the show folder Folder (60 s) with
    // Tracks and the commands of Sections, and opens it from the menu with
    // editing unlocked from the Edit menu.
    void OpenUnlockedShow(const char* Folder, const char* Name,
                          const std::vector<TProgramHarness::TProjectTrack>& Tracks,
                          const std::vector<QStringList>& Sections) {
        Project = ShowFolder(QLatin1String(Folder)) + QLatin1Char('/') + QLatin1String(Name) +
                  QStringLiteral(".KTR_Project_Quovanta_Veldt");
        ASSERT_NO_FATAL_FAILURE(OpenShow(Project, Tracks, Sections, Commands, 60 * Second));
        TMehrSpurControl* timeline = Timeline();
        ASSERT_NE(timeline, nullptr);
        Entry("Action_EditMode_UnLock")->trigger();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return timeline->SpurBearbeitungsModus() == SBM_Normal; }, 10000));
    }
    // Opens the show of two volume points on the wave track (left 700 and
    // right 900 at 4 s, left and right 300 at 8 s) with editing unlocked.
    void OpenVolumeShow() {
        Project = ShowFolder(QStringLiteral("commandeditors")) + QStringLiteral("/Volumes.KTR_Project_Quovanta_Veldt");
        const auto point = [](int32_t GUID, int64_t Start, int L, int R) {
            return CommandLines(3, GUID, Start, 0,
                                {QStringLiteral("VolumeL=%1").arg(L), QStringLiteral("VolumeR=%1").arg(R)});
        };
        ASSERT_NO_FATAL_FAILURE(OpenShow(Project, {{QStringLiteral("TWaveSpurControl"), 80}},
                                         {point(FirstPointGUID, 4, 700, 900), point(SecondPointGUID, 8, 300, 300)},
                                         Commands, 60 * Second));
        ASSERT_NE(UnlockedTrack<TWaveSpurControl>(), nullptr);
        Show = Main->ActiveProjekt();
        ASSERT_NE(Show, nullptr);
        Steps = Show->UndoManager();
        ASSERT_NE(Steps, nullptr);
    }
    TWaveVolumeCommand* Point(int32_t GUID) const {
        TCustomCommand* c = Commands ? Commands->CommandByGUID(GUID) : nullptr;
        return c && c->CommandClass()->InheritsFrom(TWaveVolumeCommand::Class()) ? static_cast<TWaveVolumeCommand*>(c)
                                                                                : nullptr;
    }
    // The editor of C opened as a double-click on it opens it: C selected
    // and current first.
    template <class T>
    T* OpenEditor(TCustomCommand* C) {
        Commands->UnSelectAll();
        C->SetSelected(true);
        Commands->SetActualCommand(C);
        MehrSpurControlHost().OpenCommandEditor(C);
        T* editor = nullptr;
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (editor = OpenWindow<T>()) != nullptr; }, 10000))
            << "no editor opened";
        return editor;
    }
    // The editor of class T of Edited, opened as a double-click on it opens
    // it with Other selected too, as a click on Edited and a Ctrl-click on
    // Other leave them: both selected, Edited the current one.
    template <class T>
    T* OpenEditorOfBoth(TCustomCommand* Edited, TCustomCommand* Other) {
        Commands->UnSelectAll();
        Commands->MultiSelect = true;
        Other->SetSelected(true);
        Edited->SetSelected(true);
        Commands->MultiSelect = false;
        Commands->SetActualCommand(Edited);
        MehrSpurControlHost().OpenCommandEditor(Edited);
        T* editor = nullptr;
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (editor = OpenWindow<T>()) != nullptr; }, 10000))
            << "no editor opened";
        return editor;
    }
    // Text typed into Edit of the active Editor and taken with Enter.
    static void Type(TForm_CustomCommandEditor* Editor, QLineEdit* Edit, const QString& Text) {
        Editor->activateWindow();
        Edit->setFocus();
        Edit->selectAll();
        QTest::keyClicks(Edit, Text);
        QTest::keyClick(Edit, Qt::Key_Return);
        TProgramHarness::RunFor(50);
    }
    // The show saved to its file from the menu and read back.
    test::TSavedProject Saved() {
        return test::SaveFromMenuAndRead(Entry("Action_Project_Saveproject"), Harness.Program().MediaManager(),
                                         Project);
    }

    QString Project;
    TCommandListmanager* Commands = nullptr;
    TMehrSpurProjekt* Show = nullptr;
    TUndo_Manager* Steps = nullptr;
};

// A dB text that is no number leaves the point's volume as it was and tells
// the operator; a number then typed and OK change the point by one undo step
// that Undo takes back and Redo gives again, the saved show the same as after
// the edit.
TEST_F(TProgramCommandEditorsTest, VolumeEditorRefusesATextThatIsNoNumberAndUndoesItsChange) {
    ASSERT_NO_FATAL_FAILURE(OpenVolumeShow());
    TWaveVolumeCommand* point = Point(FirstPointGUID);
    ASSERT_NE(point, nullptr) << "the volume point was not read";
    const test::TSavedProject before = Saved();
    const int32_t steps = Steps->UndoCount();

    auto* editor = OpenEditor<TForm_VolumeCommandEditor>(point);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return editor->Edit_VolumeL->text() == VolumeToDBStr(700); }, 5000))
        << editor->Edit_VolumeL->text().toStdString();
    test::TBoxRecorder boxes;
    struct TRefused {
        const char* Text;
    } const refused[] = {{"loud"}, {"dB"}, {"-6,5x"}};
    for (const TRefused& r : refused) {
        SCOPED_TRACE(r.Text);
        boxes.Clear();
        Type(editor, editor->Edit_VolumeL, QString::fromLatin1(r.Text));
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !boxes.Texts.isEmpty(); }, 5000)) << "nobody was told";
        EXPECT_TRUE(boxes.Texts.join(QString()).contains(QLatin1String(r.Text))) << boxes.Texts.join(QString()).toStdString();
        // Past the editor's transfer tick.
        TProgramHarness::RunFor(400);
        EXPECT_EQ(Point(FirstPointGUID)->VolumeL(), 700);
        EXPECT_EQ(editor->Edit_VolumeL->text(), VolumeToDBStr(700));
    }
    EXPECT_EQ(Steps->UndoCount(), steps) << "a refused text left an undo step";

    boxes.Clear();
    Type(editor, editor->Edit_VolumeL, QStringLiteral("-6 dB"));
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(QString()).toStdString();
    point = Point(FirstPointGUID);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->VolumeL(), DBToVolume(-6));
    EXPECT_EQ(point->VolumeR(), 900);
    EXPECT_EQ(Point(SecondPointGUID)->VolumeL(), 300);
    EXPECT_TRUE(Show->FileDirty()) << "the edit did not mark the show modified";
    const test::TSavedProject edited = Saved();
    EXPECT_NE(edited.Commands, before.Commands);

    QAction* undo = Entry("Action_Edit_Undo");
    QAction* redo = Entry("Action_Edit_Redo");
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return undo->isEnabled(); }, 5000)) << "nothing to undo";
    undo->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Point(FirstPointGUID) && Point(FirstPointGUID)->VolumeL() == 700; },
                                          10000))
        << "Undo did not give the volume back";
    EXPECT_EQ(Saved().Commands, before.Commands);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return redo->isEnabled(); }, 5000)) << "nothing to redo";
    redo->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return Point(FirstPointGUID) && Point(FirstPointGUID)->VolumeL() == DBToVolume(-6); }, 10000))
        << "Redo did not give the edit again";
    EXPECT_EQ(Saved().Commands, edited.Commands);
}

// A point changed behind the open editor's back, recorded as a step of its
// own as the timeline, a remote command or a show-network peer records it,
// keeps that change: the editor shows it and writes no older value over it,
// and what the operator then types and takes with OK comes on top of it.
TEST_F(TProgramCommandEditorsTest, VolumeChangedBehindTheOpenEditorKeepsThatChange) {
    ASSERT_NO_FATAL_FAILURE(OpenVolumeShow());
    TWaveVolumeCommand* point = Point(FirstPointGUID);
    ASSERT_NE(point, nullptr);
    auto* editor = OpenEditor<TForm_VolumeCommandEditor>(point);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return editor->Edit_VolumeL->text() == VolumeToDBStr(700); }, 5000));
    const QString behind = QStringLiteral("Volume changed elsewhere");
    Show->UndoManager_Merken(behind, true, true, false);
    {
        TCommandListAccessGuard access(Commands, true);
        ASSERT_TRUE(access.Granted());
        point->SetVolumeL(100);
        point->Setze_StartZeit(5 * Second);
    }
    Show->UndoManager_Merken(behind, false, true, false);
    CommandsEdited(Commands);
    // Past the editor's transfer tick.
    TProgramHarness::RunFor(600);
    point = Point(FirstPointGUID);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->VolumeL(), 100);
    EXPECT_EQ(point->StartZeit(), 5 * Second);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return editor->Edit_VolumeL->text() == VolumeToDBStr(100); }, 5000))
        << "the editor does not show the change: " << editor->Edit_VolumeL->text().toStdString();

    Type(editor, editor->Edit_VolumeR, QStringLiteral("-6"));
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    point = Point(FirstPointGUID);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(point->VolumeL(), 100);
    EXPECT_EQ(point->VolumeR(), DBToVolume(-6));
    EXPECT_EQ(point->StartZeit(), 5 * Second);
}

// A step of the show-network server replayed into the show while the
// editor is open on the point the step changes: the replay renews the
// show's commands, the editor goes with the command it edited, and nothing
// it holds is written over the server's value (nor into the command it
// edited).
TEST_F(TProgramCommandEditorsTest, AStepReplayedFromTheShowServerClosesTheEditorAndKeepsTheServersValue) {
    ASSERT_NO_FATAL_FAILURE(OpenVolumeShow());
    TWaveVolumeCommand* point = Point(FirstPointGUID);
    ASSERT_NE(point, nullptr);
    // The server's edit as its two step files (before and after) where the
    // replay reads them, this project's own undo files: recorded here and
    // undone again, so that the point is as before and the files stay.
    const int32_t first = Steps->EndungsIndex();
    ASSERT_EQ(first % 2, 0) << "a before-step lies in an even slot";
    const QString edit = QStringLiteral("Volume changed on the server");
    Show->UndoManager_Merken(edit, true, true, false);
    {
        TCommandListAccessGuard access(Commands, true);
        ASSERT_TRUE(access.Granted());
        point->SetVolumeL(100);
    }
    Show->UndoManager_Merken(edit, false, true, false);
    ASSERT_TRUE(Steps->Undo(1, true));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Point(FirstPointGUID) && Point(FirstPointGUID)->VolumeL() == 700; },
                                          5000));

    auto* editor = OpenEditor<TForm_VolumeCommandEditor>(Point(FirstPointGUID));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return editor->Edit_VolumeL->text() == VolumeToDBStr(700); }, 5000));
    Steps->NETEdit_Execute(2, first + 1, false);
    ASSERT_EQ(Steps->NETEdit_CurrentStepNr(), 2);
    ASSERT_TRUE(Point(FirstPointGUID) && Point(FirstPointGUID)->VolumeL() == 100) << "the replay did not change the point";
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible() && !CommandEditor_IsOpen(); }, 5000))
        << "the editor stayed open on the command the replay renewed";
    // Past the editor's transfer tick.
    TProgramHarness::RunFor(400);
    EXPECT_EQ(Point(FirstPointGUID)->VolumeL(), 100);
}

// The edited point deleted and its memory given back on another thread (a
// remote command's) while its editor is open: the editor's next transfer,
// coming before the closing the deletion sent to the main thread, writes
// nothing and closes the editor; the other point stays as it was.
TEST_F(TProgramCommandEditorsTest, APointDeletedOnAnotherThreadIsNotWrittenToByItsOpenEditor) {
    ASSERT_NO_FATAL_FAILURE(OpenVolumeShow());
    TWaveVolumeCommand* point = Point(FirstPointGUID);
    ASSERT_NE(point, nullptr);
    auto* editor = OpenEditor<TForm_VolumeCommandEditor>(point);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return editor->Edit_VolumeL->text() == VolumeToDBStr(700); }, 5000));
    // A value of the operator's waiting for the transfer.
    editor->VolumeL = 100;
    std::thread remote([&] {
        point->DeleteCommand();
        Commands->UpdateLists(true, true);
    });
    remote.join();
    ASSERT_EQ(Point(FirstPointGUID), nullptr);
    editor->UpdateToProject();
    EXPECT_FALSE(CommandEditor_IsOpen()) << "the editor stayed open on the deleted point";
    TProgramHarness::RunFor(400);
    EXPECT_FALSE(CommandEditor_IsOpen());
    ASSERT_NE(Point(SecondPointGUID), nullptr);
    EXPECT_EQ(Point(SecondPointGUID)->VolumeL(), 300);
}

// The point edited while the show plays: OK changes it as typed, the show
// goes on playing, and Stop stops it.
TEST_F(TProgramCommandEditorsTest, VolumeEditedWhileTheShowPlays) {
    ASSERT_NO_FATAL_FAILURE(OpenVolumeShow());
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    QAction* stop = Entry("Action_Playback_Stop_NoIcon");
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(PlayFromMenu());

    auto* editor = OpenEditor<TForm_VolumeCommandEditor>(Point(FirstPointGUID));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return editor->Edit_VolumeL->text() == VolumeToDBStr(700); }, 5000));
    Type(editor, editor->Edit_VolumeL, QStringLiteral("-12 dB"));
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    ASSERT_NE(Point(FirstPointGUID), nullptr);
    EXPECT_EQ(Point(FirstPointGUID)->VolumeL(), DBToVolume(-12));
    EXPECT_EQ(Point(FirstPointGUID)->VolumeR(), 900);
    EXPECT_EQ(gmm->Status(), msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return stop->isEnabled(); }, 5000));
    stop->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() != msPlaying; }, 10000));
}

// Two control commands, and two control-state commands, selected, the first
// edited with the identification's apply-to-selected box ticked: a new
// colour reaches both and the second keeps its own ID; a new ID then reaches
// both and the second keeps the colour it had.
TEST_F(TProgramCommandEditorsTest, AnIdentificationChangeForEverySelectedCommandKeepsTheirOwnIDOrColour) {
    const auto command = [](int Type, int32_t GUID, int64_t Start, const QString& IDKey, const char* ID,
                            const QString& ColorKey, uint32_t Color) {
        return CommandLines(Type, GUID, Start, 0,
                            {IDKey + QLatin1Char('=') + QLatin1String(ID), ColorKey + QStringLiteral("=%1").arg(Color)});
    };
    const QString id = QStringLiteral("ID"), idColor = QStringLiteral("IDColor");
    const QString stateID = QStringLiteral("ControlStateID"), stateColor = QStringLiteral("ControlStateColor");
    ASSERT_NO_FATAL_FAILURE(OpenUnlockedShow("commandeditorsidentification", "Identification",
                                             {{QStringLiteral("TControlSpurControl"), 60}},
                                             {command(9, 501, 2, id, "intro", idColor, 0x0000FF),
                                              command(9, 502, 6, id, "finale", idColor, 0x00FF00),
                                              command(95, 503, 10, stateID, "A", stateColor, 0x0000FF),
                                              command(95, 504, 14, stateID, "B", stateColor, 0x00FF00)}));

    struct TIdentity {
        QString ID;
        uint32_t Color;
    };
    struct TCase {
        const char* Name;
        int32_t Edited, Other;
        std::function<TIdentity(TCustomCommand*)> Of;
        // The editor's ID field, colour box and the identification's box.
        std::function<void(TForm_CustomCommandEditor*, QLineEdit*&, TFrame_KTR_ColorBox*&, QCheckBox*&)> Fields;
    };
    const TCase cases[] = {
        {"control", 501, 502,
         [](TCustomCommand* C) {
             auto* c = static_cast<TControlCommand*>(C);
             return TIdentity{c->ID(), c->IDColor()};
         },
         [](TForm_CustomCommandEditor* E, QLineEdit*& I, TFrame_KTR_ColorBox*& K, QCheckBox*& B) {
             auto* f = static_cast<TForm_ControlCommandEditor*>(E);
             I = f->Edit_ID;
             K = f->Frame_KTR_ColorBox_ID_Color;
             B = f->CheckBox_Selected_ID;
         }},
        {"control state", 503, 504,
         [](TCustomCommand* C) {
             auto* c = static_cast<TKTRWebControlStateCommand*>(C);
             return TIdentity{c->ControlStateID(), c->ControlStateColor()};
         },
         [](TForm_CustomCommandEditor* E, QLineEdit*& I, TFrame_KTR_ColorBox*& K, QCheckBox*& B) {
             auto* f = static_cast<TForm_ControlStateCommandsCommandEditor_DLG*>(E);
             I = f->Edit_ControlState_ID;
             K = f->Frame_KTR_ColorBox_ControlState_Color;
             B = f->CheckBox_Selected_ControlState_Identification;
         }},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        TCustomCommand* edited = Commands->CommandByGUID(t.Edited);
        TCustomCommand* other = Commands->CommandByGUID(t.Other);
        ASSERT_NE(edited, nullptr);
        ASSERT_NE(other, nullptr);
        const TIdentity before = t.Of(other);
        auto* editor = OpenEditorOfBoth<TForm_CustomCommandEditor>(edited, other);
        ASSERT_NE(editor, nullptr);
        QLineEdit* idField = nullptr;
        TFrame_KTR_ColorBox* colorBox = nullptr;
        QCheckBox* box = nullptr;
        t.Fields(editor, idField, colorBox, box);
        box->setChecked(true);
        colorBox->SetSelectedColor(0xFF0000);
        // Past the editor's transfer tick.
        TProgramHarness::RunFor(400);
        EXPECT_EQ(t.Of(Commands->CommandByGUID(t.Other)).Color, 0xFF0000u);
        EXPECT_EQ(t.Of(Commands->CommandByGUID(t.Other)).ID, before.ID) << "the other command lost its own ID";
        Type(editor, idField, QStringLiteral("shared"));
        QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
        EXPECT_EQ(t.Of(Commands->CommandByGUID(t.Edited)).ID, QStringLiteral("shared"));
        EXPECT_EQ(t.Of(Commands->CommandByGUID(t.Edited)).Color, 0xFF0000u);
        EXPECT_EQ(t.Of(Commands->CommandByGUID(t.Other)).ID, QStringLiteral("shared"));
        EXPECT_EQ(t.Of(Commands->CommandByGUID(t.Other)).Color, 0xFF0000u);
    }
}

// Two control commands selected, the first edited with the continue
// settings' apply-to-selected box ticked: syncing to the video's end
// switched on reaches both, and the second keeps its own player address and
// its waiting until ready.
TEST_F(TProgramCommandEditorsTest, AContinueSettingForEverySelectedMarkerLeavesTheirOtherSettings) {
    const auto marker = [](int32_t GUID, int64_t Start, int Wait, int Address) {
        return CommandLines(9, GUID, Start, 0,
                            {QStringLiteral("OnContinue_WaitForReady=%1").arg(Wait),
                             QStringLiteral("OnContinue_SyncToVideoEnd=0"),
                             QStringLiteral("OnContinue_SyncToVideoEnd_OfPlayerAtAddress=%1").arg(Address)});
    };
    ASSERT_NO_FATAL_FAILURE(OpenUnlockedShow("commandeditorscontinue", "Continue",
                                             {{QStringLiteral("TControlSpurControl"), 60}},
                                             {marker(601, 2, 0, 1), marker(602, 6, 1, 4)}));
    auto* first = static_cast<TControlCommand*>(Commands->CommandByGUID(601));
    auto* second = static_cast<TControlCommand*>(Commands->CommandByGUID(602));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->OnContinue_SyncToVideoEnd_OfPlayerAtAddress(), 4);
    auto* editor = OpenEditorOfBoth<TForm_ControlCommandEditor>(first, second);
    ASSERT_NE(editor, nullptr);
    editor->CheckBox_Selected_OnContinueFromHere->setChecked(true);
    editor->CheckBox_OnContinue_SyncToVideoEnd->setChecked(true);
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
    first = static_cast<TControlCommand*>(Commands->CommandByGUID(601));
    second = static_cast<TControlCommand*>(Commands->CommandByGUID(602));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->OnContinue_SyncToVideoEnd());
    EXPECT_TRUE(second->OnContinue_SyncToVideoEnd());
    EXPECT_EQ(first->OnContinue_SyncToVideoEnd_OfPlayerAtAddress(), 1);
    EXPECT_FALSE(first->OnContinue_WaitForReady());
    EXPECT_EQ(second->OnContinue_SyncToVideoEnd_OfPlayerAtAddress(), 4) << "the second marker lost its own address";
    EXPECT_TRUE(second->OnContinue_WaitForReady()) << "the second marker lost its own waiting";
}

// Every command editor opened on its command and left with OK without a
// change, and with Cancel, changes nothing: no undo step, the show not
// marked modified.
TEST_F(TProgramCommandEditorsTest, OKOrCancelWithoutAChangeLeavesNoStep) {
    struct TEdited {
        const char* Name;
        int32_t GUID;
        QStringList Lines;
    };
    const std::vector<TEdited> edited{
        {"control", 301, CommandLines(9, 301, 2, 2)},
        {"control state", 302, CommandLines(95, 302, 8, 2)},
        {"set parameters", 304, CommandLines(27, 304, 2, 2)},
        {"fade parameters", 305, CommandLines(72, 305, 6, 2)},
        {"position fade", 306, CommandLines(18, 306, 10, 2)},
        {"scene fade", 307, CommandLines(86, 307, 14, 2)},
        {"light mode", 308, CommandLines(55, 308, 18, 2)},
        {"fog mode", 309, CommandLines(76, 309, 22, 2)},
        {"shader fade", 311, CommandLines(121, 311, 26, 2)},
        {"modifier load", 312, CommandLines(37, 312, 30, 2)},
        {"volume point", 314, CommandLines(3, 314, 8, 0, {QStringLiteral("VolumeL=700"), QStringLiteral("VolumeR=900")})},
    };
    std::vector<QStringList> sections;
    for (const TEdited& e : edited)
        sections.push_back(e.Lines);
    ASSERT_NO_FATAL_FAILURE(OpenUnlockedShow("commandeditorsunchanged", "Unchanged",
                                             {{QStringLiteral("TControlSpurControl"), 60},
                                              {QStringLiteral("TWaveSpurControl"), 80},
                                              {QStringLiteral("TQuovantaObjectSpurControl"), 700},
                                              {QStringLiteral("TQuovantaGlobalSpurControl"), 120}},
                                             sections));
    Show = Main->ActiveProjekt();
    ASSERT_NE(Show, nullptr);
    Steps = Show->UndoManager();
    ASSERT_NE(Steps, nullptr);
    Show->SetFileDirty(false);
    for (const TEdited& e : edited) {
        for (const bool ok : {true, false}) {
            SCOPED_TRACE(std::string(e.Name) + (ok ? " OK" : " Cancel"));
            TCustomCommand* c = Commands->CommandByGUID(e.GUID);
            ASSERT_NE(c, nullptr) << "not read from the show";
            const int32_t steps = Steps->UndoCount();
            auto* editor = OpenEditor<TForm_CustomCommandEditor>(c);
            ASSERT_NE(editor, nullptr);
            // Past the editor's transfer ticks.
            TProgramHarness::RunFor(600);
            QTest::mouseClick(ok ? editor->scButton_OK : editor->scButton_Cancel, Qt::LeftButton);
            ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
            EXPECT_EQ(Steps->UndoCount(), steps) << Steps->UndoMenuItems().front().Caption.toStdString();
            EXPECT_FALSE(Show->FileDirty());
            Show->SetFileDirty(false);
        }
    }
}

// Two position fades selected, the first one edited: its first value with
// the value's apply-to-selected box ticked reaches the second one, which
// keeps its own tangents; the edited fade's tangents stay its own too.
TEST_F(TProgramCommandEditorsTest, AValueForEverySelectedFadeLeavesTheirOwnTangents) {
    const auto fade = [](int32_t GUID, int64_t Start, const char* Value, const char* Prev, const char* Next) {
        return CommandLines(18, GUID, Start, 2,
                            {QStringLiteral("Value_0=") + QLatin1String(Value),
                             QStringLiteral("Value_TP0=") + QLatin1String(Prev),
                             QStringLiteral("Value_TN0=") + QLatin1String(Next)});
    };
    ASSERT_NO_FATAL_FAILURE(OpenUnlockedShow("commandeditorsselected", "Selected",
                                             {{QStringLiteral("TQuovantaObjectSpurControl"), 700}},
                                             {fade(401, 2, "1", "0.5", "0.25"), fade(402, 6, "2", "-1", "-2")}));
    auto* first = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(Commands->CommandByGUID(401));
    auto* second = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(Commands->CommandByGUID(402));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_FLOAT_EQ(second->GetValue_Tangent_Prev(0), -1.0f);

    auto* editor = OpenEditorOfBoth<TForm_CustomSubtrackFadeValuesCommandEditor>(first, second);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(Commands->SelectedCommandsCount(), 2);
    TFrame_CustomSubtrackValueEdit* value = editor->ValueFrame(0);
    ASSERT_NE(value, nullptr);
    value->CheckBox_Selected_Value->setChecked(true);
    Type(editor, value->MouseUpDownEdit_Value, QStringLiteral("3"));
    QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));

    first = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(Commands->CommandByGUID(401));
    second = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(Commands->CommandByGUID(402));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FLOAT_EQ(first->GetValue(0), 3.0f);
    EXPECT_FLOAT_EQ(second->GetValue(0), 3.0f);
    EXPECT_FLOAT_EQ(first->GetValue_Tangent_Prev(0), 0.5f);
    EXPECT_FLOAT_EQ(first->GetValue_Tangent_Next(0), 0.25f);
    EXPECT_FLOAT_EQ(second->GetValue_Tangent_Prev(0), -1.0f) << "the second fade lost its own tangent";
    EXPECT_FLOAT_EQ(second->GetValue_Tangent_Next(0), -2.0f) << "the second fade lost its own tangent";
}

// A change the operator makes with a button (the focus stays where it was)
// and that the editor has not written yet, followed at once by a step
// recorded behind the editor's back: the operator's change is not lost. A
// position changed behind its back stays as well; a volume changed behind
// its back has the operator's volume over it.
TEST_F(TProgramCommandEditorsTest, AChangeNotYetWrittenOutlivesAStepRecordedBehindTheEditor) {
    struct TCase {
        const char* What;
        bool MovedBehind;    // behind the editor: the point to 5 s, else its left volume to 100
        bool OKAtOnce;       // OK before the editor's transfer tick
        int64_t ExpectedStart;
    } const cases[] = {
        {"the point moved behind the editor", true, false, 5 * Second},
        {"the same volume changed behind the editor", false, false, 4 * Second},
        {"the point moved behind the editor, OK at once", true, true, 5 * Second},
    };
    ASSERT_NO_FATAL_FAILURE(OpenVolumeShow());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TWaveVolumeCommand* point = Point(FirstPointGUID);
        ASSERT_NE(point, nullptr);
        {
            TCommandListAccessGuard access(Commands, true);
            ASSERT_TRUE(access.Granted());
            point->SetVolumeL(700);
            point->Setze_StartZeit(4 * Second);
        }
        CommandsEdited(Commands);
        auto* editor = OpenEditor<TForm_VolumeCommandEditor>(point);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return editor->Edit_VolumeL->text() == VolumeToDBStr(700); }, 5000));
        auto* up = editor->SpinButton_VolumeL->findChild<QToolButton*>(QStringLiteral("Up"));
        ASSERT_NE(up, nullptr);
        QTest::mouseClick(up, Qt::LeftButton);
        ASSERT_EQ(editor->VolumeL, 701);
        const QString behind = QStringLiteral("Changed elsewhere");
        Show->UndoManager_Merken(behind, true, true, false);
        {
            TCommandListAccessGuard access(Commands, true);
            ASSERT_TRUE(access.Granted());
            if (c.MovedBehind)
                point->Setze_StartZeit(5 * Second);
            else
                point->SetVolumeL(100);
        }
        Show->UndoManager_Merken(behind, false, true, false);
        CommandsEdited(Commands);
        if (c.OKAtOnce) {
            QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
            ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
        } else {
            // Past the editor's transfer tick.
            TProgramHarness::RunFor(600);
        }
        point = Point(FirstPointGUID);
        ASSERT_NE(point, nullptr);
        EXPECT_EQ(point->VolumeL(), 701);
        EXPECT_EQ(point->VolumeR(), 900);
        EXPECT_EQ(point->StartZeit(), c.ExpectedStart);
        if (editor->isVisible()) {
            EXPECT_EQ(editor->Edit_VolumeL->text(), VolumeToDBStr(701));
            QTest::mouseClick(editor->scButton_OK, Qt::LeftButton);
            ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !editor->isVisible(); }, 5000));
        }
    }
}

} // namespace programcommandeditors
} // namespace marlith
