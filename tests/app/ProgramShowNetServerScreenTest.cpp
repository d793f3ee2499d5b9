// The program started in this process as a show server on loopback: what
// it makes on its own computer reaches a raw display client (value inputs
// of remote commands with their fade state, the states of its loop
// players), and the server window's local-screen group changes what its own
// output window shows, grabbed from the X display: the own-screen heads
// side by side with "Simulate", and no black screen in "Preview mode"
// while the clients are still told to go black.

#include "ProgramShowNetFixture.h"
#include "app/Program.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/clock/GlobalMedia_Manager_LiveClock.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset.h"
#include "multihead/ZRL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "multihead/ZRL_Multihead_RendererGlue.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"
#include "network/shownet/forms/Form_KTR_NETServer.h"
#include "network/shownet/forms/Frame_KTR_LAN_Server.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"
#include "render/objects/ZRL_D3D_Image.h"
#include "render/objects/ZRL_D3D_Object.h"
#include "scene/Quovanta_Devices.h"
#include "scene/Quovanta_Manager.h"
#include "support/MediaClips.h"
#include "support/ProgramOutputFixture.h"
#include "support/XTestInput.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace marlith {
namespace programshownetserverscreen {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

// A raw display client of the program's server: what it received.
struct TRawDisplayClient {
    QTcpSocket Socket;
    QByteArray Bytes;
    void Connect(const TKTRLANServerEngine& Server) {
        QObject::connect(&Socket, &QTcpSocket::readyRead, [this] { Bytes += Socket.readAll(); });
        Socket.bind(QHostAddress(QStringLiteral("127.0.0.1")));
        Socket.connectToHost(QHostAddress(Server.BindAddress()), Server.CommandPort());
    }
    QString Text() const {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(Bytes.constData()), Bytes.size() / 2);
    }
    // The parameters of the first message Keyword after From, without the
    // end tag; empty when none came whole.
    QString Message(const QString& Keyword, qsizetype From = 0) const {
        const QString t = Text();
        const qsizetype at = t.indexOf(Keyword, From);
        const qsizetype end = at >= 0 ? t.indexOf(KTRNETEndTag(), at) : -1;
        return end > at ? t.mid(at + Keyword.size(), end - at - Keyword.size()) : QString();
    }
};

class TProgramShowNetServerScreenTest : public test::TProgramOutputTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TProgramOutputTest::SetUp());
        ASSERT_NO_FATAL_FAILURE(ShowOutput());
        R = Renderer;
        // The show stands still: the output draws at the stopped mode's
        // highest rate.
        R->SetStoppedModeFPS(20);
        Presets = RendererPresetManager(R);
        ASSERT_NE(Presets, nullptr);
    }
    void TearDown() override {
        if (Server)
            Server->SetEnabled(false);
        TProgramOutputTest::TearDown();
    }
    // The server window opened from the Window menu, its server listening
    // on loopback.
    void OpenServerWindow() {
        QMenu* windows = Main->Actions().Menu(QStringLiteral("MainMenu_Windows"));
        ASSERT_NE(windows, nullptr);
        QAction* entry = nullptr;
        for (QAction* a : windows->actions())
            if (a->objectName() == QLatin1String("MI_Window_KTR_NETServer"))
                entry = a;
        ASSERT_NE(entry, nullptr) << "the Window menu has no server entry";
        entry->trigger();
        Window = KTRNETServerWindow();
        ASSERT_NE(Window, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Window->isVisible(); }, 10000));
        // Out of the way of the output window once opened: its switches
        // still act, and its passes still run.
        Window->hide();
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return !X.FindWindow(QStringLiteral("KTR-NET Server"), nullptr); }, 10000))
            << "the server window stays on the display";
        Server = test::StartLoopbackShowServer(Harness);
        ASSERT_NE(Server, nullptr) << "the server did not listen";
        ASSERT_EQ(Server, &Window->Engine());
    }
    void ConnectClient(TRawDisplayClient& Client) {
        Client.Connect(*Server);
        ASSERT_NE(test::IdentifiedShowNetClient(Server, 20000), nullptr) << "the client was not identified";
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Server->IsAnyClientConnected(); }, 10000));
    }
    // A show whose object Address shows Picture over the whole time.
    void ShowPicture(const QString& Picture, int32_t Address) {
        TCommandListmanager* commands = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenShow(
            ShowFolder(QStringLiteral("servershow")) + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt"),
            {{QStringLiteral("TQuovantaObjectSpurControl"), 80}},
            {TProgramHarness::PictureLoadCommand(Picture, Address, 71, 0, 60 * Second)}, commands));
        Scene->GetQuovanta_ObjectDevice(Address)->SetEnabled(true);
        Harness.Program().MediaManager()->SetPlayPosition(Second);
        TZRL_D3D_Image* image = Scene->GetQuovanta_ObjectDevice(Address)->QuovantaDrawer()->ScreenImage();
        test::EndStartLogo(*R);
        ASSERT_TRUE(TProgramHarness::RunUntil(
            [&] { return image->ObjectLoaded() && R->TimeForInfosToFadeOut.load() == ZRL_LogoFadeIdle; },
            40000))
            << "the picture was not loaded";
    }
    // The output window as the X display shows it.
    QImage GrabScreen(test::TXDisplayInput&) { return GrabOutput(); }
    // The colour of a grab at the fractions X, Y of its size.
    static QColor At(const QImage& Image, double X, double Y) {
        return Image.isNull() ? QColor()
                              : Image.pixelColor(int(X * (Image.width() - 1)), int(Y * (Image.height() - 1)));
    }
    static bool Reddish(const QColor& C) { return C.red() > 150 && C.blue() < 100 && C.green() < 100; }
    static bool Bluish(const QColor& C) { return C.blue() > 150 && C.red() < 100 && C.green() < 100; }
    static bool Dark(const QColor& C) {
        return C.isValid() && C.red() < 30 && C.green() < 30 && C.blue() < 30;
    }
    static std::string Text(const QColor& C) {
        return QStringLiteral("(%1, %2, %3)").arg(C.red()).arg(C.green()).arg(C.blue()).toStdString();
    }

    TZRL_D3D_Renderer* R = nullptr;
    TZRL_MultiAdapterPresentationConfiguration_Preset_Manager* Presets = nullptr;
    TForm_KTR_NETServer* Window = nullptr;
    TKTRLANServerEngine* Server = nullptr;
};

// A remote command's value input on the server goes to its client, then
// the fade state it led to for the same start; a loop player's state goes
// out once it started.
TEST_F(TProgramShowNetServerScreenTest, ValueInputsAndLoopPlayerStatesMadeHereReachTheClients) {
    ASSERT_NO_FATAL_FAILURE(OpenServerWindow());
    TRawDisplayClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectClient(client));
    // The first pass with a client connected opens the way for the fade
    // states.
    TProgramHarness::RunFor(200);

    constexpr int32_t Address = 5;
    ASSERT_TRUE(Harness.Program().RemoteCommands()->ExecuteCommand(
        QStringLiteral(".IA_ObjectPos=5;0.25;;-0.5"), TRemoteCommandOrigin::TCPIPServer));
    const QString input = QStringLiteral("^IA_InputData=");
    QString fields;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !(fields = client.Message(input)).isEmpty(); }, 10000))
        << client.Text().left(600).toStdString();
    const QStringList f = fields.split(QLatin1Char(';'));
    ASSERT_GE(f.size(), 11);
    EXPECT_EQ(f[0], QStringLiteral("2")); // the object's position
    EXPECT_EQ(f[1], QString::number(Address));
    EXPECT_GT(f[2].toLongLong(), 0); // its start on the live clock
    EXPECT_EQ(f[4], QStringLiteral("3"));
    EXPECT_EQ(f.mid(5, 6), (QStringList{QStringLiteral("0.25"), QStringLiteral("0"), QStringLiteral("-0.5"),
                                        QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("-1")}));
    const QString correction = QStringLiteral("^IA_InputLiveCorrectionData=2;5;") + f[2] + QLatin1Char(';');
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return client.Text().contains(correction); }, 10000))
        << client.Text().left(600).toStdString();
    // Only the position went out: no other value object had an input.
    EXPECT_EQ(client.Text().count(input), 1);

    // A loop player of this program at address 9, started by a trigger.
    TGlobal_VideoObjectsManager* engine =
        dynamic_cast<TGlobal_VideoObjectsManager*>(R->FVideoObjectsManager.get());
    ASSERT_NE(engine, nullptr);
    const QString clip = ShowFolder(QStringLiteral("serverloop")) + QStringLiteral("/loop.mkv");
    test::TTwoPartClipRecipe recipe;
    recipe.Frames = 100;
    QString error;
    ASSERT_TRUE(test::MakeTwoPartClip(clip, recipe, &error)) << error.toStdString();
    TZRL_StreamingMediaDataObject media;
    media.SetSourceName(clip);
    media.SetVideoSourceIndex(0);
    media.SetAudioSourceIndex(0);
    media.SetStartPos(0);
    media.SetEndPos(600 * Second);
    media.SetUnLoadPos(600 * Second);
    media.UseLiveClock = true;
    media.Loop_NumLoops = -1;
    media.Start_TriggeredByCommand = true;
    media.VideoMultibufferEnginge_UseGlobalSettings = false;
    media.VideoMultibufferEnginge_ON = false;
    media.CheckForUpdate();
    TZRL_AV_LoopAndPlaylist_Player* loop =
        engine->Start_AV_LoopAndPlaylist_Player(&media, {}, 9, nullptr, false, QString());
    ASSERT_NE(loop, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return loop->VideoPlayer(0) && loop->VideoPlayer(0)->Ready(); }, 30000))
        << "the loop player did not get ready";
    TLiveClockStream* clock = Harness.Program().MediaManager()->LiveClockStream_Master();
    ASSERT_NE(clock, nullptr);
    const qsizetype before = client.Text().size();
    ASSERT_TRUE(engine->TriggerStartForPlayerAtAddress(9, clock->GetPosition(), 0, false));
    const QString state = QStringLiteral("^SendLiveStreamBaseTime=");
    QString sent;
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            sent = client.Message(state + QStringLiteral("9;"), before);
            return !sent.isEmpty() && sent.split(QLatin1Char(';')).value(9) == QStringLiteral("1");
        },
        15000))
        << "no running state of the loop came: " << client.Text().mid(before, 600).toStdString();
    // Sixteen fields, each followed by ";": the loop runs (field 11).
    EXPECT_EQ(sent.count(QLatin1Char(';')), 15) << sent.toStdString();
    EXPECT_TRUE(engine->Stop_AV_LoopAndPlaylist_Player(loop, true, true));
}

// "Multihead:" with the right head of a two-head preset as this screen's
// own head: "Simulate" puts that head in the output window in place of the
// whole view, and takes it out again.
TEST_F(TProgramShowNetServerScreenTest, SimulateShowsTheOwnScreenHeadsInTheOutputWindow) {
    test::TXDisplayInput& x = X;
    // The left half red, the right half blue, in the middle of the view.
    const QString folder = ShowFolder(QStringLiteral("serverscreen"));
    QImage picture(320, 90, QImage::Format_RGB32);
    {
        QPainter p(&picture);
        p.fillRect(0, 0, 160, 90, QColor(220, 20, 20));
        p.fillRect(160, 0, 160, 90, QColor(20, 20, 220));
    }
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/halves.png")));
    ASSERT_NO_FATAL_FAILURE(ShowPicture(folder + QStringLiteral("/halves.png"), 3));
    bool found = false;
    for (int32_t i = 0; i < Presets->PresetsCount() && !found; ++i)
        if (Presets->GetPresets(i)->Name() == QLatin1String("KTR 2-heads: Hardedge Left and right")) {
            Presets->SetCurrentPreset(Presets->GetPresets(i));
            found = true;
        }
    ASSERT_TRUE(found);
    ASSERT_NO_FATAL_FAILURE(OpenServerWindow());
    TFrame_KTRLANServer* frame = Window->Frame();

    // The whole view: red left of the middle.
    QColor seen;
    ASSERT_TRUE(
        TProgramHarness::RunUntil([&] { return Reddish(seen = At(GrabScreen(x), 0.25, 0.5)); }, 20000))
        << "the picture did not show: " << Text(seen);

    // The own screen shows head 1, the right one.
    TKTRLANServerClientsListItem* own = Server->PrivateClient();
    ASSERT_NE(own, nullptr);
    own->SetHeadsCount(1);
    own->SetHeadsNr(0, 1);
    ASSERT_TRUE(
        TProgramHarness::RunUntil([&] { return frame->CheckBox_MultiheadPreview->isEnabled(); }, 5000));
    frame->CheckBox_MultiheadPreview->click();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return R->FUseMultiheadMode.load() && Presets->CurrentPreset_Rendered()->AdaptersCount() == 1;
        },
        10000));
    EXPECT_EQ(frame->Button_MultiheadPreview_Heads->text(), QStringLiteral("1"));
    // Without "Simulate" the window keeps the whole view: red left of the
    // middle, blue out to the right.
    const auto wholeView = [&] {
        const QImage shown = GrabScreen(x);
        return Reddish(At(shown, 0.25, 0.5)) && Bluish(At(shown, 0.9, 0.5));
    };
    TProgramHarness::RunFor(500);
    EXPECT_TRUE(wholeView()) << Text(At(GrabScreen(x), 0.25, 0.5)) << Text(At(GrabScreen(x), 0.9, 0.5));
    EXPECT_FALSE(R->FWindowedMultihead.load());

    // "Simulate": the own head, in a head's own shape (4:3) at the left of
    // the window, the rest of the window dark. The own head is the right
    // one: it shows the blue half only.
    const auto ownHead = [&] {
        const QImage shown = GrabScreen(x);
        return Bluish(At(shown, 0.1, 0.5)) && Dark(At(shown, 0.9, 0.5));
    };
    ASSERT_TRUE(frame->CheckBox_SimulateMultiheadInWindowedMode->isEnabled());
    frame->CheckBox_SimulateMultiheadInWindowedMode->click();
    EXPECT_TRUE(TProgramHarness::RunUntil(ownHead, 20000))
        << "the window shows no head of its own: " << Text(At(GrabScreen(x), 0.1, 0.5)) << " "
        << Text(At(GrabScreen(x), 0.9, 0.5));
    EXPECT_TRUE(R->FWindowedMultihead.load());

    frame->CheckBox_SimulateMultiheadInWindowedMode->click();
    EXPECT_TRUE(TProgramHarness::RunUntil(wholeView, 20000)) << Text(At(GrabScreen(x), 0.9, 0.5));
    // "Multihead:" off gives the renderer back what it had.
    frame->CheckBox_MultiheadPreview->click();
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            return !R->FUseMultiheadMode.load() && Presets->CurrentPreset_Rendered()->AdaptersCount() == 2;
        },
        10000));
}

// "Preview mode": the black screen reaches the clients and not this
// screen; without it this screen goes black too.
// A port typed into the server window's port box whose file-transfer or
// capture port (one and two above) would be no port is refused when the
// box is left: the box shows the port in use again and the servers keep it.
TEST_F(TProgramShowNetServerScreenTest, APortWhoseNeighboursWouldBeNoPortsIsRefusedByThePortBox) {
    ASSERT_NO_FATAL_FAILURE(OpenServerWindow());
    TFrame_KTRLANServer* frame = Window->Frame();
    const uint16_t command = Server->CommandPort();
    const uint16_t stream = Server->StreamPort();
    ASSERT_EQ(stream, command + 1);
    for (const char* text : {"65534", "65535"}) {
        frame->ComboBox_Port->setEditText(QString::fromLatin1(text));
        frame->Edit_PortExit();
        EXPECT_EQ(frame->ComboBox_Port->currentText(), QString::number(command)) << text;
        EXPECT_EQ(Server->CommandPort(), command) << text;
        EXPECT_EQ(Server->StreamPort(), stream) << text;
    }
}

TEST_F(TProgramShowNetServerScreenTest, PreviewModeKeepsTheBlackScreenOffThisScreenOnly) {
    test::TXDisplayInput& x = X;
    const QString folder = ShowFolder(QStringLiteral("serverpreview"));
    const QString picture =
        TProgramHarness::PlainPicture(folder + QStringLiteral("/red.png"), qRgb(220, 20, 20));
    ASSERT_FALSE(picture.isEmpty());
    ASSERT_NO_FATAL_FAILURE(ShowPicture(picture, 3));
    ASSERT_NO_FATAL_FAILURE(OpenServerWindow());
    TRawDisplayClient client;
    ASSERT_NO_FATAL_FAILURE(ConnectClient(client));
    TFrame_KTRLANServer* frame = Window->Frame();
    QColor seen;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Reddish(seen = At(GrabScreen(x), 0.5, 0.5)); }, 20000))
        << "the picture did not show: " << Text(seen);

    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return frame->CheckBox_LocalScreen_PreviewMode->isEnabled(); }, 5000));
    frame->CheckBox_LocalScreen_PreviewMode->click();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return R->FLocalScreenPreviewMode.load(); }, 5000));
    EXPECT_TRUE(Window->LocalScreen_PreviewMode());
    R->SetBlendOutDurationDefault(100);
    R->SetBlendOutScreen(true);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return client.Text().contains(QStringLiteral("^SendBlackScreenMode=-1;")); }, 10000))
        << client.Text().left(400).toStdString();
    TProgramHarness::RunFor(1000);
    EXPECT_TRUE(Reddish(seen = At(GrabScreen(x), 0.5, 0.5))) << "this screen went black: " << Text(seen);

    // Out of preview mode the black screen holds here too.
    frame->CheckBox_LocalScreen_PreviewMode->click();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Dark(seen = At(GrabScreen(x), 0.5, 0.5)); }, 10000))
        << Text(seen);
    R->SetBlendOutScreen(false);

    // The group's colour-management button opens the global settings on
    // that page.
    frame->Button_Open_GlobalColorManagement->click();
    TForm_GlobalSettingsDLG* settings = nullptr;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return (settings = OpenWindow<TForm_GlobalSettingsDLG>()) != nullptr; }, 10000));
    ASSERT_NE(settings->PageControl_Quovanta_Settings->currentWidget(), nullptr);
    EXPECT_EQ(settings->PageControl_Quovanta_Settings->currentWidget()->objectName().compare(
                  QLatin1String("TabSheet_quovanta_GlobalColorManagement"), Qt::CaseInsensitive),
              0)
        << settings->PageControl_Quovanta_Settings->currentWidget()->objectName().toStdString();
    settings->close();
}

} // namespace programshownetserverscreen
} // namespace marlith
