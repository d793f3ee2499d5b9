// The commands for the screen, the device links, multi-head presets, live
// players and interactivity values, on recording targets (and the real
// preset manager for the preset files).

#include "control/RemoteCommandsTestSupport.h"
#include "control/ZRL_RemoteCommands_Targets.h"
#include "core/CoreLogCapture.h"

#include <map>
#include <memory>

using namespace marlith;
using marlith::test::TLogCapture;

namespace rcdevicestest {

// Builds a whole log line with the manager's prefix, because QStringList::contains compares
// complete entries and not parts of them.
QString DevicesLine(const QString& Text) {
    return QStringLiteral("KTR Remote-commands manager|") + Text;
}

// Every target at once; each call is noted as a short text.
class TRecordingTargets final : public TRemoteCommandsScreen,
                                public TRemoteCommandsLANAdapters,
                                public TRemoteCommandsMultihead,
                                public TRemoteCommandsLivePlayers,
                                public TRemoteCommandsInteractivity {
public:
    // One interactivity value. It keeps a reference to the log of its owner, so its calls land in
    // the same list, in order, as those of the other targets.
    struct TValue final : TRemoteCommandsInteractivityValue {
        TValue(QStringList& Log, QString Name, int32_t N) : FLog(Log), FName(std::move(Name)), FN(N) {}
        int32_t NumAValues() const override { return FN; }
        // Each channel has a value of its own (0.5, 1.5, ...), distinct from the 9 of
        // ShowValuesAt, so a text shows which source a command read.
        double GetAValue(int32_t Index) const override { return Index + 0.5; }
        void ResetInput(int64_t FadeMS) override {
            FLog.append(FName + QStringLiteral(" reset %1").arg(FadeMS));
        }
        // Channels not in use are written as "-", which tells an omitted value from a zero. "1;;3"
        // reads [1,-,3]. InUse must be at least as long as Values, since the loop runs by the size
        // of Values.
        void UpdateInput(const TRemoteCommandsValueInput& In) override {
            QStringList v;
            for (size_t i = 0; i < In.Values.size(); ++i)
                v.append(In.InUse[i] ? QString::number(In.Values[i]) : QStringLiteral("-"));
            FLog.append(FName + QStringLiteral(" [%1] at %2 type %3 mul %4")
                                    .arg(v.join(QLatin1Char(',')))
                                    .arg(In.StartTime)
                                    .arg(In.CalcType)
                                    .arg(In.Multiplier));
        }
        QStringList& FLog;
        QString FName;
        int32_t FN;
    };

    // Screen
    bool ScreenEnabled() const override { return Enabled; }
    // Notes the call first, then stores the state, so that the getter answers accordingly in later
    // cases. Full screen and info mode work the same way, and thus the order of cases within a
    // test matters.
    void SetScreenEnabled(bool V) override { Note(QStringLiteral("enabled %1").arg(V)), Enabled = V; }
    bool FullScreen() const override { return Full; }
    void SetFullScreen(bool V) override { Note(QStringLiteral("fullscreen %1").arg(V)), Full = V; }
    void SetBlendOutDurationActual(int64_t MS) override { Note(QStringLiteral("fade %1").arg(MS)); }
    void Toggle_BlendOutScreen() override { Note(QStringLiteral("black toggle")); }
    // Appears as the first number of the expected "freeze" texts, which shows that the time-out
    // comes from here and not from the command.
    int64_t GlobalFreezeScreenTimeOutMS() const override { return 7000; }
    void SetNoBordersIfWindowed(bool V) override { Note(QStringLiteral("noborders %1").arg(V)); }
    void SetFullscreenModeFromDescription(const QString& D) override { Note(QStringLiteral("mode ") + D); }
    void SetBlendOutScreen(bool V) override { Note(QStringLiteral("black %1").arg(V)); }
    bool FreezeScreenInProgress() const override { return Freezing; }
    bool FreezeScreenActuallyIsOn() const override { return Frozen; }
    TRemoteCommandsFreezeMode FreezeScreenMode() const override { return FreezeMode; }
    // Only notes the call: Frozen, Freezing and FreezeMode stay as the test set them. The mode is
    // written as the number of its enumerator, so a change of those numbers changes the expected
    // texts.
    void BeginFreezeScreen(int64_t TimeOut, int64_t Fade, TRemoteCommandsFreezeMode Mode) override {
        Note(QStringLiteral("freeze %1 %2 %3").arg(TimeOut).arg(Fade).arg(int(Mode)));
    }
    void EndFreezeScreen(int64_t Fade, TRemoteCommandsFreezeMode Mode) override {
        Note(QStringLiteral("unfreeze %1 %2").arg(Fade).arg(int(Mode)));
    }
    bool InfoMode() const override { return Info; }
    void SetInfoMode(bool V) override { Note(QStringLiteral("info %1").arg(V)), Info = V; }
    void OutputWindowMaximize() override { Note(QStringLiteral("maximize")); }
    void OutputWindowMinimize() override { Note(QStringLiteral("minimize")); }
    void OutputWindowRestore() override { Note(QStringLiteral("restore")); }
    void OutputWindowMove(int32_t X, int32_t Y) override { Note(QStringLiteral("move %1,%2").arg(X).arg(Y)); }
    void OutputWindowResize(int32_t W, int32_t H) override {
        Note(QStringLiteral("size %1x%2").arg(W).arg(H));
    }
    void SetOutputWindowStayOnTop(bool V) override { Note(QStringLiteral("ontop %1").arg(V)); }
    void SetOutputWindowHidden(bool V) override { Note(QStringLiteral("hidden %1").arg(V)); }
    // LAN adapters
    int32_t AdaptersCount() const override { return 4; }
    // Of the four adapters 0 to 3, number 2 is inactive and must be passed over.
    bool AdapterActive(int32_t I) const override { return I != 2; }
    // Percent encoding makes blanks and control characters visible: "PLAY 5" with its line feed is
    // noted as PLAY%205%0A.
    void SendStr(int32_t I, const QByteArray& B) override {
        Note(QStringLiteral("lan%1 ").arg(I) + QString::fromLatin1(B.toPercentEncoding()));
    }
    // Multi-head
    void SetUseMultihead(bool V) override { Note(QStringLiteral("multihead %1").arg(V)); }
    void SetUseD3DMultihead(bool V) override { Note(QStringLiteral("d3d %1").arg(V)); }
    // Offers three kinds of preset: "wall" in any case is in the list at index 3, "on" and
    // "broken" exist as files only (index -1), and other names do not exist. The file name is
    // filled in for all of them.
    bool ExistsPreset(const QString& Name, int32_t& Index, QString& FileName) override {
        Note(QStringLiteral("exists ") + Name);
        Index = Name.compare(QStringLiteral("wall"), Qt::CaseInsensitive) == 0 ? 3 : -1;
        FileName = QStringLiteral("/presets/") + Name;
        return Index >= 0 || Name == QStringLiteral("on") || Name == QStringLiteral("broken");
    }
    void SetCurrentPreset(int32_t Index) override { Note(QStringLiteral("current %1").arg(Index)); }
    // The file of "broken" holds no preset.
    bool LoadCurrentPreset(const QString& F) override {
        // The comma notes the load first and then yields the result, so a failed load is recorded
        // too.
        return Note(QStringLiteral("load ") + F), !F.endsWith(QLatin1String("broken"));
    }
    QString CurrentPresetName() const override { return QStringLiteral("Now"); }
    // Live players
    void TriggerStart(int32_t A, int64_t P, int64_t F) override {
        Note(QStringLiteral("start %1 %2 %3").arg(A).arg(P).arg(F));
    }
    void TriggerPause(int32_t A, int64_t P, int64_t F) override {
        Note(QStringLiteral("pause %1 %2 %3").arg(A).arg(P).arg(F));
    }
    void TriggerStop(int32_t A, int64_t P, int64_t F) override {
        Note(QStringLiteral("stop %1 %2 %3").arg(A).arg(P).arg(F));
    }
    void TriggerPlayPosition(int32_t A, int64_t P) override {
        Note(QStringLiteral("pos %1 %2").arg(A).arg(P));
    }
    void TriggerPlayPositionRelative(int32_t A, int64_t D) override {
        Note(QStringLiteral("delta %1 %2").arg(A).arg(D));
    }
    // Interactivity
    int64_t LiveClockPosition() const override { return 1000; }
    // Creates the value on first request and returns the same object for the same kind and address
    // afterwards. The map keeps ownership; callers get a bare pointer that stays valid while
    // further values are added.
    TRemoteCommandsInteractivityValue* Value(TRemoteCommandsValueKind Kind, int32_t Address) override {
        // Indexed by the number of the kind, so the names must stand in the order of the
        // enumerators.
        static const char* const names[] = {"rgb",    "a",    "pos",  "rot",   "scale",
                                            "shader", "mpos", "mrot", "mscale"};
        const auto key = std::make_pair(int(Kind), Address);
        auto& v = Values[key];
        // Shader values have 50 channels, the others 3. That is what NumAValues reports; the noted
        // text has as many entries as the command passed in, which is one for alpha and two for
        // mask positions.
        if (!v)
            v = std::make_unique<TValue>(Calls,
                                         QString::fromLatin1(names[int(Kind)]) + QString::number(Address),
                                         Kind == TRemoteCommandsValueKind::ObjectShader ? 50 : 3);
        return v.get();
    }
    // Returns as many nines as the caller asks for. TOSHOW on a mask position asks for two and so
    // gives [9,9].
    std::vector<double> ShowValuesAt(TRemoteCommandsValueKind, int32_t, int32_t Count) override {
        return std::vector<double>(size_t(Count), 9.0);
    }

    void Note(const QString& Text) { Calls.append(Text); }
    // Declared before Values, because the values refer to it and are destroyed first.
    QStringList Calls;
    bool Enabled = true, Full = false, Info = false, Freezing = false, Frozen = false;
    TRemoteCommandsFreezeMode FreezeMode = TRemoteCommandsFreezeMode::UntilManualOff;
    std::map<std::pair<int, int32_t>, std::unique_ptr<TValue>> Values;
};

class RemoteCommandsDevices : public marlith::test::RemoteCommandsTest {
protected:
    // The base runs first, as M is used right after it. One object serves as all the targets, so
    // Calls shows the order of calls across them.
    void SetUp() override {
        RemoteCommandsTest::SetUp();
        BindRemoteCommands_Screen(*M, &T);
        BindRemoteCommands_LANAdapters(*M, &T);
        BindRemoteCommands_Multihead(*M, &T);
        BindRemoteCommands_LivePlayers(*M, &T, &T);
        BindRemoteCommands_Interactivity(*M, &T);
    }
    // Calls lists the expected notes in order. Result is what ExecuteCommand returns and says
    // nothing about a target being reached: a command with an unreadable position returns true and
    // calls nothing.
    struct TCase {
        const char* Text;
        bool Result;
        QStringList Calls;
    };
    void RunCases(const std::vector<TCase>& Cases) {
        for (const TCase& c : Cases) {
            // Only the notes are cleared between cases. Flags such as Full and the values created
            // so far carry over to the next one.
            T.Calls.clear();
            EXPECT_EQ(M->ExecuteCommand(QString::fromUtf8(c.Text), TRemoteCommandOrigin::LocalUI), c.Result)
                << c.Text;
            EXPECT_EQ(T.Calls, c.Calls) << c.Text;
        }
    }
    TRecordingTargets T;
};

} // namespace rcdevicestest

using namespace rcdevicestest;

TEST_F(RemoteCommandsDevices, ScreenCommands) {
    // The fade is set before the screen turns black or back, and 00:00:01.5 becomes 1500 ms.
    // Without a value a freeze fades for 1000 ms. An empty SCREEN_HIDE hides, while "x" reads as
    // 0. Only a small "x" separates width and height. FULLSCREEN_ON does nothing here because the
    // toggle before it already switched full screen on.
    RunCases({
        {".BLACKSCREEN_ON=500", true, {"fade 500", "black 1"}},
        {".BLACKSCREEN_ON=2000ms", true, {"fade 2000", "black 1"}},
        {".BLACKSCREEN_OFF=00:00:01.5", true, {"fade 1500", "black 0"}},
        {".BLACKSCREEN_TOGGLE", true, {"black toggle"}},
        {".FREEZESCREEN_ON", true, {"freeze 7000 1000 2"}},
        {".FREEZESCREEN_OFF=250", true, {}},
        {".SCREEN_SETPOSITION=100,50", true, {"move 100,50"}},
        {".SCREEN_SETPOSITION=100", true, {}},
        {".SCREEN_SETPOSITION=", true, {}},
        // Numbers beyond any pixel read as unreadable ones.
        {".SCREEN_SETPOSITION=1e39,50", true, {}},
        {".SCREEN_SETPOSITION=100,3e9", true, {}},
        {".SCREEN_SETSIZE=1e10x720", true, {}},
        {".SCREEN_SETSIZE=1280x720", true, {"size 1280x720"}},
        {".SCREEN_SETSIZE=1280X720", true, {}},
        {".SCREEN_HIDEBORDERS=1", true, {"noborders 1"}},
        {".SCREEN_STAYONTOP=0", true, {"ontop 0"}},
        {".SCREEN_HIDE=", true, {"hidden 1"}},
        {".SCREEN_HIDE=x", true, {"hidden 0"}},
        {".SCREENINFOS_TOGGLE", true, {"info 1"}},
        {".FULLSCREEN_TOGGLE", true, {"fullscreen 1"}},
        {".FULLSCREEN_ON", true, {}},
        {".FULLSCREEN_MODE=1920x1080", true, {"mode 1920x1080"}},
    });
    // A freeze with a time-out stays; toggling then changes nothing either.
    T.FreezeMode = TRemoteCommandsFreezeMode::Immediate;
    T.Frozen = T.Freezing = true;
    RunCases({{".FREEZESCREEN_OFF", true, {}},
              {".FREEZESCREEN_TOGGLE", true, {}},
              {".FREEZESCREEN_ON", true, {}}});
    // In this mode the freeze can be ended by command. Both cases find the screen frozen since
    // EndFreezeScreen only notes the call; the second has no value and uses the default fade of
    // 1000.
    T.FreezeMode = TRemoteCommandsFreezeMode::UntilManualOff;
    RunCases({{".FREEZESCREEN_OFF=250", true, {"unfreeze 250 1"}},
              {".FREEZESCREEN_TOGGLE", true, {"unfreeze 1000 1"}}});
    // With nothing frozen the toggle starts a freeze, and its value 20 is the fade, not the
    // time-out.
    T.Frozen = T.Freezing = false;
    RunCases({{".FREEZESCREEN_TOGGLE=20", true, {"freeze 7000 20 2"}}});
    // Turning full screen on while the output is disabled enables the output first. Turning it off
    // when it is off already calls nothing.
    T.Enabled = T.Full = false;
    RunCases({{".FULLSCREEN_OFF", true, {}}, {".FULLSCREEN_ON", true, {"enabled 1", "fullscreen 1"}}});
}

TEST_F(RemoteCommandsDevices, LANAdaptersAndLivePlayers) {
    // Without a bracketed list the text goes to adapter 0 alone, and a line feed is added to what
    // is sent. Clock positions count 10000 to the millisecond: a start delay of 20 ms at clock
    // 1000 gives 1000 + 200000 = 201000. The fade stays in milliseconds, or -1 if left out.
    // PlayPos does not add the clock. 922337203685478 ms times 10000 is just above the largest
    // 64-bit value, hence the refusals.
    RunCases({
        {".LAN_ADAPTER_COMMAND:[1,3]PLAY 5", true, {"lan1 PLAY%205%0A", "lan3 PLAY%205%0A"}},
        {".LAN_ADAPTER_COMMAND:STOP", true, {"lan0 STOP%0A"}},
        {".LAN_ADAPTER_COMMAND:[2 7 0]X", true, {"lan0 X%0A"}}, // 2 inactive, 7 beyond the count
        {".IA_LivePlayer_TriggerStart=4;20;300", true, {"start 4 201000 300"}},
        {".IA_LivePlayer_TriggerStart=4", true, {"start 4 1000 -1"}},
        {".IA_LivePlayer_TriggerStop=x;20", false, {}},
        {".IA_LivePlayer_TriggerPause=2;0;50", true, {"pause 2 1000 50"}},
        {".IA_LivePlayer_PlayPos=1;00:00:02.000", true, {"pos 1 20000000"}},
        {".IA_LivePlayer_PlayPosDelta=1;-500", true, {"delta 1 -5000000"}},
        // Times beyond the clock's range are refused, not wrapped round.
        {".IA_LivePlayer_TriggerStart=4;922337203685478;300", false, {}},
        {".IA_LivePlayer_TriggerPause=4;-922337203685478", false, {}},
        {".IA_LivePlayer_PlayPos=1;922337203685478", false, {}},
        {".IA_LivePlayer_PlayPosDelta=1;-922337203685478", false, {}},
    });
}

TEST_F(RemoteCommandsDevices, InteractivityValues) {
    // Channel 4 of 50 alone is in use.
    QStringList channels(50, QStringLiteral("-"));
    channels[4] = QStringLiteral("0.25");
    const QString ShaderChannel4 = QStringLiteral("shader7 [") + channels.join(QLatin1Char(',')) +
                                   QStringLiteral("] at 1000 type 0 mul 0");
    // The first text is already joined, so the list can be reused for the case in which 1e39 reads
    // as 0.
    channels[4] = QStringLiteral("0");
    const QString ShaderChannel4Zero = QStringLiteral("shader7 [") + channels.join(QLatin1Char(',')) +
                                       QStringLiteral("] at 1000 type 0 mul 0");
    // Must exist before the cases run, since the refusals they log are checked after them.
    TLogCapture log;
    // The fields are the address, the values, the delay, the sign and the mode.
    // "12;1;;3;250;++;ADD" leaves channel 1 unused, starts at 1000 + 250 * 10000 = 2501000, and
    // gives multiplier 1 and type 1. RGBA takes four values and splits them over the colour and
    // alpha targets with the same time and type. A "mul" one field too early stands in the place
    // of the sign, so the type stays 0.
    RunCases({
        {".IA_ObjectPos=12;0.5", true, {"pos12 [0.5,-,-] at 1000 type 0 mul 0"}},
        {".IA_ObjectPos=12;1;;3;250;++;ADD", true, {"pos12 [1,-,3] at 2501000 type 1 mul 1"}},
        {".IA_ObjectScaling=1;2;2;2;;--;mul", true, {"scale1 [2,2,2] at 1000 type 2 mul -1"}},
        {".IA_ObjectPos=300;1;1;1", false, {}},
        {".IA_ObjectRGB=5;reset", true, {"rgb5 reset 0"}},
        {".IA_MaskPos=3;TOSHOW;100", true, {"mpos3 [9,9] at 1001000 type 0 mul 0"}},
        {".IA_ShaderVar=7;60;1", false, {}},
        {".IA_ShaderVar=7;4;0.25", true, {ShaderChannel4}},
        // Colour and alpha know no "RESET": it reads as a red of 0.
        {".IA_ObjectRGBA=5;reset",
         true,
         {"rgb5 [0,-,-] at 1000 type 0 mul 0", "a5 [-] at 1000 type 0 mul 0"}},
        {".IA_ObjectRGBA=5;1;0;;0.5;100;;MUL",
         true,
         {"rgb5 [1,0,-] at 1001000 type 2 mul 0", "a5 [0.5] at 1001000 type 2 mul 0"}},
        {".IA_ObjectRGBA=5;1;0;0;1;;mul",
         true,
         {"rgb5 [1,0,0] at 1000 type 0 mul 0", "a5 [1] at 1000 type 0 mul 0"}},
        {".IA_ObjectRGBA=400;1;1;1;1", false, {}},
        // A number no float holds reads as an unreadable one; a delay beyond
        // the clock's range is refused.
        {".IA_ObjectPos=12;1e39;-1e39;0.5", true, {"pos12 [0,0,0.5] at 1000 type 0 mul 0"}},
        {".IA_ShaderVar=7;4;1e39", true, {ShaderChannel4Zero}},
        {".IA_ObjectRGBA=5;1e39;0;;1e39", true, {"rgb5 [0,0,-] at 1000 type 0 mul 0", "a5 [0] at 1000 type 0 mul 0"}},
        {".IA_ObjectPos=12;1;;;922337203685478", false, {}},
        {".IA_ObjectRGBA=5;1;0;0;1;922337203685478", false, {}},
    });
    // Addresses run from 0 to 299, so 300 is the first one refused. The command returned false and
    // made no call, and the log line names the value and the range.
    EXPECT_TRUE(log.Lines().contains(DevicesLine(QStringLiteral(
        "Executed: .IA_ObjectPos= (Interactivity: Change object position): Given address (=300) "
        "out of range[0..299]"))));
    // The upper bound 49 fits the 50 channels that Value gives to a shader variable.
    EXPECT_TRUE(log.Lines().contains(DevicesLine(QStringLiteral(
        "Executed: .IA_ShaderVar= (Interactivity: Change shader variable): Given channel (=60) "
        "out of range[0..49]"))));
    EXPECT_TRUE(log.Lines().contains(DevicesLine(QStringLiteral(
        "Executed: .IA_ObjectRGBA= (Interactivity: Change object color and alpha-channel): Given address "
        "(=400) out of range[0..299]"))));
    // The delay is logged in milliseconds as it was given, not as a clock position.
    EXPECT_TRUE(log.Lines().contains(DevicesLine(QStringLiteral(
        "Executed: .IA_ObjectPos= (Interactivity: Change object position): Given delay (=922337203685478) "
        "out of range"))));
}

TEST_F(RemoteCommandsDevices, MultiheadPresetsAndSwitches) {
    // The switches are matched exactly: "ON" switches multi-head on, while "on" is looked up as a
    // preset name, and so is "ONE". A preset with an index is made current without loading a file;
    // one without an index is loaded from the path that ExistsPreset returned. An unknown name
    // still returns true, an empty one false. Text after a semicolon is dropped.
    RunCases({
        {".MULTIHEAD=ON", true, {"multihead 1"}},
        {".MULTIHEAD=OFF;x", true, {"multihead 0"}},
        {".MULTIHEAD=D3D_ON", true, {"d3d 1"}},
        {".MULTIHEAD=on", true, {"exists on", "load /presets/on"}},
        {".MULTIHEAD=Wall", true, {"exists Wall", "current 3"}},
        {".MULTIHEAD=ONE", true, {"exists ONE"}},
        {".MULTIHEAD=", false, {}},
        // A path in the text never chooses the file.
        {".MULTIHEAD=on;/tmp/elsewhere.KTR_MultiHeadPreset", true, {"exists on", "load /presets/on"}},
    });
    // Switched on for the lines below, which report the preset that is active after a command.
    M->Log_CommandExecution = true;
    TLogCapture log;
    // Covers the preset chosen by index; the next command covers the one loaded from a file. Both
    // end in the name from CurrentPresetName, which is fixed to "Now" here.
    EXPECT_TRUE(M->ExecuteCommand(QStringLiteral(".MULTIHEAD=wall"), TRemoteCommandOrigin::LocalUI));
    EXPECT_TRUE(log.Lines().last().endsWith(QStringLiteral("  Now active: Now")));
    EXPECT_TRUE(M->ExecuteCommand(QStringLiteral(".MULTIHEAD=on"), TRemoteCommandOrigin::LocalUI));
    EXPECT_TRUE(log.Lines().last().endsWith(QStringLiteral("  Now active: Now")));
    // The preset exists but its file does not load. The command still returns true, and the log
    // names the file and the preset that remains active.
    EXPECT_TRUE(M->ExecuteCommand(QStringLiteral(".MULTIHEAD=broken"), TRemoteCommandOrigin::LocalUI));
    EXPECT_TRUE(log.Lines().last().endsWith(
        QStringLiteral("  No multihead preset in /presets/broken, still active: Now")))
        << log.Lines().last().toStdString();
}
