// The running program keeps a show going while things go wrong around it.
// The program started in this process on the X display plays a generated
// show in a loop (a wave track, a picture and a clip on object tracks,
// control markers that run remote commands) into a PipeWire null sink of
// its own, while faults are injected on a schedule: a medium renamed away and back,
// saves onto a nearly full file system and again after space returned, the
// show's sound stream removed from the sound server, floods on the web and TCP/IP ports, a
// second program joining and leaving as a show-network client, a modal
// question in the main window, and kill -9 of a program that plays a copy
// of the show and saves it again and again, followed by its restart on the
// copy it saved.
//
// What is lost is counted where it happens, not from texts that might not
// be written: the mixer's drop-out count and every "FillSoundBuffer
// [DROP-OUT" line the output threads logged (with the repeats a line
// stands for); the sink itself, recorded with pw-record and compared pass
// by pass with the program's offline mix of the show; the time of every
// frame the renderer presented (a frame later than three frame periods is
// a freeze, and each second is judged on its own); each marker's remote
// command by its own log line each time the show passes the marker; every
// remote command sent; the bytes of every save. One table is printed and
// written as CSV.
//
// MARLITH_SOAK_SECONDS sets how long the faults go on (default 60; every
// fault runs at least once); MARLITH_SOAK_CSV where the table goes;
// MARLITH_SOAK_BLOCK_MS and MARLITH_SOAK_BLOCKS the block length and count
// of the show's sound output (its project's sound settings; default the
// program's); MARLITH_SOAK_PLANT plants one fault that no sound-output or
// renderer counter reports, to prove the counters see it: "silent-refill"
// (a refill goes out silent), "unqueued-block" (a block counted as written
// never reaches the device), "frame-stall" (the frame loop stands 3 s) or
// "marker-drop" (a marker's command is dropped); the soak then fails.
// MARLITH_SOAK_FS is the folder on which a small tmpfs is mounted: a
// process started without it starts itself again through
// tools/soak-namespace.sh, in a mount namespace of its own that has one.

#include "app/OutputRenderer.h"
#include "app/ProgramShowNetFixture.h"
#include "audio/DirectSoundWavePlayer.h"
#include "audio/WaveMixer.h"
#include "control/Control_Commands.h"
#include "control/Control_Manager.h"
#include "control/KTR_WebServer.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/Quovanta_Manager.h"
#include "support/MediaClips.h"
#include "support/OfflineMix.h"
#include "support/ProgramFixture.h"
#include "support/ProgramProcess.h"
#include "support/SanitizerBuild.h"
#include "support/SinkRecording.h"
#include "support/WavFile.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace marlith {
namespace showsoak {

// Before main (while the process has one thread, as a new user namespace
// needs): without the small file system the process starts itself again
// inside a namespace that has it. When that cannot be done it goes on, and
// the soak fails for want of the file system.
[[maybe_unused]] const bool StartedWithSmallFileSystem = [] {
    if (std::getenv("MARLITH_SOAK_FS"))
        return true;
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> own;
    for (std::string arg; std::getline(cmdline, arg, '\0');)
        own.push_back(arg);
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    if (n <= 0 || own.empty())
        return false;
    std::vector<std::string> args{MARLITH_SOAK_NAMESPACE_TOOL, MARLITH_SOAK_FS_DIR, "2m", std::string(exe, size_t(n))};
    args.insert(args.end(), own.begin() + 1, own.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    return false;
}();

// The sink the show plays into and the soak records: one of this process's
// own. The test services' null sink is the default output of every test,
// and the tests that run beside the soak play into it: a recording of it
// holds their sound over the show's. PipeWire's ALSA device plays into the
// node PIPEWIRE_NODE names, read each time a device opens. Set before main,
// while the process has one thread.
const std::string OwnSinkName = "marlith-soak-sink-" + std::to_string(getpid());
[[maybe_unused]] const bool PlaysIntoOwnSink = [] {
    setenv("PIPEWIRE_NODE", OwnSinkName.c_str(), 1);
    return true;
}();

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int64_t ShowSeconds = 12;
// The frame rate the soak holds the frame loop to (the software
// rasteriser's rate); a frame later than three of its periods after the
// one before is a freeze. A sanitizer build draws each frame that many
// times slower, and so is given that many periods more.
constexpr int FramesPerSecond = 30;
constexpr int64_t FreezeGapUS = int64_t(3) * 1000000 / FramesPerSecond * test::SanitizerWaitFactor();
// The bounded floods: connections per port, and lines per TCP/IP connection.
constexpr int FloodConnections = 60;
constexpr int FloodLines = 20;
// How long a program started for a fault may take to start and join the
// show network or open its show: a sanitizer build starts it that many
// times slower.
constexpr int ProgramStartMS = test::SanitizerScaledMS(90000);
// Of each loop pass the sink's recording is compared with the offline mix
// from 0.5 s to 11.5 s (the loop's jump back is not part of the show).
constexpr int64_t CompareFromFrames = test::SinkRate / 2;
constexpr int64_t CompareToFrames = (ShowSeconds * 2 - 1) * test::SinkRate / 2;

// Every log line of the program with the moment it came (ms since the soak
// began), kept while the soak runs.
struct TLoggedLine {
    qint64 AtMS;
    QString Text;
};
std::mutex LinesLock;
std::vector<TLoggedLine> Lines;
QElapsedTimer SoakClock;
TLogHookProc ProgramLogHook = nullptr;

void KeepLine(const QString& Text, bool WriteToFile, const QString& Source, bool ProcessMessages) {
    {
        std::lock_guard guard(LinesLock);
        Lines.push_back({SoakClock.isValid() ? SoakClock.elapsed() : 0, Text});
    }
    if (ProgramLogHook)
        ProgramLogHook(Text, WriteToFile, Source, ProcessMessages);
}

// How many events a line of the output threads stands for: itself and the
// repeats of its kind it summarises.
int64_t Occurrences(const QString& Text) {
    static const QRegularExpression more(QStringLiteral("\\(and (\\d+) more like it in the last"));
    const QRegularExpressionMatch m = more.match(Text);
    return 1 + (m.hasMatch() ? m.captured(1).toLongLong() : 0);
}

using TWindows = std::vector<std::pair<qint64, qint64>>;
bool Inside(qint64 AtMS, const TWindows& Windows) {
    return std::any_of(Windows.begin(), Windows.end(),
                       [&](const auto& w) { return AtMS >= w.first && AtMS <= w.second; });
}

// The events the lines containing Fragment stand for, outside the Excluded
// windows (ms from, to).
int64_t CountLines(const QString& Fragment, const TWindows& Excluded = {}) {
    std::lock_guard guard(LinesLock);
    int64_t n = 0;
    for (const TLoggedLine& l : Lines)
        if (l.Text.contains(Fragment) && !Inside(l.AtMS, Excluded))
            n += Occurrences(l.Text);
    return n;
}

// Whether a line containing Fragment came within [From, To] (ms).
bool LineWithin(const QString& Fragment, qint64 From, qint64 To) {
    std::lock_guard guard(LinesLock);
    return std::any_of(Lines.begin(), Lines.end(),
                       [&](const TLoggedLine& l) { return l.AtMS >= From && l.AtMS <= To && l.Text.contains(Fragment); });
}

// The kinds of "FillSoundBuffer[DROP-OUT: <kind>" lines outside Excluded,
// with the events each stands for.
std::map<std::string, int64_t> DropOutKinds(const TWindows& Excluded) {
    static const QRegularExpression kind(QStringLiteral("FillSoundBuffer\\[DROP-OUT: ([^,\\]]*)"));
    std::map<std::string, int64_t> kinds;
    std::lock_guard guard(LinesLock);
    for (const TLoggedLine& l : Lines) {
        const QRegularExpressionMatch m = kind.match(l.Text);
        if (m.hasMatch() && !Inside(l.AtMS, Excluded))
            kinds[m.captured(1).toStdString()] += Occurrences(l.Text);
    }
    return kinds;
}

// How long the host kept the threads that make the frames off a processor:
// each one's time waiting on a run queue (the second field of
// /proc/self/task/<id>/schedstat, ns), sampled every few milliseconds on the
// renderer's clock. The threads watched are the frame loop ("Renderer"),
// the software rasteriser's ("llvmpipe-N"), the main thread and those of
// the display's X server, which every present waits for. A frame
// gap the program made (a loop that stood, a lock held) has its threads
// asleep or running, not waiting: only the waits of a loaded host are
// taken off it.
class THostWaits {
public:
    explicit THostWaits(std::function<int64_t()> NowUS) : FNowUS(std::move(NowUS)) {}
    ~THostWaits() { Stop(); }
    void Start() {
        FRun = true;
        FThread = std::thread([this] { Sample(); });
    }
    void Stop() {
        FRun = false;
        if (FThread.joinable())
            FThread.join();
    }
    // The longest time (µs) one watched thread waited on a run queue within
    // [FromUS, ToUS]: its wait between the samples around the span, less the
    // time those samples reach past it (the wait there may all lie outside).
    int64_t LongestWait(int64_t FromUS, int64_t ToUS) const {
        std::lock_guard guard(FLock);
        int64_t longest = 0;
        for (const auto& [id, series] : FSeries) {
            auto after = std::lower_bound(series.begin(), series.end(), ToUS,
                                          [](const TSample& a, int64_t t) { return a.AtUS < t; });
            auto before = std::upper_bound(series.begin(), series.end(), FromUS,
                                           [](int64_t t, const TSample& a) { return t < a.AtUS; });
            if (after == series.end() || before == series.begin())
                continue;
            --before;
            const int64_t reach = (after->AtUS - before->AtUS) - (ToUS - FromUS);
            longest = std::max(longest, (after->WaitNS - before->WaitNS) / 1000 - reach);
        }
        return longest;
    }

private:
    struct TSample {
        int64_t AtUS, WaitNS;
    };
    static std::string FileText(const std::string& File) {
        std::ifstream in(File);
        std::string text;
        std::getline(in, text);
        return text;
    }
    // The tasks folder of the X server of this process's display (its
    // command line names the display); empty when none is found.
    static std::string DisplayServerTasks() {
        const QByteArray display = qgetenv("DISPLAY");
        if (display.isEmpty())
            return {};
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (pid.toLongLong() <= 0)
                continue;
            QFile f(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QList<QByteArray> args = f.readAll().split('\0');
            if (!args.isEmpty() && (args[0].endsWith("Xvfb") || args[0].endsWith("Xorg")) && args.contains(display))
                return "/proc/" + pid.toStdString() + "/task/";
        }
        return {};
    }
    void Sample() {
        std::vector<std::string> watched; // schedstat files
        std::optional<int64_t> listedAt; // when the threads were last listed
        const std::string self = "/proc/self/task/";
        const std::string server = DisplayServerTasks();
        while (FRun) {
            const int64_t now = FNowUS();
            if (!listedAt || now - *listedAt > 500000) {
                listedAt = now;
                watched.clear();
                for (const QString& id : QDir(QString::fromStdString(self)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    const std::string comm = FileText(self + id.toStdString() + "/comm");
                    if (comm == "Renderer" || comm.rfind("llvmpipe-", 0) == 0 || id.toLongLong() == getpid())
                        watched.push_back(self + id.toStdString() + "/schedstat");
                }
                if (!server.empty())
                    for (const QString& id : QDir(QString::fromStdString(server)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                        watched.push_back(server + id.toStdString() + "/schedstat");
            }
            for (const std::string& id : watched) {
                std::istringstream fields(FileText(id));
                int64_t running = 0, waiting = 0;
                if (fields >> running >> waiting) {
                    std::lock_guard guard(FLock);
                    FSeries[id].push_back({now, waiting});
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    }
    std::function<int64_t()> FNowUS;
    std::atomic<bool> FRun{false};
    std::thread FThread;
    mutable std::mutex FLock;
    std::map<std::string, std::vector<TSample>> FSeries;
};

// What the soak counted; one row of the table each.
struct TSoakCounts {
    int64_t Seconds = 0;
    int64_t FaultRounds = 0;
    int64_t BlockMS = 0, Blocks = 0;     // the sound output's block layout
    int64_t AudioDropOuts = 0;           // the mixer's count, outside the injected device loss
    int64_t AudioDropOutsInjected = 0;   // the same during the device loss
    int64_t DropOutLines = 0;            // "FillSoundBuffer[DROP-OUT" events logged outside it
    std::map<std::string, int64_t> DropOutsByKind;
    int64_t StarvedClipBlocks = 0;       // outside the injected device loss
    int64_t SinkPassesCompared = 0;      // loop passes of the recording compared with the mix
    int64_t SinkPassesNotCompared = 0;   // passes the device loss or a jump cut short
    int64_t SinkPassesDiffering = 0;     // compared passes that are not the mix
    int64_t SinkStretchesLost = 0;       // 50-ms stretches of them that match the mix nowhere
    int64_t FramesDrawn = 0;             // frames presented
    int64_t FrameTimesLost = 0;          // presented frames whose times the soak missed
    int64_t FrameFreezes = 0;            // frames later than three periods after the one before,
                                         // less the time the host kept the frame threads waiting
    int64_t FrameGapsHostHeld = 0;       // such gaps the host's waits make up for
    int64_t LongestOwnFrameGapMS = 0;    // the longest gap less the host's waits in it
    int64_t LongestFrameGapMS = 0;
    int64_t SecondsShort = 0;            // seconds with fewer frames than the soak's rate
    int64_t FramesLagged = 0;            // the frames those seconds were short of
    int64_t SecondsShortHostHeld = 0;    // short seconds the host's waits make up for
    int64_t FramesSkipped = 0;
    int64_t RemoteCommandsSent = 0;
    int64_t RemoteCommandsLost = 0;
    int64_t MarkerCommandsDue = 0;       // times the show passed a marker
    int64_t MarkerCommandsLost = 0;      // of them, without the marker's command run
    int64_t ProjectBytesLost = 0;
    int64_t SavesRefused = 0;            // on the full file system, reported as such
    int64_t Saves = 0;
    int64_t KilledProgramSaves = 0;      // saves of the program killed with kill -9
    int64_t Kills = 0;
    int64_t RestartsWhole = 0;
};

// The table as text rows (name, value).
std::vector<std::pair<std::string, int64_t>> Rows(const TSoakCounts& C) {
    std::vector<std::pair<std::string, int64_t>> rows = {
        {"seconds", C.Seconds},
        {"fault rounds", C.FaultRounds},
        {"sound block ms", C.BlockMS},
        {"sound blocks", C.Blocks},
        {"audio drop-outs (mixer)", C.AudioDropOuts},
        {"audio drop-outs in injected device loss", C.AudioDropOutsInjected},
        {"audio drop-outs logged", C.DropOutLines}};
    for (const auto& [kind, n] : C.DropOutsByKind)
        rows.push_back({"  logged: " + kind, n});
    const std::vector<std::pair<std::string, int64_t>> rest = {
        {"starved clip blocks", C.StarvedClipBlocks},
        {"sink: loop passes compared with the mix", C.SinkPassesCompared},
        {"sink: loop passes not compared", C.SinkPassesNotCompared},
        {"sink: passes differing from the mix", C.SinkPassesDiffering},
        {"sink: 50-ms stretches lost", C.SinkStretchesLost},
        {"frames presented", C.FramesDrawn},
        {"frame times missed", C.FrameTimesLost},
        {"frame freezes (> 3 periods at 30 fps)", C.FrameFreezes},
        {"frame gaps the host's waits make up for", C.FrameGapsHostHeld},
        {"longest frame gap ms", C.LongestFrameGapMS},
        {"longest frame gap ms less the host's waits", C.LongestOwnFrameGapMS},
        {"seconds below 30 fps", C.SecondsShort},
        {"frames lagged (short of 30 per second)", C.FramesLagged},
        {"seconds below 30 fps the host's waits make up for", C.SecondsShortHostHeld},
        {"frames skipped", C.FramesSkipped},
        {"remote commands sent", C.RemoteCommandsSent},
        {"remote commands lost", C.RemoteCommandsLost},
        {"marker commands due", C.MarkerCommandsDue},
        {"marker commands lost", C.MarkerCommandsLost},
        {"saves", C.Saves},
        {"saves refused on a full disk", C.SavesRefused},
        {"bytes of project lost", C.ProjectBytesLost},
        {"saves of the killed program", C.KilledProgramSaves},
        {"kill -9", C.Kills},
        {"restarts with the saved copy whole", C.RestartsWhole}};
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

// The program's log of the soak, each line with its moment, next to the
// table.
void WriteLog(const QString& File) {
    std::ofstream out(File.toStdString());
    std::lock_guard guard(LinesLock);
    for (const TLoggedLine& l : Lines)
        out << l.AtMS << " " << l.Text.toStdString() << "\n";
}

void PrintAndWrite(const TSoakCounts& C, const QString& CsvFile) {
    std::cout << "\n  show soak\n  ---------------------------------------------+----------\n";
    for (const auto& [name, value] : Rows(C))
        std::cout << "  " << name << std::string(size_t(std::max<int>(1, 45 - int(name.size()))), ' ') << "| "
                  << value << "\n";
    std::cout << std::flush;
    if (CsvFile.isEmpty())
        return;
    QDir().mkpath(QFileInfo(CsvFile).absolutePath());
    std::ofstream csv(CsvFile.toStdString());
    csv << "counter,value\n";
    for (const auto& [name, value] : Rows(C))
        csv << name << "," << value << "\n";
    const QString base = QFileInfo(CsvFile).absolutePath() + QLatin1Char('/') + QFileInfo(CsvFile).completeBaseName();
    WriteLog(base + QStringLiteral("-log.txt"));
    // The program's own log file (UTF-16) as it stands.
    QFile::remove(base + QStringLiteral("-program-log.txt"));
    QFile::copy(Path_Logs() + QLatin1Char('/') + ProgramFileTitle() + QStringLiteral("_log.txt"),
                base + QStringLiteral("-program-log.txt"));
}

QByteArray FileBytes(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of a project file's bytes (UTF-16LE, CR LF).
qsizetype ProjectLines(const QByteArray& Bytes) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData()), Bytes.size() / 2)
        .count(QStringLiteral("\r\n"));
}

// Runs a PipeWire tool against the test services' sound server; its output,
// led by "Error:" when the tool did not start, did not end in time, crashed
// or ended with a status other than 0 (the callers look for "rror").
QString PwTool(const QString& Tool, const QStringList& Args, QByteArray* Output = nullptr) {
    QProcess p;
    p.start(Tool, Args);
    const bool started = p.waitForStarted(10000);
    const bool finished = started && p.waitForFinished(10000);
    const QByteArray out = p.readAllStandardOutput();
    if (Output)
        *Output = out;
    QString said = QString::fromUtf8(out + p.readAllStandardError());
    if (!started)
        return QStringLiteral("Error: %1 did not start: ").arg(Tool) + p.errorString();
    if (!finished) {
        p.kill();
        p.waitForFinished(1000);
        return QStringLiteral("Error: %1 did not end within 10 s: ").arg(Tool) + said;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("Error: %1 ended with status %2: ").arg(Tool).arg(p.exitCode()) + said;
    return said;
}
QString PwCli(const QStringList& Args) { return PwTool(QStringLiteral("pw-cli"), Args); }

// The setting that has a second program play on the discard device, not
// into the sink the soak records.
test::TProgramProcess::TSetting DiscardSound() {
    return {QStringLiteral("Global Settings"), QStringLiteral("WaveplayerA_DevName"),
            QStringLiteral("Discard all samples")};
}

// The program's executable as the faults start it beside the show: at a
// lower priority (nice 10). It stands in for another computer's program (a
// display client) or for the show's own restart, and shares this machine's
// cores with the show only here; its start (shaders compiled, media
// scanned) would otherwise take the frames of the show it disturbs.
QString SecondProgram() {
    // Named as the executable: its settings and log are found by that name.
    const QString folder = test::TestHome() + QStringLiteral("/beside-the-show");
    const QString script = folder + QLatin1Char('/') + QFileInfo(QStringLiteral(MARLITH2_EXE)).fileName();
    if (!QFile::exists(script)) {
        QDir().mkpath(folder);
        QFile f(script);
        if (f.open(QIODevice::WriteOnly)) {
            // It plays on the discard device and reaches no sound server (a
            // folder without one): no stream of it is left on the show's
            // sound server when kill -9 ends it, and no sound of it is in
            // the sink the soak records.
            const QString noServer = folder + QStringLiteral("/no-sound-server");
            QDir().mkpath(noServer);
            f.write("#!/bin/sh\nexec env -u PIPEWIRE_NODE PIPEWIRE_RUNTIME_DIR='" + noServer.toLocal8Bit() +
                    "' nice -n 10 '" + QByteArray(MARLITH2_EXE) + "' \"$@\"\n");
            f.close();
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    }
    return script;
}

// Makes the show's own sink on the test services' sound server; empty, or
// what went wrong.
QString MakeOwnSink() {
    const QString made = PwCli({QStringLiteral("create-node"), QStringLiteral("adapter"),
                                QStringLiteral("{ factory.name=support.null-audio-sink node.name=%1 "
                                               "media.class=Audio/Sink object.linger=true audio.position=[FL FR] }")
                                    .arg(QString::fromStdString(OwnSinkName))});
    return made.contains(QStringLiteral("rror")) ? made : QString();
}
QString RemoveOwnSink() { return PwCli({QStringLiteral("destroy"), QString::fromStdString(OwnSinkName)}); }
// Removes this process's sound streams from the sound server, as the server
// removes the streams of a sink that went away: the program's output plays
// nowhere from then on and must open its device again. (The sink itself
// stays: removed while streams play into it, with the shared sink beside it,
// the session manager would move them onto the shared sink, where other
// tests' sound plays.) Empty, or what went wrong.
QString RemoveStreamsOfOwnSink() {
    QByteArray dumped;
    if (const QString dumpSaid = PwTool(QStringLiteral("pw-dump"), {}, &dumped);
        dumpSaid.startsWith(QStringLiteral("Error:")))
        return dumpSaid;
    const QJsonArray objects = QJsonDocument::fromJson(dumped).array();
    QString said;
    int removed = 0;
    for (const QJsonValue& o : objects) {
        // The streams PipeWire's ALSA device opened for this process name
        // the sink it was asked for.
        const QJsonObject props = o[QStringLiteral("info")][QStringLiteral("props")].toObject();
        if (props[QStringLiteral("media.class")].toString() != QLatin1String("Stream/Output/Audio") ||
            props[QStringLiteral("target.object")].toString() != QString::fromStdString(OwnSinkName))
            continue;
        said += PwCli({QStringLiteral("destroy"), QString::number(o[QStringLiteral("id")].toInt())});
        ++removed;
    }
    if (removed == 0)
        return QStringLiteral("no sound stream of this process");
    return said.contains(QStringLiteral("rror")) ? said : QString();
}

// A fault planted behind the program's test-only switches.
enum class TPlant { None, SilentRefill, UnqueuedBlock, FrameStall, MarkerDrop };
TPlant PlantAsked(QString& Unknown) {
    const QString name = QString::fromLocal8Bit(qgetenv("MARLITH_SOAK_PLANT"));
    const std::pair<const char*, TPlant> plants[] = {{"silent-refill", TPlant::SilentRefill},
                                                     {"unqueued-block", TPlant::UnqueuedBlock},
                                                     {"frame-stall", TPlant::FrameStall},
                                                     {"marker-drop", TPlant::MarkerDrop}};
    if (name.isEmpty())
        return TPlant::None;
    for (const auto& [n, p] : plants)
        if (name == QLatin1String(n))
            return p;
    Unknown = name;
    return TPlant::None;
}

class TShowSoakTest : public test::TProgramTest {
protected:
    void SetUp() override {
        if (!std::getenv("MARLITH_PIPEWIRE_SINK"))
            FAIL() << "no PipeWire null sink: the test services did not start it";
        Fs = QString::fromLocal8Bit(qgetenv("MARLITH_SOAK_FS"));
        ASSERT_FALSE(Fs.isEmpty()) << "MARLITH_SOAK_FS is not set: run through tools/soak-namespace.sh";
        struct statvfs st {};
        ASSERT_EQ(statvfs(Fs.toLocal8Bit().constData(), &st), 0) << Fs.toStdString();
        ASSERT_LT(uint64_t(st.f_blocks) * st.f_frsize, uint64_t(64) << 20)
            << "no small file system is mounted on " << Fs.toStdString();
        const QByteArray seconds = qgetenv("MARLITH_SOAK_SECONDS");
        Seconds = seconds.isEmpty() ? 60 : std::max(1, seconds.toInt());
        CsvFile = QString::fromLocal8Bit(qgetenv("MARLITH_SOAK_CSV"));
        BlockMS = qEnvironmentVariableIntValue("MARLITH_SOAK_BLOCK_MS");
        Blocks = qEnvironmentVariableIntValue("MARLITH_SOAK_BLOCKS");
        QString unknown;
        Plant = PlantAsked(unknown);
        ASSERT_TRUE(unknown.isEmpty()) << "MARLITH_SOAK_PLANT=" << unknown.toStdString()
                                       << ": silent-refill, unqueued-block, frame-stall or marker-drop";

        TcpPort = test::FreeTcpPorts(QHostAddress::LocalHost, 2);
        ASSERT_NE(TcpPort, 0);
        WebPort = uint16_t(TcpPort + 1);
        // The program's settings (the file of the program in this process).
        ASSERT_TRUE(QDir().mkpath(Path_Configuration()));
        TZRLIniFile ini(Path_Configuration() + QLatin1Char('/') + ProgramFileTitle() + QStringLiteral(".INI"));
        ini.WriteInteger(QStringLiteral("KTR_TCPIP_Server"), QStringLiteral("Port"), TcpPort);
        ini.WriteBool(QStringLiteral("KTR_TCPIP_Server"), QStringLiteral("Enabled"), true);
        ini.WriteString(QLatin1String(KTRWebServerSection), QStringLiteral("Port"), QString::number(WebPort));
        ini.WriteString(QLatin1String(KTRWebServerSection), QStringLiteral("ListenAddress"),
                        QStringLiteral("127.0.0.1"));
        ini.WriteBool(QLatin1String(KTRWebServerSection), QStringLiteral("Enabled"), true);
        ASSERT_TRUE(ini.UpdateFile());

        const QString sinkError = MakeOwnSink();
        ASSERT_TRUE(sinkError.isEmpty()) << "the show's own null sink was not made: " << sinkError.toStdString();
        OwnSinkMade = true;
        test::TProgramTest::SetUp();
        if (HasFatalFailure())
            return;
        ProgramLogHook = GetLogHook();
        SetLogHook(&KeepLine);
        Media = Harness.Program().MediaManager();
        Scene = Harness.Program().QuovantaManager();
        ASSERT_NE(Media, nullptr);
        ASSERT_NE(Scene, nullptr);
        Renderer = Scene->Renderer();
        ASSERT_NE(app::ProgramOutputForm(), nullptr) << "no output window on this display";
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Renderer->Renderer_Initialized(); }, 30000))
            << "the program's renderer did not initialise";
    }
    void TearDown() override {
        Recorder.reset();
        if (Media)
            Media->SetStatus(msStopped);
        // The show's streams go before its sink: a sink removed while a
        // stream plays into it, with the shared sink beside it, has the
        // session manager move the stream onto the shared sink.
        if (OwnSinkMade)
            RemoveStreamsOfOwnSink();
        test::TProgramTest::TearDown();
        if (OwnSinkMade) {
            RemoveStreamsOfOwnSink();
            RemoveOwnSink();
        }
        SetLogHook(ProgramLogHook);
        std::lock_guard guard(LinesLock);
        Lines.clear();
    }

    // The show: a tone on the wave track, the picture (0..6 s) and the clip
    // (6..12 s) on two object tracks, and two markers that run a remote
    // command each (commands that leave the sound as it is, so that the
    // sink's recording stays the show's offline mix), on the small file
    // system.
    void MakeShow() {
        const QString media = ShowFolder(QStringLiteral("soak"));
        Tone = media + QStringLiteral("/tone.wav");
        ASSERT_TRUE(test::WriteStereoToneWav(
            Tone, test::WanderingTone(double(ShowSeconds), 441.0, 60.0, 0.25, 11), test::SinkRate));
        Picture = TProgramHarness::PlainPicture(media + QStringLiteral("/stage.png"), qRgb(40, 120, 200));
        ASSERT_FALSE(Picture.isEmpty());
        Clip = media + QStringLiteral("/bars.mkv");
        QString error;
        ASSERT_TRUE(test::MakeBarCodeClip(Clip, 6 * 25, 320, 180, &error)) << error.toStdString();
        Project = Fs + QStringLiteral("/Soak Show.KTR_Project_Quovanta_Veldt");
        const QStringList clipLoad{QStringLiteral("Type=13"),      QStringLiteral("CommandGUID=72"),
                                   QStringLiteral("Address=1"),    QStringLiteral("StartTime=%1").arg(6 * Second),
                                   QStringLiteral("Duration=%1").arg(6 * Second), QStringLiteral("PreloadTime=%1").arg(2 * Second)};
        ASSERT_TRUE(TProgramHarness::WriteProjectFile(
            Project, ShowSeconds * Second,
            {{QStringLiteral("TWaveSpurControl"), 60},
             {QStringLiteral("TQuovantaObjectSpurControl"), 60},
             {QStringLiteral("TQuovantaObjectSpurControl"), 60},
             {QStringLiteral("TControlSpurControl"), 50}},
            {TProgramHarness::WaveClipCommand(Tone, 0, ShowSeconds * Second),
             TProgramHarness::PictureLoadCommand(Picture, 0, 71, 0, 6 * Second), clipLoad}));
        // The block layout of the show's sound output, as the project's sound
        // settings hold it.
        if (BlockMS > 0 || Blocks > 0) {
            QFile f(Project);
            ASSERT_TRUE(f.open(QIODevice::Append));
            QString section = QStringLiteral("[WaveMixer]\r\n");
            if (BlockMS > 0)
                section += QStringLiteral("BlockSizeMS=%1\r\n").arg(BlockMS);
            if (Blocks > 0)
                section += QStringLiteral("BlockNumber=%1\r\n").arg(Blocks);
            f.write(reinterpret_cast<const char*>(section.utf16()), section.size() * 2);
        }
        ASSERT_TRUE(Harness.PlayOnPipeWireSink(error)) << error.toStdString();
        ASSERT_TRUE(Harness.OpenProjectFromMenu(Project, error)) << error.toStdString();
        TCommandListmanager* commands = Media->CommandListManager();
        ASSERT_NE(commands, nullptr);
        {
            TCommandListAccessGuard access(commands, true);
            TCommandList* list = commands->GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), 1, false);
            auto* video = list ? dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(0)) : nullptr;
            ASSERT_NE(video, nullptr);
            video->StreamingMediaDataObject()->SetSourceType(smstFileNameURL);
            video->StreamingMediaDataObject()->SetSourceName(Clip);
            video->SetVideoPlayback(0, true);
            video->Reload(false, true);
            // The markers: each runs a volume command when the show passes it.
            for (const auto& [at, command] : MarkerCommands) {
                auto* marker = NewCommand<TControlCommand>(commands);
                marker->SetAddress(0);
                marker->SetChannelNr(0);
                marker->SetStartZeit(at);
                marker->SetAction_Vorwards(SSE_ExecRemoteCommand);
                marker->SetGotoID_Vorwards(command);
            }
        }
        CommandsEdited(commands);
        // The show's twelve seconds are the marked area the loop plays.
        TMehrSpurControl* timeline = Timeline();
        ASSERT_NE(timeline, nullptr);
        timeline->SetAreaStart(0);
        timeline->SetAreaStop(ShowSeconds * Second);
        for (int32_t a : {0, 1})
            Scene->GetQuovanta_ObjectDevice(a)->SetEnabled(true);
        // The show as first saved is the show the soak keeps.
        ASSERT_TRUE(Save()) << "the first save of the show failed";
        Saved = FileBytes(Project);
        ASSERT_FALSE(Saved.isEmpty());
    }

    // The show played once, unwatched, up to its clip's third second: the
    // first draw of each kind of picture in a process waits for the graphics
    // driver to build its programs (over 100 ms each in the software
    // rasteriser, where its cache of them is empty), a cost of the first
    // play that the load benchmark measures. The soak judges what faults
    // do to a show that has played.
    void DrawEachKindOnce() {
        Media->SetPlayPosition(0);
        Media->SetStatus(msPlaying);
        const int64_t frames = Renderer->FramePresentCount.load();
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Media->GetPlayPosition() >= 8 * Second; }, 20000))
            << "the show did not play through its picture and into its clip";
        EXPECT_GT(Renderer->FramePresentCount.load(), frames);
        Media->SetStatus(msStopped);
        Media->SetPlayPosition(0);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Media->Status() == msStopped; }, 5000));
    }

    // The main window's "Save project"; true when the program says it saved.
    bool Save() {
        ++Counts.Saves;
        return Main->Project_Save();
    }

    // Runs the program's loop for MS, watching the play position and the
    // frames.
    void Play(int MS) {
        QElapsedTimer t;
        t.start();
        TProgramHarness::RunUntil(
            [&] {
                Watch();
                return t.elapsed() >= MS;
            },
            MS + 1000);
    }
    // The show plays, or plays again within a second (a jump of the
    // transport, as back to the loop's start, may pass through a short stop).
    bool Playing() {
        return TProgramHarness::RunUntil(
            [&] {
                Watch();
                return Media->Status() == msPlaying;
            },
            1000);
    }
    // Notes the play position (each time it changed) and takes the times of
    // the frames presented since the last look.
    void Watch() {
        const int64_t p = Media->GetPlayPosition();
        if (p + Second < LastPosition)
            ++Wraps;
        LastPosition = p;
        if (SoakClock.isValid() && (Trace.empty() || Trace.back().second != p))
            Trace.push_back({SoakClock.elapsed(), p});
        NoteRecordingProgress();
        if (!TakeFrames)
            return;
        const int64_t count = Renderer->FramePresentCount.load(std::memory_order_acquire);
        if (count - FramesRead > TZRL_D3D_Renderer::FramePresentTimesSize) {
            Counts.FrameTimesLost += count - FramesRead - TZRL_D3D_Renderer::FramePresentTimesSize;
            FramesRead = count - TZRL_D3D_Renderer::FramePresentTimesSize;
        }
        for (; FramesRead < count; ++FramesRead)
            FrameTimes.push_back(
                Renderer->FramePresentTimes[size_t(FramesRead % TZRL_D3D_Renderer::FramePresentTimesSize)].load(
                    std::memory_order_relaxed));
    }

    // The sink's recording, in pieces: one from the start, a new one after
    // each time the sink was made again.
    struct TRecording {
        QString File;
        qint64 FromMS = 0, ToMS = 0;
        test::TServerGaps Gaps;
        // How far the recording had come (frames in its file) at moments of
        // the soak (ms): on a loaded host the recorder misses cycles, and a
        // pass lies that much earlier in the file than the clock says.
        std::vector<std::pair<qint64, int64_t>> Progress;
        // Where in the file the sound of the moment AtMS lies.
        int64_t FrameAt(qint64 AtMS) const {
            auto after = std::upper_bound(Progress.begin(), Progress.end(), AtMS,
                                          [](qint64 t, const auto& p) { return t < p.first; });
            if (after == Progress.begin())
                return (AtMS - FromMS) * test::SinkRate / 1000;
            --after;
            return after->second + (AtMS - after->first) * test::SinkRate / 1000;
        }
    };
    // Notes how far the recording has come, four times a second.
    void NoteRecordingProgress() {
        if (!Recorder || Recordings.empty())
            return;
        TRecording& r = Recordings.back();
        const qint64 now = SoakClock.elapsed();
        if (!r.Progress.empty() && now - r.Progress.back().first < 250)
            return;
        // 44 bytes of header, then frames of two 16-bit samples.
        const qint64 bytes = QFileInfo(r.File).size();
        if (bytes > 44)
            r.Progress.push_back({now, (bytes - 44) / 4});
    }
    void StartRecording() {
        Recorder = std::make_unique<test::TSinkRecorder>(QString::fromStdString(OwnSinkName));
        QString error;
        const QString file = test::TestHome() + QStringLiteral("/sink-%1.wav").arg(Recordings.size());
        ASSERT_TRUE(Recorder->Start(file, error)) << error.toStdString();
        Recordings.push_back({file, SoakClock.elapsed(), -1, {}, {}});
    }
    void StopRecording() {
        if (!Recorder)
            return;
        QString error;
        Recorder->Stop(error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        Recordings.back().ToMS = SoakClock.elapsed();
        Recordings.back().Gaps = Recorder->ServerGaps();
        Recorder.reset();
    }

    // The loop passes the trace shows whole (the first from the show's
    // start, then one after each jump back): the position ran from the
    // show's start to past the compared part with the clock, without a
    // jump. Each as the moment (ms) the position was 0; Cut counts the
    // others.
    std::vector<qint64> WholePasses(int64_t& Cut) const {
        std::vector<qint64> passes;
        Cut = 0;
        std::vector<size_t> starts;
        for (size_t i = 0; i < Trace.size(); ++i)
            if (i == 0 || Trace[i].second + Second < Trace[i - 1].second)
                starts.push_back(i);
        for (size_t k = 0; k < starts.size(); ++k) {
            const size_t i = starts[k];
            const size_t end = k + 1 < starts.size() ? starts[k + 1] : Trace.size();
            bool steady = true;
            qint64 zero = -1;
            for (size_t j = i + 1; j < end; ++j) {
                const int64_t moved = (Trace[j].second - Trace[j - 1].second) / 10000;
                const qint64 took = Trace[j].first - Trace[j - 1].first;
                // The jump back to the loop's start holds the position there
                // for a moment: from half a second on the pass runs steadily.
                if (Trace[j - 1].second >= Second / 2 && (moved < 0 || std::abs(moved - took) > 500))
                    steady = false;
                if (zero < 0 && Trace[j].second >= Second)
                    zero = Trace[j].first - Trace[j].second / 10000;
            }
            const bool whole = Trace[i].second < Second / 2 &&
                               Trace[end - 1].second > CompareToFrames * Second / test::SinkRate;
            if (whole && steady && zero >= 0)
                passes.push_back(zero);
            else if (end < Trace.size())
                ++Cut;
        }
        return passes;
    }

    // The play positions and the frames' times next to the table.
    void WriteTrace() const {
        if (CsvFile.isEmpty())
            return;
        const QString base =
            QFileInfo(CsvFile).absolutePath() + QLatin1Char('/') + QFileInfo(CsvFile).completeBaseName();
        std::ofstream positions((base + QStringLiteral("-positions.txt")).toStdString());
        for (const auto& [at, p] : Trace)
            positions << at << " " << p / 10000 << "\n";
        std::ofstream frames((base + QStringLiteral("-frames.txt")).toStdString());
        for (const int64_t t : FrameTimes)
            frames << (t - FrameClockAtSoakStart) / 1000 << "\n";
    }

    // A recording that holds a pass that differs from the mix, with its
    // witness and the sound server's profile, kept beside the table.
    void KeepRecording(const TRecording& R, qint64 Zero) const {
        if (CsvFile.isEmpty())
            return;
        const QString base = QFileInfo(CsvFile).absolutePath() + QLatin1Char('/') +
                             QFileInfo(CsvFile).completeBaseName() + QStringLiteral("-pass-%1").arg(Zero);
        for (const QString& suffix : {QString(), QStringLiteral(".witness.wav"), QStringLiteral(".profile")}) {
            QFile::remove(base + QStringLiteral(".wav") + suffix);
            QFile::copy(R.File + suffix, base + QStringLiteral(".wav") + suffix);
        }
        std::cout << "    the recording is kept as " << base.toStdString() << ".wav\n";
    }

    // Each whole pass found in the sink's recording and compared with the
    // offline mix.
    void CompareSinkWithMix() {
        int64_t cut = 0;
        const std::vector<qint64> passes = WholePasses(cut);
        Counts.SinkPassesNotCompared += cut;
        for (const TRecording& r : Recordings) {
            const test::TStereoFrames rec = test::ReadWav16(r.File);
            const test::TStereoFrames witness = test::ReadWav16(r.File + QStringLiteral(".witness.wav"));
            for (const qint64 zero : passes) {
                const qint64 end = zero + ShowSeconds * 1000;
                if (zero < r.FromMS || end > r.ToMS)
                    continue;
                if (Inside(zero, DeviceLoss) || Inside(end, DeviceLoss)) {
                    ++Counts.SinkPassesNotCompared;
                    continue;
                }
                // The recording around the pass: two seconds either side of
                // where its start should lie by the recording's progress.
                const int64_t at = r.FrameAt(zero);
                const int64_t from = std::max<int64_t>(0, at - 2 * test::SinkRate);
                const int64_t to = std::min<int64_t>(int64_t(rec.size()), at + (ShowSeconds + 2) * test::SinkRate);
                auto slice = [&](const test::TStereoFrames& F) {
                    return from < int64_t(F.size())
                               ? test::TStereoFrames(F.begin() + from, F.begin() + std::min<int64_t>(to, F.size()))
                               : test::TStereoFrames();
                };
                test::TServerGaps gaps;
                for (const test::TServerGap& g : r.Gaps)
                    if (g.To >= double(from) && g.From <= double(to))
                        gaps.push_back({g.From - double(from), g.To - double(from)});
                const test::TSinkAlignment a =
                    test::AlignRecording(slice(rec), Mix, size_t(CompareFromFrames), size_t(CompareToFrames), gaps,
                                         slice(witness));
                ++Counts.SinkPassesCompared;
                if (a.Mismatches > 0 || !a.Covered || a.Rms >= 0.01) {
                    ++Counts.SinkPassesDiffering;
                    std::cout << "  the sink's pass at " << zero << " ms differs from the mix: " << a.Mismatches
                              << " stretches from mix frame " << a.FirstMismatch << " to " << a.FirstMismatchEnd
                              << " (lag " << a.LagBeforeMismatch << " before, " << a.LagAfterMismatch
                              << " after), rms " << a.Rms << (a.Covered ? "" : ", not covered")
                              << "; looked for at frame " << at << " of the " << rec.size()
                              << " frames recorded from " << r.FromMS << " ms to " << r.ToMS << " ms\n";
                    // How loud the recording and its witness are there, the
                    // mix beside them: a silent recording is a sink the
                    // show did not play into, a loud one another sound.
                    const test::TStereoFrames recSlice = slice(rec), witnessSlice = slice(witness);
                    std::cout << "    loudness there: recording " << test::Loudness(recSlice, 0, recSlice.size())
                              << ", witness " << test::Loudness(witnessSlice, 0, witnessSlice.size()) << ", mix "
                              << test::Loudness(Mix, 0, Mix.size()) << "\n";
                    KeepRecording(r, zero);
                }
                Counts.SinkStretchesLost += a.Mismatches;
            }
        }
    }

    // Freezes and short seconds from the presented frames' times. Of each
    // gap and each second, the time the host kept the frame threads waiting
    // for a processor is the host's; the rest is the program's, and judged.
    void JudgeFrames() {
        Counts.FramesDrawn = int64_t(FrameTimes.size());
        if (FrameTimes.size() < 2)
            return;
        int64_t longest = 0, longestOwn = 0;
        for (size_t i = 1; i < FrameTimes.size(); ++i) {
            const int64_t gap = FrameTimes[i] - FrameTimes[i - 1];
            longest = std::max(longest, gap);
            if (gap <= FreezeGapUS)
                continue;
            const int64_t held = std::clamp<int64_t>(Waits->LongestWait(FrameTimes[i - 1], FrameTimes[i]), 0, gap);
            longestOwn = std::max(longestOwn, gap - held);
            if (gap - held <= FreezeGapUS) {
                ++Counts.FrameGapsHostHeld;
                continue;
            }
            ++Counts.FrameFreezes;
            std::cout << "  a frame " << gap / 1000 << " ms after the one before, at "
                      << (FrameTimes[i] - FrameClockAtSoakStart) / 1000 << " ms (its threads waited " << held / 1000
                      << " ms for a processor)\n";
        }
        Counts.LongestFrameGapMS = longest / 1000;
        Counts.LongestOwnFrameGapMS = longestOwn / 1000;
        // Whole seconds from the first frame on; a second the host kept the
        // frame threads waiting for part of is owed the frames of that part.
        const int64_t first = FrameTimes.front();
        std::vector<int64_t> perSecond(size_t((FrameTimes.back() - first) / 1000000), 0);
        for (const int64_t t : FrameTimes)
            if (const size_t s = size_t((t - first) / 1000000); s < perSecond.size())
                ++perSecond[s];
        for (size_t s = 0; s < perSecond.size(); ++s) {
            if (perSecond[s] >= FramesPerSecond)
                continue;
            const int64_t from = first + int64_t(s) * 1000000;
            const int64_t held = std::clamp<int64_t>(Waits->LongestWait(from, from + 1000000), 0, 1000000);
            const int64_t owed = held * FramesPerSecond / 1000000;
            const int64_t lagged = FramesPerSecond - perSecond[s] - owed;
            if (lagged > 0) {
                ++Counts.SecondsShort;
                Counts.FramesLagged += lagged;
            } else {
                ++Counts.SecondsShortHostHeld;
            }
        }
    }

    // Each time the trace passed a marker steadily, its command is run
    // within a few seconds, by its own log line.
    void CountMarkerCommands() {
        for (const auto& [at, command] : MarkerCommands) {
            const QString line = QStringLiteral("Executing command [") + command + QLatin1Char(']');
            for (size_t i = 1; i < Trace.size(); ++i) {
                const auto& [t0, p0] = Trace[i - 1];
                const auto& [t1, p1] = Trace[i];
                if (!(p0 < at && at <= p1) || p1 - p0 > 3 * Second ||
                    std::abs((p1 - p0) / 10000 - (t1 - t0)) > 500)
                    continue;
                ++Counts.MarkerCommandsDue;
                if (!LineWithin(line, t0 - 1000, t1 + 3000)) {
                    ++Counts.MarkerCommandsLost;
                    std::cout << "  the marker at " << at / 10000 << " ms passed at " << t1 << " ms ran no "
                              << command.toStdString() << "\n";
                }
            }
        }
    }

    // A command over the program's TCP/IP text port, as a peer sends it.
    bool SendOverTcp(const QString& Line) {
        QTcpSocket peer;
        const bool connected = TProgramHarness::RunUntil(
            [&] {
                Watch();
                if (peer.state() == QAbstractSocket::ConnectedState)
                    return true;
                if (peer.state() == QAbstractSocket::UnconnectedState)
                    peer.connectToHost(QHostAddress::LocalHost, TcpPort);
                return false;
            },
            30000);
        if (!connected) {
            ADD_FAILURE() << "the TCP/IP port " << TcpPort << " does not take a peer for " << Line.toStdString();
            return false;
        }
        peer.write((Line + QLatin1Char('\n')).toUtf8());
        const bool written = test::WaitFor([&] { return peer.bytesToWrite() == 0; }, 5000);
        ++Counts.RemoteCommandsSent;
        SentCommands.append(Line);
        Play(200);
        peer.disconnectFromHost();
        return written;
    }

    // The planted fault, once, where the sink's recording of a whole pass
    // holds it.
    void PlantTheFault() {
        auto* player = dynamic_cast<TDirectSoundWavePlayer*>(Harness.Program().WaveMixer()->GetWavePlayer(0));
        auto* control = dynamic_cast<TControlManager*>(Media->ControlManager());
        ASSERT_NE(player, nullptr);
        ASSERT_NE(control, nullptr);
        // In a pass after the first (one the sink's recording holds between
        // two jumps back), past its first seconds and well before its end.
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] {
                Watch();
                const int64_t p = Media->GetPlayPosition();
                return Wraps > 0 && p > 2 * Second && p < 4 * Second;
            },
            60000));
        switch (Plant) {
        case TPlant::SilentRefill:
            player->PlantSilentRefillsForTesting(1);
            break;
        case TPlant::UnqueuedBlock:
            player->PlantUnqueuedBlocksForTesting(1);
            break;
        case TPlant::FrameStall:
            Renderer->StallFrameLoopOnceForTesting(3000);
            break;
        case TPlant::MarkerDrop:
            control->DropNextMarkerCommandForTesting();
            break;
        case TPlant::None:
            break;
        }
        Play(8000);
    }

    // The faults, each run once per round.
    void RenameMediumAwayAndBack() {
        const QString away = Clip + QStringLiteral(".away");
        ASSERT_TRUE(QFile::rename(Clip, away));
        bool modal = false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3000) {
            Play(100);
            modal = modal || QApplication::activeModalWidget() != nullptr;
        }
        ASSERT_TRUE(QFile::rename(away, Clip));
        Play(1000);
        EXPECT_FALSE(modal) << "a modal question opened while the medium was away";
        EXPECT_TRUE(Playing()) << "the show stopped while the medium was away";
    }

    void SaveOnAFullDisk() {
        // The disk fills up to its last byte, then the show is saved.
        const QString filler = Fs + QStringLiteral("/filler");
        {
            QFile f(filler);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            const QByteArray block(64 * 1024, 'x');
            while (f.write(block) == block.size() && f.flush()) {
            }
            const QByteArray byte(1, 'x');
            while (f.write(byte) == 1 && f.flush()) {
            }
        }
        // A question the failed save opened would be up when the timer
        // fires (its own event loop runs it).
        bool modal = false;
        QTimer::singleShot(300, [&] { modal = QApplication::activeModalWidget() != nullptr; });
        const bool saved = Save();
        Play(600);
        EXPECT_FALSE(modal) << "the failed save held the main thread in a modal question";
        const QByteArray after = FileBytes(Project);
        if (!saved)
            ++Counts.SavesRefused;
        // Whatever the save said, the project on disk is the last one saved,
        // whole, or (when it said it saved) the new one whole.
        if (after != Saved && !(saved && !after.isEmpty())) {
            Counts.ProjectBytesLost += std::max<int64_t>(1, Saved.size() - after.size());
            ADD_FAILURE() << "the save onto the full disk left " << after.size() << " of " << Saved.size()
                          << " bytes (it said " << (saved ? "saved" : "failed") << ")";
        }
        EXPECT_FALSE(saved && after.isEmpty()) << "the save onto the full disk was reported as done";
        EXPECT_TRUE(Playing()) << "the show stopped on the full disk";
        ASSERT_TRUE(QFile::remove(filler));
        // Space is back: the next save is whole.
        EXPECT_TRUE(Save()) << "the save after space returned failed";
        // The show did not change: the new file holds as many lines as the
        // last (only the moment of the save differs).
        const QByteArray now = FileBytes(Project);
        if (ProjectLines(now) != ProjectLines(Saved)) {
            Counts.ProjectBytesLost += std::max<int64_t>(1, Saved.size() - now.size());
            ADD_FAILURE() << "the save after space returned wrote " << ProjectLines(now) << " of " << ProjectLines(Saved)
                          << " lines";
        } else {
            Saved = now;
        }
    }

    void LoseTheSoundDevice() {
        StopRecording();
        const qint64 from = SoakClock.elapsed();
        const QString error = RemoveStreamsOfOwnSink();
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // The program opens its device again within the window; from its end
        // on, drop-outs count again.
        Play(8000);
        DeviceLoss.push_back({from, SoakClock.elapsed()});
        EXPECT_TRUE(Playing()) << "the show stopped after the sound device came back";
        StartRecording();
    }

    void FloodThePorts() {
        for (const uint16_t port : {TcpPort, WebPort}) {
            std::vector<std::unique_ptr<QTcpSocket>> peers;
            for (int i = 0; i < FloodConnections; ++i) {
                auto s = std::make_unique<QTcpSocket>();
                s->connectToHost(QHostAddress::LocalHost, port);
                peers.push_back(std::move(s));
            }
            test::WaitFor([&] {
                return std::all_of(peers.begin(), peers.end(), [](auto& s) {
                    return s->state() == QAbstractSocket::ConnectedState || s->state() == QAbstractSocket::UnconnectedState;
                });
            }, 5000);
            for (auto& s : peers) {
                if (s->state() != QAbstractSocket::ConnectedState)
                    continue;
                if (port == WebPort)
                    s->write("GET /" + QByteArray(300, 'a') + " HTTP/1.1\r\nHost: x\r\n" + QByteArray(2000, 'b'));
                else
                    for (int l = 0; l < FloodLines; ++l)
                        s->write("no such command " + QByteArray::number(l) + "\n");
            }
            Play(1000);
            for (auto& s : peers)
                s->abort();
        }
        Play(500);
        // The ports still answer: a command over TCP/IP is run.
        EXPECT_TRUE(SendOverTcp(QStringLiteral(".VOLUME_SET=100")));
        EXPECT_TRUE(Playing()) << "the show stopped during the flood";
    }

    // Ends a program started beside the show as the system does (SIGTERM)
    // while the show plays on: its Stop() waits for the end with this
    // process's main thread, the show's, held, and a loop pass's restart
    // waited with it (seen: 4.8 s on a loaded host, while the program took
    // that long to end). True when it ended by itself in time.
    bool StopBesideTheShow(test::TProgramProcess& Program) {
        if (Program.Running() && Program.ProcessId() > 0) {
            ::kill(pid_t(Program.ProcessId()), SIGTERM);
            TProgramHarness::RunUntil(
                [&] {
                    Watch();
                    return !Program.Running();
                },
                test::SanitizerScaledMS(30000));
        }
        return Program.Stop();
    }

    void ClientJoinsAndLeaves() {
        TKTRLANServerEngine* server = ShowServer ? ShowServer : (ShowServer = test::StartLoopbackShowServer(Harness));
        ASSERT_NE(server, nullptr) << "the program's show server does not listen";
        test::TProgramProcess client(SecondProgram(), test::TestHome() + QStringLiteral("/client"));
        QString error;
        // It plays the show too, but not into the sink the soak records.
        ASSERT_TRUE(client.WriteSettings({DiscardSound()}, error)) << error.toStdString();
        ASSERT_TRUE(test::StartDisplayClient(client, *server, error)) << error.toStdString();
        TKTRLANServerClientsListItem* item = nullptr;
        const bool joined = TProgramHarness::RunUntil(
            [&] {
                Watch();
                item = server->DefinedClients()->ClientsCount() > 0
                           ? server->DefinedClients()->GetKTRLANServerClientsListItem(0)
                           : nullptr;
                return item && item->Identified();
            },
            ProgramStartMS);
        EXPECT_TRUE(joined) << "the second program did not join the show network";
        Play(1000);
        EXPECT_TRUE(StopBesideTheShow(client)) << "the second program did not end by itself";
        Play(1000);
        EXPECT_TRUE(Playing()) << "the show stopped while a client joined or left";
    }

    void ModalQuestion() {
        int answer = 0;
        const int64_t before = Media->GetPlayPosition();
        QElapsedTimer t;
        QTimer::singleShot(0, [&] {
            t.start();
            answer = KTRMessageBox(QStringLiteral("Delete the selected commands?"), QStringLiteral("Question"),
                                   MB_YESNO | MessageBoxSafeAnswer(IDNO), 2000);
        });
        TProgramHarness::RunUntil([&] { return answer != 0; }, 15000);
        EXPECT_EQ(answer, IDNO) << "the unanswered question did not take its safe answer";
        const int64_t after = Media->GetPlayPosition();
        // The show went on under the question (a loop pass may have wrapped).
        EXPECT_TRUE(after > before || after + Second < before) << "the show stood still under the question";
        EXPECT_TRUE(Playing());
        Watch();
    }

    // Where "Save project" is chosen in a main window at Window (its
    // screen rectangle), as its operator does with the mouse: its menu's
    // entry in the menu bar, then the entry in the menu (the program's own
    // main window gives the places: both are the same window).
    std::pair<QPoint, QPoint> SaveClicks(const QRect& Window) {
        QAction* save = Main->Actions().Action(QStringLiteral("Action_Project_Saveproject"));
        QMenuBar* bar = Main->menuBar();
        for (QAction* entry : bar->actions()) {
            QMenu* menu = entry->menu();
            if (!menu || !menu->actions().contains(save))
                continue;
            const QRect inBar = bar->actionGeometry(entry);
            const QPoint barAt = bar->mapTo(Main, QPoint(0, 0)) + Window.topLeft();
            const QPoint menuAt = barAt + inBar.bottomLeft() + QPoint(0, 1);
            return {barAt + inBar.center(), menuAt + menu->actionGeometry(save).center()};
        }
        return {};
    }

    void KillWhileSaving() {
        // A copy of the show as last saved, played and saved again and again
        // by the program's own executable, killed at a random moment and
        // started again on the copy it saved.
        const QString folder = Fs + QStringLiteral("/kill");
        // Each round on a copy of its own: the backups the program keeps of
        // the earlier rounds' saves would fill the small file system.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString copy = folder + QStringLiteral("/Soak Show.KTR_Project_Quovanta_Veldt");
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(Project, copy));
        const qsizetype lines = ProjectLines(FileBytes(copy));
        qsizetype savedLines = lines;
        test::TProgramProcess program(SecondProgram(), test::TestHome() + QStringLiteral("/killed"));
        QString error;
        ASSERT_TRUE(program.WriteSettings({DiscardSound()}, error)) << error.toStdString();
        const QString activated = QStringLiteral("Activating project [") + copy + QStringLiteral("]...OK");
        const QString saved = QStringLiteral("Saving project: ") + copy + QStringLiteral("...OK");
        auto start = [&] {
            QFile::remove(program.Home() + QStringLiteral("/Documents/KTR/Logs/marlith2_log.txt"));
            if (!program.Start({copy}, error))
                return false;
            return TProgramHarness::RunUntil(
                [&] {
                    Watch();
                    return program.LogText().contains(activated);
                },
                ProgramStartMS);
        };
        ASSERT_TRUE(start()) << "the program did not open the show: " << error.toStdString();
        // Its main window (not this program's), worked with keys.
        test::TXDisplayInput x;
        ASSERT_TRUE(x.Usable()) << "no X display with XTEST";
        uint32_t window = 0;
        TProgramHarness::RunUntil(
            [&] {
                Watch();
                for (const uint32_t w : x.FindWindows(QStringLiteral("KTR Marlith 2")))
                    if (w != uint32_t(Main->winId()))
                        window = w;
                return window != 0;
            },
            10000);
        ASSERT_NE(window, 0u) << "the killed program's main window is not on the display";
        const auto [menuEntry, saveEntry] = SaveClicks(x.WindowRect(window));
        ASSERT_FALSE(saveEntry.isNull()) << "no \"Save project\" in the main menu";
        // It plays (Space), then saves a few times before one more save
        // that the kill meets, at once or up to 150 ms into it.
        x.Focus(window);
        Play(200);
        ASSERT_TRUE(x.Keys({XK_space}));
        auto saves = [&] { return int64_t(program.LogText().count(saved)); };
        auto saveFromMenu = [&] {
            x.Click(menuEntry.x(), menuEntry.y());
            Play(300);
            x.Click(saveEntry.x(), saveEntry.y());
        };
        const int rounds = int(QRandomGenerator::global()->bounded(1, 4));
        for (int i = 0; i < rounds; ++i) {
            const int64_t before = saves();
            saveFromMenu();
            EXPECT_TRUE(TProgramHarness::RunUntil(
                [&] {
                    Watch();
                    return saves() > before;
                },
                10000))
                << "the program did not save\n" << program.LogText().right(2000).toStdString();
            // A save of this program: its own window and device settings
            // make it a few lines longer than this program's.
            savedLines = ProjectLines(FileBytes(copy));
        }
        Counts.KilledProgramSaves += saves();
        saveFromMenu();
        Play(int(QRandomGenerator::global()->bounded(0, 150)));
        program.Kill();
        ++Counts.Kills;
        const bool whole = start();
        const QByteArray after = FileBytes(copy);
        EXPECT_TRUE(whole) << "after kill -9 the program did not open the show again\n"
                           << program.LogText().right(3000).toStdString();
        // Whichever save the kill met, the file is one that was written
        // whole: the copy as it came or as the program saved it (only the
        // saves' moments differ between its saves).
        if (ProjectLines(after) != lines && ProjectLines(after) != savedLines) {
            Counts.ProjectBytesLost += std::max<int64_t>(1, qsizetype(savedLines) - ProjectLines(after));
            ADD_FAILURE() << "the show's file holds " << ProjectLines(after) << " lines after kill -9, saved with "
                          << savedLines;
        } else if (whole) {
            ++Counts.RestartsWhole;
        }
        EXPECT_TRUE(StopBesideTheShow(program)) << "the restarted program did not end by itself";
        Play(500);
    }

    QString Fs, CsvFile, Project, Tone, Picture, Clip;
    int Seconds = 60;
    int BlockMS = 0, Blocks = 0;
    TPlant Plant = TPlant::None;
    bool OwnSinkMade = false;
    uint16_t TcpPort = 0, WebPort = 0;
    TGlobalMediaManager* Media = nullptr;
    TQuovantaManager* Scene = nullptr;
    TZRL_D3D_Renderer* Renderer = nullptr;
    TKTRLANServerEngine* ShowServer = nullptr;
    QByteArray Saved;
    TSoakCounts Counts;
    QStringList SentCommands;
    TWindows DeviceLoss;
    int64_t StarvedInDeviceLoss = 0;
    int64_t LastPosition = 0;
    int64_t Wraps = 0;
    // The play position each time it changed (ms since the soak began,
    // position).
    std::vector<std::pair<qint64, int64_t>> Trace;
    bool TakeFrames = false;
    int64_t FramesRead = 0;
    int64_t FrameClockAtSoakStart = 0; // the renderer's clock (µs) when the soak's began
    std::vector<int64_t> FrameTimes;
    std::unique_ptr<THostWaits> Waits;
    std::unique_ptr<test::TSinkRecorder> Recorder;
    std::vector<TRecording> Recordings;
    test::TStereoFrames Mix;
    const std::vector<std::pair<int64_t, QString>> MarkerCommands = {{3 * Second, QStringLiteral(".SCREENINFOS_OFF")},
                                                                     {9 * Second, QStringLiteral(".BLACKSCREEN_OFF")}};
};

TEST_F(TShowSoakTest, TheShowPlaysOnThroughInjectedFaultsAndNothingIsLost) {
    MakeShow();
    if (HasFatalFailure())
        return;
    TZRL_RemoteCommands_Manager* remote = Harness.Program().RemoteCommands();
    ASSERT_NE(remote, nullptr);
    TWaveMixer* mixer = Harness.Program().WaveMixer();
    ASSERT_NE(mixer, nullptr);
    ASSERT_NO_FATAL_FAILURE(DrawEachKindOnce());
    // What the sink should play each pass: the show's offline mix, made
    // while the show stands with its sound devices released.
    mixer->ReleaseSoundDevices();
    Mix = test::MixShowOffline(*mixer, *Media, int32_t(ShowSeconds * 10), 100);
    ASSERT_EQ(Mix.size(), size_t(ShowSeconds * test::SinkRate));
    // Every command the interpreter takes is logged, as the operator's
    // setting "Log_CommandExecution" has it.
    remote->Log_CommandExecution = true;
    SoakClock.start();
    FrameClockAtSoakStart = Renderer->Clock().NowMicroseconds();
    ASSERT_NO_FATAL_FAILURE(StartRecording());
    ASSERT_TRUE(SendOverTcp(QStringLiteral(".LOOPMODE_ON")));
    ASSERT_TRUE(SendOverTcp(QStringLiteral(".START")));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Media->Status() == msPlaying; }, 10000))
        << "the show did not start";
    Counts.BlockMS = mixer->BlockSizeMS();
    Counts.Blocks = mixer->BlockAnzahl();
    const int64_t starvedBefore = mixer->StarvedClipBlocks();
    const int64_t dropOutsBefore = mixer->DropOuts();
    int64_t dropOutsInjected = 0;
    TZRLClock* frameClock = &Renderer->Clock();
    Waits = std::make_unique<THostWaits>([frameClock] { return frameClock->NowMicroseconds(); });
    Waits->Start();
    FramesRead = Renderer->FramePresentCount.load();
    TakeFrames = true;
    QElapsedTimer soak;
    soak.start();

    std::vector<std::pair<const char*, std::function<void()>>> faults = {
        {"a medium renamed away and back", [&] { RenameMediumAwayAndBack(); }},
        {"a save onto a full disk", [&] { SaveOnAFullDisk(); }},
        {"the sound device lost", [&] {
             const int64_t s = mixer->StarvedClipBlocks(), d = mixer->DropOuts();
             LoseTheSoundDevice();
             StarvedInDeviceLoss += mixer->StarvedClipBlocks() - s;
             dropOutsInjected += mixer->DropOuts() - d;
         }},
        {"floods on the web and TCP/IP ports", [&] { FloodThePorts(); }},
        {"a second program joining and leaving", [&] { ClientJoinsAndLeaves(); }},
        {"a modal question", [&] { ModalQuestion(); }},
        {"kill -9 of a program while it saves, and a restart", [&] { KillWhileSaving(); }},
    };
    if (Plant != TPlant::None)
        faults.insert(faults.begin(), {"the planted fault", [&] { PlantTheFault(); }});
    bool planted = false;
    do {
        for (const auto& [name, fault] : faults) {
            if (std::string(name) == "the planted fault" && std::exchange(planted, true))
                continue;
            SCOPED_TRACE(name);
            GlobalLog(QStringLiteral("Soak: ") + QLatin1String(name) + QStringLiteral(" at ") +
                          QString::number(Media->GetPlayPosition() / 10000) + QStringLiteral(" ms, loop passes ") +
                          QString::number(Wraps),
                      true, false, QStringLiteral("Soak"));
            fault();
            Play(1500);
            if (!Playing()) {
                ADD_FAILURE() << "the show stopped after " << name;
                remote->ExecuteCommand(QStringLiteral(".START"), TRemoteCommandOrigin::TCPIPServer);
            }
        }
        ++Counts.FaultRounds;
    } while (soak.elapsed() < qint64(Seconds) * 1000);
    // A last whole pass after the faults.
    Play(int(ShowSeconds * 1000 + 2000));
    TakeFrames = false;
    Waits->Stop();
    StopRecording();

    Counts.Seconds = soak.elapsed() / 1000;
    JudgeFrames();
    Counts.FramesSkipped = CountLines(QStringLiteral(" skipped, rendering lock busy")) +
                           CountLines(QStringLiteral("Renderthread: Could not render frame"));
    Counts.AudioDropOuts = mixer->DropOuts() - dropOutsBefore - dropOutsInjected;
    Counts.AudioDropOutsInjected = dropOutsInjected;
    Counts.DropOutsByKind = DropOutKinds(DeviceLoss);
    for (const auto& [kind, n] : Counts.DropOutsByKind)
        Counts.DropOutLines += n;
    Counts.StarvedClipBlocks = mixer->StarvedClipBlocks() - starvedBefore - StarvedInDeviceLoss;
    QStringList distinct = SentCommands;
    distinct.removeDuplicates();
    for (const QString& c : distinct) {
        const int64_t ran = CountLines(QStringLiteral("Executing command [") + c + QLatin1Char(']'));
        Counts.RemoteCommandsLost += std::max<int64_t>(0, SentCommands.count(c) - ran);
    }
    CountMarkerCommands();
    CompareSinkWithMix();
    PrintAndWrite(Counts, CsvFile);
    WriteTrace();

    EXPECT_GT(Wraps, 0) << "the show never looped";
    EXPECT_EQ(Counts.AudioDropOuts, 0) << "audio drop-outs outside the injected device loss";
    EXPECT_EQ(Counts.DropOutLines, 0) << "drop-outs logged outside the injected device loss";
    EXPECT_EQ(Counts.StarvedClipBlocks, 0) << "starved clip blocks outside the injected device loss";
    EXPECT_GT(Counts.SinkPassesCompared, 0) << "no loop pass of the sink's recording was compared";
    EXPECT_EQ(Counts.SinkPassesDiffering, 0) << "the sink did not play the show's mix";
    EXPECT_EQ(Counts.SinkStretchesLost, 0);
    EXPECT_EQ(Counts.FrameTimesLost, 0) << "the soak missed presented frames' times";
    EXPECT_EQ(Counts.FrameFreezes, 0) << "frames later than three periods at 30 fps";
    EXPECT_LE(Counts.FramesSkipped + Counts.FramesLagged, Counts.Seconds * FramesPerSecond / 1000)
        << "skipped or lagged frames above 0.1 % of the frames at 30 fps";
    EXPECT_EQ(Counts.RemoteCommandsLost, 0);
    EXPECT_GT(Counts.MarkerCommandsDue, 0) << "the show never passed a marker steadily";
    EXPECT_EQ(Counts.MarkerCommandsLost, 0);
    EXPECT_EQ(Counts.ProjectBytesLost, 0);
    EXPECT_GT(Counts.KilledProgramSaves, 0) << "the killed program never saved";
    EXPECT_EQ(Counts.RestartsWhole, Counts.Kills) << "the show did not open whole after every kill -9";
}

} // namespace showsoak
} // namespace marlith
