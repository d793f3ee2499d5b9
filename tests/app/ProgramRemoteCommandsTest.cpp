// The program started in this process, with its output window on the X
// display, worked through its remote-command interpreter as markers and
// network peers work it: each command reaches the real main window,
// renderer, output window and value objects.

#include "app/ProgramForms.h"
#include "app/ProgramScreenTarget.h"
#include "app/QuovantaManagerSeed.h"
#include "app/RemoteCommandsWiring.h"
#include "control/Control_Manager.h"
#include "control/KTR_WebServer.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/ProcessMemory.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions_Volume.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "network/links/forms/Form_ZRL_LAN_Adapter.h"
#include "network/links/ZRL_LAN_Adapter_Manager.h"
#include "core/Global_StartupManager.h"
#include "network/links/forms/ZRL_LAN_Adapter_Device_Frame.h"
#include "network/links/forms/ZRL_LAN_Adapter_InputsPreset_Frame.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramHarness.h"
#include "ui/WindowFramework.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWindow>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace marlith {
namespace programremote {

using test::TProgramHarness;

// Every log line of the program, kept while a test runs.
std::mutex LinesLock;
QStringList Lines;
TLogHookProc ProgramLogHook = nullptr;

void KeepLine(const QString& Text, bool WriteToFile, const QString& Source, bool ProcessMessages) {
    {
        std::lock_guard guard(LinesLock);
        Lines << Text;
    }
    if (ProgramLogHook)
        ProgramLogHook(Text, WriteToFile, Source, ProcessMessages);
}

bool Logged(const QString& Part) {
    std::lock_guard guard(LinesLock);
    for (const QString& line : Lines)
        if (line.contains(Part))
            return true;
    return false;
}

// Value objects of one address only (12), so that other addresses have none.
class TDeviceValues final : public TInteractivityValueLookup {
public:
    TZRL_InteractivityValueClass Position{3, 12, ivct_Object_Position};
    TZRL_InteractivityValueClass Colour{3, 12, ivct_Object_RGB};
    TZRL_InteractivityValueClass Alpha{1, 12, ivct_Object_A};
    TZRL_InteractivityValueClass* FindValueObject(TZRL_InteractivityValueClassType Type,
                                                  int32_t Address) const override {
        if (Address != 12)
            return nullptr;
        switch (Type) {
        case ivct_Object_Position:
            return const_cast<TZRL_InteractivityValueClass*>(&Position);
        case ivct_Object_RGB:
            return const_cast<TZRL_InteractivityValueClass*>(&Colour);
        case ivct_Object_A:
            return const_cast<TZRL_InteractivityValueClass*>(&Alpha);
        default:
            return nullptr;
        }
    }
};

class TProgramRemoteCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
        Main = Harness.Program().MainWindow();
        Remote = Harness.Program().RemoteCommands();
        Media = Harness.Program().MediaManager();
        ASSERT_NE(Main, nullptr);
        ASSERT_NE(Remote, nullptr);
        ASSERT_NE(Media, nullptr);
        ProgramLogHook = GetLogHook();
        SetLogHook(&KeepLine);
    }
    void TearDown() override {
        SetLogHook(ProgramLogHook);
        {
            std::lock_guard guard(LinesLock);
            Lines.clear();
        }
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }
    // As a peer on the TCP/IP server sends it.
    bool Send(const QString& Text) { return Remote->ExecuteCommand(Text, TRemoteCommandOrigin::TCPIPServer); }
    static QWindow* OutputWindow() {
        TQuovantaManager* sceneManager = app::ProgramSceneManager();
        return sceneManager ? sceneManager->OutputWindow() : nullptr;
    }

    TProgramHarness Harness;
    TFormMehrspurEditor* Main = nullptr;
    TZRL_RemoteCommands_Manager* Remote = nullptr;
    TGlobalMediaManager* Media = nullptr;
};

// Once the program runs, every command of the table has its target: none
// answers "Command not available".
TEST_F(TProgramRemoteCommandsTest, EveryCommandHasItsTarget) {
    QStringList unbound;
    for (int i = 0; i < Remote->CommandsCount(); ++i)
        if (TZRL_RemoteCommand_CustomCommand* c = Remote->GetCommand(i); c && !c->HasExecuteEvent())
            unbound << c->CommandBaseString() + QStringLiteral(" (") + c->CommandName() + QLatin1Char(')');
    EXPECT_TRUE(unbound.isEmpty()) << unbound.join(QStringLiteral(", ")).toStdString();
}

// Each command with its argument, in order, and what it did to the real
// target; the state of one row is what the next row starts from.
TEST_F(TProgramRemoteCommandsTest, CommandsChangeTheirTargets) {
    const TZRL_RendererRef r = RendererInstance();
    ASSERT_TRUE(r);
    QWindow* output = OutputWindow();
    ASSERT_NE(output, nullptr) << "no output window on this display";
    TControlManager* control = GlobalControlManager();
    ASSERT_NE(control, nullptr);
    auto geometryIs = [output](QRect Expected) {
        return [output, Expected] {
            return TProgramHarness::RunUntil([&] { return output->geometry() == Expected; }, 3000);
        };
    };
    const struct {
        const char* Text;
        std::function<bool()> Effect;
    } rows[] = {
        {".VOLUME_SET=50", [&] { return Media->GetVolume() == 50; }},
        {".VOLUME_INC", [&] { return Media->GetVolume() > 50; }},
        {".VOLUME_DEC", [&] { return Media->GetVolume() == 50; }},
        {".LOOPMODE_ON", [&] { return Main->FPlaymode == pmLoopBereich; }},
        {".LOOPMODE_OFF", [&] { return Main->FPlaymode == pmNormal; }},
        {".Continue_ON", [&] { return control->IgnoreActionNextRun(); }},
        {".Continue_OFF", [&] { return !control->IgnoreActionNextRun(); }},
        {".SCREENINFOS_ON", [&] { return r->InfoMode.load(); }},
        {".SCREENINFOS_TOGGLE", [&] { return !r->InfoMode.load(); }},
        {".BLACKSCREEN_ON=200",
         [&] { return r->FBlendOutScreen.load() && r->FBlendOutDurationActual.load() == 200; }},
        {".BLACKSCREEN_OFF", [&] { return !r->FBlendOutScreen.load(); }},
        {".MULTIHEAD=OFF", [&] { return !r->FUseMultiheadMode.load(); }},
        // The renderer's own presets and video engine answer.
        {".MULTIHEAD=NoSuchPreset", [] { return !Logged(QStringLiteral("the renderer has no presets")); }},
        {".IA_LivePlayer_TriggerStart=3;0;500", [] { return !Logged(QStringLiteral("no video engine")); }},
        {".IA_LivePlayer_PlayPos=3;0:0:1.5", [] { return !Logged(QStringLiteral("no video engine")); }},
        {".SCREEN_SETSIZE=320x200", [&] { return output->size() == QSize(320, 200); }},
        {".SCREEN_SETPOSITION=100,50", geometryIs(QRect(100, 50, 320, 200))},
        {".SCREEN_SETPOSITION=100,50", [&] { return output->flags().testFlag(Qt::WindowStaysOnTopHint); }},
        {".SCREEN_SETPOSITION=100,50", [&] { return output->flags().testFlag(Qt::WindowDoesNotAcceptFocus); }},
        // X keeps coordinates in 16 bits: a larger one stops at the edge
        // instead of wrapping round.
        {".SCREEN_SETPOSITION=70000,50", geometryIs(QRect(32767, 50, 320, 200))},
        {".SCREEN_SETPOSITION=100,50", geometryIs(QRect(100, 50, 320, 200))},
        {".SCREEN_STAYONTOP=0", [&] { return !output->flags().testFlag(Qt::WindowStaysOnTopHint); }},
        {".SCREEN_HIDE=1", [&] { return !output->isVisible(); }},
        {".SCREEN_HIDE=0", [&] { return output->isVisible(); }},
        {".SCREEN_ONLY=1", [&] { return !Main->isVisible() && output->isVisible(); }},
        {".SCREEN_ONLY=0", [&] { return Main->isVisible(); }},
        {".UPDATE_FILE=/no/such/file.wav", [] { return true; }},
    };
    for (const auto& row : rows) {
        const QString text = QLatin1String(row.Text);
        EXPECT_TRUE(Send(text)) << row.Text;
        EXPECT_TRUE(row.Effect()) << row.Text;
        EXPECT_FALSE(Logged(QStringLiteral("Command not available"))) << row.Text;
    }
}

// A system volume that cannot be read changes nothing (it used to become the
// playback volume's number), and a peer may not end the program.
TEST_F(TProgramRemoteCommandsTest, UnreadableSystemVolumeAndAPeersExitAreRefused) {
    ASSERT_TRUE(Send(QStringLiteral(".VOLUME_SET=80")));
    const int32_t percent = Main->VolumeSpeed().CurrentApplicationVolumePercent;
    for (const char* text : {".VOLUME_APP_SET=loud", ".VOLUME_APP_SET=", ".VOLUME_APP_SET=12abc"}) {
        EXPECT_FALSE(Send(QLatin1String(text))) << text;
        EXPECT_EQ(Main->VolumeSpeed().CurrentApplicationVolumePercent, percent) << text;
    }

    EXPECT_FALSE(Send(QStringLiteral(".FORCED_SHUTDOWN_PROGRAM")));
    EXPECT_TRUE(Logged(QStringLiteral("Refused system command from")));
    EXPECT_FALSE(CloseRequested.load());
    EXPECT_FALSE(CloseWithoutConfirmation.load());
}

// The value commands: without a value lookup they are not available yet;
// over real value objects they set only the values given, timed on live
// clock stream 0, and a command for a device that does not exist is logged.
TEST_F(TProgramRemoteCommandsTest, ValueCommandsReachTheValueObjects) {
    // The program's own lookup goes for the time of this test.
    const TInteractivityValueLookup* programs = InteractivityValueLookup();
    ASSERT_NE(programs, nullptr) << "the program installs its value lookup at start-up";
    struct TLookupBack {
        const TInteractivityValueLookup* Lookup;
        ~TLookupBack() { SetInteractivityValueLookup(Lookup); }
    } back{programs};
    SetInteractivityValueLookup(nullptr);
    EXPECT_FALSE(Send(QStringLiteral(".IA_ObjectPos=12;0.5")));
    EXPECT_TRUE(Logged(QStringLiteral("not available yet")));

    TDeviceValues devices;
    SetInteractivityValueLookup(&devices);

    TLiveClockStream* stream = Media->LiveClockStream_Master();
    ASSERT_NE(stream, nullptr);
    const int64_t before = stream->GetPosition();
    ASSERT_TRUE(Send(QStringLiteral(".IA_ObjectPos=12;0.5")));
    const int64_t after = stream->GetPosition();
    const std::vector<TZRL_InteractivityValueData> data = devices.Position.ValuesData();
    ASSERT_EQ(data.size(), 3u);
    EXPECT_TRUE(data[0].FValuesInUse);
    EXPECT_FALSE(data[1].FValuesInUse);
    EXPECT_FALSE(data[2].FValuesInUse);
    EXPECT_FLOAT_EQ(data[0].FValue_Soll, 0.5f);
    EXPECT_GE(data[0].FStartTime, before);
    EXPECT_LE(data[0].FStartTime, after);
    // The value objects themselves read the same clock.
    const int64_t clock = InteractivityLiveClockPosition();
    EXPECT_GE(clock, after);
    EXPECT_LE(clock, stream->GetPosition());

    ASSERT_TRUE(Send(QStringLiteral(".IA_ObjectRGBA=12;1;;0;0.25")));
    const std::vector<TZRL_InteractivityValueData> colour = devices.Colour.ValuesData();
    ASSERT_EQ(colour.size(), 3u);
    EXPECT_TRUE(colour[0].FValuesInUse);
    EXPECT_FALSE(colour[1].FValuesInUse);
    EXPECT_TRUE(colour[2].FValuesInUse);
    EXPECT_FLOAT_EQ(devices.Alpha.ValuesData().at(0).FValue_Soll, 0.25f);

    // A number no float holds reaches the value as an unreadable one does
    // (0), never as an endless value; a delay beyond the clock's range is
    // refused and said in the log. Fresh value objects: an active one queues
    // what comes next.
    TDeviceValues fresh;
    SetInteractivityValueLookup(&fresh);
    EXPECT_FALSE(Send(QStringLiteral(".IA_ObjectPos=12;0.75;;;922337203685478")));
    EXPECT_TRUE(Logged(QStringLiteral("Given delay (=922337203685478) out of range")));
    EXPECT_FALSE(fresh.Position.Active());
    ASSERT_TRUE(Send(QStringLiteral(".IA_ObjectPos=12;1e39;;-1e39")));
    const std::vector<TZRL_InteractivityValueData> huge = fresh.Position.ValuesData();
    ASSERT_EQ(huge.size(), 3u);
    for (size_t i : {size_t(0), size_t(2)}) {
        EXPECT_TRUE(huge[i].FValuesInUse) << i;
        EXPECT_EQ(huge[i].FValue_Soll, 0.0f) << i;
    }

    const struct {
        const char* Text;
        const char* Address;
    } missing[] = {{".IA_ObjectPos=13;0.5", "13"}, {".IA_MaskPos=12;1;1", "12"}, {".IA_ObjectRGBA=13;1;1;1;1", "13"}};
    for (const auto& row : missing) {
        EXPECT_FALSE(Send(QLatin1String(row.Text))) << row.Text;
        EXPECT_TRUE(Logged(QStringLiteral("No value at address (=") + QLatin1String(row.Address) + QLatin1Char(')')))
            << row.Text;
    }

    // The program's own lookup: the position value of the scene's object
    // device 12 takes X only.
    SetInteractivityValueLookup(programs);
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    TQuovanta_ObjectDevice* object = scene->GetQuovanta_ObjectDevice(12);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(Send(QStringLiteral(".IA_ObjectPos=12;0.5")));
    const std::vector<TZRL_InteractivityValueData> own = object->InteractivityValue(ivct_Object_Position)->ValuesData();
    ASSERT_EQ(own.size(), 3u);
    EXPECT_TRUE(own[0].FValuesInUse);
    EXPECT_FALSE(own[1].FValuesInUse);
    EXPECT_FALSE(own[2].FValuesInUse);
    EXPECT_FLOAT_EQ(own[0].FValue_Soll, 0.5f);
    EXPECT_FALSE(scene->GetQuovanta_ObjectDevice(13)->InteractivityValue(ivct_Object_Position)->Active());
}

// ".IA_ShaderVar=" on the scene's object device: its shader value takes 50
// channels, and a channel past them is refused with the range in the log
// instead of being answered as done while the value drops it.
TEST_F(TProgramRemoteCommandsTest, AShaderChannelPastTheValuesIsRefused) {
    TQuovantaManager* scene = Harness.Program().QuovantaManager();
    ASSERT_NE(scene, nullptr);
    TQuovanta_ObjectDevice* object = scene->GetQuovanta_ObjectDevice(7);
    ASSERT_NE(object, nullptr);
    TZRL_InteractivityValueClass* shader = object->InteractivityValue(ivct_Shader);
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->Num_Limits(), 50);
    const struct {
        const char* Text;
        const char* Channel;
    } refused[] = {{".IA_ShaderVar=7;50;1", "50"},
                   {".IA_ShaderVar=7;60;1", "60"},
                   {".IA_ShaderVar=7;103;1", "103"},
                   {".IA_ShaderVar=7;-1;1", "-1"},
                   {".IA_ShaderVar=7;x;1", "X"}};
    for (const auto& row : refused) {
        EXPECT_FALSE(Send(QLatin1String(row.Text))) << row.Text;
        EXPECT_TRUE(Logged(QStringLiteral("Given channel (=") + QLatin1String(row.Channel) +
                           QStringLiteral(") out of range[0..49]")))
            << row.Text;
        EXPECT_FALSE(shader->Active()) << row.Text;
    }
    // The last channel is taken, alone.
    ASSERT_TRUE(Send(QStringLiteral(".IA_ShaderVar=7;49;0.5")));
    const std::vector<TZRL_InteractivityValueData> data = shader->ValuesData();
    ASSERT_EQ(data.size(), 50u);
    for (size_t i = 0; i < data.size(); ++i) {
        EXPECT_EQ(data[i].FValuesInUse, i == 49) << i;
    }
    EXPECT_FLOAT_EQ(data[49].FValue_Soll, 0.5f);
}

namespace {
// A thread of this process (the program's) that keeps one processor busy
// while it lives, so the program's processor share is above 0.
class TBusyThread {
public:
    TBusyThread()
        : FThread([this] {
              volatile uint64_t n = 0;
              while (!FStop.load(std::memory_order_relaxed))
                  n = n + 1;
          })
    {
    }
    ~TBusyThread()
    {
        FStop.store(true);
        FThread.join();
    }

private:
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
} // namespace

// The system-information thread measures the machine's processor load, the
// program's share of it, the memory figures and the busiest disk: the media
// manager hands them out as the main window's CPU- and disk-usage texts and
// load, with figures that agree with the kernel's.
TEST_F(TProgramRemoteCommandsTest, TheUsageTextsHoldTheMeasuredLoadMemoryAndDisk) {
    TBusyThread busy;
    static const QRegularExpression form(QStringLiteral(
        "^CPU: (\\d+)% \\(program: (\\d+)%\\), RAM: program ([\\d.]+) MB, ([\\d.]+) of ([\\d.]+) MB available$"));
    QRegularExpressionMatch m;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            m = form.match(Media->InfoStr_CPUUsage());
            return m.hasMatch() && m.captured(2).toInt() > 0;
        },
        20000))
        << "the CPU-usage text is \"" << Media->InfoStr_CPUUsage().toStdString() << "\"";
    const auto megabytes = [](const QString& Dotted) { return QString(Dotted).remove(QLatin1Char('.')).toLongLong(); };
    const int total = m.captured(1).toInt(), program = m.captured(2).toInt();
    EXPECT_GE(total, 1);
    EXPECT_LE(total, 100);
    EXPECT_LE(program, 100);
    QFile info(QStringLiteral("/proc/meminfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const int64_t machine = MemInfoBytes(info.readAll(), "MemTotal") / (1024 * 1024);
    EXPECT_EQ(megabytes(m.captured(5)), machine);
    EXPECT_GT(megabytes(m.captured(3)), 0) << "the program's memory";
    EXPECT_LT(megabytes(m.captured(3)), machine);
    EXPECT_LE(megabytes(m.captured(4)), machine);
    EXPECT_GT(Media->GetCPU_Total_Current(), 0.0);
    EXPECT_LE(Media->GetCPU_Total_Current(), 100.0);
    // The disk-usage text names a disk of this machine.
    static const QRegularExpression disk(QStringLiteral("^Disk: (\\d+)% busy \\((\\S+)\\)$"));
    const QRegularExpressionMatch d = disk.match(Media->InfoStr_HDUsage());
    ASSERT_TRUE(d.hasMatch()) << "the disk-usage text is \"" << Media->InfoStr_HDUsage().toStdString() << "\"";
    EXPECT_LE(d.captured(1).toInt(), 100);
    EXPECT_TRUE(QDir(QStringLiteral("/sys/block/") + d.captured(2)).exists()) << d.captured(2).toStdString();
}

// A browser on the program's web server gets the program's own values on
// its channels, and the lines of the adapter boxes.
TEST_F(TProgramRemoteCommandsTest, WebChannelsCarryTheProgramsValues) {
    // The processor load comes above 0 while the program keeps one busy.
    TBusyThread busy;
    TKTRWebServer* web = Harness.Program().WebServer();
    ASSERT_NE(web, nullptr);
    TKTRWebServerSettings settings = web->Settings();
    settings.Port = QStringLiteral("0");
    settings.Enabled = true;
    web->SetSettings(settings);
    QString error;
    ASSERT_TRUE(web->SetEnabled(true, &error)) << error.toStdString();

    // channel -> texts published to it
    std::map<QString, QStringList> published;
    int answers = 0;
    QWebSocket browser;
    QObject::connect(&browser, &QWebSocket::textMessageReceived, [&](const QString& Text) {
        const QJsonObject o = QJsonDocument::fromJson(Text.toUtf8()).object();
        if (o.contains(QLatin1String("id")))
            ++answers;
        const QJsonObject p = o.value(QLatin1String("params")).toObject();
        if (o.value(QLatin1String("method")).toString() == QLatin1String("publish"))
            published[p.value(QLatin1String("channel")).toString()] << p.value(QLatin1String("message")).toString();
    });
    browser.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(web->ServerPort())));
    // The server counts the connection once it sent its handshake answer; the
    // browser drops what it is asked to send until it has read that answer.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return web->ConnectionCount() > 0 && browser.state() == QAbstractSocket::ConnectedState; }, 5000));
    // The first adapter box's channel is offered once the box sent a line.
    TFormKTR_LAN_Adapter_Manager* adapters = Harness.Program().Forms()->FormKTR_LAN_Adapter_Manager;
    ASSERT_NE(adapters, nullptr);
    TFrame_KTR_LAN_Adapter_Device* box = adapters->Frame(0);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->WebChannelLine);
    box->WebChannelLine(0, QStringLiteral("T1 00 00"));
    web->PublishPass();
    const QStringList channels{"cpu", "fps", "idle", "Vol_App", "Mute_App", "ProjectLength", "KTRNETAdapter0"};
    for (int i = 0; i < channels.size(); ++i) {
        const QJsonObject call{{"jsonrpc", "2.0"},
                               {"id", i + 1},
                               {"method", "subscribe"},
                               {"params", QJsonObject{{"channel", channels[i]}}}};
        browser.sendTextMessage(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
    }
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return answers == channels.size(); }, 5000));

    // The sources as the pass reads them, then the pass. The idle passes
    // give their rate once they have run for a second.
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !Main->Str_IdleFrequency().isEmpty(); }, 10000))
        << "the idle passes never gave their rate";
    const TMainVolumeSpeed& volume = Main->VolumeSpeed();
    const QString idle = Main->Str_IdleFrequency();
    // The percentage the window's volume label shows.
    const int32_t percent = volume.CurrentApplicationVolumePercent;
    const bool muted = volume.SysMute;
    web->PublishPass();
    // The program's own idle passes publish too: each value is among what
    // the channel carried.
    const std::pair<QString, QString> expected[] = {
        {QStringLiteral("idle"), idle},
        {QStringLiteral("Vol_App"), QString::number(percent)},
        {QStringLiteral("Mute_App"), muted ? QStringLiteral("Muted") : QStringLiteral("Unmuted")},
        {QStringLiteral("ProjectLength"), Media->PositionToTimeStr(0, true)},
    };
    for (const auto& [channel, text] : expected)
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return published[channel].contains(text); }, 5000))
            << channel.toStdString() << ": " << text.toStdString() << " not in "
            << published[channel].join(QLatin1Char('|')).toStdString();
    // The output renders on this display: its frame rate comes above 0.
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            for (const QString& fps : published[QStringLiteral("fps")])
                if (fps.toDouble() > 0.0)
                    return true;
            return false;
        },
        10000))
        << published[QStringLiteral("fps")].join(QLatin1Char('|')).toStdString();

    // The machine's processor load as the system-information thread measured it.
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            for (const QString& cpu : published[QStringLiteral("cpu")])
                if (cpu.toInt() > 0 && cpu.toInt() <= 100)
                    return true;
            return false;
        },
        20000))
        << published[QStringLiteral("cpu")].join(QLatin1Char('|')).toStdString();

    // The box's next line reaches the subscriber.
    box->WebChannelLine(0, QStringLiteral("T1 12 34"));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return published.count(QStringLiteral("KTRNETAdapter0")) > 0; }, 5000));
    EXPECT_EQ(published[QStringLiteral("KTRNETAdapter0")], QStringList{QStringLiteral("T1 12 34")});
    browser.close();
}

// What the LAN adapter boxes send is dropped while the program is not
// running: once a close is accepted the program is inactive (as while it
// starts up), and the adapters are told so.
TEST_F(TProgramRemoteCommandsTest, TheLANAdaptersDropWhatArrivesWhileTheProgramIsNotRunning) {
    EXPECT_FALSE(LANAdapterHooks().ProgramNotRunning()) << "the running program drops what the boxes send";
    struct TInactive {
        TInactive() { ApplicationInactive.store(true); }
        ~TInactive() { ApplicationInactive.store(false); }
    };
    {
        TInactive closing;
        EXPECT_TRUE(LANAdapterHooks().ProgramNotRunning()) << "the closing program takes what the boxes send";
    }
    EXPECT_FALSE(LANAdapterHooks().ProgramNotRunning());
}

// The inputs preset of the first LAN adapter page, edited in the program's
// window, whose file cannot be written: the save keeps the changes marked
// and the operator is told in the program's own box. Once the file can be
// written, the next save takes the changes and clears the mark.
TEST_F(TProgramRemoteCommandsTest, ALANAdapterPresetThatCannotBeSavedStaysModifiedAndTheOperatorIsTold) {
    TFormKTR_LAN_Adapter_Manager* adapters = Harness.Program().Forms()->FormKTR_LAN_Adapter_Manager;
    ASSERT_NE(adapters, nullptr);
    TFrame_KTR_LAN_Adapter_Device* page = adapters->Frame(0);
    ASSERT_NE(page, nullptr);
    TFrame_LAN_Adapter_InputsPreset* inputs = page->Frame_LAN_Adapter_InputsPreset1;
    ASSERT_NE(inputs, nullptr);
    TZRL_LAN_Adapter_Device* device = inputs->Assigned_LAN_AdapterDevice();
    ASSERT_NE(device, nullptr);
    const QString name = QStringLiteral("Unwritable");
    device->SetInputPresetName(name);
    TZRL_LAN_Adapter_InputsPreset* preset = device->Assigned_InputsPreset();
    ASSERT_NE(preset, nullptr);
    preset->SetInputsCount(0);
    preset->AddInput()->InputString = QStringLiteral("A");
    inputs->UpdateAll();
    inputs->IdleAction(nullptr, 0);
    inputs->CheckBox_EditInputs->setChecked(true);
    ASSERT_EQ(inputs->InputsModel->rowCount(), 1);
    inputs->InputsModel->item(0, 1)->setText(QStringLiteral("kept"));
    ASSERT_TRUE(inputs->ChangedData());
    // The file's saving name is taken by a folder: nothing can be written.
    const QString file = TZRL_LAN_Adapter_InputsPreset::PresetFilePath(name);
    QFile::remove(file);
    const QString blocker = file + QStringLiteral("_Backup_Actual");
    ASSERT_TRUE(QDir().mkpath(blocker));

    test::TBoxAnswers answers(
        [](TFormKTRDialogWithTimeOut& Box, const test::TShownBox&) { return Box.Button_YesOK; });
    inputs->BitBtn_Save->click();
    EXPECT_TRUE(inputs->ChangedData()) << "the changes lost their mark";
    const test::TShownBox* told = answers.Find(QStringLiteral("Saving the inputs preset failed"));
    ASSERT_NE(told, nullptr) << "the operator was not told; boxes: " << answers.ShownText().toStdString();
    EXPECT_TRUE(told->Text.contains(QStringLiteral("[") + name + QStringLiteral("] could not be saved")))
        << told->Text.toStdString();
    EXPECT_EQ(answers.Shown.size(), 1u) << answers.ShownText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(file));

    ASSERT_TRUE(QDir(blocker).removeRecursively());
    inputs->BitBtn_Save->click();
    EXPECT_FALSE(inputs->ChangedData());
    EXPECT_EQ(answers.Shown.size(), 1u) << answers.ShownText().toStdString();
    TZRL_LAN_Adapter_InputsPreset reread(nullptr, name);
    reread.LoadFromFile(QString());
    ASSERT_EQ(reread.InputsCount(), 1);
    EXPECT_EQ(reread.GetInputs(0)->InputString, QStringLiteral("kept"));
}

// The first LAN adapter box of the program on loopback, a remote button
// mapped to a command that is not repeated while an input is held: held,
// the button runs it once; pressed again after it was quiet it runs it
// again, however many other lines the box sent meanwhile.
TEST_F(TProgramRemoteCommandsTest, ALANAdapterInputRunsOnceWhileHeldAndAgainAfterItWasQuiet) {
    TFormKTR_LAN_Adapter_Manager* adapters = Harness.Program().Forms()->FormKTR_LAN_Adapter_Manager;
    ASSERT_NE(adapters, nullptr);
    TFrame_KTR_LAN_Adapter_Device* page = adapters->Frame(0);
    ASSERT_NE(page, nullptr);
    TZRL_LAN_Adapter_Device* device = page->Frame_LAN_Adapter_InputsPreset1->Assigned_LAN_AdapterDevice();
    ASSERT_NE(device, nullptr);

    device->SetInputPresetName(QStringLiteral("Remote"));
    TZRL_LAN_Adapter_InputsPreset* preset = device->Assigned_InputsPreset();
    ASSERT_NE(preset, nullptr);
    preset->SetInputsCount(0);
    TZRL_LAN_Adapter_Input* button = preset->AddInput();
    button->InputString = QStringLiteral("IR_DevA:input=0A1\n");
    button->OutputCommand = QStringLiteral(".Continue_ON");
    // The command's runs are counted where it would act.
    int runs = 0;
    ASSERT_TRUE(Remote->SetCommandHandler(QStringLiteral(".Continue_ON"),
                                          [&runs](TZRL_RemoteCommand_CustomCommand&, const QString&) {
                                              ++runs;
                                              return true;
                                          }));

    QTcpServer box;
    ASSERT_TRUE(box.listen(QHostAddress::LocalHost, 0));
    QPointer<QTcpSocket> line;
    QObject::connect(&box, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = box.nextPendingConnection()) {
            line = s;
            s->write(LANAdapterGreeting);
            s->flush();
        }
    });
    device->SetAdapterHostIP(QStringLiteral("127.0.0.1"));
    device->SetAdapterPort(QString::number(box.serverPort()));
    device->SetActive(true);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return line && device->Connected(); }, 10000));
    const auto sendFor = [&](const QByteArray& Text, int Times) {
        for (int i = 0; i < Times && line; ++i) {
            line->write(Text);
            line->flush();
            TProgramHarness::RunFor(100);
        }
    };
    sendFor("IR_DevA:input=0A1\n", 1);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return runs == 1; }, 5000));
    // Held: the repeats run nothing again.
    sendFor("IR_DevA:input=0A1\n", 10);
    EXPECT_EQ(runs, 1) << "a held button ran its command again";
    // Quiet, while the box answers: pressed again, it runs.
    sendFor("KTR_LAN_Adapter:OK\n", 10);
    sendFor("IR_DevA:input=0A1\n", 1);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return runs == 2; }, 5000))
        << "the button pressed again did not run: " << runs << " runs";
    device->SetActive(false);
}

} // namespace programremote
} // namespace marlith
