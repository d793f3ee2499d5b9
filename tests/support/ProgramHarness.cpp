/*
 * Drives the whole program inside a test process: it starts it behind the single-instance gate,
 * works it through its own menus and drop events, and ends it by SIGTERM. Waiting goes through one
 * nested event loop that polls a condition, so the program's timers and events run on the calling
 * thread meanwhile. A harness goes one way, from Start to Stop, and the menu and sound helpers
 * need a program that Start brought up. The remaining functions write shows, clips and pictures to
 * feed it.
 */
#include "support/ProgramHarness.h"

#include "audio/DirectSoundManager.h"
#include "audio/WaveMixer.h"
#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/windows/ApplicationClose.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "support/PictureCompare.h"
#include "support/SanitizerBuild.h"
#include "support/TestEnv.h"
#include "support/WavFile.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QDropEvent>
#include <QUrl>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <glib.h>

namespace marlith::test {

// Covers tests that leave early without a Stop; after an explicit Stop this does nothing. The
// error is dropped because a destructor has no one to give it to.
TProgramHarness::~TProgramHarness() {
    QString error;
    Stop(error);
}

// One start per harness: FEntered stays set even when the start fails, so a second call is
// refused. After a time-out the program is still up half-way, and Stop must still be called to
// shut it down.
bool TProgramHarness::Start(QString& Error, int TimeOutMS) {
    if (FEntered) {
        Error = QStringLiteral("the program was started before");
        return false;
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        Error = QStringLiteral("the program needs the test's QApplication (a gui test main)");
        return false;
    }
    // As main() does: the single-instance gate, then the program.
    FEntered = true;
    if (!StartupManager_Enter(QStringLiteral("Application"))) {
        Error = QStringLiteral("not the first instance: ") + StartupManager_InstanceLockError();
        StartupManager_Leave(QStringLiteral("Application"));
        // The gate was left again just above and FProgram was not started, so Stop has nothing
        // left to do.
        FStopped = true;
        return false;
    }
    // Otherwise closing the last window would quit the application, which also ends the nested
    // loops the harness waits in.
    app->setQuitOnLastWindowClosed(false);
    const bool scans = SeedFilterScan(Path_Configuration());
    FProgram.Start();
    const bool ready = RunUntil(
        [this] {
            // Both are fetched anew at each poll, since they may still be null early in the
            // start-up; the null tests must stand before the calls through them.
            TGlobalMediaManager* gmm = FProgram.MediaManager();
            TFormMehrspurEditor* main = FProgram.MainWindow();
            return StartupFinished.load() && !ApplicationInactive.load() && gmm && gmm->HasFinished_Initialization() &&
                   main && main->isVisible();
        },
        TimeOutMS);
    if (!ready)
        Error = QStringLiteral("the program did not finish its start-up");
    else if (scans)
        KeepFilterScan(Path_Configuration());
    FReady = ready;
    return ready;
}

// Only the first call after a start does the work and can report failure; later calls return true,
// whatever the first one gave.
bool TProgramHarness::Stop(QString& Error, int TimeOutMS) {
    if (!FEntered || FStopped)
        return true;
    FStopped = true;
    bool ok = true;
    // The session's handler turns SIGTERM into the ordered shutdown; it is
    // installed with the program's close.
    if (TApplicationClose* close = InstalledApplicationClose()) {
        // Raised only when the program's close is installed: without a handler, SIGTERM's default
        // action would kill the test process.
        std::raise(SIGTERM);
        ok = RunUntil([close] { return close->ShutdownDone(); }, TimeOutMS);
        if (!ok)
            Error = QStringLiteral("the ordered shutdown did not complete");
    }
    // Runs after a timed-out shutdown too, so the program is stopped even when the result is
    // false.
    FProgram.Stop();
    return ok;
}

bool TProgramHarness::RunUntil(const std::function<bool()>& Condition, int TimeOutMS) {
    return RunEventLoop(Condition, ScaledTimeOutMS(TimeOutMS));
}

// The condition stays false, so the loop runs its full time. Watch is called once at the start,
// about every 10 ms while waiting, and once more at the end.
void TProgramHarness::RunFor(int MS, const std::function<void()>& Watch) {
    RunEventLoop(
        [&] {
            if (Watch)
                Watch();
            return false;
        },
        SanitizerScaledMS(MS));
}

// Condition is tested before the loop, at each poll and again after it. It must therefore stay
// true once met and bear repeated calls; one that holds only for a moment can end the loop and
// still give false.
bool TProgramHarness::RunEventLoop(const std::function<bool()>& Condition, int TimeOutMS) {
    if (Condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (Condition())
            loop.quit();
    });
    QTimer timeOut;
    timeOut.setSingleShot(true);
    QObject::connect(&timeOut, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    timeOut.start(TimeOutMS);
    loop.exec();
    // Asked again rather than remembered, so a condition met between the last poll and the
    // time-out still counts.
    return Condition();
}

// With MARLITH_WRITE_REFERENCES set to anything but empty, nothing is compared: the picture is
// saved as the new reference after a short settling time.
bool TProgramHarness::PictureBecomes(const std::function<QImage()>& Picture, const QString& Reference,
                                     const QString& Name, QString* Report, int TimeOutMS) {
    if (!qEnvironmentVariableIsEmpty("MARLITH_WRITE_REFERENCES")) {
        RunFor(300);
        return Picture().save(Reference);
    }
    const QImage expected(Reference);
    // Polls without a report, because PicturesMatch saves the rendered picture whenever it has one
    // to fill; only the last comparison below does so.
    if (RunUntil([&] { return PicturesMatch(Picture(), expected, Name, nullptr); }, TimeOutMS))
        return true;
    return PicturesMatch(Picture(), expected, Name, Report);
}

std::map<int64_t, QString> TProgramHarness::ProcessThreads() {
    std::map<int64_t, QString> threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id) + QStringLiteral("/comm"));
        // A thread may end between the listing and this open; its entry is then simply left out.
        if (comm.open(QIODevice::ReadOnly))
            threads[id.toLongLong()] = QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    return threads;
}

void TProgramHarness::EndIdlePoolThreads() { g_thread_pool_stop_unused_threads(); }

QString TProgramHarness::LogFile() { return LogFileName(); }

// Sections are numbered from 0 and must agree with the counts written: two tracks give
// TrackCount=2 with TrackInfos_0 and TrackInfos_1. Command lines are written as given, unchecked.
bool TProgramHarness::WriteProjectFile(const QString& File, int64_t Length, const std::vector<TProjectTrack>& Tracks,
                                       const std::vector<QStringList>& Commands) {
    QStringList lines = {
        QStringLiteral("[KTR-FileSettings]"),
        QStringLiteral("Is-WideStringFile=1"),
        QStringLiteral("[KTR Marlith 2 Multitrack Project]"),
        QStringLiteral("Version=5.13"),
        QStringLiteral("[Global_Settings]"),
        QStringLiteral("Length=%1").arg(Length),
        QStringLiteral("TrackCount=%1").arg(Tracks.size()),
        QStringLiteral("TrackHeaderPanelWidth=180"),
    };
    for (size_t i = 0; i < Tracks.size(); ++i)
        lines << QStringLiteral("[TrackInfos_%1]").arg(i) << QStringLiteral("Type=") + Tracks[i].Type
              << QStringLiteral("Address=%1").arg(Tracks[i].Address)
              << QStringLiteral("Height=%1").arg(Tracks[i].Height);
    lines << QStringLiteral("[Project_Globals]") << QStringLiteral("CommandCount=%1").arg(Commands.size());
    for (size_t i = 0; i < Commands.size(); ++i)
        lines << QStringLiteral("[Command_%1]").arg(i) << Commands[i];
    QFile f(File);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // The text goes out as UTF-16 in the machine's byte order without a byte order mark, two bytes
    // a unit: 100 units make 200 bytes. A short write counts as failure.
    const qint64 bytes = text.size() * 2;
    return f.write(reinterpret_cast<const char*>(text.utf16()), bytes) == bytes;
}

QStringList TProgramHarness::WaveClipCommand(const QString& Clip, int64_t Start, int64_t Duration, int32_t Address) {
    return {
        QStringLiteral("Type=2"),
        QStringLiteral("CommandGUID=31"),
        QStringLiteral("Address=%1").arg(Address),
        QStringLiteral("StartTime=%1").arg(Start),
        QStringLiteral("Duration=%1").arg(Duration),
        QStringLiteral("WaveFile=") + Clip,
    };
}

// Makes an hour-long show with one tone clip at its start; 8 seconds become a duration of 80000000
// units. An empty path means that the folder, the clip or the project could not be written.
QString TProgramHarness::WriteToneProject(const QString& Name, int Seconds) {
    constexpr int64_t Second = 10000000; // 100-ns units
    const QString folder = TestHome() + QStringLiteral("/shows/") + Name;
    if (!QDir().mkpath(folder))
        return {};
    const QString clip = folder + QStringLiteral("/tone.wav");
    // 441 Hz at 44100 samples a second gives exactly 100 samples a period, so each second holds
    // whole periods and the clip ends where a new period would begin.
    std::vector<double> tone(size_t(44100) * size_t(std::max(0, Seconds)));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.25 * std::sin(2.0 * M_PI * 441.0 * double(i) / 44100.0);
    if (!WriteStereoToneWav(clip, tone, 44100))
        return {};
    const QString project = folder + QStringLiteral("/") + Name + QStringLiteral(".KTR_Project_Quovanta_Veldt");
    if (!WriteProjectFile(project, 3600 * Second, {{QStringLiteral("TWaveSpurControl"), 80}},
                          {WaveClipCommand(clip, 0, Seconds * Second)}))
        return {};
    return project;
}

// An empty File leaves out the ImageFile line altogether, giving a command without a picture.
QStringList TProgramHarness::PictureLoadCommand(const QString& File, int32_t Address, int32_t GUID,
                                                int64_t Start, int64_t Duration) {
    QStringList lines{
        QStringLiteral("Type=13"),
        QStringLiteral("CommandGUID=%1").arg(GUID),
        QStringLiteral("Address=%1").arg(Address),
        QStringLiteral("StartTime=%1").arg(Start),
        QStringLiteral("Duration=%1").arg(Duration),
        QStringLiteral("PreloadTime=0"),
    };
    if (!File.isEmpty())
        lines << QStringLiteral("ImageFile=") + File;
    return lines;
}

// Colour's alpha is kept: 0xFFFF0000 gives opaque red, while 0x00FF0000 gives a fully transparent
// picture.
QString TProgramHarness::PlainPicture(const QString& File, QRgb Colour, QSize Size) {
    QImage picture(Size, QImage::Format_ARGB32);
    picture.fill(Colour);
    return picture.save(File) ? File : QString();
}

// Both events are delivered synchronously, so the data on the stack outlives their use. A target
// that refuses the enter event gets no drop, as in a real drag.
bool TProgramHarness::DropFileOn(QWidget* Target, const QPoint& At, const QString& File) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(File)});
    QDragEnterEvent enter(At, Qt::LinkAction | Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(At), Qt::LinkAction | Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &drop);
    return drop.isAccepted();
}

// Searches the submenus depth first and compares by pointer, so an action that exists but hangs in
// no menu gives nullptr. Disabled entries are found too; callers check that themselves.
QAction* TProgramHarness::MenuEntry(QMenuBar* Bar, QAction* Action) {
    std::function<QAction*(const QList<QAction*>&)> search = [&](const QList<QAction*>& Entries) -> QAction* {
        for (QAction* a : Entries) {
            if (a == Action)
                return a;
            if (QMenu* sub = a->menu())
                if (QAction* found = search(sub->actions()))
                    return found;
        }
        return nullptr;
    };
    return Bar && Action ? search(Bar->actions()) : nullptr;
}

bool TProgramHarness::PlayOnPipeWireSink(QString& Error) {
    TGlobalMediaManager* gmm = FProgram.MediaManager();
    auto* sound = gmm ? dynamic_cast<TDirectSoundManager*>(gmm->DirectSoundManager()) : nullptr;
    if (!sound || !FProgram.WaveMixer()) {
        Error = QStringLiteral("the program has no sound manager or mixer");
        return false;
    }
    QString device;
    // Devices are matched by name but handed to the mixer by description; if several usable ones
    // match, the last wins.
    for (int32_t i = 0; i < sound->DirectSoundDevicesCount(); ++i)
        if (sound->GetDirectSoundDeviceDescr(i).Name == QLatin1String("pipewire") && sound->GetDevIDisOK(i))
            device = sound->GetDirectSoundDeviceDescr(i).Description;
    if (device.isEmpty()) {
        Error = QStringLiteral("ALSA device \"pipewire\" is not usable");
        return false;
    }
    FProgram.WaveMixer()->SetDevNAMEForWavePlayerNr(0, device);
    return true;
}

// TimeOutMS applies to each of the two waits, so the call can take up to twice that long.
bool TProgramHarness::OpenProjectFromMenu(const QString& Project, QString& Error, int TimeOutMS) {
    TFormMehrspurEditor* main = FProgram.MainWindow();
    TGlobalMediaManager* gmm = FProgram.MediaManager();
    if (!main || !gmm) {
        Error = QStringLiteral("the program is not running");
        return false;
    }
    QAction* open = MenuEntry(main->menuBar(), main->Actions().Action(QStringLiteral("Action_Project_Openproject")));
    if (!open || open->text() != QLatin1String("Open project...")) {
        Error = QStringLiteral("no menu entry \"Open project...\"");
        return false;
    }
    // Answers the file dialog in the operator's place. The path is captured by value because the
    // window keeps the hook after this call returns.
    main->OpenDialogHook = [Project](const QString&, const QString&) { return Project; };
    open->trigger();
    if (!RunUntil([&] { return main->ActiveProjekt() && !gmm->GetIsBusyLoadingOrSaving() && !main->SheetOpening(); },
                  TimeOutMS)) {
        Error = QStringLiteral("the project did not open: ") + Project;
        return false;
    }
    // The window's entries follow the open project on its next update pass
    // (every 200 ms); until then they still show the state before it, and a
    // disabled entry, as "Unlock: Editing and playback" is, does nothing.
    const int64_t passes = main->FinishedIdleActions;
    if (!RunUntil([&] { return main->FinishedIdleActions > passes; }, TimeOutMS)) {
        Error = QStringLiteral("the main window's entries were not updated for the project: ") + Project;
        return false;
    }
    return true;
}

} // namespace marlith::test
