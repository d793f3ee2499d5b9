// The screen set: the real main window with the real timeline and track
// classes on an X display, a generated show (a control track, two wave
// tracks and an object track) saved and opened again, and the main states
// written as pictures for a person to look at: empty, show open, zoomed in
// and out, each track kind, a command selected, playing, each tool-window
// tab and each settings page, then the open show, the tool windows and the
// settings pages again in the program's default dark style. Every window
// pictured is checked for what a person would see cut (ClippedWidgets).
// tools/screens.sh runs the writer into a folder; the suite runs it into a
// temporary folder and compares a few of the pictures with reference
// pictures. Texts that differ from run to run
// (build date, passing hint, update rate) are masked.

#include "EditorFixture.h"
#include "ScreenSetShow.h"
#include "ClippedWidgets.h"
#include "ScreenShots.h"
#include "audio/forms/WaveSpurControl.h"
#include "control/Control_Commands.h"
#include "core/forms/Form_Info.h"
#include "control/forms/Control_SpurControl.h"
#include "control/forms/Form_Comments.h"
#include "control/forms/Form_KTR_HTTP_Server.h"
#include "editors/forms/Form_CurveEditor.h"
#include "interactivity/forms/Form_CaptureServer.h"
#include "network/links/forms/Form_KTR_PJLink_Client.h"
#include "network/links/forms/Form_KTR_TCPIP_Client.h"
#include "network/links/forms/Form_KTR_TCPIP_Server.h"
#include "network/links/forms/Form_ZRL_LAN_Adapter.h"
#include "network/shownet/forms/Form_KTR_NETClient.h"
#include "core/Global_Log.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "editor/forms/tools/Form_Explorer.h"
#include "editor/forms/tools/Form_KTRToolsContainer.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "scene/forms/Quovanta_SpurControl.h"
#include "support/PictureCompare.h"
#include "timeline/forms/MehrSpurControl.h"
#include "ui/ApplicationStyles.h"
#include "wave/forms/Form_MediaPlayer.h"
#include "wave/forms/Form_WaveEditor.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QWindow>
#include <cstdlib>

namespace marlith::test {

namespace screenset {

using namespace marlith::editortest;

void QuietLog(const QString&, bool, const QString&, bool) {}

QString ReferencePath(const QString& Name) {
    return QStringLiteral(MARLITH_FIXTURES_DIR "/editor/screens/") + Name + QStringLiteral(".png");
}

QImage Grab(QWidget* W) {
    QApplication::processEvents();
    QApplication::sync();
    return QGuiApplication::primaryScreen()->grabWindow(W->winId()).toImage();
}

// The window size: MARLITH_SCREENS_SIZE ("1920x1080") or the given one.
QSize ScreenSize(QSize Default) {
    const QStringList parts = QString::fromLocal8Bit(qgetenv("MARLITH_SCREENS_SIZE")).split(QLatin1Char('x'));
    if (parts.size() == 2 && parts[0].toInt() > 200 && parts[1].toInt() > 200)
        return QSize(parts[0].toInt(), parts[1].toInt());
    return Default;
}

// A caption as part of a file name: lower case, without spaces or slashes.
QString FileNamePart(const QString& Caption) {
    return Caption.toLower().remove(QLatin1Char(' ')).replace(QLatin1Char('/'), QLatin1Char('-'));
}

} // namespace screenset
using namespace screenset;

class TScreenSetTest : public TMainWindowOnScreenTest {
protected:
    void BeforeMainWindow() override {
        SetLogHook(&QuietLog);
        // Once per process: each registers its command classes only the
        // first time, so the registry is not cleared between the tests.
        TControlSpurControl::RegisterClass();
        TWaveSpurControl::RegisterClass();
        RegisterQuovantaSpurControlClasses();
        InstallMehrSpurControlFactory();
    }
    void TearDown() override {
        Settings.reset();
        Container.reset();
        ToolForms.clear();
        TMainWindowOnScreenTest::TearDown();
    }
    // The idle passes reach the timeline too.
    void Passes() override {
        for (int i = 0; i < 3; ++i) {
            Now += 250;
            bool done = false;
            Main->Application_UpdateMainProcessing(done);
            if (TMehrSpurControl* tl = Timeline())
                tl->IdleAction(Now);
            QApplication::processEvents();
        }
    }
    QImage MainScreen() { return Screen(); }
    TMehrSpurControl* Timeline() const {
        TMehrSpurControlView* c = nullptr;
        return Main && Main->AssignedMehrSpurControl(c) ? dynamic_cast<TMehrSpurControl*>(c) : nullptr;
    }
    QImage TimelineScreen() {
        const QImage shot = MainScreen();
        TMehrSpurControl* tl = Timeline();
        if (!tl)
            return QImage();
        // The tracks with the area bar and its ruler above them.
        QRect area(tl->mapTo(Main.get(), QPoint(0, 0)), tl->size());
        if (QWidget* bar = tl->ScrollBarPanel())
            area |= QRect(bar->mapTo(Main.get(), QPoint(0, 0)), bar->size());
        return shot.copy(area);
    }
    // The panel of the first track of a class, cut out of the main window.
    QImage TrackScreen(TSpurControlClass Class) {
        const QImage shot = MainScreen();
        TMehrSpurControl* tl = Timeline();
        for (int32_t i = 0; tl && i < tl->GetTrackCount(); ++i)
            if (tl->Tracks(i)->SpurControlClass() == Class) {
                QWidget* panel = tl->TrackPanels(i);
                return shot.copy(QRect(panel->mapTo(Main.get(), QPoint(0, 0)), panel->size()));
            }
        return QImage();
    }

    // The generated show: made in a new tab, saved, closed and opened again
    // as the operator would open it.
    bool OpenGeneratedShow() {
        const QString name = Temp.path() + QStringLiteral("/Screens.KTR_Project_Quovanta_Veldt");
        if (!Main->Sheet_Open(name, true))
            return false;
        TMehrSpurControl* tl = Timeline();
        if (!tl)
            return false;
        tl->AddTrack(-1, ControlSpurControlClass(), false, false);
        tl->AddTrack(-1, WaveSpurControlClass(), false, false);
        tl->AddTrack(-1, WaveSpurControlClass(), false, false);
        tl->AddTrack(-1, QuovantaObjectSpurControlClass(), false, false);
        AddScreenSetCommands(tl->CommandListManager());
        if (!Main->Project_Save() || !Main->Project_Close())
            return false;
        Main->OpenQueuedFile(name);
        return Timeline() != nullptr && Timeline()->GetTrackCount() == 4;
    }

    // One picture into Dir as "NN_name.png", numbered in the order written.
    void Save(const QString& Name, const QImage& Image) {
        const QString file =
            QStringLiteral("%1/%2_%3.png").arg(Dir).arg(Written.size() + 1, 2, 10, QLatin1Char('0')).arg(Name);
        if (!Image.isNull() && Image.save(file))
            Written << file;
        else
            ADD_FAILURE() << "not written: " << file.toStdString();
    }
    // A window's picture, and what in it a person would see cut.
    void SaveWindow(const QString& Name, QWidget* Window) {
        Save(Name, Grab(Window));
        const QStringList cut = ClippedWidgets(Window);
        EXPECT_TRUE(cut.isEmpty()) << Name.toStdString() << ":\n  " << cut.join(QStringLiteral("\n  ")).toStdString();
    }

    // The main window's picture, and what on it a person would see cut.
    void SaveMain(const QString& Name) {
        Save(Name, MainScreen());
        const QStringList cut = ClippedWidgets(Main.get());
        EXPECT_TRUE(cut.isEmpty()) << Name.toStdString() << ":\n  " << cut.join(QStringLiteral("\n  ")).toStdString();
    }

    // The main window's states, from empty to playing; false when the
    // generated show did not open.
    bool WriteMainStates() {
        SaveMain(QStringLiteral("empty"));
        if (!OpenGeneratedShow()) {
            ADD_FAILURE() << "the generated show did not open";
            return false;
        }
        TMehrSpurControl* tl = Timeline();
        tl->SetPositionBereich(0, 600000000);
        SaveMain(QStringLiteral("project_open"));
        tl->SetPositionBereich(25000000, 5000000);
        SaveMain(QStringLiteral("zoomed_in"));
        tl->SetPositionBereich(0, 36000000000);
        SaveMain(QStringLiteral("zoomed_out"));
        tl->SetPositionBereich(0, 600000000);
        Save(QStringLiteral("track_control"), TrackScreen(ControlSpurControlClass()));
        Save(QStringLiteral("track_wave"), TrackScreen(WaveSpurControlClass()));
        Save(QStringLiteral("track_object"), TrackScreen(QuovantaObjectSpurControlClass()));
        for (int32_t i = 0; i < tl->GetTrackCount(); ++i)
            if (auto* object = dynamic_cast<TQuovantaObjectSpurControl*>(tl->Tracks(i))) {
                object->SubtrackArrangement_All(false);
                tl->TrackPanels(i)->SetPredefinedTrackHeight(pth_Standard, false);
                tl->ScrollInViewTrackNr(i);
            }
        SaveMain(QStringLiteral("track_object_all_rows"));
        // All rows squeezed into 190 pixels: the captions that do not fit
        // their rows are left out.
        for (int32_t i = 0; i < tl->GetTrackCount(); ++i)
            if (dynamic_cast<TQuovantaObjectSpurControl*>(tl->Tracks(i))) {
                tl->TrackPanels(i)->resize(tl->TrackPanels(i)->width(), 190);
                tl->ScrollInViewTrackNr(0);
            }
        SaveMain(QStringLiteral("track_object_squeezed"));
        if (TCommandListmanager* m = tl->CommandListManager()) {
            if (TCommandList* l = m->GetCommandList(TControlCommand::Class(), 0, false); l && l->GetCommandCount() > 1)
                m->Select(l->GetCommand(1));
        }
        SaveMain(QStringLiteral("command_selected"));
        Media->SetStatus(msPlaying);
        tl->SetLocator(70000000);
        SaveMain(QStringLiteral("playing"));
        Media->SetStatus(msStopped);
        return true;
    }

    // The tool windows in their container, one picture per tab, and each
    // page of the global settings; Prefix starts each name.
    void WriteWindows(const QString& Prefix) {
        if (!Container) {
            Container = std::make_unique<TFormKTRToolsContainer>();
            Container->resize(420, 520);
            // Every tool window and editor the program docks there.
            QWidget* owner = Container.get();
            for (TFormKTR* form : std::initializer_list<TFormKTR*>{
                     new TFormExplorer(owner), new TFormInfos(owner), new TFormMediaPlayer(owner),
                     new TFormWaveEditor(owner), new TFormComments(owner), new TForm_KTR_NETClient(owner),
                     new TFormCurveEditor(owner), new TFormKTRPJLinkClient(owner), new TFormKTRTCPIPClient(owner),
                     new TFormKTRTCPIPServer(owner), new TFormKTR_LAN_Adapter_Manager(owner),
                     new TFormCaptureServer(owner), new TFormKTR_HTTP_Server(owner)}) {
                ToolForms.emplace_back(form);
                Container->DockToolWindow(form);
                // Shown as the window manager shows a docked window.
                form->show();
            }
        }
        Container->show();
        EXPECT_TRUE(WaitExposed(Container.get()));
        for (int i = 0; i < Container->PageControl_ToolsWindow()->count(); ++i) {
            Container->PageControl_ToolsWindow()->setCurrentIndex(i);
            SaveWindow(Prefix + QStringLiteral("tool_") + FileNamePart(Container->PageControl_ToolsWindow()->tabText(i)),
                       Container.get());
        }
        Container->hide();

        if (!Settings) {
            TGlobalSettingsDialogHooks hooks;
            hooks.ShuttingDown = [] { return false; };
            hooks.MediaManager = [this] { return Media.get(); };
            hooks.SoundDevices = [] { return QStringList{QStringLiteral("Default output")}; };
            hooks.Presenter = [this] { return Presenter; };
            hooks.SetPresenter = [this](const TGlobalSettingsPresenter& P) { Presenter = P; };
            Settings = std::make_unique<TGlobalSettingsDLG>(hooks);
        }
        Settings->Execute(QString(), QString());
        TForm_GlobalSettingsDLG* f = Settings->Form();
        EXPECT_TRUE(WaitExposed(f));
        for (int i = 0; i < f->PageControl_GlobalSettings->count(); ++i) {
            if (!f->PageControl_GlobalSettings->isTabVisible(i))
                continue;
            f->PageControl_GlobalSettings->setCurrentIndex(i);
            SaveWindow(Prefix + QStringLiteral("settings_") +
                           f->PageControl_GlobalSettings->widget(i)->objectName().mid(9).toLower(),
                       f);
        }
        f->hide();
    }

    // The whole set into OutDir: the main states and the windows in the
    // test's fixed look, then the open show and the windows again in the
    // program's default (dark) style; the names written.
    QStringList WriteScreenSet(const QString& OutDir) {
        Dir = OutDir;
        Written.clear();
        QDir().mkpath(Dir);
        if (!WriteMainStates())
            return Written;
        WriteWindows(QString());
        QString error;
        EXPECT_TRUE(StyleManager().SetActiveStyle(QString::fromLatin1(DefaultApplicationStyleName), error))
            << error.toStdString();
        SaveMain(QStringLiteral("dark_project_open"));
        WriteWindows(QStringLiteral("dark_"));
        // The fixed look again for the tests after this one.
        qApp->setStyleSheet(QString());
        FixScreenLook();
        return Written;
    }

    // A container gives its docked windows back to its owner when it goes,
    // as the program's forms own them; the fixture is that owner here.
    std::vector<std::unique_ptr<TFormKTR>> ToolForms;
    std::unique_ptr<TFormKTRToolsContainer> Container;
    std::unique_ptr<TGlobalSettingsDLG> Settings;
    TGlobalSettingsPresenter Presenter;
    QString Dir;
    QStringList Written;
};

// The whole set, into MARLITH_SCREENS_DIR when given (tools/screens.sh),
// else into a temporary folder: at least 20 pictures, none of them blank.
TEST_F(TScreenSetTest, WritesTheScreenSet) {
    ShowMain(ScreenSize(QSize(1280, 800)));
    QTemporaryDir out;
    const QString given = QString::fromLocal8Bit(qgetenv("MARLITH_SCREENS_DIR"));
    const QStringList written = WriteScreenSet(given.isEmpty() ? out.path() : given);
    EXPECT_GE(written.size(), 20);
    for (const QString& file : written) {
        const QImage image(file);
        ASSERT_FALSE(image.isNull()) << file.toStdString();
        // A picture of one colour would be a window that never painted.
        const QRgb first = image.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; y += 7)
            for (int x = 0; x < image.width() && !varied; x += 7)
                varied = image.pixel(x, y) != first;
        EXPECT_TRUE(varied) << file.toStdString();
    }
}

// The check finds what it is there to find (a text cut, a child outside, a
// field squeezed, a field's hint cut, a view that cannot reach its content, a
// tab bar without room), and passes what fits.
TEST(TClippedWidgetsTest, FindsCutTextsChildrenOutsideAndTabsWithoutRoom) {
    if (std::getenv("MARLITH_NO_X_DISPLAY"))
        GTEST_SKIP() << "no X display";
    FixScreenLook();
    QWidget window;
    window.resize(300, 120);
    auto* panel = new QWidget(&window);
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setGeometry(0, 0, 200, 100);
    auto* fits = new QLabel(QStringLiteral("Fits"), panel);
    fits->setObjectName(QStringLiteral("Fits"));
    fits->setGeometry(4, 4, 80, 16);
    auto* cut = new QLabel(QStringLiteral("A caption far wider than its label"), panel);
    cut->setObjectName(QStringLiteral("Cut"));
    cut->setGeometry(4, 24, 40, 16);
    auto* wrapped = new QLabel(QStringLiteral("A caption far wider than its label"), panel);
    wrapped->setObjectName(QStringLiteral("Wrapped"));
    wrapped->setWordWrap(true);
    wrapped->setGeometry(4, 44, 40, 50);
    auto* outside = new QCheckBox(QStringLiteral("On"), panel);
    outside->setObjectName(QStringLiteral("Outside"));
    outside->setGeometry(170, 80, 60, 18);
    auto* squeezed = new QLineEdit(QStringLiteral("1"), panel);
    squeezed->setObjectName(QStringLiteral("Squeezed"));
    squeezed->setGeometry(100, 4, 60, 6);
    auto* hint = new QLineEdit(panel);
    hint->setObjectName(QStringLiteral("Hint"));
    hint->setPlaceholderText(QStringLiteral("A hint far wider than its field"));
    hint->setGeometry(100, 30, 40, 22);
    auto* view = new QScrollArea(panel);
    view->setObjectName(QStringLiteral("View"));
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* wide = new QWidget;
    wide->resize(150, 10);
    view->setWidget(wide);
    view->setGeometry(100, 56, 50, 40);
    auto* tabs = new QTabBar(&window);
    tabs->setObjectName(QStringLiteral("Tabs"));
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideNone);
    for (const char* t : {"General", "Sound", "Screens", "Network"})
        tabs->addTab(QLatin1String(t));
    tabs->setGeometry(200, 0, 100, 24);
    window.show();
    ASSERT_TRUE(WaitExposed(&window));

    const QString found = ClippedWidgets(&window).join(QLatin1Char('\n'));
    for (const char* name : {"Panel/Cut:", "Panel/Outside:", "Tabs: tab \"Sound\"", "Panel/Squeezed: 6 px high",
                             "Panel/Hint: \"A hint", "Panel/View: content"})
        EXPECT_TRUE(found.contains(QLatin1String(name))) << name << " not found in:\n" << found.toStdString();
    for (const char* name : {"Fits", "Wrapped", "tab \"General\""})
        EXPECT_FALSE(found.contains(QLatin1String(name))) << name << " found in:\n" << found.toStdString();

    // With arrows the other tabs can be reached.
    tabs->setUsesScrollButtons(true);
    EXPECT_FALSE(ClippedWidgets(&window).join(QLatin1Char('\n')).contains(QLatin1String("Tabs:")));
}

// A few of the states compared with reference pictures.
class TScreenReferenceTest : public TScreenSetTest {
protected:
    struct TShots {
        QImage Timeline, ObjectTrack, ControlTrack;
    };
    TShots Shots() {
        TShots s;
        ShowMain(QSize(1280, 800));
        if (!OpenGeneratedShow()) {
            ADD_FAILURE() << "the generated show did not open";
            return s;
        }
        Timeline()->SetPositionBereich(0, 600000000);
        s.Timeline = TimelineScreen();
        s.ControlTrack = TrackScreen(ControlSpurControlClass());
        s.ObjectTrack = TrackScreen(QuovantaObjectSpurControlClass());
        return s;
    }
};

TEST_F(TScreenReferenceTest, GeneratedShowMatchesTheReferences) {
    const TShots s = Shots();
    for (auto [name, image] : {std::pair{"timeline", &s.Timeline}, std::pair{"track_control", &s.ControlTrack},
                               std::pair{"track_object", &s.ObjectTrack}}) {
        QString report;
        EXPECT_TRUE(PicturesMatch(*image, QImage(ReferencePath(QLatin1String(name))),
                                  QStringLiteral("screens_") + QLatin1String(name), &report))
            << name << ": " << report.toStdString();
    }
}

TEST_F(TScreenReferenceTest, DISABLED_WriteReferences) {
    const TShots s = Shots();
    QDir().mkpath(QFileInfo(ReferencePath(QStringLiteral("x"))).path());
    ASSERT_TRUE(s.Timeline.save(ReferencePath(QStringLiteral("timeline"))));
    ASSERT_TRUE(s.ControlTrack.save(ReferencePath(QStringLiteral("track_control"))));
    ASSERT_TRUE(s.ObjectTrack.save(ReferencePath(QStringLiteral("track_object"))));
}

} // namespace marlith::test
