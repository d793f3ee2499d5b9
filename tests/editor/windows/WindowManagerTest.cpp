// The window manager on fake monitors and windows: the stored keys and
// fractions, the automatic configurations of the fullscreen output, what a
// restore leaves alone, bringing windows forward off rendered monitors and
// "Screen only".

#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainMenus_WindowsThemes.h"
#include "editor/forms/windows/WindowManager.h"
#include "editor/forms/windows/WindowManager_Widgets.h"
#include "support/BoxRecorder.h"
#include "support/TestEnv.h"
#include "ui/forms/KTR_ThemeManager.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QFile>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;

namespace {

// A window reduced to plain fields: the manager works through the TWmWindow methods, while the
// tests set and read the fields directly. The fields do not influence each other beyond what a
// method shows, so a test that needs an active window sets IsActive itself.
struct TFakeWindow : TWmWindow {
    TFakeWindow(QString AName, int ATag, TWmKind AKind, QRect ARect)
        : FName(std::move(AName)), FTag(ATag), FKind(AKind), Rect(ARect) {}
    QString Name() const override { return FName; }
    // The same text as the name, which is why the window menu test finds the names in its entries.
    QString Caption() const override { return FName; }
    int Tag() const override { return FTag; }
    TWmKind Kind() const override { return FKind; }
    bool Visible() const override { return IsVisible; }
    void SetVisible(bool V) override { IsVisible = V; }
    int WindowState() const override { return State; }
    void SetWindowState(int S) override { State = S; }
    int BorderStyle() const override { return Border; }
    void SetBorderStyle(int S) override { Border = S; }
    int FormStyle() const override { return Style; }
    void SetFormStyle(int S) override { Style = S; }
    QRect NormalRect() const override { return Rect; }
    // Keeps the top left corner and grows the size to Minimum, so a window may end up larger than
    // asked for and reach past the monitor: 100x40 with a minimum of 300x200 becomes 300x200. The
    // default Minimum is an invalid size and changes nothing. A command other than the three below
    // leaves State alone; visibility is not touched at all.
    void SetPlacement(const QRect& N, int Cmd) override {
        Rect = QRect(N.topLeft(), N.size().expandedTo(Minimum));
        LastShow = Cmd;
        if (Cmd == swMinimize)
            State = wsMinimized;
        else if (Cmd == swShowMaximized)
            State = wsMaximized;
        else if (Cmd == swShowNoActivate)
            State = wsNormal;
    }
    QRect Bounds() const override { return Rect; }
    // Takes the rectangle as it is, without the minimum size that SetPlacement() applies.
    void SetBounds(const QRect& R) override { Rect = R; }
    QString DockedTo() const override { return Dock; }
    void DockIntoTools() override { Dock = QStringLiteral("PageControl_ToolsWindow"); }
    // An empty Dock is what marks a floating window, so it is cleared together with taking the new
    // place.
    void Float(const QRect& R) override {
        Dock.clear();
        Rect = R;
    }
    // Succeeds only while the window is docked; a floating window has no page to select.
    bool SelectOwnPage() override {
        PageSelected = !Dock.isEmpty();
        return PageSelected;
    }
    bool Active() const override { return IsActive; }
    // Counts each call, but shows the window only when ShowIt is set. A minimised window stays
    // minimised, so the manager has to set the state itself.
    void Raise(bool, bool ShowIt) override {
        ++Raised;
        if (ShowIt)
            IsVisible = true;
    }
    // Only counted: IsActive stays as the test set it, so focusing one window does not deactivate
    // another.
    void Focus() override { ++Focused; }
    bool HiddenByWindowManager() const override { return Hidden; }
    void SetHiddenByWindowManager(bool V) override { Hidden = V; }
    int MerkerWindowState() const override { return Merker; }
    void SetMerkerWindowState(int S) override { Merker = S; }
    int ActivePageIndex() const override { return Page; }
    void SetActivePageIndex(int I) override { Page = I; }

    QString FName;
    int FTag;
    TWmKind FKind;
    QRect Rect;
    // A window does not get smaller than this.
    QSize Minimum;
    bool IsVisible = true;
    bool IsActive = false;
    // The manager's own mark, kept apart from IsVisible so that a window the manager hid can be
    // told from one that is merely not shown.
    bool Hidden = false;
    bool PageSelected = false;
    int State = wsNormal;
    int Border = bsSizeable;
    int Style = fsNormal;
    // A window state that the manager stores and reads back through the interface; the fake itself
    // does nothing with it.
    int Merker = wsNormal;
    // The command of the last SetPlacement(), or -1 while there was none.
    int LastShow = -1;
    // Counters rather than flags, so a test can tell one call from a repeated one.
    int Raised = 0;
    int Focused = 0;
    int Page = 0;
    QString Dock;
};

// The manager's surroundings as settable fields: monitors, output mode, playback lock, settings
// and the operator's answer. By default the output is off, the lock is free and the program is
// ready.
struct TFakeHost : TWmHost {
    // The path is the same for all tests of the fixture, unlike the configuration folder. Tests
    // that check a user slot as not yet stored therefore use different slot numbers: 2 in one, 3
    // and 4 in the other.
    TFakeHost() : Global(std::make_unique<TZRLIniFile>(marlith::test::TestHome() + QStringLiteral("/global.ini"))) {}
    TMonitorList Monitors() const override { return Screens; }
    bool MediaManagerPresent() const override { return true; }
    bool MediaManagerInitialized() const override { return Initialized; }
    // A refused attempt adds no hold, so LeavePlayback() belongs only to an attempt that returned
    // true. A balanced caller brings PlaybackHeld back to 0.
    bool TryEnterPlaybackShared() override {
        PlaybackHeld += LockFree ? 1 : 0;
        return LockFree;
    }
    void LeavePlayback() override { --PlaybackHeld; }
    bool OutputEnabled() const override { return Enabled; }
    // The wanted and the actual fullscreen state come from the same field, so in these tests they
    // do not differ.
    bool OutputFullScreen() const override { return FullScreen; }
    bool ActuallyFullScreen() const override { return FullScreen; }
    bool D3DMultiHead() const override { return MultiHead; }
    bool RenderApiIsD3D11() const override { return D3D11; }
    // Bit M of the mask stands for monitor M, and & binds tighter than &&. With a mask of 1
    // monitor 0 is rendered and monitor 1 is not; outside fullscreen none is.
    bool MonitorIsRendered(int M) const override { return FullScreen && (RenderedMask >> M) & 1; }
    QString ConfigurationFolder() const override { return Folder; }
    // Runs the work at once on the one shared file object and reports success, so a failure in
    // these tests comes from the configuration file, not from the global settings.
    bool WithGlobalSettings(const std::function<void(TZRLIniFile&)>& Work) override {
        Work(*Global);
        return true;
    }
    QStringList CommandLine() const override { return Args; }
    bool ProgramNotReady() const override { return NotReady; }
    // An empty Answer plays the cancelled question: it returns false and leaves Value alone. The
    // first question asked during a playback hold sets AskedUnderLock, and it stays set.
    bool InputQuery(const QString&, const QString&, QString& Value) override {
        AskedUnderLock = AskedUnderLock || PlaybackHeld > 0;
        if (!Answer.isEmpty())
            Value = Answer;
        return !Answer.isEmpty();
    }
    void Log(const QString& Text) override { Lines << Text; }
    void ScreenOnlyChecked(bool C) override { ScreenOnly = C; }
    TWmWindow* LastActiveForm() const override { return LastActive; }

    TMonitorList Screens;
    bool Initialized = true, LockFree = true, Enabled = false, FullScreen = false, MultiHead = false, D3D11 = false;
    bool NotReady = false, ScreenOnly = false;
    // The playback lock's holds, and whether a question came during one.
    int PlaybackHeld = 0;
    bool AskedUnderLock = false;
    uint32_t RenderedMask = 0;
    QString Folder;
    QStringList Args;
    QString Answer;
    QStringList Lines;
    // Not owned; the fixture points it at its main window, which then counts as the active form
    // when settings are saved.
    TWmWindow* LastActive = nullptr;
    std::unique_ptr<TZRLIniFile> Global;
};

TMonitorInfo Screen(const QRect& Bounds, const QRect& Work, bool Primary) {
    TMonitorInfo m(Bounds, Work);
    m.Primary = Primary;
    return m;
}

// Two monitors side by side and four windows, one of them docked. The manager is built on the
// host, so Host has to be declared before Wm.
class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A global of the process: a value left by another test could make a save or restore
        // refuse.
        WindowManagerRequest.store(0);
        // A folder named after the running test, so that no test restores an arrangement that
        // another one wrote.
        Host.Folder = marlith::test::TestHome() + QStringLiteral("/wm_") +
                      QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir().mkpath(Host.Folder);
        // The second monitor's work area is 20 lower than its bounds, so results show which of the
        // two was used. On the first monitor both are the same.
        Host.Screens = {Screen({0, 0, 1000, 800}, {0, 0, 1000, 800}, true),
                        Screen({1000, 0, 1000, 800}, {1000, 0, 1000, 780}, false)};
        // The tool window is added first on purpose: the tests expect the manager to list the main
        // window at the front whatever the order of adding.
        Wm.Add(&Tools);
        Wm.Add(&Output);
        Wm.Add(&Main);
        Wm.Add(&Container);
        Tools.Dock = QStringLiteral("PageControl_ToolsWindow");
        Host.LastActive = &Main;
    }
    void TearDown() override { WindowManagerRequest.store(0); }
    // Negative numbers are the automatic configurations, positive ones the user slots.
    QString File(int Nr) const { return TWindowManager::ConfigurationFileName(Host.Folder, Nr); }

    TFakeHost Host;
    TWindowManager Wm{Host};
    TFakeWindow Main{QStringLiteral("FormMehrspurEditor"), 1, TWmKind::Main, {100, 50, 600, 400}};
    TFakeWindow Output{QStringLiteral("FormQuovantaOutput"), 2, TWmKind::Output, {1200, 100, 640, 360}};
    TFakeWindow Container{QStringLiteral("FormKTRToolsContainer"), 3, TWmKind::ToolsContainer, {600, 300, 400, 500}};
    TFakeWindow Tools{QStringLiteral("FormExplorer"), 100, TWmKind::ToolWindow, {0, 0, 200, 200}};
};

TEST_F(WindowManagerTest, SavingWritesEveryWindowInFractionsOfItsWorkArea) {
    Container.Page = 2;
    Output.Style = fsStayOnTop;
    ASSERT_TRUE(Wm.SaveWindowSettings(-1));
    // The request has to be back at 0 after the save; a value left there could block the next one.
    EXPECT_EQ(WindowManagerRequest.load(), 0);
    // The temporary file must be gone once the save has succeeded.
    EXPECT_FALSE(QFile::exists(File(-1) + QStringLiteral(".tmp")));
    TZRLIniFile ini(File(-1));
    const QString s = QStringLiteral("WindowSettingsNr-1");
    EXPECT_EQ(Wm.ApplicationFormsList().front(), &Main);
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("FormMehrspurEditorStored"), false));
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("FormMehrspurEditorMonitor"), -1), 0);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(s, QStringLiteral("FormMehrspurEditorLeft"), -1), 0.1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(s, QStringLiteral("FormMehrspurEditorTop"), -1), 0.0625);
    // The keys ending in Width and Height hold the right and bottom edges, not sizes: (100 + 600)
    // / 1000 = 0.7 here and (50 + 400) / 800 = 0.5625 below.
    EXPECT_DOUBLE_EQ(ini.ReadFloat(s, QStringLiteral("FormMehrspurEditorWidth"), -1), 0.7);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(s, QStringLiteral("FormMehrspurEditorHeight"), -1), 0.5625);
    // Comes from the host's last active form, since IsActive is false for every window here.
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("FormMehrspurEditorActive"), false));
    // Read as text to pin the stored form of a false value as "0". The default is an empty text,
    // so a missing key fails.
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("FormMehrspurEditorMaximized_Horizontal"), QString()), QStringLiteral("0"));
    // The output on the second monitor, whose work area is 780 high.
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("FormQuovantaOutputMonitor"), -1), 1);
    // Measured from the monitor's own left edge: (1200 - 1000) / 1000 = 0.2.
    EXPECT_DOUBLE_EQ(ini.ReadFloat(s, QStringLiteral("FormQuovantaOutputLeft"), -1), 0.2);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(s, QStringLiteral("FormQuovantaOutputHeight"), -1), 460.0 / 780.0);
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("FormQuovantaOutputFormStyle"), -1), fsStayOnTop);
    // The default is the opposite of the expected value, so a missing key would show up.
    EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("FormQuovantaOutputActive"), true));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("FormExplorerDockedTo"), QString()), QStringLiteral("PageControl_ToolsWindow"));
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("FormKTRToolsContainerActivePageIndex"), -1), 2);
    EXPECT_EQ(Host.Lines, (QStringList{QStringLiteral("KTR windowmanager: Saving window positions(-1)..."),
                                       QStringLiteral("KTR windowmanager: Saving window positions(-1) OK")}));
}

TEST_F(WindowManagerTest, TheOutputWindowWithoutWidgetsIsStoredRestoredAndHidden) {
    QWindow window;
    window.setTitle(QStringLiteral("Screen"));
    window.setGeometry(1200, 100, 640, 360);
    window.show();
    // The entry asks for the window through the lambda, so changing this pointer later makes the
    // window vanish for the manager without rebuilding the entry.
    QWindow* current = &window;
    TWmNativeWindow entry([&] { return current; }, QStringLiteral("FormQuovantaOutput"), TWmKind::Output, 2);
    // A manager of its own, because the fixture's already has a fake under the output's name.
    TWindowManager wm(Host);
    wm.Add(&Main);
    wm.Add(&entry);
    ASSERT_TRUE(wm.SaveWindowSettings(-1));
    TZRLIniFile ini(File(-1));
    const QString s = QStringLiteral("WindowSettingsNr-1");
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("FormQuovantaOutputMonitor"), -1), 1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(s, QStringLiteral("FormQuovantaOutputLeft"), -1), 0.2);

    // Moved to the other monitor and resized, so that the restore has both to bring back.
    window.setGeometry(10, 10, 100, 100);
    ASSERT_TRUE(wm.RestoreWindowSettings(-1));
    EXPECT_EQ(window.geometry(), QRect(1200, 100, 640, 360));
    EXPECT_TRUE(window.isVisible());

    // Brought to the front, then toggled away and back.
    wm.Activate_AForm(&entry, true, false);
    // The activation reaches the window only through the event loop. The toggle hides an active
    // window, so the next step depends on it.
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.isActive());
    wm.Activate_AForm(&entry, true, false);
    EXPECT_FALSE(window.isVisible());
    wm.Activate_AForm(&entry, true, false);
    EXPECT_TRUE(window.isVisible());

    // Without the window (output off) the entry changes nothing.
    current = nullptr;
    EXPECT_FALSE(entry.Visible());
    entry.SetPlacement(QRect(0, 0, 50, 50), swShowNoActivate);
    EXPECT_EQ(window.geometry(), QRect(1200, 100, 640, 360));
}

TEST_F(WindowManagerTest, TheAutomaticConfigurationFollowsTheOutputMode) {
    struct TCase {
        bool Enabled, FullScreen, MultiHead;
        int File;
    };
    // The save is asked for -1 each time and picks the file from the mode. With the output off, or
    // on without fullscreen, it is -1 and the other flags do not matter. Fullscreen gives -2, and
    // -3 with several heads.
    for (const TCase c : {TCase{false, true, false, -1}, TCase{true, false, true, -1}, TCase{true, true, false, -2},
                          TCase{true, true, true, -3}}) {
        Host.Enabled = c.Enabled;
        Host.FullScreen = c.FullScreen;
        Host.MultiHead = c.MultiHead;
        // Removed first, so that the file's existence proves this pass wrote it: -1 occurs twice
        // in the list.
        QFile::remove(File(c.File));
        ASSERT_TRUE(Wm.SaveWindowSettings(-1));
        EXPECT_TRUE(QFile::exists(File(c.File))) << c.File;
        // Disturbed, so that the expected rectangle can only come from the file.
        Main.Rect = {0, 0, 10, 10};
        EXPECT_TRUE(Wm.RestoreWindowSettings(-1)) << c.File;
        EXPECT_EQ(Main.Rect, QRect(100, 50, 600, 400)) << c.File;
        EXPECT_TRUE(Host.Lines.contains(QStringLiteral("KTR windowmanager: Restoring window positions(") +
                                        QString::number(c.File) + QStringLiteral(") OK")));
    }
}

TEST_F(WindowManagerTest, FullscreenOnDirect3D11RestoresNothing) {
    Host.Enabled = Host.FullScreen = Host.D3D11 = true;
    ASSERT_TRUE(Wm.SaveWindowSettings(-1));
    Main.Rect = {5, 5, 50, 50};
    // A pending request has to be taken back to 0 even when the restore refuses and moves nothing.
    WindowManagerRequest.store(2);
    EXPECT_FALSE(Wm.RestoreWindowSettings(-1));
    EXPECT_EQ(Main.Rect, QRect(5, 5, 50, 50));
    EXPECT_EQ(WindowManagerRequest.load(), 0);
}

TEST_F(WindowManagerTest, FixedBordersKeepTheirSizeOnArrangeAndRestore) {
    Main.Border = bsDialog;
    Container.Border = bsSingle;
    Wm.ArrangeWindowsStandard();
    EXPECT_EQ(WindowManagerRequest.load(), 3);
    // A fixed border takes the new position but keeps its 600x400.
    EXPECT_EQ(Main.Rect, QRect(0, 0, 600, 400));
    // Only the position is taken over here too: 320 + 500 = 820 reaches past the 800 high monitor,
    // and arranging leaves it so.
    EXPECT_EQ(Container.Rect, QRect(600, 320, 400, 500));
    // The sizeable output gets its fractions.
    EXPECT_EQ(Output.Rect, QRect(600, 0, 400, 320));
    // Arranging leaves the request at 3, so it is cleared before the save is tried.
    WindowManagerRequest.store(0);
    ASSERT_TRUE(Wm.SaveWindowSettings(-1));
    Main.Rect = {300, 300, 123, 45};
    ASSERT_TRUE(Wm.RestoreWindowSettings(-1));
    // The stored corner with the size the window has now: 600x400 was saved, but 123x45 stays
    // because the border is fixed.
    EXPECT_EQ(Main.Rect, QRect(0, 0, 123, 45));
}

TEST_F(WindowManagerTest, AVanishedMonitorGivesTheFirstOne) {
    ASSERT_TRUE(Wm.SaveWindowSettings(-1));
    Host.Screens.pop_back();
    ASSERT_TRUE(Wm.RestoreWindowSettings(-1));
    // The output was stored on monitor 1: now at its fractions of monitor 0.
    EXPECT_EQ(Output.Rect, QRect(200, 103, 640, 369));
}

// Stored fractions off the work area, a fixed-size window larger than the
// monitor now, a window whose minimum size is larger than its stored size
// and an entry without width come back whole on the monitor; the damaged
// entry keeps the window's own rectangle.
TEST_F(WindowManagerTest, ARestoredPlaceIsKeptWholeOnItsMonitor) {
    // L, T, R and B are the stored edges as fractions of the work area. Before is the rectangle
    // the window has when the restore begins; it counts where the size is fixed or the entry is
    // damaged.
    struct TCase {
        const char* What;
        int Border;
        QSize Minimum;
        QRect Before;
        double L, T, R, B;
        QRect Expected;
    };
    // In the first case 5.0 to 5.5 gives x = 5000 and a width of 500, pulled back to x = 500. For
    // the minimum size, 800,720 with 100x40 grows to 300x200 and has to move to 700,600. In the
    // last case the bottom equals the top, so a height of zero counts as damaged too, and the
    // window's own rectangle is pulled from -300,700 to 0,400.
    const TCase cases[] = {
        {"past the right edge", bsSizeable, {}, {100, 50, 600, 400}, 5.0, 0.1, 5.5, 0.5, {500, 80, 500, 320}},
        {"above and left of it", bsSizeable, {}, {100, 50, 600, 400}, -2.0, -1.0, -1.5, -0.5, {0, 0, 500, 400}},
        {"larger than the monitor", bsSizeable, {}, {100, 50, 600, 400}, 0, 0, 1.5, 2.0, {0, 0, 1000, 800}},
        {"fixed size larger than the monitor", bsDialog, {}, {0, 0, 1200, 900}, 0.5, 0.5, 0, 0, {0, 0, 1000, 800}},
        {"minimum size past the corner", bsSizeable, {300, 200}, {100, 50, 600, 400}, 0.8, 0.9, 0.9, 0.95,
         {700, 600, 300, 200}},
        {"right before left", bsSizeable, {}, {100, 50, 600, 400}, 0.6, 0.1, 0.2, 0.5, {100, 50, 600, 400}},
        {"bottom before top", bsSizeable, {}, {-300, 700, 600, 400}, 0.1, 0.6, 0.5, 0.6, {0, 400, 600, 400}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        {
            // In a block of its own, so that this object is gone before the restore reads the
            // file.
            TZRLIniFile ini(File(-1));
            const QString s = TWindowManager::SectionName(-1);
            // Removes the keys of the previous case, which would otherwise still be there.
            ini.EraseSection(s);
            ini.WriteBool(s, QStringLiteral("FormMehrspurEditorStored"), true);
            ini.WriteInteger(s, QStringLiteral("FormMehrspurEditorState"), wsNormal);
            ini.WriteBool(s, QStringLiteral("FormMehrspurEditorIsVisible"), true);
            ini.WriteInteger(s, QStringLiteral("FormMehrspurEditorBorderstyle"), c.Border);
            ini.WriteInteger(s, QStringLiteral("FormMehrspurEditorMonitor"), 0);
            ini.WriteFloat(s, QStringLiteral("FormMehrspurEditorLeft"), c.L);
            ini.WriteFloat(s, QStringLiteral("FormMehrspurEditorTop"), c.T);
            // The right edge goes under the key ending in Width, just as a save writes it; the
            // bottom edge goes under Height.
            ini.WriteFloat(s, QStringLiteral("FormMehrspurEditorWidth"), c.R);
            ini.WriteFloat(s, QStringLiteral("FormMehrspurEditorHeight"), c.B);
            // Writes the keys to the disk, where the restore looks for them.
            ASSERT_TRUE(ini.UpdateFile());
        }
        Main.Border = c.Border;
        // Has to be set before the restore, because the fake applies it inside SetPlacement().
        Main.Minimum = c.Minimum;
        Main.Rect = c.Before;
        ASSERT_TRUE(Wm.RestoreWindowSettings(-1));
        EXPECT_EQ(Main.Rect, c.Expected);
        EXPECT_TRUE(Main.IsVisible);
    }
}

TEST_F(WindowManagerTest, ScreenOnlyAtStartShowsOnlyTheOutput) {
    ASSERT_TRUE(Wm.SaveWindowSettings(-1));
    // The argument is tried while the program is not ready yet, which is the state at start.
    Host.NotReady = true;
    Host.Args = {QStringLiteral(".SCREEN_ONLY")};
    ASSERT_TRUE(Wm.RestoreWindowSettings(-1));
    EXPECT_TRUE(Output.IsVisible);
    EXPECT_FALSE(Main.IsVisible);
    // Besides being invisible the window carries the manager's mark, so it is known who hid it.
    EXPECT_TRUE(Main.Hidden);
    EXPECT_FALSE(Container.IsVisible);
    // At least once: how often the output is focused on the way does not matter here.
    EXPECT_GE(Output.Focused, 1);
    EXPECT_TRUE(Host.ScreenOnly);
}

TEST_F(WindowManagerTest, FullscreenOnThePrimaryArrangesOnTheOtherMonitor) {
    Host.Enabled = Host.FullScreen = true;
    // Fills the primary monitor, so the other windows have to go to the second one.
    Output.Rect = {0, 0, 1000, 800};
    Wm.ArrangeWindowsStandard();
    // The left 0.6 of the second work area at its full height: 600 wide and 780 high, not the 800
    // of the bounds.
    EXPECT_EQ(Main.Rect, QRect(1000, 0, 600, 780));
    // The top is at 0.4 of the work area, 0.4 * 780 = 312, and the height is the remaining 468.
    EXPECT_EQ(Container.Rect, QRect(1600, 312, 400, 468));
    EXPECT_EQ(Output.Rect, QRect(0, 0, 1000, 800));
    EXPECT_EQ(Tools.Dock, QStringLiteral("PageControl_ToolsWindow"));
}

TEST_F(WindowManagerTest, AFailedSaveKeepsTheOldConfiguration) {
    ASSERT_TRUE(Wm.SaveWindowSettings(-1));
    QFile old(File(-1));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    const QByteArray before = old.readAll();
    old.close();
    // The temporary file cannot be made: a folder is in its place.
    ASSERT_TRUE(QDir().mkpath(File(-1) + QStringLiteral(".tmp/blocked")));
    // Differs from the saved place, so a write that went through anyway would change the file's
    // bytes.
    Main.Rect = {1, 2, 3, 4};
    EXPECT_FALSE(Wm.SaveWindowSettings(-1));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), before);
    EXPECT_EQ(Host.Lines.last(), QStringLiteral("KTR windowmanager: Saving window positions(-1) FAILED"));
    // The request must be given back after a failure too, or later saves would be refused.
    EXPECT_EQ(WindowManagerRequest.load(), 0);
}

TEST_F(WindowManagerTest, UserSlots) {
    // No name given: nothing saved, the slot stays unstored.
    EXPECT_FALSE(Wm.SaveUserWindows(2));
    EXPECT_FALSE(QFile::exists(File(2)));
    EXPECT_FALSE(Host.Global->ReadBool(QStringLiteral("WindowSettingsNr2"), QStringLiteral("Stored"), false));
    // Just outside the user slots on either side; neither saving nor activating may accept them.
    for (int tag : {0, 6}) {
        EXPECT_FALSE(Wm.SaveUserWindows(tag));
        EXPECT_FALSE(Wm.ActivateUser(tag));
    }
    Host.Answer = QStringLiteral("Show night");
    EXPECT_TRUE(Wm.SaveUserWindows(2));
    // The name has to be asked before the playback lock is taken, because a question waits for the
    // operator and would hold up playback meanwhile.
    EXPECT_FALSE(Host.AskedUnderLock) << "the slot's name was asked while the playback lock was held";
    // Every successful hold was given back, also on the cancelled and refused attempts before.
    EXPECT_EQ(Host.PlaybackHeld, 0);
    EXPECT_TRUE(Host.Global->ReadBool(QStringLiteral("WindowSettingsNr2"), QStringLiteral("Stored"), false));
    EXPECT_EQ(Host.Global->ReadString(QStringLiteral("WindowSettingsNr2"), QStringLiteral("Comment"), QString()),
              QStringLiteral("Show night"));
    Main.Rect = {0, 0, 1, 1};
    EXPECT_TRUE(Wm.ActivateUser(2));
    EXPECT_EQ(Main.Rect, QRect(100, 50, 600, 400));
    // Busy or without the playback lock: nothing is written.
    Host.LockFree = false;
    EXPECT_FALSE(Wm.SaveWindowSettings(-1));
    Host.LockFree = true;
    // Any work already requested blocks both directions, although the playback lock is free again.
    WindowManagerRequest.store(4);
    EXPECT_FALSE(Wm.SaveWindowSettings(-1));
    EXPECT_FALSE(Wm.RestoreWindowSettings(-1));
}

// A user arrangement whose file cannot be written: the slot keeps the name
// and the arrangement it had (a slot never saved stays unstored), and the
// operator is told once.
TEST_F(WindowManagerTest, AUserArrangementThatCannotBeSavedStaysAsItWasAndTheOperatorIsTold) {
    const QString oldName = QStringLiteral("Show night");
    Host.Answer = oldName;
    // Gives slot 3 a name and an arrangement that the failed save below could damage.
    ASSERT_TRUE(Wm.SaveUserWindows(3));
    QFile saved(File(3));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    // Slot 3 has something to lose, slot 4 was not saved before. Both must look the same after the
    // failure as before it.
    const struct {
        int Slot;
        bool StoredBefore;
        QString Comment;
    } cases[] = {{3, true, oldName}, {4, false, QString()}};
    test::TBoxRecorder boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Slot);
        // The recorder collects over all passes, so it is emptied to check for exactly one message
        // per slot.
        boxes.Clear();
        // The temporary file cannot be made: a folder is in its place.
        ASSERT_TRUE(QDir().mkpath(File(c.Slot) + QStringLiteral(".tmp/blocked")));
        // A new name is given, so the failure comes after the question; this name must not reach
        // the global settings.
        Host.Answer = QStringLiteral("Rehearsal");
        Main.Rect = {1, 2, 3, 4};
        EXPECT_FALSE(Wm.SaveUserWindows(c.Slot));
        const QString section = QStringLiteral("WindowSettingsNr") + QString::number(c.Slot);
        EXPECT_EQ(Host.Global->ReadBool(section, QStringLiteral("Stored"), false), c.StoredBefore);
        EXPECT_EQ(Host.Global->ReadString(section, QStringLiteral("Comment"), QString()), c.Comment);
        EXPECT_EQ(boxes.Captions, QStringList{QStringLiteral("Saving window-arrangement failed")});
        EXPECT_EQ(WindowManagerRequest.load(), 0);
    }
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Byte for byte the earlier file, although the main window has another place now.
    EXPECT_EQ(saved.readAll(), before);
    EXPECT_FALSE(QFile::exists(File(4)));
}

TEST_F(WindowManagerTest, ToggleHidesAShownFloatingWindowAndShowsItAgain) {
    Main.IsActive = true;
    // Toggling the active, shown window hides it, and the result is false because nothing was
    // brought forward.
    EXPECT_FALSE(Wm.Activate_AForm(&Main, true, false));
    EXPECT_FALSE(Main.IsVisible);
    // With the main window gone the focus goes to the output.
    EXPECT_EQ(Output.Focused, 1);
    EXPECT_EQ(WindowManagerRequest.load(), 1);
    // The fake does not lose its activity by being hidden, so the test takes it away.
    Main.IsActive = false;
    EXPECT_TRUE(Wm.Activate_AForm(&Main, true, false));
    EXPECT_TRUE(Main.IsVisible);
    EXPECT_EQ(Main.Raised, 1);
    // Bring to front of a shown window changes nothing.
    Main.IsActive = true;
    // The second argument false asks for bringing forward without toggling, so an active window is
    // neither hidden nor raised again.
    EXPECT_FALSE(Wm.Activate_AForm(&Main, false, false));
    EXPECT_TRUE(Main.IsVisible);
    EXPECT_EQ(Main.Raised, 1);
    // No window at all is accepted and gives false.
    EXPECT_FALSE(Wm.Activate_AForm(nullptr, true, true));
}

TEST_F(WindowManagerTest, TheProtectedOutputIsNeverHidden) {
    // An output that is on and fullscreen must survive the toggle, with either value of the last
    // argument.
    Host.Enabled = Host.FullScreen = true;
    Output.IsActive = true;
    Wm.Activate_AForm(&Output, true, false);
    EXPECT_TRUE(Output.IsVisible);
    Wm.Activate_AForm(&Output, true, true);
    EXPECT_TRUE(Output.IsVisible);
}

TEST_F(WindowManagerTest, ADockedWindowSelectsItsTabAndRaisesTheContainer) {
    Tools.IsVisible = true;
    // The container is in the worst state: invisible, marked as hidden by the manager and
    // minimised. Selecting the tab alone would show nothing, so all three have to be undone.
    Container.IsVisible = false;
    Container.Hidden = true;
    Container.State = wsMinimized;
    EXPECT_TRUE(Wm.Activate_AForm(&Tools, true, false));
    EXPECT_TRUE(Tools.PageSelected);
    EXPECT_TRUE(Container.IsVisible);
    EXPECT_FALSE(Container.Hidden);
    EXPECT_EQ(Container.State, wsNormal);
    EXPECT_EQ(Container.Raised, 1);
    // Shown and active: a docked window is never hidden by the toggle.
    Tools.IsActive = true;
    // Hiding would apply to a floating window in this state; a docked one only has its tab
    // selected.
    Wm.Activate_AForm(&Tools, true, false);
    EXPECT_TRUE(Tools.IsVisible);
}

TEST_F(WindowManagerTest, AWindowIsMovedOffARenderedMonitorAndPulledInside) {
    Host.Enabled = Host.FullScreen = true;
    // Bit 0: the first monitor shows the output, the second one is free.
    Host.RenderedMask = 1;
    Output.Rect = {0, 0, 1000, 800};
    Container.Rect = {700, 600, 400, 300};
    Container.IsVisible = false;
    EXPECT_TRUE(Wm.Activate_AForm(&Container, false, true));
    // Moved by the monitors' offset to 1700,600 and then pulled inside: 2000 - 400 = 1600 and 800
    // - 300 = 500. The limit is the monitor's full bounds; its 780 high work area would have given
    // 480.
    EXPECT_EQ(Container.Rect, QRect(1600, 500, 400, 300));
    EXPECT_TRUE(Container.IsVisible);
    // With one monitor only, rendered, the window stays hidden.
    Host.Screens.pop_back();
    Container.Rect = {100, 100, 200, 200};
    Container.IsVisible = false;
    // There is no other monitor to go to, so the call gives false and changes neither place nor
    // visibility.
    EXPECT_FALSE(Wm.Activate_AForm(&Container, false, true));
    EXPECT_FALSE(Container.IsVisible);
    EXPECT_EQ(Container.Rect, QRect(100, 100, 200, 200));
}

TEST_F(WindowManagerTest, ScreenOnlyMinimisesAllAndRestoresEachState) {
    // Differs from the main window's state, so that a restore which simply sets all windows to
    // normal fails.
    Container.State = wsMaximized;
    Wm.ScreenOnlyExecute();
    EXPECT_TRUE(Host.ScreenOnly);
    EXPECT_EQ(Main.State, wsMinimized);
    EXPECT_EQ(Container.State, wsMinimized);
    EXPECT_EQ(Output.State, wsNormal);
    // The update reports the mode as on as long as the windows are down because of it.
    EXPECT_TRUE(Wm.ScreenOnlyUpdate());
    Wm.ScreenOnlyExecute();
    EXPECT_FALSE(Host.ScreenOnly);
    EXPECT_EQ(Main.State, wsNormal);
    EXPECT_EQ(Container.State, wsMaximized);
    // Counted over both calls together, so a change in how often either one focuses the output
    // shows here.
    EXPECT_EQ(Output.Focused, 4);
    EXPECT_FALSE(Wm.ScreenOnlyUpdate());
}

// Minimised by "Screen only", each window brought forward on its own (the
// Window menu, its key) comes back in the state it had: maximised or normal.
TEST_F(WindowManagerTest, AWindowBroughtBackFromScreenOnlyTakesItsOwnState) {
    Container.State = wsMaximized;
    Main.State = wsNormal;
    Wm.ScreenOnlyExecute();
    ASSERT_EQ(Container.State, wsMinimized);
    ASSERT_EQ(Main.State, wsMinimized);
    // One at a time and without ending "Screen only" first, so each window has to find its own
    // earlier state. Both are inactive, so the toggle brings them forward instead of hiding them.
    for (TFakeWindow* w : {&Container, &Main}) {
        SCOPED_TRACE(w->FName.toStdString());
        EXPECT_TRUE(Wm.Activate_AForm(w, true, false));
        EXPECT_TRUE(w->IsVisible);
    }
    EXPECT_EQ(Container.State, wsMaximized);
    EXPECT_EQ(Main.State, wsNormal);
}

} // namespace

namespace {

TEST_F(WindowManagerTest, TheActivationKeysToggleTheirWindows) {
    QObject owner;
    // The shortcut texts are looked up through a keyboard layout; a named one keeps them
    // independent of the machine the test runs on.
    TNamedKeyboardLayout layout(QStringLiteral("us"));
    TMainActionRegistry actions(&owner, &layout);
    BindWindowManagerActions(actions, Wm);
    struct TCase {
        const char* Action;
        const char* Caption;
        const char* Keys;
    };
    // Several keys of one action are joined by a semicolon, the main one first.
    for (const TCase c : {TCase{"Action_ShortCut_ActivateQuovantaOutputwindow", "Activate screen", "F4"},
                          TCase{"Action_ShortCut_ActivateMultitrackEditor", "Activate MultitrackEditor", "F5;Esc"},
                          TCase{"Action_ShortCut_ActivateToolsWindow", "Activate ToolsWindow", "F8"}}) {
        EXPECT_EQ(actions.Action(QLatin1String(c.Action))->text(), QLatin1String(c.Caption));
        EXPECT_EQ(actions.ShortCutText(QLatin1String(c.Action)), QLatin1String(c.Keys));
    }
    Output.IsActive = true;
    actions.Action(QStringLiteral("Action_ShortCut_ActivateQuovantaOutputwindow"))->trigger();
    EXPECT_FALSE(Output.IsVisible);
    Output.IsActive = false;
    actions.Action(QStringLiteral("Action_ShortCut_ActivateQuovantaOutputwindow"))->trigger();
    EXPECT_TRUE(Output.IsVisible);
    // Windows this program does not have yet are skipped.
    actions.Action(QStringLiteral("Action_ShortCut_ActivateWaveEditor"))->trigger();
    actions.Action(QStringLiteral("Action_ScreenOnly"))->trigger();
    EXPECT_TRUE(Host.ScreenOnly);
}

} // namespace

namespace {

TEST_F(WindowManagerTest, TheTrayMenuShowsAndHidesTheMainWindow) {
    QObject owner;
    TNamedKeyboardLayout layout(QStringLiteral("us"));
    TMainActionRegistry actions(&owner, &layout);
    // The test owns the menu. It is declared after the actions, so it is destroyed before them.
    std::unique_ptr<QMenu> menu(BuildTaskbarIconMenu(actions, Wm, nullptr));
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Start"), QStringLiteral("Pause"), QStringLiteral("Stop"), QStringLiteral("-"),
                                  QStringLiteral("Screen only"), QStringLiteral("-"), QStringLiteral("Show main window"),
                                  QStringLiteral("Hide main window"), QStringLiteral("-"), QStringLiteral("Restore / Activate"),
                                  QStringLiteral("Minimize / Hide"), QStringLiteral("-"), QStringLiteral("Exit"),
                                  QStringLiteral("-"), QStringLiteral("Close this menu")}));
    // Gives the first entry with this text. The cast on the last return is needed because both
    // returns of the lambda must have the same type.
    auto entry = [&](const QString& Text) {
        for (QAction* a : menu->actions())
            if (a->text() == Text)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    // The menu is not opened here, so the signal is sent by hand; the check marks are brought up
    // to date on it.
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(entry(QStringLiteral("Show main window"))->isChecked());
    entry(QStringLiteral("Hide main window"))->trigger();
    EXPECT_FALSE(Main.IsVisible);
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(entry(QStringLiteral("Hide main window"))->isChecked());
    EXPECT_FALSE(entry(QStringLiteral("Show main window"))->isChecked());
    entry(QStringLiteral("Show main window"))->trigger();
    EXPECT_TRUE(Main.IsVisible);
    entry(QStringLiteral("Minimize / Hide"))->trigger();
    EXPECT_EQ(Main.State, wsMinimized);
    Q_EMIT menu->aboutToShow();
    // A minimised window counts as hidden for the check marks, although IsVisible is still true.
    EXPECT_TRUE(entry(QStringLiteral("Hide main window"))->isChecked());
}

// Minimised from the tray menu, the main window comes back from its
// "Restore / Activate" and "Show main window" in the state it had.
TEST_F(WindowManagerTest, TheTrayBringsTheMainWindowBackInItsOwnState) {
    QObject owner;
    TNamedKeyboardLayout layout(QStringLiteral("us"));
    TMainActionRegistry actions(&owner, &layout);
    std::unique_ptr<QMenu> menu(BuildTaskbarIconMenu(actions, Wm, nullptr));
    auto entry = [&](const QString& Text) {
        for (QAction* a : menu->actions())
            if (a->text() == Text)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    // Two states and two ways back make four passes. Each ends with the window restored, so the
    // next one starts from a shown window.
    for (const int state : {wsMaximized, wsNormal})
        for (const char* back : {"Restore / Activate", "Show main window"}) {
            SCOPED_TRACE(std::string(back) + (state == wsMaximized ? " maximised" : " normal"));
            // Set before minimising, since that is the moment at which the state has to be
            // remembered.
            Main.State = state;
            entry(QStringLiteral("Minimize / Hide"))->trigger();
            ASSERT_EQ(Main.State, wsMinimized);
            entry(QLatin1String(back))->trigger();
            EXPECT_EQ(Main.State, state);
            EXPECT_TRUE(Main.IsVisible);
        }
}

} // namespace

namespace {

// The texts in menu order with a dash for each separator, so a whole menu can be compared as one
// list.
QStringList MenuTexts(const QMenu& Menu) {
    QStringList texts;
    for (QAction* a : Menu.actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

// The first entry with exactly this text, or null if there is none.
QAction* Entry(const QMenu& Menu, const QString& Text) {
    for (QAction* a : Menu.actions())
        if (a->text() == Text)
            return a;
    return nullptr;
}

TEST_F(WindowManagerTest, TheWindowMenuHasAnEntryPerWindowAndRebuildsItsOwnEntriesOnly) {
    QObject owner;
    TNamedKeyboardLayout layout(QStringLiteral("us"));
    TMainActionRegistry actions(&owner, &layout);
    BindWindowManagerActions(actions, Wm);
    QMenu menu;
    // Stands for an entry that is not generated; it has to survive both runs.
    menu.addAction(QStringLiteral("Standard arrangement"));
    UpdateWindowsMenu(&menu, Wm, actions);
    // A second run replaces the generated entries and keeps the fixed one.
    UpdateWindowsMenu(&menu, Wm, actions);
    // The generated entries come before the fixed one and follow the manager's order, not the
    // order of adding: the tool window, added first, is last and carries a prefix.
    EXPECT_EQ(MenuTexts(menu), (QStringList{QStringLiteral("FormMehrspurEditor"), QStringLiteral("FormQuovantaOutput"),
                                            QStringLiteral("FormKTRToolsContainer"), QStringLiteral(" - Tool: FormExplorer"),
                                            QStringLiteral("Standard arrangement")}));
    QMenu* main = Entry(menu, QStringLiteral("FormMehrspurEditor"))->menu();
    // Only the tool window has the docking entries; the main window gets just show and hide.
    EXPECT_EQ(MenuTexts(*main), (QStringList{QStringLiteral("Activate / Show [FormMehrspurEditor]"),
                                             QStringLiteral("Hide [FormMehrspurEditor]")}));
    // The action has two keys, F5 and Esc; the menu shows the first.
    EXPECT_EQ(main->actions().first()->shortcut(), QKeySequence(Qt::Key_F5));
    QMenu* tool = Entry(menu, QStringLiteral(" - Tool: FormExplorer"))->menu();
    EXPECT_EQ(MenuTexts(*tool), (QStringList{QStringLiteral("Activate / Show [FormExplorer]"),
                                             QStringLiteral("Hide [FormExplorer]"), QStringLiteral("-"),
                                             QStringLiteral("Dock [FormExplorer] to Tools"),
                                             QStringLiteral("Un-Dock [FormExplorer] from Tools")}));
    Entry(*tool, QStringLiteral("Un-Dock [FormExplorer] from Tools"))->trigger();
    EXPECT_TRUE(Tools.Floating());
    Entry(*tool, QStringLiteral("Dock [FormExplorer] to Tools"))->trigger();
    EXPECT_FALSE(Tools.Floating());
    Output.IsActive = true;
    // Goes through the submenu of the output. The output is neither fullscreen nor enabled here,
    // so it may be hidden.
    Entry(*Entry(menu, QStringLiteral("FormQuovantaOutput"))->menu(), QStringLiteral("Hide [FormQuovantaOutput]"))->trigger();
    EXPECT_FALSE(Output.IsVisible);
    Entry(*Entry(menu, QStringLiteral("FormQuovantaOutput"))->menu(),
          QStringLiteral("Activate / Show [FormQuovantaOutput]"))->trigger();
    EXPECT_TRUE(Output.IsVisible);
}

TEST(ThemeMenu, ListsTheThemesChecksTheActiveOneAndActivatesThePickedOne) {
    const QString folder = marlith::test::TestHome() + QStringLiteral("/themes_menu");
    QDir().mkpath(folder);
    // A user theme is a file in the folder, and its name without the extension is the name in the
    // menu.
    QFile user(folder + QStringLiteral("/Stage.ini"));
    ASSERT_TRUE(user.open(QIODevice::WriteOnly));
    user.write("[Global Settings]\r\n");
    user.close();
    TKTR_ThemeManager themes(nullptr, folder);
    // Written in lower case while the file says "Stage": the check mark below proves that the name
    // is matched without regard to case.
    themes.SetActiveThemeName(QStringLiteral("stage"));
    QMenu menu;
    // Unlike the window menu this one is replaced completely, so this entry must not be in the
    // expected list.
    menu.addAction(QStringLiteral("old entry"));
    int edits = 0;
    UpdateThemeMenu(&menu, themes, [&] { ++edits; });
    QStringList expected;
    themes.ApplyThemesToStrings(expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("Stage")));
    // The built-in themes and the one user theme, with nothing listed twice.
    EXPECT_EQ(expected.size(), TKTR_ThemeManager::BuiltInThemeNames().size() + 1);
    expected << QStringLiteral("-") << QStringLiteral("Edit...");
    EXPECT_EQ(MenuTexts(menu), expected);
    // Goes over every entry, so it also proves that neither the separator nor "Edit..." is
    // checked.
    for (QAction* a : menu.actions())
        EXPECT_EQ(a->isChecked(), a->text() == QLatin1String("Stage")) << a->text().toStdString();
    Entry(menu, TKTR_ThemeManager::BuiltInThemeNames().first())->trigger();
    Entry(menu, QStringLiteral("Edit..."))->trigger();
    // Gives anything the two entries queued a chance to run before the results are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(themes.ActiveThemeName(), TKTR_ThemeManager::BuiltInThemeNames().first());
    EXPECT_EQ(edits, 1);
}

} // namespace
