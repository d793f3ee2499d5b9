// What the program gives the libraries below it: the multi-head layout takes
// the open project's screen aspect ratio, the file-not-found question's
// "Edit Search-path..." edits the search folders and searches again, media
// descriptions take the renderer's settings and the time format, dialogs
// leave the monitor of the full-screen output, the shutdown saves the
// texture cache's index, a show opened while the output has no device shows
// its objects once the device is back, and a commands block read into the
// open project holds the output's threads while it is read.

#include "core/CachedFile_Manager.h"
#include "core/Datei_Stream.h"
#include "core/Global_Log.h"
#include "core/MainThread.h"
#include "core/FileNotFound_DLG.h"
#include "core/MessageBox.h"
#include "core/SearchPath_Manager.h"
#include "core/Versions_Manager.h"
#include "model/commands/Curve_Manager.h"
#include "core/forms/Form_FileNotFoundDLG.h"
#include "core/forms/Form_SearchPathDLG.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Designtime.h"
#include "app/QuovantaManagerSeed.h"
#include "core/Monitors.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "scene/Quovanta_Manager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/windows/ProgramSession.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "ui/forms/Form_KTRDialog.h"
#include "model/project/ProjektSettings.h"
#include "model/project/ProjektSettings_GlobalDevice.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_ObjectLoaderThread.h"
#include "render/frame/ZRL_D3D_RenderTimerThread.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "scene/Quovanta_Devices.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramFixture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace marlith {
namespace programshowmodelhooks {

using test::TProgramHarness;

template <class T> T* ModalWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible() && t->isModal())
            return t;
    return nullptr;
}

class TProgramShowModelHooksTest : public test::TProgramTest {};

// The lines the main thread logs, shown to a test's probe before they reach
// the main window's display as always; the probe is there for the guard's
// life.
std::function<void(const QString&)> MainThreadLogProbe;

void ProbingLogDisplay(const QString& LineText, bool ProcessMessages) {
    if (MainThreadLogProbe && IsMainThread())
        MainThreadLogProbe(LineText);
    MainWindowLogDisplay(LineText, ProcessMessages);
}

class TMainThreadLogProbe {
public:
    explicit TMainThreadLogProbe(std::function<void(const QString&)> Probe) {
        MainThreadLogProbe = std::move(Probe);
        SetLogDisplayHook(&ProbingLogDisplay);
    }
    ~TMainThreadLogProbe() {
        SetLogDisplayHook(&MainWindowLogDisplay);
        MainThreadLogProbe = nullptr;
    }
    TMainThreadLogProbe(const TMainThreadLogProbe&) = delete;
    TMainThreadLogProbe& operator=(const TMainThreadLogProbe&) = delete;
};

// A preset that takes its ratios from the project is laid out with the open
// project's screen aspect ratio (not the output's); without a project the
// preset's ratio is the output's.
TEST_F(TProgramShowModelHooksTest, MultiheadPresetsAreLaidOutWithTheProjectsAspectRatio) {
    TZRL_D3D_Renderer* r = Harness.Program().Renderer();
    ASSERT_NE(r, nullptr);
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* presets = RendererPresetManager(r);
    ASSERT_NE(presets, nullptr);
    TZRL_MultiAdapterPresentationConfiguration_Preset* preset = presets->CurrentPreset();
    ASSERT_NE(preset, nullptr);
    ASSERT_GT(preset->AdaptersCount(), 0);

    // No project: the preset's ratio follows the output's screen.
    r->SetAspectRatio_Screen(1.6f);
    preset->SetAspectratio_Preset(3.0f);
    preset->SetAspectratio_Preset_From_Project(true);
    preset->Update_Preset();
    EXPECT_FLOAT_EQ(1.6f, preset->Aspectratio_Preset());

    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(ShowFolder(QStringLiteral("multiheadratio")) + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TControlSpurControl"), 50}}, {}, commands));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    TProjektSettingsClass* settings = gmm->GetProjectSettingsOfActiveProject();
    ASSERT_NE(settings, nullptr);
    TQuovanta_GlobalDeviceDisplaySettings* display = DisplaySettingsOf(settings->GlobalDeviceSettings());
    ASSERT_NE(display, nullptr);
    display->AspectRatio_Screen = 2.5f;
    r->SetAspectRatio_Screen(1.6f);

    // Both the preset's and the head's ratio come from the project.
    preset->SetAspectratio_Head(1.0f);
    preset->SetAspectratio_Head_From_Project(true);
    preset->Update_Preset();
    EXPECT_FLOAT_EQ(2.5f, preset->Aspectratio_Preset());
    EXPECT_FLOAT_EQ(2.5f, preset->Aspectratio_Head());
}

// "Edit Search-path..." of the file-not-found question edits the search
// folders modally over it: confirmed, the folder typed there is kept and the
// file is searched and found in it; cancelled, the folders stay as they
// were and the question is asked on.
TEST_F(TProgramShowModelHooksTest, EditSearchPathOfTheMissingFileQuestionSearchesTheEditedFolders) {
    TFileNotFoundDLG* dlg = FileNotFoundDialog();
    TSearchPathManager* spm = SearchPathManager();
    ASSERT_NE(dlg, nullptr);
    ASSERT_NE(spm, nullptr);
    spm->SetMainThreadWaitMS(30000);
    const QString folder = ShowFolder(QStringLiteral("searchpath"));
    const QString found = folder + QStringLiteral("/found.wav");
    {
        QFile f(found);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF");
    }
    const QString before = spm->SearchPath();

    struct TCase {
        const char* Name;
        bool Confirm;
    };
    for (const TCase& c : {TCase{"confirmed", true}, TCase{"cancelled", false}}) {
        SCOPED_TRACE(c.Name);
        spm->SetSearchPath(before);
        // The answering timer outlives this body's stack: its state is shared.
        struct TAnswering {
            bool Confirm = false;
            bool On = true;
            bool EditClicked = false;
            int Unanswered = 0;
            bool Edited = false;
            bool Cancelled = false;
        };
        const auto state = std::make_shared<TAnswering>();
        state->Confirm = c.Confirm;
        const QString add = folder;
        const auto answer = std::make_shared<std::function<void()>>();
        *answer = [state, add, weak = std::weak_ptr<std::function<void()>>(answer)] {
            if (!state->On)
                return;
            if (auto* edit = ModalWindow<TForm_SearchPathDLG>()) {
                state->Edited = true;
                edit->Memo_SearchPath->appendPlainText(add);
                (state->Confirm ? edit->Button_OK : edit->Button_CANCEL)->click();
            } else if (auto* question = ModalWindow<TForm_FileNotFoundDLG>()) {
                if (!state->Edited) {
                    // Its modal editor opens from the click: the click is
                    // queued so that this timer goes on answering.
                    if (!state->EditClicked) {
                        state->EditClicked = true;
                        QMetaObject::invokeMethod(question->Button_EditSearchPath, &QPushButton::click,
                                                  Qt::QueuedConnection);
                    } else if (++state->Unanswered == 400) {
                        // The button opened no editor: the question is
                        // given up and the checks below tell.
                        question->Button_CANCEL->click();
                    }
                } else if (!state->Confirm && !state->Cancelled) {
                    state->Cancelled = true;
                    question->Button_CANCEL->click();
                }
            }
            if (const auto next = weak.lock())
                QTimer::singleShot(5, [next] { (*next)(); });
        };
        QTimer::singleShot(0, [answer] { (*answer)(); });
        QString name = test::TestHome() + QStringLiteral("/nowhere/found.wav");
        const bool result = dlg->Execute(name, nullptr, false, true, true, true, false);
        state->On = false;
        EXPECT_TRUE(state->Edited);
        if (c.Confirm) {
            EXPECT_TRUE(result);
            EXPECT_EQ(QFileInfo(found).canonicalFilePath(), QFileInfo(name).canonicalFilePath()) << name.toStdString();
            EXPECT_TRUE(spm->SearchPath().contains(folder)) << spm->SearchPath().toStdString();
        } else {
            EXPECT_FALSE(result);
            EXPECT_TRUE(state->Cancelled);
            EXPECT_EQ(before, spm->SearchPath());
        }
    }
    spm->SetSearchPath(before);
}

// A new clip's media description takes the renderer's multibuffer settings,
// and the media times are written in the program's time format.
TEST_F(TProgramShowModelHooksTest, MediaDescriptionsTakeTheRenderersSettingsAndTheTimeFormat) {
    TZRL_D3D_Renderer* r = Harness.Program().Renderer();
    ASSERT_NE(r, nullptr);
    r->FVideo_Multibuffer_TotalLength.store(2500000);
    r->FVideo_Multibuffer_PositionOffset.store(700000);
    r->FVideo_Multibuffer_FrameBlendingTechnique.store(TZRL_FrameBlendingTechnique(3));
    {
        TZRL_StreamingMediaDataObject data;
        EXPECT_EQ(2500000, data.VideoMultibufferEnginge_BufferLengthTotal);
        EXPECT_EQ(700000, data.VideoMultibufferEnginge_BufferOffset);
        EXPECT_EQ(3, int(data.VideoMultibufferEnginge_FrameBlendingTechnique));
    }

    const uint8_t format = TimeFormat.load();
    TimeFormat.store(ZeitFormatMS);
    const int64_t ms = 61234;
    EXPECT_EQ(SamplesToZeitFormatStr(ms, 1000, ZeitFormatMS, false), StreamingMediaDataHooks().MSToTimeStr(ms));
    EXPECT_NE(MSToTimeStr_HMSZ(ms), StreamingMediaDataHooks().MSToTimeStr(ms));
    TimeFormat.store(format);
}

// A dialog opened on the monitor that shows the full-screen output moves to
// a free monitor (the dialog is given a second monitor beside the
// display's).
TEST_F(TProgramShowModelHooksTest, ADialogOnTheFullScreenOutputsMonitorMovesToAFreeOne) {
    TZRL_D3D_Renderer* r = Harness.Program().Renderer();
    TQuovantaManager* scene = ProgramQuovantaManager();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(scene, nullptr);
    TMonitorList monitors = CurrentMonitors();
    ASSERT_EQ(1u, monitors.size());
    TMonitorInfo free = monitors[0];
    free.Bounds.translate(monitors[0].Bounds.width(), 0);
    free.WorkArea.translate(monitors[0].Bounds.width(), 0);
    free.Primary = false;
    monitors.push_back(free);

    // The output runs while a show is open.
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(ShowFolder(QStringLiteral("fullscreendialog")) + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TControlSpurControl"), 50}}, {}, commands));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return r->Renderer_Initialized(); }, 30000));

    scene->SetFullScreen(true);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return r->Renderer_Initialized() && r->FActuallyFullScreen.load(); }, 30000));
    // A dialog opened meanwhile, on the output's monitor.
    TFormKTRDialog dialog(QStringLiteral("Form_FullScreenMonitorDialog"));
    dialog.SetMonitorsForTesting(monitors);
    dialog.resize(300, 200);
    dialog.show();
    dialog.move(monitors[0].WorkArea.center() - QPoint(150, 100));
    ASSERT_TRUE(monitors[0].Bounds.contains(dialog.geometry().center()));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return free.Bounds.contains(dialog.geometry().center()); }, 10000))
        << dialog.geometry().x() << "," << dialog.geometry().y();
    EXPECT_TRUE(dialog.isVisible());
    dialog.hide();
    scene->SetFullScreen(false);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !r->FActuallyFullScreen.load(); }, 30000));
}

// A file opened as a curve that is not one is told to the operator.
TEST_F(TProgramShowModelHooksTest, AFileThatIsNoCurveIsTold) {
    const QString file = ShowFolder(QStringLiteral("nocurve")) + QStringLiteral("/NoCurve.CRV");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a curve at all");
    }
    static QStringList told;
    told.clear();
    static TMessageBoxHookProc program = nullptr;
    program = GetMessageBoxHook();
    SetMessageBoxHook([](const QString& Text, const QString& Caption, uint32_t, int) -> int {
        told << Caption + QStringLiteral(": ") + Text;
        return IDOK;
    });
    ASSERT_NE(GlobalCurveManager(), nullptr);
    GlobalCurveManager()->Get_Curve(file);
    EXPECT_TRUE(TProgramHarness::RunUntil([] { return !told.isEmpty(); }, 10000));
    SetMessageBoxHook(program);
    EXPECT_EQ(QStringList{QStringLiteral("TCurve-error: This file is not a curve-file")}, told);
}

// Before the session's close (which may give up and quit), a modified
// project's edits are kept in a recovery copy beside the untouched project,
// once.
TEST_F(TProgramShowModelHooksTest, TheSessionEndKeepsAModifiedProjectInARecoveryCopy) {
    const QString folder = ShowFolder(QStringLiteral("recovery"));
    const QString project = folder + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(project, {{QStringLiteral("TControlSpurControl"), 50}}, {}, commands));
    QFile saved(project);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray before = saved.readAll();
    saved.close();
    const QStringList filesBefore = QDir(folder).entryList(QDir::Files);
    auto* projekt = dynamic_cast<TMehrSpurProjekt*>(Harness.Program().MediaManager()->MehrSpurProjekt());
    ASSERT_NE(projekt, nullptr);
    projekt->SetProjektChanged();
    auto* session = qApp->findChild<TProgramSession*>();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(bool(session->WriteRecoveryCopies));
    session->WriteRecoveryCopies();
    const QStringList filesAfter = QDir(folder).entryList(QDir::Files);
    EXPECT_EQ(filesBefore.size() + 1, filesAfter.size()) << filesAfter.join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(before, saved.readAll());
    // The unattended close that follows finds the edits kept: no second copy
    // takes another backup's place.
    EXPECT_FALSE(projekt->SaveRecoveryCopy().isEmpty());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), filesAfter);
}

// A recovery copy that cannot be written shows its failure once: a display
// client tries again every few seconds, and the operator would get a box at
// each try.
TEST_F(TProgramShowModelHooksTest, ARecoveryCopyThatCannotBeWrittenIsShownOnceAndThenLogged) {
    const QString folder = ShowFolder(QStringLiteral("recovery-failing"));
    const QString project = folder + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(project, {{QStringLiteral("TControlSpurControl"), 50}}, {}, commands));
    auto* projekt = dynamic_cast<TMehrSpurProjekt*>(Harness.Program().MediaManager()->MehrSpurProjekt());
    ASSERT_NE(projekt, nullptr);
    test::TBoxAnswers answers(
        [](TFormKTRDialogWithTimeOut& Box, const test::TShownBox&) { return Box.Button_YesOK; });
    const auto failures = [&] {
        TProgramHarness::RunFor(300);
        int n = 0;
        for (const test::TShownBox& b : answers.Shown)
            n += b.Text.contains(QStringLiteral("Saving failed for: ")) ? 1 : 0;
        return n;
    };
    // Every backup name beside the project is a folder that is not empty.
    const auto block = [&](bool Blocked) {
        for (int n = 0; n <= 10; ++n) {
            const QString name = TVersions_Manager::BackupFileName(project, n);
            if (!Blocked) {
                QDir(name).removeRecursively();
                continue;
            }
            ASSERT_TRUE(QDir().mkpath(name));
            QFile inside(name + QStringLiteral("/keep"));
            ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        }
    };
    ASSERT_NO_FATAL_FAILURE(block(true));
    projekt->SetProjektChanged();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(projekt->SaveRecoveryCopy().isEmpty());
    }
    EXPECT_EQ(failures(), 1) << answers.ShownText().toStdString();
    ASSERT_NO_FATAL_FAILURE(block(false));
}

// The texture cache's index is written by the shutdown: the manager's own
// destructor leaves its save out once the program terminates.
TEST_F(TProgramShowModelHooksTest, TheShutdownSavesTheTextureCachesIndex) {
    ASSERT_NE(TextureCacheManager, nullptr);
    const QString list = TextureCacheManager->CacheListFileName();
    ASSERT_FALSE(list.isEmpty());
    QFile::remove(list);
    ASSERT_FALSE(QFile::exists(list));
    TextureCacheManager->NeedsToSave = true;
    QString error;
    EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    EXPECT_TRUE(QFile::exists(list)) << list.toStdString();
}

// A show opened while the output has no ready device (its re-initialisation,
// which lets go of the device and of every loaded object, is put off past
// the open) is not held up for the device: it opens, plays at once as a
// remote start would have it, and its picture is loaded once the renderer
// has its device again.
TEST_F(TProgramShowModelHooksTest, AShowOpenedWhileTheOutputHasNoDeviceShowsItsPictureOnceTheDeviceIsBack) {
    constexpr int64_t Second = 10000000;
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    TZRL_D3D_Renderer* renderer = scene->Renderer();
    ASSERT_NE(scene->OutputWindow(), nullptr) << "no output window on this display";
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000));
    const QString folder = ShowFolder(QStringLiteral("opennodevice"));
    const QString file = TProgramHarness::PlainPicture(folder + QStringLiteral("/blue.png"), qRgb(40, 60, 170));
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->D3D_DeviceIfReady(); }, 30000));
    ASSERT_TRUE(renderer->ForceReInitialize(QStringLiteral("test"), true, true, false, 5000));
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/NoDevice.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                     {TProgramHarness::PictureLoadCommand(file, 0, 91, 0, 60 * Second)},
                                     commands, 100 * Second));
    ASSERT_FALSE(renderer->D3D_DeviceIfReady()) << "the device was back before the show was open";
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    TQuovanta_ObjectDevice* device = scene->GetQuovanta_ObjectDevice(0);
    ASSERT_NE(device, nullptr);
    device->SetEnabled(true);
    gmm->SetPlayPosition(Second);
    gmm->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 5000));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->D3D_DeviceIfReady(); }, 30000))
        << "the renderer did not take its device again";
    TZRL_D3D_Image* image = device->QuovantaDrawer()->ScreenImage();
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return image->Has_AssignedData() && image->ObjectLoaded() && image->IDsEqual(); }, 20000))
        << "object 0 did not load its picture\n" << Get_Log().right(3000).toStdString();
    const int64_t from = renderer->RenderFrameNr.load();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return renderer->RenderFrameNr.load() - from >= 3; }, 10000))
        << "the output drew no frames";
    gmm->SetStatus(msStopped);
}

// A commands block read into the open project (as a whole show's commands
// are put back) holds the output's object loader and frame thread for as
// long as the commands are read, and lets them go afterwards: while the show
// plays, a block that puts object 0's picture back where the operator had it
// is read; no frame is begun while its commands are read, the frames go on
// after it, and the object shows the picture again.
TEST_F(TProgramShowModelHooksTest, ACommandsBlockIsReadWhileTheOutputsThreadsAreHeld) {
    constexpr int64_t Second = 10000000;
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    TZRL_D3D_Renderer* renderer = scene->Renderer();
    ASSERT_NE(scene->OutputWindow(), nullptr) << "no output window on this display";
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return renderer->Renderer_Initialized(); }, 30000));
    ASSERT_TRUE(renderer->FRenderThread && renderer->FObjectLoaderThread);
    const QString folder = ShowFolder(QStringLiteral("commandsblock"));
    const QString file = TProgramHarness::PlainPicture(folder + QStringLiteral("/green.png"), qRgb(40, 160, 90));
    ASSERT_FALSE(file.isEmpty());
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Block.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
                                     {TProgramHarness::PictureLoadCommand(file, 0, 81, 0, 60 * Second)},
                                     commands, 100 * Second));
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    auto* projekt = dynamic_cast<TMehrSpurProjekt*>(gmm->MehrSpurProjekt());
    ASSERT_NE(projekt, nullptr);
    TQuovanta_ObjectDevice* device = scene->GetQuovanta_ObjectDevice(0);
    ASSERT_NE(device, nullptr);
    device->SetEnabled(true);
    TZRL_D3D_Image* image = device->QuovantaDrawer()->ScreenImage();
    const auto showsPicture = [&] {
        return image->Has_AssignedData() && image->ObjectLoaded() && image->IDsEqual();
    };
    const auto framesGoOn = [&] {
        const int64_t from = renderer->RenderFrameNr.load();
        return TProgramHarness::RunUntil([&] { return renderer->RenderFrameNr.load() - from >= 3; }, 10000);
    };
    gmm->SetPlayPosition(Second);
    gmm->SetStatus(msPlaying);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return gmm->Status() == msPlaying; }, 5000));
    ASSERT_TRUE(TProgramHarness::RunUntil(showsPicture, 30000)) << "object 0 did not show its picture";

    // The block holds the show as it is; then the picture's command moves
    // past the play position and object 0 lets go of it.
    const QString block = folder + QStringLiteral("/commands.bin");
    {
        TZRLFileStream out(block, fmCreate);
        projekt->SaveProjectToBinaryFile(out, false, bcsmAllCommands, QStringLiteral("block"));
    }
    {
        TCommandListAccessGuard access(commands, true, 10000);
        ASSERT_TRUE(access.Granted());
        TCustomCommand* load = commands->CommandOfGUID(81);
        ASSERT_NE(load, nullptr);
        load->SetStartZeit(80 * Second);
        CommandsEdited(commands);
    }
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !image->Has_AssignedData(); }, 20000))
        << "object 0 kept the moved command's picture";
    ASSERT_TRUE(framesGoOn()) << "the output draws no frames to hold";

    // While the commands are read (between the read's first and last log
    // line) the frame thread would begin a frame every few milliseconds;
    // the probe gives it a quarter of a second.
    bool reading = false, parked = false;
    int64_t framesWhileReading = -1;
    {
        const TMainThreadLogProbe probe([&](const QString& Line) {
            if (reading || !Line.contains(QStringLiteral("Binary reading")) ||
                !Line.endsWith(QStringLiteral("commands[block]...")))
                return;
            reading = true;
            parked = renderer->FRenderThread->InActive_Because_CriticalSection_Complete_Event.IsSet() &&
                     renderer->FObjectLoaderThread->InActive_Because_CriticalSection_Complete_Event.IsSet();
            const int64_t from = renderer->RenderFrameNr.load();
            for (int i = 0; i < 50 && renderer->RenderFrameNr.load() == from; ++i)
                QThread::msleep(5);
            framesWhileReading = renderer->RenderFrameNr.load() - from;
        });
        TZRLFileStream in(block, fmOpenRead);
        EXPECT_TRUE(projekt->LoadProjectFromBinaryFile(in, true, QStringLiteral("block")));
    }
    ASSERT_TRUE(reading) << "the read logged no line at its start";
    EXPECT_TRUE(parked) << "the object loader and the frame thread were not held";
    EXPECT_EQ(framesWhileReading, 0) << "frames begun while the commands were read";
    EXPECT_EQ(renderer->Complete_CS_Counter.load(), 0) << "the renderer is still held after the read";
    EXPECT_TRUE(framesGoOn()) << "the output drew no frames after the read";
    EXPECT_TRUE(TProgramHarness::RunUntil(showsPicture, 20000))
        << "object 0 did not take its picture back\n" << Get_Log().right(3000).toStdString();
    gmm->SetStatus(msStopped);
}

} // namespace programshowmodelhooks
} // namespace marlith
