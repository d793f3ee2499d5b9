// The timeline's context menus as the operator meets them: title lines,
// which entries are enabled or checked before a menu shows, what a click
// runs, and which track a header menu belongs to.

#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_DropDowns.h"
#include "editor/forms/mainwindow/MainActions_Popups.h"
#include "editor/forms/mainwindow/MainActions_StreamingMedia.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;

namespace {

// The hooks read the fixture's fields at the moment they are called. A test therefore changes a
// field, calls Prepared, and then looks at the entries; without a new Prepared they keep the state
// of the last one.
class PopupMenusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The menus hold on to the registry passed here, so it is built first. The members are
        // declared in the same order, which makes destruction run backwards: menus, registry,
        // layout, owner.
        Registry = std::make_unique<TMainActionRegistry>(&Owner, &Layout);
        Menus = std::make_unique<TMainPopupMenus>(*Registry, nullptr);
        TPopupHooks& h = Menus->Hooks;
        h.ProjectOpen = [this] { return Open; };
        h.CommandState = [this] { return State; };
        h.EditMode = [this] { return Mode; };
        h.CanSplitActualCommand = [this] { return CanSplit; };
        h.CurrentLoadObjectKind = [this] { return Kind; };
        h.LocatorWithinCurrent = [this] { return Within; };
        h.Status = [this] { return Status; };
        h.DVEXOutputDevicesEnabled = [] { return false; };
        // A flash lamp is reported whose up curve is missing and whose down curve is set, whatever
        // the test does. The fade curve follows FadeCurve, so a single field is enough to go from
        // "no fade curve" to "has one".
        h.CurrentLampCurves = [this](bool& Flash, QString& Fade, QString& Up, QString& Down) {
            Flash = true;
            Fade = FadeCurve;
            Up = QString();
            Down = QStringLiteral("down.crv");
            return true;
        };
    }
    QMenu* Prepared(const char* Name) {
        QMenu* m = Menus->Menu(QLatin1String(Name));
        Menus->Prepare(m);
        return m;
    }
    // Looks an entry up by its exact caption and does not prepare the menu. "Edit..." with three
    // dots and "Edit.." with two are therefore different entries, which the volume point test
    // relies on.
    QAction* Entry(const char* Menu, const char* Caption) {
        return Menus->Entry(QLatin1String(Menu), QLatin1String(Caption));
    }

    QObject Owner;
    TNamedKeyboardLayout Layout{QStringLiteral("us")};
    std::unique_ptr<TMainActionRegistry> Registry;
    std::unique_ptr<TMainPopupMenus> Menus;
    bool Open = true;
    TCommandMenuState State;
    TSBMModus Mode = SBM_Normal;
    bool CanSplit = false;
    TLoadObjectKind Kind = lokNone;
    bool Within = false;
    TMediaStatus Status = msStopped;
    QString FadeCurve;
};

} // namespace

TEST_F(PopupMenusTest, EveryMenuOpensWithItsTitleAndACommandMenuNamesItsCommand) {
    for (const TPopupMenuDef& d : PopupMenuTable()) {
        QMenu* m = Menus->Menu(QLatin1String(d.Name));
        ASSERT_NE(m, nullptr) << d.Name;
        // An empty title in the table means the menu has no title line, so its first entry may be
        // a normal, enabled one and is left out of this check.
        if (*d.Title) {
            // front() on an empty list is undefined, hence an ASSERT that ends the test before the
            // two lines below could read it.
            ASSERT_FALSE(m->actions().isEmpty()) << d.Name;
            EXPECT_EQ(m->actions().front()->text(), QLatin1String(d.Title)) << d.Name;
            EXPECT_FALSE(m->actions().front()->isEnabled()) << d.Name;
        }
    }
    State.ForCommand = State.HasCurrent = true;
    State.Title = QStringLiteral("Clip 1");
    EXPECT_EQ(Prepared("PopupMenu_WaveReferenceCommand")->actions().front()->text(), QStringLiteral("- Clip 1 -"));
    // A track menu keeps its own title whatever command is current.
    EXPECT_EQ(Prepared("PopupMenu_WaveSpur")->actions().front()->text(), QStringLiteral("- Wave-track -"));
    // Without a project nothing changes.
    Open = false;
    // This menu was not prepared earlier in the test, so it still shows the title from its table.
    // With the project closed, Prepare must leave that text alone although a command title is
    // waiting in State.
    State.Title = QStringLiteral("Other");
    EXPECT_EQ(Prepared("PopupMenu_ControlCommand")->actions().front()->text(),
              QStringLiteral("- Control command - "));
}

TEST_F(PopupMenusTest, EditEntriesFollowTheCurrentCommandAndTheVolumePointKeepsItsEdit) {
    State.ForCommand = State.HasCurrent = true;
    // A current command exists but is not part of the selection. That disables "Edit..." in the
    // wave reference menu, while "Edit.." in the volume menu stays usable under the same state.
    State.CurrentSelected = false;
    Prepared("PopupMenu_WaveReferenceCommand");
    Prepared("PopupMenu_WaveVolumeCommand");
    EXPECT_FALSE(Entry("PopupMenu_WaveReferenceCommand", "Edit...")->isEnabled());
    EXPECT_FALSE(Entry("PopupMenu_WaveReferenceCommand", "Auto volume reduction")->isEnabled());
    EXPECT_FALSE(Entry("PopupMenu_WaveReferenceCommand", "Split at locator")->isEnabled());
    EXPECT_TRUE(Entry("PopupMenu_WaveVolumeCommand", "Edit..")->isEnabled());
    State.CurrentSelected = CanSplit = true;
    Prepared("PopupMenu_WaveReferenceCommand");
    EXPECT_TRUE(Entry("PopupMenu_WaveReferenceCommand", "Edit...")->isEnabled());
    EXPECT_TRUE(Entry("PopupMenu_WaveReferenceCommand", "Auto volume reduction")->isEnabled());
    EXPECT_TRUE(Entry("PopupMenu_WaveReferenceCommand", "Split at locator")->isEnabled());
}

TEST_F(PopupMenusTest, LampEntriesNeedTheirCurves) {
    Prepared("PopupMenu_DVEXDeviceLampCommand");
    // The hook still reports down.crv here. The entry stays disabled because the lamp menu goes by
    // the fade curve, whereas the flash menu further down accepts the down curve alone as
    // something to remove.
    EXPECT_FALSE(Entry("PopupMenu_DVEXDeviceLampCommand", "Remove curve (all selected)")->isEnabled());
    FadeCurve = QStringLiteral("fade.crv");
    Prepared("PopupMenu_DVEXDeviceLampCommand");
    EXPECT_TRUE(Entry("PopupMenu_DVEXDeviceLampCommand", "Show in curve-editor")->isEnabled());
    FadeCurve.clear();
    Prepared("PopupMenu_DVEXDeviceFlashCommand");
    EXPECT_FALSE(Entry("PopupMenu_DVEXDeviceFlashCommand", "fade-curve")->isEnabled());
    EXPECT_FALSE(Entry("PopupMenu_DVEXDeviceFlashCommand", "flash-up-curve")->isEnabled());
    EXPECT_TRUE(Entry("PopupMenu_DVEXDeviceFlashCommand", "flash-down-curve")->isEnabled());
    EXPECT_TRUE(Entry("PopupMenu_DVEXDeviceFlashCommand", "Remove curves (all selected)")->isEnabled());
}

TEST_F(PopupMenusTest, StreamingEntriesShowForObjectsAndWorkOnlyAtALocatorWithin) {
    const char* menu = "PopupMenu_Quovanta_LoadImageCommand";
    // The section's heading is appended after the captions, so it sits at index
    // StreamingMediaEntryCaptions().size(). Loops over the whole vector include it, and loops
    // bounded by the caption count leave it out.
    auto entries = [&] {
        std::vector<QAction*> v;
        for (const char* c : StreamingMediaEntryCaptions())
            v.push_back(Entry(menu, c));
        v.push_back(Entry(menu, "- streamingMEDIA:"));
        return v;
    };
    Kind = lokObject;
    Within = false;
    EXPECT_EQ(Prepared(menu)->actions().front()->text(), QStringLiteral("- Load-object command -"));
    for (QAction* a : entries()) {
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->isVisible());
        EXPECT_FALSE(a->isEnabled());
    }
    Within = true;
    Prepared(menu);
    // The bound leaves out the heading at the end of the vector: the locator being inside the
    // command is checked to enable the real entries, with no statement about the heading.
    for (size_t i = 0; i < StreamingMediaEntryCaptions().size(); ++i)
        EXPECT_TRUE(entries()[i]->isEnabled());
    Kind = lokModifier;
    EXPECT_EQ(Prepared(menu)->actions().front()->text(), QStringLiteral("- Load-modifier-image command -"));
    for (QAction* a : entries())
        EXPECT_FALSE(a->isVisible());

    // Each entry runs its mode; "Cut" runs the window's cut action. Hidden
    // and disabled entries run nothing.
    std::vector<int> ran;
    // The index is captured by value because i changes with each pass. It doubles as the mode: the
    // comparison with smmSplit and smmCutFront below holds as long as those captions stand at the
    // positions their enum values name.
    for (size_t i = 0; i < StreamingMediaEntryCaptions().size(); ++i)
        Menus->BindHandler(QLatin1String(StreamingMediaEntryCaptions()[i]), [&ran, i] { ran.push_back(int(i)); });
    int cuts = 0;
    Registry->Bind(QStringLiteral("Action_Edit_Cut"), [&cuts] { ++cuts; });
    // The menu was last prepared for a modifier, so the split entry is hidden, and CanCopy is
    // still false for "Cut". QAction::trigger does nothing on a disabled action, so both lists of
    // runs must stay empty.
    Entry(menu, "Split at locator - cut")->trigger();
    Entry(menu, "Cut")->trigger();
    EXPECT_TRUE(ran.empty());
    Kind = lokObject;
    // Within is still true from above, so the new kind brings the streaming entries back, and
    // CanCopy is what "Cut" was waiting for.
    State.CanCopy = true;
    Prepared(menu);
    Entry(menu, "Split at locator - cut")->trigger();
    Entry(menu, "Play from locator - cut@front")->trigger();
    Entry(menu, "Cut")->trigger();
    EXPECT_EQ(ran, (std::vector<int>{int(smmSplit), int(smmCutFront)}));
    EXPECT_EQ(cuts, 1);
}

TEST_F(PopupMenusTest, TrackMenusCheckTheEditStateAndHeadersFollowTheLock) {
    struct TCase {
        TSBMModus Mode;
        const char* Menu;
        const char* Checked;
    };
    const TCase cases[] = {
        {SBM_Normal, "PopupMenu_CustomSpur", "Normal editing"},
        {SBM_MarkArea, "PopupMenu_DMXSpur", "Create new..."},
        {SBM_SelectRect, "PopupMenu_QuovantaSpur", "Rectangle select"},
        {SBM_InsertWaveVolumePoints, "PopupMenu_WaveSpur", "Insert Volume-points"},
        {SBM_InsertDVEXFlashCommands, "PopupMenu_ProjektorSpur", "Insert flash commands"},
    };
    // The menus differ from case to case, so no check can pass on a mark left over from the
    // previous edit state.
    for (const TCase& c : cases) {
        Mode = c.Mode;
        Prepared(c.Menu);
        EXPECT_TRUE(Entry(c.Menu, c.Checked)->isChecked()) << c.Menu << " " << c.Checked;
        // The first case expects "Normal editing" itself to be checked, so the opposite check is
        // skipped for it.
        if (c.Mode != SBM_Normal) {
            EXPECT_FALSE(Entry(c.Menu, "Normal editing")->isChecked()) << c.Menu;
        }
    }
    EXPECT_FALSE(Entry("PopupMenu_ProjektorSpur", "Insert standby commands")->isCheckable());
    EXPECT_FALSE(Entry("PopupMenu_ControlSpur", "Insert control command")->isVisible());

    const char* header = "PopupMenu_HeaderPanel_DVEXDeviceSpur";
    Prepared(header);
    // Mode is still the flash insertion state from the last case, which shows that an edit state
    // other than the lock leaves these entries enabled. Scanning is off while the hook reports the
    // D-VEX output devices disabled.
    EXPECT_TRUE(Entry(header, "Add / Remove tracks...")->isEnabled());
    EXPECT_TRUE(Entry(header, "device settings...")->isEnabled());
    EXPECT_FALSE(Entry(header, "scan connected D-VEX-device")->isEnabled());
    Mode = SBM_Locked;
    Status = msPlaying;
    Prepared(header);
    EXPECT_FALSE(Entry(header, "Add / Remove tracks...")->isEnabled());
    EXPECT_FALSE(Entry(header, "device settings...")->isEnabled());
}

TEST_F(PopupMenusTest, OnlyHeaderMenuEntriesNameAHeaderTrack) {
    QMenu* header = Menus->Menu(QStringLiteral("PopupMenu_HeaderPanel_WaveSpur"));
    // An output of the lookup: on a match it receives the menu that holds the entry.
    QMenu* dest = nullptr;
    EXPECT_TRUE(TMainPopupMenus::ItemIsElementOfPopupMenu(Entry("PopupMenu_HeaderPanel_WaveSpur", "big size"),
                                                          header, dest));
    EXPECT_EQ(dest, header);
    // An area entry is a direct sub-entry of the track menu.
    QMenu* track = Menus->Menu(QStringLiteral("PopupMenu_WaveSpur"));
    EXPECT_TRUE(TMainPopupMenus::ItemIsElementOfPopupMenu(Entry("PopupMenu_WaveSpur", "Unmark"), track, dest));
    // The same entry is now tested against a menu it does not belong to, so membership depends on
    // the menu passed in and not on the entry alone.
    EXPECT_FALSE(TMainPopupMenus::ItemIsElementOfPopupMenu(Entry("PopupMenu_WaveSpur", "Unmark"), header, dest));
    // Without a header panel around the component there is no track.
    QWidget plain;
    Menus->Hooks.ActiveControl = [&plain] { return &plain; };
    EXPECT_EQ(Menus->GetSpurControlForPopupMenuList(Entry("PopupMenu_HeaderPanel_WaveSpur", "big size")), nullptr);
    EXPECT_EQ(Menus->GetSpurControlForPopupMenuList(Entry("PopupMenu_WaveSpur", "Cut")), nullptr);
}

TEST_F(PopupMenusTest, ToolButtonDropDownsCopyTheirMenuOnceOrAtEveryOpening) {
    QMenuBar bar;
    Registry->FillMenuBar(&bar);
    QWidget panel;
    auto button = [&](const char* Action) {
        auto* b = new QToolButton(&panel);
        // The buttons get no object name, and the install call below receives just the panel and
        // the registry. The default action is what links a button to its section.
        b->setDefaultAction(Registry->Action(QLatin1String(Action)));
        return b;
    };
    QToolButton* grid = button("Action_Modes_Grid");
    QToolButton* project = button("Action_Main_Project");
    QToolButton* windows = button("Action_Main_Windows");
    EXPECT_EQ(InstallToolButtonDropDowns(&panel, *Registry), 3);
    // Emits aboutToShow by hand, which runs the copying without showing a popup. Names are
    // compared and not captions, so an entry added without an object name appears as an empty
    // string but still counts in size().
    auto open = [](QToolButton* B) {
        Q_EMIT B->menu()->aboutToShow();
        QStringList names;
        for (QAction* a : B->menu()->actions())
            names << a->objectName();
        return names;
    };
    EXPECT_EQ(grid->menu()->objectName(), QStringLiteral("PopupActionBar_GridMode"));
    EXPECT_EQ(open(grid), (QStringList{QStringLiteral("Action_Modes_Grid_Off"), QStringLiteral("Action_Modes_Grid_ShowOnly"),
                                       QStringLiteral("Action_Modes_Grid_ON")}));
    const QStringList first = open(project);
    EXPECT_FALSE(first.isEmpty());
    const int windowCount = open(windows).size();
    // New entries of a section: the window list shows them at once, the
    // project copy stays as it was built.
    Registry->Menu(QStringLiteral("MainMenu_Windows"))->addAction(QStringLiteral("New window"));
    Registry->Menu(QStringLiteral("MainMenu_Project"))->addAction(QStringLiteral("New entry"));
    EXPECT_EQ(open(windows).size(), windowCount + 1);
    EXPECT_EQ(open(project), first);
    // The grid menu has now been opened twice and still has three entries, so a repeated opening
    // does not append a second copy.
    EXPECT_EQ(open(grid).size(), 3);
}
