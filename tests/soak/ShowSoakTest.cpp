// The running program keeps a show going while things go wrong around it.
// The program started in this process on the X display plays a generated
// show in a loop (a wave track, a picture and a clip on object tracks,
// control markers that run remote commands) into the PipeWire null sink,
// while faults are injected on a schedule: a medium renamed away and back,
// saves onto a nearly full file system and again after space returned, the
// null sink removed and made again, floods on the web and TCP/IP ports, a
// second program joining and leaving as a show-network client, a modal
// question in the main window, and kill -9 of a program playing a copy of
// the show followed by its restart on that copy.
//
// The counters come from the program: its log (sound-buffer losses, starved
// clip blocks, skipped frames, executed remote commands), its renderer's
// frame number and its mixer. One table is printed and written as CSV.
//
// MARLITH_SOAK_SECONDS sets how long the faults go on (default 60; every
// fault runs at least once); MARLITH_SOAK_CSV where the table goes;
// MARLITH_SOAK_FS is the folder on which a small tmpfs is mounted: a
// process started without it starts itself again through
// tools/soak-namespace.sh, in a mount namespace of its own that has one.

#include "app/OutputRenderer.h"
#include "app/ProgramShowNetFixture.h"
#include "audio/WaveMixer.h"
#include "control/Control_Commands.h"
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
#include "support/ProgramFixture.h"
#include "support/ProgramProcess.h"
#include "support/SanitizerBuild.h"
#include "support/SinkRecording.h"
#include "support/WavFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>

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

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units
constexpr int64_t ShowSeconds = 12;
// The frame rate the soak holds the frame loop to (the software
// rasteriser's rate).
constexpr int FramesPerSecond = 30;
// The bounded floods: connections per port, and lines per TCP/IP connection.
constexpr int FloodConnections = 60;
constexpr int FloodLines = 20;
// How long a program started for a fault may take to start and join the
// show network or open its show: a sanitizer build starts it that many
// times slower.
constexpr int ProgramStartMS = test::SanitizerScaledMS(90000);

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

// The lines containing Part that came outside the Excluded windows (ms
// from, to).
int64_t CountLines(const QString& Part, const std::vector<std::pair<qint64, qint64>>& Excluded = {}) {
    std::lock_guard guard(LinesLock);
    int64_t n = 0;
    for (const TLoggedLine& l : Lines) {
        if (!l.Text.contains(Part))
            continue;
        const bool inside = std::any_of(Excluded.begin(), Excluded.end(),
                                        [&](const auto& w) { return l.AtMS >= w.first && l.AtMS <= w.second; });
        n += inside ? 0 : 1;
    }
    return n;
}

// What the soak counted; one row of the table each.
struct TSoakCounts {
    int64_t Seconds = 0;
    int64_t AudioDropOuts = 0;        // sound-buffer losses outside the injected device loss
    int64_t AudioDropOutsInjected = 0; // the same during the device loss
    int64_t StarvedClipBlocks = 0;    // outside the injected device loss
    int64_t FramesDrawn = 0;
    int64_t FramesAtSoakRate = 0;
    int64_t FramesSkipped = 0;
    int64_t FramesLagged = 0; // short of the soak's rate
    int64_t RemoteCommandsSent = 0;
    int64_t RemoteCommandsLost = 0;
    int64_t MarkerCommandsDue = 0;
    int64_t MarkerCommandsLost = 0;
    int64_t ProjectBytesLost = 0;
    int64_t SavesRefused = 0; // on the full file system, reported as such
    int64_t Saves = 0;
    int64_t Kills = 0;
    int64_t RestartsWhole = 0;
    int64_t FaultRounds = 0;
};

// The table as text rows (name, value).
std::vector<std::pair<std::string, int64_t>> Rows(const TSoakCounts& C) {
    return {{"seconds", C.Seconds},
            {"fault rounds", C.FaultRounds},
            {"audio drop-outs", C.AudioDropOuts},
            {"audio drop-outs in injected device loss", C.AudioDropOutsInjected},
            {"starved clip blocks", C.StarvedClipBlocks},
            {"frames drawn", C.FramesDrawn},
            {"frames at 30 fps", C.FramesAtSoakRate},
            {"frames skipped", C.FramesSkipped},
            {"frames lagged", C.FramesLagged},
            {"remote commands sent", C.RemoteCommandsSent},
            {"remote commands lost", C.RemoteCommandsLost},
            {"marker commands due", C.MarkerCommandsDue},
            {"marker commands lost", C.MarkerCommandsLost},
            {"saves", C.Saves},
            {"saves refused on a full disk", C.SavesRefused},
            {"bytes of project lost", C.ProjectBytesLost},
            {"kill -9", C.Kills},
            {"restarts with the project whole", C.RestartsWhole}};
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

// Runs a pw-cli command against the test services' PipeWire; its output.
QString PwCli(const QStringList& Args) {
    QProcess p;
    p.start(QStringLiteral("pw-cli"), Args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

const QString NullSinkName = QStringLiteral("marlith-null-sink");
const QString NullSinkProperties =
    QStringLiteral("{ factory.name=support.null-audio-sink node.name=marlith-null-sink media.class=Audio/Sink "
                   "object.linger=true audio.position=[FL FR] }");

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
        if (Media)
            Media->SetStatus(msStopped);
        test::TProgramTest::TearDown();
        SetLogHook(ProgramLogHook);
        std::lock_guard guard(LinesLock);
        Lines.clear();
    }

    // The show: a tone on the wave track, the picture (0..6 s) and the clip
    // (6..12 s) on two object tracks, and two markers that run a remote
    // command each, on the small file system.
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

    // The main window's "Save project"; true when the program says it saved.
    bool Save() {
        ++Counts.Saves;
        return Main->Project_Save();
    }

    // Runs the program's loop for MS, watching the play position: each time
    // it wraps to the show's start a loop pass ended.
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
    // Notes a loop pass that ended since the last look.
    void Watch() {
        const int64_t p = Media->GetPlayPosition();
        if (p + Second < LastPosition)
            ++Wraps;
        LastPosition = p;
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
        const qint64 from = SoakClock.elapsed();
        const QString out = PwCli({QStringLiteral("destroy"), NullSinkName});
        Play(2000);
        const QString made = PwCli({QStringLiteral("create-node"), QStringLiteral("adapter"), NullSinkProperties});
        EXPECT_FALSE(made.contains(QStringLiteral("rror"))) << made.toStdString() << " " << out.toStdString();
        // The device comes back within the window; from its end on, drop-outs
        // count again.
        Play(6000);
        DeviceLoss.push_back({from, SoakClock.elapsed()});
        EXPECT_TRUE(Playing()) << "the show stopped after the sound device came back";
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
        EXPECT_TRUE(SendOverTcp(QStringLiteral(".VOLUME_SET=97")));
        EXPECT_TRUE(Playing()) << "the show stopped during the flood";
    }

    void ClientJoinsAndLeaves() {
        TKTRLANServerEngine* server = ShowServer ? ShowServer : (ShowServer = test::StartLoopbackShowServer(Harness));
        ASSERT_NE(server, nullptr) << "the program's show server does not listen";
        test::TProgramProcess client(QStringLiteral(MARLITH2_EXE), test::TestHome() + QStringLiteral("/client"));
        QString error;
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
        EXPECT_TRUE(client.Stop()) << "the second program did not end by itself";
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

    void KillAndRestart() {
        // A copy of the show as last saved, played by the program's own
        // executable, killed at a random moment and started again on it.
        const QString folder = Fs + QStringLiteral("/kill");
        QDir().mkpath(folder);
        const QString copy = folder + QStringLiteral("/Soak Show.KTR_Project_Quovanta_Veldt");
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(Project, copy));
        const QByteArray before = FileBytes(copy);
        test::TProgramProcess program(QStringLiteral(MARLITH2_EXE), test::TestHome() + QStringLiteral("/killed"));
        QString error;
        const QString activated = QStringLiteral("Activating project [") + copy + QStringLiteral("]...OK");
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
        Play(int(QRandomGenerator::global()->bounded(200, 3000)));
        program.Kill();
        ++Counts.Kills;
        const bool whole = start();
        const QByteArray after = FileBytes(copy);
        EXPECT_TRUE(whole) << "after kill -9 the program did not open the show again\n"
                           << program.LogText().right(3000).toStdString();
        if (after != before) {
            Counts.ProjectBytesLost += std::max<int64_t>(1, before.size() - after.size());
            ADD_FAILURE() << "the show's file changed across kill -9: " << after.size() << " of " << before.size()
                          << " bytes";
        } else if (whole) {
            ++Counts.RestartsWhole;
        }
        EXPECT_TRUE(program.Stop()) << "the restarted program did not end by itself";
        Play(500);
    }

    QString Fs, CsvFile, Project, Tone, Picture, Clip;
    int Seconds = 60;
    uint16_t TcpPort = 0, WebPort = 0;
    TGlobalMediaManager* Media = nullptr;
    TQuovantaManager* Scene = nullptr;
    TZRL_D3D_Renderer* Renderer = nullptr;
    TKTRLANServerEngine* ShowServer = nullptr;
    QByteArray Saved;
    TSoakCounts Counts;
    QStringList SentCommands;
    std::vector<std::pair<qint64, qint64>> DeviceLoss;
    int64_t StarvedInDeviceLoss = 0;
    int64_t LastPosition = 0;
    int64_t Wraps = 0;
    const std::vector<std::pair<int64_t, QString>> MarkerCommands = {{3 * Second, QStringLiteral(".VOLUME_SET=95")},
                                                                     {9 * Second, QStringLiteral(".VOLUME_SET=96")}};
};

TEST_F(TShowSoakTest, TheShowPlaysOnThroughInjectedFaultsAndNothingIsLost) {
    MakeShow();
    if (HasFatalFailure())
        return;
    TZRL_RemoteCommands_Manager* remote = Harness.Program().RemoteCommands();
    ASSERT_NE(remote, nullptr);
    // Every command the interpreter takes is logged, as the operator's
    // setting "Log_CommandExecution" has it.
    remote->Log_CommandExecution = true;
    SoakClock.start();
    ASSERT_TRUE(SendOverTcp(QStringLiteral(".LOOPMODE_ON")));
    ASSERT_TRUE(SendOverTcp(QStringLiteral(".START")));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Media->Status() == msPlaying; }, 10000))
        << "the show did not start";
    const int64_t framesBefore = Renderer->RenderFrameNr.load();
    TWaveMixer* mixer = Harness.Program().WaveMixer();
    const int64_t starvedBefore = mixer->StarvedClipBlocks();
    QElapsedTimer soak;
    soak.start();

    const std::vector<std::pair<const char*, std::function<void()>>> faults = {
        {"a medium renamed away and back", [&] { RenameMediumAwayAndBack(); }},
        {"a save onto a full disk", [&] { SaveOnAFullDisk(); }},
        {"the sound device lost", [&] {
             const int64_t s = mixer->StarvedClipBlocks();
             LoseTheSoundDevice();
             StarvedInDeviceLoss += mixer->StarvedClipBlocks() - s;
         }},
        {"floods on the web and TCP/IP ports", [&] { FloodThePorts(); }},
        {"a second program joining and leaving", [&] { ClientJoinsAndLeaves(); }},
        {"a modal question", [&] { ModalQuestion(); }},
        {"kill -9 and a restart", [&] { KillAndRestart(); }},
    };
    do {
        for (const auto& [name, fault] : faults) {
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
    Play(2000);

    Counts.Seconds = soak.elapsed() / 1000;
    Counts.FramesDrawn = Renderer->RenderFrameNr.load() - framesBefore;
    Counts.FramesAtSoakRate = soak.elapsed() * FramesPerSecond / 1000;
    Counts.FramesSkipped = CountLines(QStringLiteral(" skipped, rendering lock busy")) +
                           CountLines(QStringLiteral("Renderthread: Could not render frame"));
    Counts.FramesLagged = std::max<int64_t>(0, Counts.FramesAtSoakRate - Counts.FramesDrawn);
    for (const char* lost : {"Soundbuffer Lost", "Soundbuffer EMPTY"}) {
        Counts.AudioDropOuts += CountLines(QLatin1String(lost), DeviceLoss);
        Counts.AudioDropOutsInjected += CountLines(QLatin1String(lost)) - CountLines(QLatin1String(lost), DeviceLoss);
    }
    Counts.StarvedClipBlocks = mixer->StarvedClipBlocks() - starvedBefore - StarvedInDeviceLoss;
    QStringList distinct = SentCommands;
    distinct.removeDuplicates();
    for (const QString& c : distinct) {
        const int64_t ran = CountLines(QStringLiteral("Executing command [") + c + QLatin1Char(']'));
        Counts.RemoteCommandsLost += std::max<int64_t>(0, SentCommands.count(c) - ran);
    }
    // Each marker is passed once per loop pass; the pass under way at the
    // end may not have reached it.
    Counts.MarkerCommandsDue = int64_t(MarkerCommands.size()) * Wraps;
    for (const auto& [at, command] : MarkerCommands) {
        const int64_t ran = CountLines(QStringLiteral("Executing command [") + command + QLatin1Char(']'));
        Counts.MarkerCommandsLost += std::max<int64_t>(0, Wraps - ran);
    }
    PrintAndWrite(Counts, CsvFile);

    EXPECT_GT(Wraps, 0) << "the show never looped";
    EXPECT_EQ(Counts.AudioDropOuts, 0) << "audio drop-outs outside the injected device loss";
    EXPECT_EQ(Counts.StarvedClipBlocks, 0) << "starved clip blocks outside the injected device loss";
    EXPECT_LE(Counts.FramesSkipped + Counts.FramesLagged, Counts.FramesAtSoakRate / 1000)
        << "skipped or lagged frames above 0.1 % of the frames at 30 fps";
    EXPECT_EQ(Counts.RemoteCommandsLost, 0);
    EXPECT_EQ(Counts.MarkerCommandsLost, 0);
    EXPECT_EQ(Counts.ProjectBytesLost, 0);
    EXPECT_EQ(Counts.RestartsWhole, Counts.Kills) << "the show did not open whole after every kill -9";
}

} // namespace showsoak
} // namespace marlith
