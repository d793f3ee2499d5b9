// The preset manager: the list of built-in and file presets, selecting and
// saving the current preset, the rendered preset with its heads-to-show list,
// deleting and finding presets, and the current preset over a restart.

#include "PresetTestSupport.h"
#include "core/Global_Settings.h"
#include "core/CoreLogCapture.h"
#include "core/MessageBox.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace marlith;
using namespace marlith::test;
using TPreset = TZRL_MultiAdapterPresentationConfiguration_Preset;
using TManager = TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;

namespace {

// SetUp puts this back to IDNO before each test, so a question is answered with Yes only in a test
// that stores IDYES first.
std::atomic<int> ManagerTestAnswer{IDNO};
int ManagerTestAnswerBox(const QString&, const QString&, uint32_t, int) {
    return ManagerTestAnswer.load();
}

// The order is part of what is checked: tests address these presets by index, 0 to 13, so the
// first preset file lands at index 14. Adding or moving an entry shifts the numbers used further
// down.
const QStringList BuiltinNames = {
    QStringLiteral("KTR 2-heads: Clone"),
    QStringLiteral("KTR 2-heads: Softedge Automatic"),
    QStringLiteral("KTR 2-heads: Softedge Automatic Inverse"),
    QStringLiteral("KTR 2-heads: Softedge 16:9"),
    QStringLiteral("KTR 2-heads: Softedge 2:1"),
    QStringLiteral("KTR 3-heads: Softedge Automatic"),
    QStringLiteral("KTR 3-heads: Softedge 3:1"),
    QStringLiteral("KTR 2-heads: Hardedge Left and right"),
    QStringLiteral("KTR 2-heads: Hardedge top and bottom"),
    QStringLiteral("KTR 3-heads: Hardedge left, center, right"),
    QStringLiteral("KTR 3-heads: Hardedge top, center, bottom"),
    QStringLiteral("KTR 2-heads: 3D-Stereo parallel"),
    QStringLiteral("KTR 3D-Vision Stereo"),
    QStringLiteral("KTR VR (Alpha)"),
};

// Keeps the order of the list, so one comparison with an expected list checks the names, their
// order and their count together.
QStringList PresetNames(TManager& M) {
    QStringList names;
    for (int i = 0; i < M.PresetsCount(); ++i)
        names << M.GetPresets(i)->Name();
    return names;
}

// A preset file of the given name and head count in the preset folder.
QString WritePresetFile(const QString& Name, int Heads) {
    TPreset p(nullptr);
    p.SetName(Name);
    p.SetAdaptersCount(Heads);
    // The name goes into the path unchanged, so pass only names that are valid as file names. The
    // manager itself replaces a colon by an underscore; this helper does not.
    const QString file = Path_Multihead() + QLatin1Char('/') + Name + QStringLiteral(".KTR_MultiHeadPreset");
    // A failed save is recorded but the path is still returned, since the ASSERT macros of
    // GoogleTest work only in functions that return void.
    EXPECT_TRUE(p.Save(file, true));
    return file;
}

class PresetManager : public ::testing::Test {
protected:
    // Declared before Manager because the manager is given a pointer to it: members are destroyed
    // in reverse order, so the renderer outlives the manager.
    TFakeMultiheadRenderer Renderer;
    TShowModelScope ShowModel;
    // Empty until Create is called, which lets a test put preset files into the folder before the
    // manager reads it.
    std::unique_ptr<TManager> Manager;

    void SetUp() override {
        // Preset files left by an earlier test would otherwise appear in the list and upset the
        // counts and indexes.
        ClearPresetFolder();
        ManagerTestAnswer = IDNO;
        SetMessageBoxHook(&ManagerTestAnswerBox);
    }
    void TearDown() override {
        // The manager ends while the hook is still installed, so a question raised during its
        // destruction would still get the test's answer.
        Manager.reset();
        SetMessageBoxHook(nullptr);
    }
    // The assignment builds the new manager before it destroys an old one. A test that imitates a
    // restart therefore calls Manager.reset() first, so that what the old manager saves at its end
    // is on disk before the new one reads it.
    TManager& Create() {
        Manager = std::make_unique<TManager>(&Renderer, true, QString());
        return *Manager;
    }
    // Needs a manager made by Create. ExistsPreset also returns true with index -1 for a file that
    // exists but is not listed, so the index is checked as well. The pointer refers to the list's
    // own entry and is not to be kept over a reload.
    TPreset* Listed(const QString& Name) {
        int32_t index = -1;
        return Manager->ExistsPreset(Name, &index, nullptr) && index >= 0 ? Manager->GetPresets(index)
                                                                          : nullptr;
    }
};

TEST_F(PresetManager, ListsTheBuiltinPresetsThenThePresetFiles) {
    {
        TManager& m = Create();
        EXPECT_EQ(BuiltinNames, PresetNames(m));
        EXPECT_GT(m.LastChangeTAG(), 1);
        for (int i = 0; i < m.PresetsCount(); ++i)
            EXPECT_TRUE(m.GetPresets(i)->ReadOnly()) << i;
        // With 14 built-in presets the last valid index is 13; an index past either end gives
        // null.
        EXPECT_EQ(nullptr, m.GetPresets(14));
        EXPECT_EQ(nullptr, m.GetPresets(-1));
        // Without a current-preset file the second built-in preset is current.
        EXPECT_EQ(BuiltinNames[1], m.CurrentPreset()->Name());
        // The list entry of the same name is read-only, so the current preset must be an object of
        // its own that can be edited.
        EXPECT_FALSE(m.CurrentPreset()->ReadOnly());
        EXPECT_EQ(2, m.CurrentPreset()->AdaptersCount());
        EXPECT_TRUE(m.CurrentPreset_Rendered()->SameDataAs(m.CurrentPreset()));
        EXPECT_EQ(QStringLiteral("All"), m.CurrentHeadsToShowDescription());
    }
    // The manager goes before the folder is cleared: it saves the current preset when it ends, and
    // that file would otherwise be found by the next manager.
    Manager.reset();
    ClearPresetFolder();
    // Zeta is written before Alpha, so the expected order shows that the files are listed by name
    // and not in the order they were made.
    WritePresetFile(QStringLiteral("Zeta"), 3);
    WritePresetFile(QStringLiteral("Alpha"), 4);
    WritePresetFile(QStringLiteral("MyCurrentOne"), 2); // never listed
    // A valid preset under another extension, which must not add an entry to the list.
    QFile::copy(Path_Multihead() + QStringLiteral("/Alpha.KTR_MultiHeadPreset"),
                Path_Multihead() + QStringLiteral("/Alpha.txt"));
    TManager& m = Create();
    const QStringList expected = BuiltinNames + QStringList{QStringLiteral("Alpha"), QStringLiteral("Zeta")};
    EXPECT_EQ(expected, PresetNames(m));
    EXPECT_EQ(4, m.GetPresets(14)->AdaptersCount());
    EXPECT_FALSE(m.GetPresets(14)->ReadOnly());
}

TEST_F(PresetManager, BuiltinPresetsCarryTheirSettings) {
    TManager& m = Create();
    TPreset* clone = m.GetPresets(0);
    EXPECT_FALSE(clone->FitAspectRatioCF());
    EXPECT_EQ(2, clone->AdaptersCount());
    EXPECT_EQ(QStringList{QStringLiteral("Each head shows the same.")}, clone->Description());

    TPreset* inverse = m.GetPresets(2);
    EXPECT_EQ(pmRightToLeft, inverse->Mode());
    EXPECT_TRUE(inverse->DrawSoftedgeMasks());
    EXPECT_TRUE(inverse->Aspectratio_Preset_From_Project());
    EXPECT_EQ(vaRightCentered, inverse->GetViewportAdjustment(0));
    EXPECT_EQ(vaLeftCentered, inverse->GetViewportAdjustment(1));
    EXPECT_EQ(5, inverse->Description().size());
    // The acute accent lies outside ASCII, so this also shows that the description text keeps such
    // characters.
    EXPECT_TRUE(inverse->Description().last().contains(QChar(0x00B4)));

    // Compared exactly: the preset must hold the float quotient itself, about 1.7778, not a
    // rounded decimal such as 1.78.
    EXPECT_EQ(16.0f / 9.0f, m.GetPresets(3)->Aspectratio_Preset());
    EXPECT_EQ(3, m.GetPresets(6)->AdaptersCount());
    EXPECT_EQ(3.0f, m.GetPresets(6)->Aspectratio_Preset());

    TPreset* topBottom = m.GetPresets(10);
    EXPECT_EQ((TZRL_PointSingle{0, -1}), topBottom->GetOffset_ViewPlanePosition(0));
    EXPECT_EQ(vaCenteredBottom, topBottom->GetViewportAdjustment(2));

    TPreset* parallel = m.GetPresets(11);
    EXPECT_EQ(etStereo3DLeftEye, parallel->GetEyeType(0));
    // The two cameras are shifted by the same amount to opposite sides, the left eye by -0.03 and
    // the right by 0.03, which puts them 0.06 apart.
    EXPECT_EQ(-0.03f, parallel->GetOffset_CamPosition(0).x);
    EXPECT_EQ(0.03f, parallel->GetOffset_CamPosition(1).x);

    TPreset* vision = m.GetPresets(12);
    EXPECT_TRUE(vision->Stereo3D_Enable() && vision->Stereo3D_Mode_NVidia3DVisionDirectMode());
    TPreset* vr = m.GetPresets(13);
    EXPECT_TRUE(vr->VR_Enabled() && vr->VR_UseEyeProjectionFromHMD());
    EXPECT_FALSE(vr->Stereo3D_Mode_NVidia3DVisionDirectMode() ||
                 vr->Stereo3D_Use_NVidia3DVision_EyeSettings());
    EXPECT_EQ(etStereo3DRightEye, vr->GetEyeType(1));
}

TEST_F(PresetManager, SelectingAndSavingABuiltinPresetMakesAWritableFilePreset) {
    TManager& m = Create();
    TPreset* clone = m.GetPresets(0);
    m.SetCurrentPreset(clone);
    TPreset* current = m.CurrentPreset();
    EXPECT_EQ(BuiltinNames[0], current->Name());
    EXPECT_FALSE(current->ReadOnly());
    EXPECT_TRUE(m.CurrentPreset_Rendered()->SameDataAs(current));

    m.SaveCurrentPreset(false, true, true);
    // Saving drops the leading "KTR " of the built-in name. The colon stays in the preset's name
    // but becomes an underscore in the file name, as Windows allows no colon there: "KTR 2-heads:
    // Clone" ends up in "2-heads_ Clone". The pointer taken before the save still refers to the
    // current preset.
    EXPECT_EQ(QStringLiteral("2-heads: Clone"), current->Name());
    const QString file = Path_Multihead() + QStringLiteral("/2-heads_ Clone.KTR_MultiHeadPreset");
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(m.CurrentFileName()));
    EXPECT_EQ(Path_Multihead() + QStringLiteral("/Current.KTR_MultiHeadPreset"), m.CurrentFileName());
    // The 14 built-in presets plus the new file; the built-in entry stays beside its writable
    // copy.
    EXPECT_EQ(15, m.PresetsCount());
    EXPECT_EQ(QStringLiteral("2-heads: Clone"), m.GetPresets(14)->Name());

    // Saving again, and reloading the list, keeps one entry per file.
    current->SetHeadDescription(0, QStringLiteral("left"));
    m.SaveCurrentPreset(false, true, true);
    EXPECT_EQ(15, m.PresetsCount());
    EXPECT_EQ(QStringLiteral("left"), m.GetPresets(14)->GetHeadDescription(0));
    // Reading the folder again must replace the file entries and not append them, or the saved
    // preset would be listed twice and the count would be 16.
    m.LoadPresets(false);
    EXPECT_EQ(15, m.PresetsCount());
}

TEST_F(PresetManager, NetworkAndSuspendedPresetsAreNotSavedUnlessForced) {
    TManager& m = Create();
    m.SetCurrentPreset(m.GetPresets(4));
    m.CurrentPreset()->SetKTRLANClientMode(true);
    // The first argument is false, so client mode blocks the save. SetUp emptied the folder, hence
    // the missing file also shows that neither creating the manager nor selecting a preset wrote
    // it.
    m.SaveCurrentPreset(false, true, true);
    EXPECT_FALSE(QFileInfo::exists(m.CurrentFileName()));
    // The first argument forces the save although the preset is still in client mode.
    m.SaveCurrentPreset(true, true, false);
    EXPECT_TRUE(QFileInfo::exists(m.CurrentFileName()));
}

TEST_F(PresetManager, TheCurrentPresetSurvivesARestart) {
    WritePresetFile(QStringLiteral("Stage"), 3);
    // Declared outside the block because it has to outlive the first manager, whose current preset
    // it copies.
    TPreset expected(nullptr);
    {
        TManager& m = Create();
        m.SetCurrentPreset(Listed(QStringLiteral("Stage")));
        TPreset* current = m.CurrentPreset();
        current->SetHeadDescription(2, QStringLiteral("balcony"));
        current->SetAspectratio_Head(1.6f);
        // Written directly through the pointer to the head's configuration instead of through a
        // setter of the preset.
        current->GetAdapterConfig(1)->ColorManagement.Brightness_G = 0.8f;
        current->Activate(); // as the editors hand over their changes
        m.SaveCurrentPreset(false, true, true);
        expected.CopyDataFrom(current, true, false);
    }
    Manager.reset(); // saves the current preset as the program does when it ends
    GlobalSettings_Close();

    TManager& m = Create();
    TPreset* current = m.CurrentPreset();
    EXPECT_EQ(QStringLiteral("Stage"), current->Name());
    EXPECT_EQ(3, current->AdaptersCount());
    EXPECT_EQ(QStringLiteral("balcony"), current->GetHeadDescription(2));
    // The floats are compared exactly, so saving and loading must give back the same value and not
    // a nearby rounded one.
    EXPECT_EQ(1.6f, current->Aspectratio_Head());
    EXPECT_EQ(0.8f, current->AdapterConfigCopy(1).ColorManagement.Brightness_G);
    EXPECT_TRUE(current->SameDataAs(&expected));
    EXPECT_TRUE(m.CurrentPreset_Rendered()->SameDataAs(current));
}

TEST_F(PresetManager, ACurrentPresetThatIsNoListPresetIsRestoredToo) {
    {
        TManager& m = Create();
        // This preset ends with the block, so the manager must copy its data and may not keep the
        // pointer.
        TPreset own(nullptr);
        own.SetName(QStringLiteral("Only current"));
        own.SetAdaptersCount(4);
        m.SetCurrentPreset(&own);
        ASSERT_TRUE(m.CurrentPreset()->Save(m.CurrentFileName(), false));
    }
    Manager.reset();
    TManager& m = Create();
    EXPECT_EQ(QStringLiteral("Only current"), m.CurrentPreset()->Name());
    EXPECT_EQ(4, m.CurrentPreset()->AdaptersCount());
}

// The heads-to-show list maps places to heads: place i of the rendered preset takes the head whose
// number is entry i, with its settings. The current preset keeps all its heads, whatever the list
// holds.
TEST_F(PresetManager, HeadsToShowBuildTheRenderedPresetFromChosenHeads) {
    TManager& m = Create();
    TPreset three(nullptr);
    three.SetName(QStringLiteral("Three"));
    three.SetAdaptersCount(3);
    for (int i = 0; i < 3; ++i)
        three.SetHeadDescription(i, QStringLiteral("head %1").arg(i));
    // Only head 2 is given this offset, so finding it at place 0 of the rendered preset proves
    // where that place came from.
    three.SetOffset_ViewPlanePosition(2, {0.5f, 0});
    m.SetCurrentPreset(&three);

    // The count comes first, because an entry outside the list is ignored when it is set.
    m.SetCurrentHeadsToShowCount(2);
    m.SetCurrentHeadToShow(0, 2);
    m.SetCurrentHeadToShow(1, 0);
    // The pointer is used to the end of the test: the rendered preset is rebuilt in place, not
    // replaced by a new object.
    TPreset* rendered = m.CurrentPreset_Rendered();
    ASSERT_EQ(2, rendered->AdaptersCount());
    EXPECT_TRUE(rendered->NoUpdateMode());
    EXPECT_EQ(QStringLiteral("head 2"), rendered->GetHeadDescription(0));
    // The configuration keeps the number of the head it was taken from, 2, although it now sits at
    // place 0.
    EXPECT_EQ(2, rendered->AdapterConfigCopy(0).HeadID);
    EXPECT_EQ((TZRL_PointSingle{0.5f, 0}), rendered->GetOffset_ViewPlanePosition(0));
    EXPECT_EQ(QStringLiteral("head 0"), rendered->GetHeadDescription(1));
    EXPECT_EQ(QStringLiteral("2,0"), m.CurrentHeadsToShowDescription());
    EXPECT_EQ(3, m.CurrentPreset()->AdaptersCount());

    m.SetCurrentHeadToShow(0, 7); // shows the last head, the description keeps 7
    EXPECT_EQ(QStringLiteral("head 2"), rendered->GetHeadDescription(0));
    EXPECT_EQ(QStringLiteral("7,0"), m.CurrentHeadsToShowDescription());
    // A negative number is already stored as 0, unlike the 7 above, which is kept and limited only
    // when the rendered preset is built.
    m.SetCurrentHeadToShow(1, -4);
    EXPECT_EQ(0, m.GetCurrentHeadToShow(1));
    m.SetCurrentHeadToShow(2, 1); // outside the list: nothing
    EXPECT_EQ(-1, m.GetCurrentHeadToShow(2));
    EXPECT_EQ(-1, m.GetCurrentHeadToShow(-1));

    // Objects for heads: head numbers are those of the current preset.
    const TDynIntegerArray onHead2 = {2};
    const TDynIntegerArray onHead1 = {1};
    const TDynIntegerArray onHead0 = {0};
    // A null list means no restriction, so the object shows on whichever head is asked for.
    EXPECT_TRUE(m.IsHeadInList(0, nullptr));
    // Not in multi-head mode: whether the list holds head 0.
    EXPECT_FALSE(m.IsHeadInList(0, &onHead2));
    EXPECT_TRUE(m.IsHeadInList(3, &onHead0));
    Renderer.MultiheadMode = true;
    // In multi-head mode the first argument is a place and is translated first. The list is now
    // 7,0: place 0 shows the last head, 2, and matches; place 1 shows head 0 and does not; place 5
    // is outside the list.
    EXPECT_TRUE(m.IsHeadInList(0, &onHead2));
    EXPECT_FALSE(m.IsHeadInList(1, &onHead2));
    EXPECT_FALSE(m.IsHeadInList(5, &onHead2));
    // Heads 2 and 0 are shown, so an object for head 0 is visible somewhere and one for head 1 is
    // not. Outside multi-head mode only head 0 counts, as the two checks below show.
    EXPECT_TRUE(m.IsAVisibleHeadInList(&onHead0));
    EXPECT_FALSE(m.IsAVisibleHeadInList(&onHead1));
    Renderer.MultiheadMode = false;
    EXPECT_FALSE(m.IsAVisibleHeadInList(&onHead1));
    EXPECT_TRUE(m.IsAVisibleHeadInList(&onHead0));

    // A count of 0 stands for all heads, not for none: the rendered preset becomes a full copy of
    // the current one again.
    m.SetCurrentHeadsToShowCount(0);
    EXPECT_EQ(3, rendered->AdaptersCount());
    EXPECT_FALSE(rendered->NoUpdateMode());
    EXPECT_EQ(QStringLiteral("All"), m.CurrentHeadsToShowDescription());
    EXPECT_TRUE(rendered->SameDataAs(m.CurrentPreset()));
    // Each hold on rendering taken during these changes must have been released; one left over
    // would show here as a count above 0.
    EXPECT_EQ(0, Renderer.RenderingHolds.load());
}

TEST_F(PresetManager, HeadsToShowAreLimitedAndRefusedForNetworkClients) {
    TManager& m = Create();
    // The count is cut to the maximum, and the rendered preset gets that many heads although the
    // current one has only 2.
    m.SetCurrentHeadsToShowCount(100000);
    EXPECT_EQ(PresetMaxHeads, m.CurrentHeadsToShowCount());
    EXPECT_EQ(PresetMaxHeads, m.CurrentPreset_Rendered()->AdaptersCount());
    m.SetCurrentHeadsToShowCount(-1);
    EXPECT_EQ(0, m.CurrentHeadsToShowCount());
    m.CurrentPreset()->SetKTRLANClientMode(true);
    m.SetCurrentHeadsToShowCount(2);
    // The request for 2 is dropped, so the 0 set before client mode was switched on remains.
    EXPECT_EQ(0, m.CurrentHeadsToShowCount());
    EXPECT_FALSE(m.ExecuteHeadsToShowDialog()); // no dialog installed
}

TEST_F(PresetManager, WithoutTheRenderingLockTheRenderedPresetStays) {
    TManager& m = Create();
    const QString before = m.CurrentPreset_Rendered()->Name();
    // Refused only after Create, so the manager has built its first rendered preset normally and
    // there is a known state to keep.
    Renderer.RenderingLockRefused = true;
    m.SetCurrentPreset(m.GetPresets(5));
    EXPECT_EQ(BuiltinNames[5], m.CurrentPreset()->Name());
    EXPECT_EQ(before, m.CurrentPreset_Rendered()->Name());
    EXPECT_FALSE(m.LoadCurrentPreset(m.CurrentFileName()));
    m.SetCurrentHeadsToShowCount(2);
    // The new count is not stored either, so the list and the rendered preset cannot drift apart.
    EXPECT_EQ(0, m.CurrentHeadsToShowCount());
}

TEST_F(PresetManager, ExistsPresetFindsListPresetsAndFiles) {
    WritePresetFile(QStringLiteral("Foyer"), 2);
    TManager& m = Create();
    // Starts at a wrong value, so the 0 expected below must have been written by the call.
    int32_t index = 5;
    QString file;
    // Upper and lower case make no difference. The path handed back is the one formed from the
    // listed name, prefix included, even though a built-in preset has no such file here.
    EXPECT_TRUE(m.ExistsPreset(QStringLiteral("ktr 2-HEADS: clone"), &index, &file));
    EXPECT_EQ(0, index);
    EXPECT_EQ(Path_Multihead() + QStringLiteral("/KTR 2-heads_ Clone.KTR_MultiHeadPreset"), file);

    // Not listed: the file of the name without the built-in prefix.
    QFile::remove(Path_Multihead() + QStringLiteral("/Foyer.KTR_MultiHeadPreset"));
    // Written after the manager read the folder, so the list does not know it. The lookup then
    // goes to the disk and succeeds with index -1, which callers must not use as a list index.
    WritePresetFile(QStringLiteral("Lobby"), 1);
    EXPECT_TRUE(m.ExistsPreset(QStringLiteral("KTR Lobby"), &index, &file));
    EXPECT_EQ(-1, index);
    EXPECT_EQ(Path_Multihead() + QStringLiteral("/Lobby.KTR_MultiHeadPreset"), file);
    EXPECT_FALSE(m.ExistsPreset(QStringLiteral("Nowhere"), &index, nullptr));
    // The argument is a name and not a path, so one that climbs through folders finds nothing.
    EXPECT_FALSE(m.ExistsPreset(QStringLiteral("../Multihead/Lobby"), &index, nullptr));
}

TEST_F(PresetManager, DeletingAsksAndNeverReachesOutsideThePresetFolder) {
    const QString lobby = WritePresetFile(QStringLiteral("Lobby"), 1);
    TManager& m = Create();
    int32_t tag = m.LastChangeTAG();
    m.DeletePreset(QStringLiteral("Lobby")); // answered No
    EXPECT_TRUE(QFileInfo::exists(lobby));
    // The change tag moves on even when the user declines and nothing is deleted.
    EXPECT_EQ(tag + 1, m.LastChangeTAG());

    ManagerTestAnswer = IDYES;
    m.DeletePreset(lobby); // a preset file of the folder by its path
    EXPECT_FALSE(QFileInfo::exists(lobby));

    QTemporaryDir outside;
    const QString victim = outside.path() + QStringLiteral("/victim.KTR_MultiHeadPreset");
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    // IDYES is still in force here, so it is not the question that keeps the outside file from
    // being deleted. The tag rises by 3 because each of the three calls counts, even without
    // effect.
    tag = m.LastChangeTAG();
    m.DeletePreset(victim);
    // This path begins with the preset folder and leaves it through "..", so comparing only the
    // start of the path would not be enough.
    m.DeletePreset(Path_Multihead() + QStringLiteral("/../") + QFileInfo(outside.path()).fileName() +
                   QStringLiteral("/victim.KTR_MultiHeadPreset"));
    m.DeletePreset(QStringLiteral("../../victim"));
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_EQ(tag + 3, m.LastChangeTAG());
}

TEST_F(PresetManager, DeletingTheCurrentPresetFileReloadsTheList) {
    WritePresetFile(QStringLiteral("Hall"), 2);
    TManager& m = Create();
    m.SetCurrentPreset(Listed(QStringLiteral("Hall")));
    ASSERT_EQ(15, m.PresetsCount());
    // The hook still answers No from SetUp, so this deletion does not depend on a Yes. It also
    // reloads the list, which ends the life of the entries handed out before.
    m.DeleteCurrentPreset();
    EXPECT_EQ(14, m.PresetsCount());
    EXPECT_EQ(QStringLiteral("Hall"), m.CurrentPreset()->Name()); // stays in memory
}

// A current-preset file or a preset file that holds no preset (emptied by a
// write that never finished, or a foreign file) is neither listed nor made
// current: the program starts on the second built-in preset, and a running
// current preset stays as it is.
TEST_F(PresetManager, FilesThatHoldNoPresetAreNeitherListedNorMadeCurrent) {
    // The second content is a well-formed settings file with a familiar key in a foreign section.
    // Were the key read regardless of its section, the current preset would have 4 heads instead
    // of 2.
    const QByteArray foreign[] = {QByteArray(), "[Window]\r\nAdaptersCount=4\r\n"};
    for (const QByteArray& bytes : foreign) {
        // From the second round on, the old manager must end before the folder is cleared, since
        // it may write the current preset once more.
        Manager.reset();
        ClearPresetFolder();
        WritePresetFile(QStringLiteral("Stage"), 3);
        for (const QString& name : {QStringLiteral("Current"), QStringLiteral("Broken")}) {
            // The file object ends with each round of the inner loop, which flushes and closes the
            // file before the manager reads it.
            QFile f(Path_Multihead() + QLatin1Char('/') + name + QStringLiteral(".KTR_MultiHeadPreset"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        TManager& m = Create();
        EXPECT_EQ(BuiltinNames + QStringList{QStringLiteral("Stage")}, PresetNames(m));
        EXPECT_EQ(BuiltinNames[1], m.CurrentPreset()->Name());
        EXPECT_EQ(2, m.CurrentPreset()->AdaptersCount());

        m.SetCurrentPreset(Listed(QStringLiteral("Stage")));
        // A load that fails must leave both presets untouched; half a load would show as a changed
        // name or head count.
        EXPECT_FALSE(m.LoadCurrentPreset(Path_Multihead() + QStringLiteral("/Broken.KTR_MultiHeadPreset")));
        EXPECT_EQ(QStringLiteral("Stage"), m.CurrentPreset()->Name());
        EXPECT_EQ(3, m.CurrentPreset()->AdaptersCount());
        EXPECT_EQ(3, m.CurrentPreset_Rendered()->AdaptersCount());
    }
}

// A preset file copied or renamed outside the program still holds the name
// it was saved under: listed under its own file's name, choosing, saving
// and deleting it reach that file and never the preset whose name it
// repeats.
TEST_F(PresetManager, ACopiedPresetFileIsListedUnderItsOwnFileName) {
    const QString stage = WritePresetFile(QStringLiteral("Stage"), 2);
    const QString copy = Path_Multihead() + QStringLiteral("/Stage copy.KTR_MultiHeadPreset");
    ASSERT_TRUE(QFile::copy(stage, copy));
    // Taken before the manager exists, so the comparison at the end covers everything the manager
    // does. If the file cannot be opened the result is empty.
    const QByteArray stageBytes = [&] {
        QFile f(stage);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    TManager& m = Create();
    // In file order: " " comes before ".".
    const QStringList expected = BuiltinNames + QStringList{QStringLiteral("Stage copy"), QStringLiteral("Stage")};
    EXPECT_EQ(expected, PresetNames(m));
    TPreset* listed = Listed(QStringLiteral("Stage copy"));
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(copy, listed->Filename());

    m.SetCurrentPreset(listed);
    // The change makes the copy differ from the original, so a save that went to the wrong file
    // would alter the bytes compared at the end.
    m.CurrentPreset()->SetHeadDescription(1, QStringLiteral("balcony"));
    m.SaveCurrentPreset(true, false, true);
    ManagerTestAnswer = IDYES;
    // The path comes from the current preset, so it must have been taken over from the list entry
    // and still point to the copy after the save.
    m.DeletePreset(m.CurrentPreset()->Filename());
    EXPECT_FALSE(QFileInfo::exists(copy));
    QFile f(stage);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(stageBytes, f.readAll());
}

// The current preset is loaded only from preset files of the preset folder.
TEST_F(PresetManager, TheCurrentPresetIsLoadedOnlyFromThePresetFolder) {
    const QString inside = WritePresetFile(QStringLiteral("Inside"), 2);
    const QString elsewhere = TestHome() + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    const QString outside = elsewhere + QStringLiteral("/Outside.KTR_MultiHeadPreset");
    {
        TPreset p(nullptr);
        p.SetName(QStringLiteral("Outside"));
        p.SetAdaptersCount(5);
        ASSERT_TRUE(p.Save(outside, true));
    }
    QFile::copy(outside, Path_Multihead() + QStringLiteral("/Outside.txt"));
    TManager& m = Create();
    m.SetCurrentPreset(m.GetPresets(3));
    const QString before = m.CurrentPreset()->Name();
    TLogCapture log;
    // Three ways to miss: a path in another folder, a path that starts in the preset folder and
    // leaves it through "..", and a file inside the folder with the wrong extension. Each must
    // leave the current preset as it was.
    for (const QString& name : {outside, Path_Multihead() + QStringLiteral("/../elsewhere/Outside.KTR_MultiHeadPreset"),
                                Path_Multihead() + QStringLiteral("/Outside.txt")}) {
        EXPECT_FALSE(m.LoadCurrentPreset(name)) << name.toStdString();
        EXPECT_EQ(before, m.CurrentPreset()->Name()) << name.toStdString();
    }
    EXPECT_TRUE(log.Contains(QStringLiteral("not a preset file of the preset folder")));
    // The counterpart: a real preset file of the folder does load, so the refusals above do not
    // come from loading failing altogether.
    EXPECT_TRUE(m.LoadCurrentPreset(inside));
    EXPECT_EQ(QStringLiteral("Inside"), m.CurrentPreset()->Name());
}

// The layout of the rendered preset updates the current preset while it holds
// its own lock; copying the rendered preset back into the current one at the
// same time must take the locks in that order too, or both wait until they
// time out and skip their work. The preset lock lets a thread that just
// released it take it again at once, so the layout thread's tight loop can
// keep the copy waiting for a while on a slow or loaded machine: the time-out
// follows the build's and the machine's pace, and a deadlock still reaches it.
TEST_F(PresetManager, LayoutAndCopyOfTheRenderedPresetRunAtOnce) {
    TManager& m = Create();
    Renderer.MultiheadMode = true;
    m.SetCurrentPreset(m.GetPresets(9));
    // The time-out applies beyond this test, so the default is restored below once the thread has
    // ended.
    SetPresetLockTimeOutForTesting(ScaledTimeOutMS(1000));
    TLogCapture log;
    std::atomic<bool> done{false};
    std::atomic<int> layouts{0};
    std::thread layout([&] {
        TPreset* rendered = m.CurrentPreset_Rendered();
        while (!done.load()) {
            rendered->Update_Preset();
            layouts.fetch_add(1);
        }
    });
    // Runs until there have been at least 1000 copies and 1000 layouts. If the copies are done
    // after only 300 layouts, copying goes on, so both sides really compete for the locks.
    for (int i = 0; i < 1000 || layouts.load() < 1000; ++i)
        m.SetCurrentPreset(m.CurrentPreset_Rendered());
    // The thread uses locals of this test and must be joined before they go; destroying a
    // std::thread that is still joinable ends the program. Put no ASSERT between its start and the
    // join, as that would leave the test early.
    done.store(true);
    layout.join();
    SetPresetLockTimeOutForTesting(DefaultPresetLockTimeOutMS);
    // A lock that is not obtained in time leads to a log entry and skipped work, not to a hang, so
    // the log is where a wrong lock order shows.
    EXPECT_FALSE(log.Contains(QStringLiteral("access not granted")));
    EXPECT_TRUE(m.CurrentPreset()->SameDataAs(m.CurrentPreset_Rendered()));
}

TEST_F(PresetManager, TheRenderedPresetFollowsSelectionsInMultiheadMode) {
    TManager& m = Create();
    Renderer.MultiheadMode = true;
    // Creating the manager may already have adjusted the viewports, so only the rise after the
    // selection is checked, not an exact number.
    const int before = Renderer.AdjustGlobalViewPorts;
    m.SetCurrentPreset(m.GetPresets(9));
    EXPECT_GT(Renderer.AdjustGlobalViewPorts, before);
    EXPECT_EQ(3, m.CurrentPreset_Rendered()->AdaptersCount());
    const int32_t tag = m.LastChangeTAG();
    m.IncLastChangeTAG();
    EXPECT_EQ(tag + 1, m.LastChangeTAG());
    // Activating the current preset again rebuilds the rendered one.
    m.CurrentPreset()->SetHeadDescription(1, QStringLiteral("middle"));
    m.CurrentPreset()->Activate();
    EXPECT_EQ(QStringLiteral("middle"), m.CurrentPreset_Rendered()->GetHeadDescription(1));
}

} // namespace
