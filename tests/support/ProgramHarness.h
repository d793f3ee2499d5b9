#pragma once

// The whole program started in the test's own process: the start-up gate
// entered as the first instance, the program's own start (app::TProgram),
// and the event loop run as the program's would run it. A test reaches the
// objects the program made through Program(); the destructor ends the
// program as the system does (SIGTERM: the ordered shutdown without
// questions) and stops it.

#include "app/Program.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QImage;
class QMenuBar;
class QPoint;
class QWidget;

namespace marlith::test {

class TProgramHarness {
public:
    TProgramHarness() = default;
    ~TProgramHarness();
    TProgramHarness(const TProgramHarness&) = delete;
    TProgramHarness& operator=(const TProgramHarness&) = delete;

    // Starts the program and runs the event loop until its start-up is
    // complete (main window initialised, media manager's first idle pass);
    // false with Error when it could not start or did not get ready.
    bool Start(QString& Error, int TimeOutMS = 90000);
    // Ends the program as the system does and stops it: its ordered
    // shutdown, then the program's stop. False with Error when the shutdown
    // did not complete (the program is stopped all the same). Once.
    bool Stop(QString& Error, int TimeOutMS = 60000);

    app::TProgram& Program() { return FProgram; }
    // Started and ready, and not stopped since.
    bool Running() const { return FReady && !FStopped; }

    // Runs the event loop (the program's idle passes run from it, as from
    // the application's own loop) until Condition holds or TimeOutMS passed
    // (scaled by the build's and the machine's load, as WaitFor does).
    static bool RunUntil(const std::function<bool()>& Condition, int TimeOutMS);
    // Runs the event loop for MS milliseconds (as much longer as the
    // sanitizer build runs slower) whatever happens, calling Watch (if any)
    // on each of its polls: for checks that something does not happen or
    // for what a test samples meanwhile, never to wait for something.
    static void RunFor(int MS, const std::function<void()>& Watch = {});

    // Runs the event loop until the picture Picture grabs matches the
    // reference picture file Reference (PicturesMatch) or TimeOutMS passed;
    // false with Report (naming Name) when it did not. With
    // MARLITH_WRITE_REFERENCES set the picture is written as the reference
    // instead, once its painting settled.
    static bool PictureBecomes(const std::function<QImage()>& Picture, const QString& Reference, const QString& Name,
                               QString* Report, int TimeOutMS = 10000);

    // The threads of this process: their ids and names.
    static std::map<int64_t, QString> ProcessThreads();
    // Ends the threads that GLib's shared thread pool keeps idle (by default
    // up to two, for 15 s each). GStreamer runs every streaming task on that
    // pool, and an idle thread still carries the name of the last task it ran
    // ("wavparse1:sink") though that task and its pipeline are gone. A thread
    // whose task still runs (a pipeline left PAUSED or PLAYING) is not idle
    // and stays.
    static void EndIdlePoolThreads();

    // The log file of the program started in this process (named after
    // the running executable).
    static QString LogFile();

    // One track of a project file: its class name, height in pixels and
    // address.
    struct TProjectTrack {
        QString Type;
        int32_t Height = 0;
        int32_t Address = 0;
    };
    // Writes a project file as the program writes it (UTF-16LE, CR LF): Length
    // in 100-ns units, the tracks in their order and one section per command
    // (its "Key=Value" lines). False when it cannot be written.
    static bool WriteProjectFile(const QString& File, int64_t Length, const std::vector<TProjectTrack>& Tracks,
                                 const std::vector<QStringList>& Commands);
    // The lines of a wave clip from Start for Duration on the track at
    // Address, in the layout before clips stored their stream description
    // (the program takes the clip's file as its source).
    static QStringList WaveClipCommand(const QString& Clip, int64_t Start, int64_t Duration, int32_t Address = 0);
    // A tone of Seconds (441 Hz, a quarter of full scale, 44.1 kHz stereo) as
    // the one clip on a wave track of a one-hour show, written in the show
    // folder Name of the test home: the project file, or empty when it
    // cannot be written.
    static QString WriteToneProject(const QString& Name, int Seconds);
    // The lines of a picture object's load command: File shown by the
    // object at Address from Start for Duration, loaded without preloading
    // (no file: a load command without a medium yet).
    static QStringList PictureLoadCommand(const QString& File, int32_t Address, int32_t GUID, int64_t Start,
                                          int64_t Duration);
    // Writes File, a picture of Size filled with Colour (its format follows
    // the name's ending); File, or empty when it could not be written.
    static QString PlainPicture(const QString& File, QRgb Colour, QSize Size = QSize(160, 90));
    // A file dragged from a file manager onto Target at its local point At:
    // the drag enters and, when it is accepted, the drop follows; true when
    // the drop was accepted.
    static bool DropFileOn(QWidget* Target, const QPoint& At, const QString& File);
    // The menu-bar entry that carries Action, searched through the submenus.
    static QAction* MenuEntry(QMenuBar* Bar, QAction* Action);
    // Opens Project as the operator does: the main window's "Open project..."
    // menu entry, its file dialog answered with Project; then runs the event
    // loop until the project is open and loaded and the window's entries
    // have been updated for it (as the operator finds them). False with
    // Error otherwise.
    bool OpenProjectFromMenu(const QString& Project, QString& Error, int TimeOutMS = 60000);
    // Puts the mixer's player A on the ALSA device "pipewire" (the null sink
    // of the test services), as the sound settings set it; false with Error
    // when the device is not usable.
    bool PlayOnPipeWireSink(QString& Error);

private:
    // Runs the event loop until Condition holds or TimeOutMS (as given)
    // passed.
    static bool RunEventLoop(const std::function<bool()>& Condition, int TimeOutMS);

    app::TProgram FProgram;
    bool FEntered = false;
    bool FReady = false;
    bool FStopped = false;
};

} // namespace marlith::test
