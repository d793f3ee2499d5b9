// "Configure tracks" in the program started in this process on the X
// display, with a show of a control track and two wave tracks, a clip on
// each wave track: a track added there takes an address no track of its
// kind shows, so no clip shows on (or goes to) the new track, and the saved
// show keeps each clip on its track; a kind whose every address has its
// track adds nothing, tells the operator and leaves the shown track as it
// was; "Remove" keeps a track whose commands no other track shows; a
// moved or renamed track marks the show modified; tracks added and
// removed while the show plays leave no removed address sounding.

#include "ProgramSavedProject.h"
#include "audio/forms/WaveSpurControl.h"
#include "control/forms/Control_SpurControl.h"
#include "core/MessageBox.h"
#include "editor/forms/tools/ConfigurateTracks.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Command.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "support/ProgramFixture.h"
#include "support/ProgramHarness.h"
#include "support/WavFile.h"
#include "timeline/forms/MehrSpurControl.h"
#include "timeline/forms/TrackDialogs.h"
#include "audio/WaveMixer.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

#include <functional>

namespace marlith {
namespace programtrackconfigure {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

// What the program told the operator in message boxes, answered with OK.
QStringList Told;
int TellAndAnswerOK(const QString& Text, const QString&, uint32_t, int) {
    Told << Text;
    return IDOK;
}

class TProgramTrackConfigureTest : public test::TProgramTest {
protected:
    void SetUp() override {
        TProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        const QString folder = ShowFolder(QStringLiteral("trackconfigure"));
        Project = folder + QStringLiteral("/Tracks.KTR_Project_Quovanta_Veldt");
        const QString clip = folder + QStringLiteral("/tone.wav");
        ASSERT_TRUE(test::WriteWavFile(clip, QByteArray(48000 * 4, '\0'), 2, 48000, 16));
        std::vector<QStringList> clips;
        for (int32_t a = 0; a < 2; ++a) {
            QStringList lines = TProgramHarness::WaveClipCommand(clip, (1 + a) * Second, Second, a);
            lines.replaceInStrings(QStringLiteral("CommandGUID=31"), QStringLiteral("CommandGUID=%1").arg(41 + a));
            clips.push_back(lines);
        }
        TCommandListmanager* commands = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenShow(Project,
                                         {{QStringLiteral("TControlSpurControl"), 40, 0},
                                          {QStringLiteral("TWaveSpurControl"), 80, 0},
                                          {QStringLiteral("TWaveSpurControl"), 80, 1}},
                                         clips, commands, 60 * Second));
        Commands = commands;
        ASSERT_NE(Timeline(), nullptr);
        ASSERT_EQ(Timeline()->GetTrackCount(), 3);
        ASSERT_EQ(Commands->CommandsCount(), 2);
        ASSERT_NE(UnlockedTrack<TControlSpurControl>(), nullptr);
        Told.clear();
        FProgramBox = GetMessageBoxHook();
        SetMessageBoxHook(&TellAndAnswerOK);
    }
    void TearDown() override {
        if (FProgramBox)
            SetMessageBoxHook(FProgramBox);
        if (auto* form = OpenWindow<TForm_ConfigurateTracks>())
            form->close();
        TProgramTest::TearDown();
    }
    // Opens "Configure tracks" from the menu and chooses the type of
    // Caption with a click on its box; nullptr (and a failure noted) when
    // the window did not open or the type was not taken.
    TForm_ConfigurateTracks* ConfigureWithType(const QString& Caption) {
        QAction* configure = Entry("Action_Tracks_Configure");
        EXPECT_NE(configure, nullptr);
        if (!configure)
            return nullptr;
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return configure->isEnabled(); }, 5000));
        configure->trigger();
        TForm_ConfigurateTracks* form = nullptr;
        EXPECT_TRUE(
            TProgramHarness::RunUntil([&] { return (form = OpenWindow<TForm_ConfigurateTracks>()) != nullptr; }, 5000))
            << "\"Configure tracks\" did not open";
        if (!form)
            return nullptr;
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] {
                form->raise();
                form->activateWindow();
                QApplication::setActiveWindow(form);
                return QApplication::activeWindow() == form;
            },
            5000));
        for (int i = 0; i < TForm_ConfigurateTracks::TypeCount; ++i)
            if (QCheckBox* box = form->TypeBox(i); box->text() == Caption) {
                if (!box->isChecked())
                    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
                EXPECT_TRUE(box->isChecked()) << Caption.toStdString();
                EXPECT_TRUE(form->Button_Add->isEnabled()) << Caption.toStdString();
                return form->Button_Add->isEnabled() ? form : nullptr;
            }
        ADD_FAILURE() << "no type " << Caption.toStdString();
        return nullptr;
    }
    // The addresses of the clips, in the order of their GUIDs.
    std::vector<int32_t> ClipAddresses() {
        std::vector<std::pair<int32_t, int32_t>> found;
        TCommandListAccessGuard access(Commands, false);
        EXPECT_TRUE(access.Granted());
        TCustomCommand* last = nullptr;
        for (int32_t i = 0; TCustomCommand* c = Commands->Commands(i, last); ++i)
            found.emplace_back(c->CommandGUID(), c->Address());
        std::sort(found.begin(), found.end());
        std::vector<int32_t> r;
        for (const auto& f : found)
            r.push_back(f.second);
        return r;
    }
    // The addresses of the wave tracks from the top.
    std::vector<int32_t> WaveAddresses() const {
        std::vector<int32_t> r;
        for (int32_t i = 0; i < Timeline()->GetTrackCount(); ++i)
            if (auto* w = dynamic_cast<TWaveSpurControl*>(Timeline()->Tracks(i)))
                r.push_back(w->Address());
        return r;
    }

    // Clicks Button, whose picker of type TPicker comes up modal, and has
    // Answer answer the picker as the operator does; true when the picker
    // came up and the click returned.
    template <typename TPicker>
    bool ClickAndAnswer(QAbstractButton* Button, const std::function<void(TPicker*)>& Answer) {
        bool answered = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* picker = qobject_cast<TPicker*>(QApplication::activeModalWidget());
            if (!picker || !picker->isVisible())
                return;
            answer.stop();
            answered = true;
            Answer(picker);
        });
        answer.start(20);
        bool returned = false;
        QTimer::singleShot(0, [&] {
            Button->click();
            returned = true;
        });
        return TProgramHarness::RunUntil([&] { return returned; }, 10000) && answered;
    }

    QString Project;
    TCommandListmanager* Commands = nullptr;

private:
    TMessageBoxHookProc FProgramBox = nullptr;
};

// Wave tracks of addresses 0 and 1: a wave track added below the first (its
// track selected), then one below the control track, takes an address of
// its own each time; the clips stay on addresses 0 and 1 and the save
// writes every track with the address it shows.
TEST_F(TProgramTrackConfigureTest, AnAddedTrackTakesAnAddressNoTrackOfItsKindShows) {
    TMehrSpurControl* tl = Timeline();
    struct TCase {
        const char* Name;
        int32_t SelectedIndex;
        std::vector<int32_t> WavesAfter;
    };
    // Indices and addresses from the top of the timeline.
    const TCase cases[] = {
        {"below the selected wave track of address 0", 1, {0, 2, 1}},
        {"below the selected control track", 0, {3, 0, 2, 1}},
    };
    TMehrSpurProjekt* project = tl->MehrSpurProjekt();
    ASSERT_NE(project, nullptr);
    for (const TCase& c : cases) {
        for (int32_t i = 0; i < tl->GetTrackCount(); ++i)
            tl->Tracks(i)->SetTrackSelected(i == c.SelectedIndex);
        project->SetFileDirty(false);
        TForm_ConfigurateTracks* form = ConfigureWithType(QStringLiteral("Wave track"));
        ASSERT_NE(form, nullptr) << c.Name;
        const int32_t before = tl->GetTrackCount();
        form->Button_Add->click();
        ASSERT_EQ(tl->GetTrackCount(), before + 1) << c.Name;
        auto* added = dynamic_cast<TWaveSpurControl*>(tl->Tracks(c.SelectedIndex + 1));
        ASSERT_NE(added, nullptr) << c.Name << ": not added below the selected track";
        EXPECT_EQ(WaveAddresses(), c.WavesAfter) << c.Name;
        EXPECT_EQ(ClipAddresses(), (std::vector<int32_t>{0, 1})) << c.Name;
        EXPECT_FALSE(added->ContainsCommands(added->Address())) << c.Name << ": a clip shows on the new track";
        EXPECT_TRUE(project->FileDirty()) << c.Name;
        EXPECT_TRUE(Told.isEmpty()) << c.Name << ": " << Told.join(QLatin1Char('\n')).toStdString();
        form->Button_OK->click();
        // The window frees itself on close: the next case opens a new one.
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !Main->ConfigurateTracksDLG().FormShowing();
            },
            5000))
            << c.Name << ": OK did not close the window";
    }

    const test::TSavedProject saved =
        test::SaveFromMenuAndRead(Entry("Action_Project_Saveproject"), Harness.Program().MediaManager(), Project);
    std::vector<int32_t> savedWaves;
    for (int32_t i = 0; i < tl->GetTrackCount(); ++i) {
        const QString section = QStringLiteral("TrackInfos_%1").arg(i);
        if (saved.Value(section, QStringLiteral("Type")) == QLatin1String("TWaveSpurControl"))
            savedWaves.push_back(saved.Value(section, QStringLiteral("Address")).toInt());
    }
    EXPECT_EQ(savedWaves, (std::vector<int32_t>{3, 0, 2, 1}));
    ASSERT_EQ(saved.Commands.size(), size_t(2));
    QSet<QString> clipLines;
    for (const QStringList& lines : saved.Commands)
        for (const QString& l : lines)
            if (l.startsWith(QLatin1String("Address=")))
                clipLines << l;
    EXPECT_EQ(clipLines, (QSet<QString>{QStringLiteral("Address=0"), QStringLiteral("Address=1")}));
}

// The control track has the one address of its kind: adding another adds
// nothing, tells the operator, and the shown track stays enabled and
// selected as it was, though it holds no commands yet.
TEST_F(TProgramTrackConfigureTest, AKindWithEveryAddressShownAddsNothingAndLeavesItsTrackAsItWas) {
    TMehrSpurControl* tl = Timeline();
    auto* control = dynamic_cast<TControlSpurControl*>(tl->Tracks(0));
    ASSERT_NE(control, nullptr);
    ASSERT_FALSE(control->ContainsCommands(0));
    control->Enable_Track(true);
    ASSERT_TRUE(control->GetTrackEnabled());
    for (int32_t i = 0; i < tl->GetTrackCount(); ++i)
        tl->Tracks(i)->SetTrackSelected(false);
    TForm_ConfigurateTracks* form = ConfigureWithType(QStringLiteral("Control track"));
    ASSERT_NE(form, nullptr);
    form->Button_Add->click();
    EXPECT_EQ(tl->GetTrackCount(), 3);
    EXPECT_EQ(tl->Tracks(0), control);
    EXPECT_TRUE(control->GetTrackEnabled()) << "the refused track disabled the control track's device";
    ASSERT_EQ(Told.size(), 1);
    EXPECT_TRUE(Told.front().contains(QLatin1String("No "))) << Told.front().toStdString();
    EXPECT_EQ(ClipAddresses(), (std::vector<int32_t>{0, 1}));
}

// "Remove" on the selected wave track that holds the clip of address 0
// keeps it and tells the operator, as nothing else shows that clip; a wave
// track added empty and selected goes, and the show is marked modified.
TEST_F(TProgramTrackConfigureTest, RemoveKeepsATrackHoldingCommandsAndRemovesAnEmptyOne) {
    TMehrSpurControl* tl = Timeline();
    TMehrSpurProjekt* project = tl->MehrSpurProjekt();
    ASSERT_NE(project, nullptr);
    TForm_ConfigurateTracks* form = ConfigureWithType(QStringLiteral("Wave track"));
    ASSERT_NE(form, nullptr);
    for (int32_t i = 0; i < tl->GetTrackCount(); ++i)
        tl->Tracks(i)->SetTrackSelected(false);
    form->Button_Add->click();
    ASSERT_EQ(WaveAddresses(), (std::vector<int32_t>{0, 1, 2}));

    struct TCase {
        const char* Name;
        int32_t SelectedAddress;
        std::vector<int32_t> WavesAfter;
        bool Told;
    };
    const TCase cases[] = {
        {"the wave track holding the clip of address 0", 0, {0, 1, 2}, true},
        {"the empty wave track of address 2", 2, {0, 1}, false},
    };
    for (const TCase& c : cases) {
        for (int32_t i = 0; i < tl->GetTrackCount(); ++i)
            if (TCustomSpurControl* t = tl->Tracks(i))
                t->SetTrackSelected(dynamic_cast<TWaveSpurControl*>(t) && t->Address() == c.SelectedAddress);
        ASSERT_EQ(tl->SelectedTrackCount(), 1) << c.Name;
        project->SetFileDirty(false);
        Told.clear();
        form->Button_Remove->click();
        EXPECT_EQ(WaveAddresses(), c.WavesAfter) << c.Name;
        EXPECT_EQ(ClipAddresses(), (std::vector<int32_t>{0, 1})) << c.Name;
        EXPECT_EQ(Told.size(), c.Told ? 1 : 0) << c.Name << ": " << Told.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(project->FileDirty(), !c.Told) << c.Name;
    }
    form->Button_OK->click();
}

// "Configure tracks" chosen again from the menu while its window is open
// with a type chosen: that type is still checked and Add adds it at once.
TEST_F(TProgramTrackConfigureTest, ConfigureChosenAgainKeepsTheChosenTypeAddable) {
    TMehrSpurControl* tl = Timeline();
    TForm_ConfigurateTracks* form = ConfigureWithType(QStringLiteral("Wave track"));
    ASSERT_NE(form, nullptr);
    Entry("Action_Tracks_Configure")->trigger();
    ASSERT_EQ(OpenWindow<TForm_ConfigurateTracks>(), form);
    EXPECT_TRUE(form->TypeBox(1)->isChecked());
    EXPECT_TRUE(form->Button_Add->isEnabled()) << "the chosen type shows checked but cannot be added";
    form->Button_Add->click();
    EXPECT_EQ(WaveAddresses(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(tl->GetTrackCount(), 4);
}

// A wave track renamed from its name field, the picker answered as the
// operator does: each new name (an empty one, a very long one) reaches the
// mixer and marks the show modified, the same name again does not, and the
// save keeps the last name.
TEST_F(TProgramTrackConfigureTest, ARenamedWaveTrackMarksTheShowModifiedAndIsSaved) {
    TMehrSpurControl* tl = Timeline();
    TMehrSpurProjekt* project = tl->MehrSpurProjekt();
    ASSERT_NE(project, nullptr);
    auto* wave = dynamic_cast<TWaveSpurControl*>(tl->Tracks(1));
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->Address(), 0);
    TZRLSpeedButtonNoSubClassing* field = wave->TrackNameField();
    ASSERT_NE(field, nullptr);
    TWaveMixer* mixer = Harness.Program().WaveMixer();
    ASSERT_NE(mixer, nullptr);
    const QString longName(300, QLatin1Char('x'));
    struct TCase {
        const char* Name;
        QString Typed;
        bool Dirty;
    };
    const TCase cases[] = {
        {"a new name", QStringLiteral("Drums"), true},
        {"the same name again", QStringLiteral("Drums"), false},
        {"an empty name", QString(), true},
        {"a very long name", longName, true},
    };
    for (const TCase& c : cases) {
        project->SetFileDirty(false);
        ASSERT_TRUE(ClickAndAnswer<TForm_SelectTrackNameDLG>(field, [&](TForm_SelectTrackNameDLG* picker) {
            picker->Edit_TrackName->setText(c.Typed);
            QTest::keyClick(picker->Edit_TrackName, Qt::Key_Return);
        })) << c.Name << ": the name picker did not come up";
        EXPECT_EQ(field->text(), c.Typed) << c.Name;
        EXPECT_EQ(mixer->GetNameForAddress(0), c.Typed) << c.Name;
        EXPECT_EQ(project->FileDirty(), c.Dirty) << c.Name;
    }
    const test::TSavedProject saved =
        test::SaveFromMenuAndRead(Entry("Action_Project_Saveproject"), Harness.Program().MediaManager(), Project);
    EXPECT_EQ(saved.Value(QStringLiteral("WaveMixer"), QStringLiteral("Address0_Name")), longName);
}

// A wave track's address button, the picker answered as the operator does
// (a click on an item): the track shows the chosen address and its clip,
// the show is marked modified, and the save writes the new address; the
// picker closed without a choice, or the same address chosen, changes
// nothing.
TEST_F(TProgramTrackConfigureTest, TheAddressButtonChangesTheAddressATrackShows) {
    TMehrSpurControl* tl = Timeline();
    TMehrSpurProjekt* project = tl->MehrSpurProjekt();
    ASSERT_NE(project, nullptr);
    auto* wave = dynamic_cast<TWaveSpurControl*>(tl->Tracks(2));
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->Address(), 1);
    struct TCase {
        const char* Name;
        int32_t Row; // the item chosen; -1: the picker closed without a choice
        bool Enter;  // chosen with the arrow keys and Enter instead of a click
        int32_t Address;
        bool Dirty;
    };
    const TCase cases[] = {
        {"closed without a choice", -1, false, 1, false},
        {"the same address", 1, false, 1, false},
        {"address 5", 5, false, 5, true},
        {"address 3 with Enter", 3, true, 3, true},
        {"address 0, the other wave track's", 0, false, 0, true},
    };
    for (const TCase& c : cases) {
        project->SetFileDirty(false);
        const auto choose = [&](TForm_SelectTrackAddressDLG* picker) {
            QListWidget* list = picker->ListBox_AvailableAddresses;
            if (c.Row < 0) {
                picker->close();
                return;
            }
            if (c.Enter) {
                list->setFocus();
                while (list->currentRow() != c.Row)
                    QTest::keyClick(list, list->currentRow() < c.Row ? Qt::Key_Down : Qt::Key_Up);
                QTest::keyClick(list, Qt::Key_Return);
                return;
            }
            list->scrollToItem(list->item(c.Row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualItemRect(list->item(c.Row)).center());
        };
        ASSERT_TRUE(ClickAndAnswer<TForm_SelectTrackAddressDLG>(wave->AddressButton(), choose))
            << c.Name << ": the address picker did not come up";
        EXPECT_EQ(wave->Address(), c.Address) << c.Name;
        EXPECT_EQ(wave->AddressButton()->text(), QString::number(c.Address)) << c.Name;
        EXPECT_EQ(project->FileDirty(), c.Dirty) << c.Name;
    }
    EXPECT_TRUE(wave->ContainsCommands(0)) << "the track does not show address 0's clip";
    EXPECT_EQ(ClipAddresses(), (std::vector<int32_t>{0, 1})) << "a clip moved with the track";
    const test::TSavedProject saved =
        test::SaveFromMenuAndRead(Entry("Action_Project_Saveproject"), Harness.Program().MediaManager(), Project);
    EXPECT_EQ(saved.Value(QStringLiteral("TrackInfos_2"), QStringLiteral("Address")), QStringLiteral("0"));
}

// While the show plays: a wave track added and removed again leaves its
// address muted, the wave track holding a clip stays, and the show plays
// on.
TEST_F(TProgramTrackConfigureTest, TracksAddedAndRemovedWhileTheShowPlays) {
    TMehrSpurControl* tl = Timeline();
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TWaveMixer* mixer = Harness.Program().WaveMixer();
    ASSERT_NE(mixer, nullptr);
    QAction* stop = Entry("Action_Playback_Stop_NoIcon");
    ASSERT_NE(stop, nullptr);
    ASSERT_TRUE(PlayFromMenu());

    TForm_ConfigurateTracks* form = ConfigureWithType(QStringLiteral("Wave track"));
    ASSERT_NE(form, nullptr);
    for (int32_t i = 0; i < tl->GetTrackCount(); ++i)
        tl->Tracks(i)->SetTrackSelected(false);
    form->Button_Add->click();
    ASSERT_EQ(WaveAddresses(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(mixer->GetMutedForAddress(2));
    for (const int32_t address : {2, 0}) {
        for (int32_t i = 0; i < tl->GetTrackCount(); ++i)
            if (TCustomSpurControl* t = tl->Tracks(i))
                t->SetTrackSelected(dynamic_cast<TWaveSpurControl*>(t) && t->Address() == address);
        form->Button_Remove->click();
    }
    EXPECT_EQ(WaveAddresses(), (std::vector<int32_t>{0, 1}));
    EXPECT_TRUE(mixer->GetMutedForAddress(2)) << "the removed track's address plays on";
    EXPECT_FALSE(mixer->GetMutedForAddress(0));
    EXPECT_EQ(ClipAddresses(), (std::vector<int32_t>{0, 1}));
    const int64_t at = gmm->GetPlayPosition();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->GetPlayPosition() > at; }, 10000))
        << "the show stopped playing";
    EXPECT_EQ(gmm->Status(), msPlaying);
    stop->trigger();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() != msPlaying; }, 10000));
}

// A wave track moved above the other, as a Ctrl-drag of its header moves
// it, marks the show modified; the save writes the tracks in their new
// order and each clip stays on the track of its address.
TEST_F(TProgramTrackConfigureTest, AMovedTrackMarksTheShowModifiedAndKeepsItsClips) {
    TMehrSpurControl* tl = Timeline();
    TMehrSpurProjekt* project = tl->MehrSpurProjekt();
    ASSERT_NE(project, nullptr);
    project->SetFileDirty(false);
    ASSERT_EQ(WaveAddresses(), (std::vector<int32_t>{0, 1}));
    tl->TrackPanels(2)->SetTrackNr(1);
    EXPECT_EQ(WaveAddresses(), (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(project->FileDirty());
    EXPECT_EQ(ClipAddresses(), (std::vector<int32_t>{0, 1}));
    auto* top = dynamic_cast<TWaveSpurControl*>(tl->Tracks(1));
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->ContainsCommands(1));

    const test::TSavedProject saved =
        test::SaveFromMenuAndRead(Entry("Action_Project_Saveproject"), Harness.Program().MediaManager(), Project);
    const auto track = [&](int I, const char* Key) {
        return saved.Value(QStringLiteral("TrackInfos_%1").arg(I), QLatin1String(Key));
    };
    EXPECT_EQ(track(0, "Type"), QStringLiteral("TControlSpurControl"));
    EXPECT_EQ(track(1, "Type"), QStringLiteral("TWaveSpurControl"));
    EXPECT_EQ(track(1, "Address"), QStringLiteral("1"));
    EXPECT_EQ(track(2, "Type"), QStringLiteral("TWaveSpurControl"));
    EXPECT_EQ(track(2, "Address"), QStringLiteral("0"));
    EXPECT_FALSE(project->FileDirty());
}

} // namespace programtrackconfigure
} // namespace marlith
