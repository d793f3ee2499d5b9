// Motion capture in the running program: a project with capture-input
// commands opens and saves whole, and the show server's capture connection
// runs the blob reports of its capture client through the current list,
// whose command sends its text to the program's TCP/IP peers. Reports from
// any other sender are dropped.

#include "app/ProgramForms.h"
#include "core/FieldNumbers.h"
#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "interactivity/ZRL_CaptureInputCommands.h"
#include "interactivity/ZRL_InteractivityManagementClasses.h"
#include "editors/forms/CustomCommandEditor_DLG.h"
#include "interactivity/forms/Form_CaptureServer.h"
#include "interactivity/forms/InteractivityLimitsCommandEditor_DLG.h"
#include "interactivity/forms/QuovantaSetCaptureCommandsCommandEditor_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_List.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/Network_Neighborhood.h"
#include "network/links/SimpleTCP.h"
#include "network/links/forms/Form_KTR_TCPIP_Server.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "scene/Quovanta_InteractivityCommands.h"
#include "ProgramMotionCaptureFixture.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramProcess.h"

#include <QFile>
#include <QHostAddress>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace marlith {
namespace programmotioncapture {

using test::TBoxAnswers;
using test::TProgramHarness;
using test::TProgramMotionCaptureTest;
using test::TShownBox;

constexpr int64_t Second = 10000000;

// A blob report of one blob centred at (X, Y) as the capture server sends it.
QByteArray Report(int ID, double X, double Y) {
    const double s = 0.1;
    return nethelp::TextToAnsi(QStringLiteral("^CaptureMotionData=%1;3;0.002;%2;%3;%4;%4;%5;%6;%7;%8\u00B0||\u00B0")
                                   .arg(ID)
                                   .arg(X)
                                   .arg(Y)
                                   .arg(s)
                                   .arg(X - s / 2)
                                   .arg(Y - s / 2)
                                   .arg(X + s / 2)
                                   .arg(Y + s / 2));
}

QString Utf16File(const QString& Name) {
    QFile f(Name);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = f.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

TEST_F(TProgramMotionCaptureTest, TheCaptureClientsReportsRunTheProjectsCaptureCommand) {
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    auto* manager = dynamic_cast<TZRL_CaptureInputCommandsManager*>(gmm->CaptureInputCommandsManager());
    ASSERT_NE(manager, nullptr) << "the media manager's factory makes the capture-input commands manager";
    EXPECT_EQ(manager, CaptureInputCommandsManager());

    // A project whose global track holds one capture command with one entry.
    const QString folder = ShowFolder(QStringLiteral("capture"));
    const QString project = folder + QStringLiteral("/Capture.KTR_Project_Quovanta_Veldt");
    const QStringList keys{
        QStringLiteral("nElements=1"),
        QStringLiteral("Input_MinPixels[0]=0.001"),
        QStringLiteral("ExecuteString[0]=.TCPIP_SERVER_SEND=start {A}"),
        QStringLiteral("CommandAddress[0]=12"),
        QStringLiteral("MotionInputCommandType[0]=1"),
        QStringLiteral("MotionOutputCommandType[0]=2"),
        QStringLiteral("MotionFactorX[0]=1"),
        QStringLiteral("MotionFactorY[0]=1"),
        QStringLiteral("VariablesCount=1"),
    };
    TQuovantaGlobalSetCaptureCommandsCommand* command = nullptr;
    TZRL_CaptureInputCommandList* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCaptureShow(project, 10 * Second, keys, command, list));
    TMehrSpurProjekt* projekt = Main->ActiveProjekt();
    ASSERT_NE(projekt, nullptr);
    EXPECT_FALSE(projekt->ContainsUnknownCommands()) << "the capture command is one the program knows";
    EXPECT_EQ(list->ParentManager(), manager);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Commands(0)->FCommandAddress, 12);
    EXPECT_EQ(list->VariablesCount(), 1);

    // Saving asks nothing and keeps the list.
    TMehrSpurControlView* view = nullptr;
    ASSERT_TRUE(Main->AssignedMehrSpurControl(view));
    ASSERT_TRUE(projekt->SaveProjekt(view)) << "the save was refused";
    const QString saved = Utf16File(project);
    EXPECT_TRUE(saved.contains(QStringLiteral("ExecuteString[0]=.TCPIP_SERVER_SEND=start {A}"))) << saved.left(2000).toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("CommandAddress[0]=12")));

    ASSERT_NO_FATAL_FAILURE(ConnectTcpIpPeer());
    ASSERT_NO_FATAL_FAILURE(StartShowServer());
    QTcpSocket control;
    ASSERT_NO_FATAL_FAILURE(ConnectCaptureControl(control));
    const uint16_t udpPort = CaptureReportPort();

    // The list in force (the global device makes the one at the play
    // position current).
    manager->SetCurrentCommandList(list);

    // Another sender's report is dropped.
    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    stranger.writeDatagram(Report(0, 0.01, -0.02), QHostAddress(QStringLiteral("127.0.0.1")), udpPort);
    TProgramHarness::RunFor(1000);
    EXPECT_TRUE(Received.isEmpty()) << Received.toStdString();
    EXPECT_EQ(list->Commands(0)->NextTriggerTime, 0);

    // The capture client's reports: the start, then the blob followed.
    QUdpSocket client;
    client.writeDatagram(Report(0, 0.01, -0.02), QHostAddress(QStringLiteral("127.0.0.1")), udpPort);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Received.contains("start 12"); }, 10000))
        << "the peer got [" << Received.toStdString() << "]\n"
        << Get_Log().right(3000).toStdString();
    EXPECT_NE(list->Commands(0)->NextTriggerTime, 0);
    client.writeDatagram(Report(0, 0.3, 0.2), QHostAddress(QStringLiteral("127.0.0.1")), udpPort);
    TProgramHarness::RunFor(500);
    EXPECT_EQ(Received.count("start 12"), 1) << "a holding command does not start again";
    EXPECT_EQ(list->Commands(0)->Used_Input_ID, 0);

    manager->SetCurrentCommandList(nullptr);
    StopServers();
}

// The program's own capture server watches a generated moving ball and
// reports it to the program's show server, whose current list starts the
// command for it.
TEST_F(TProgramMotionCaptureTest, TheCaptureServerReportsAMovingBall) {
    TGlobalMediaManager* gmm = Harness.Program().MediaManager();
    ASSERT_NE(gmm, nullptr);
    auto* manager = dynamic_cast<TZRL_CaptureInputCommandsManager*>(gmm->CaptureInputCommandsManager());
    ASSERT_NE(manager, nullptr);
    TZRL_CaptureInputCommandList* list = manager->CommandList_Create();
    TZRL_CaptureInputCommand* command = list->Add();
    command->FCommandAddress = 12;
    command->FExecuteString = QStringLiteral(".TCPIP_SERVER_SEND=start {A}");
    command->FInput_StartPosition_Min = CaptureTexCoord(-0.5f, -0.5f);
    command->FInput_StartPosition_Max = CaptureTexCoord(0.5f, 0.5f);
    manager->SetCurrentCommandList(list);

    ASSERT_NO_FATAL_FAILURE(ConnectTcpIpPeer());
    ASSERT_NO_FATAL_FAILURE(StartShowServer());

    TFormCaptureServer* capture = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartBallCapture(capture));
    EXPECT_EQ(capture->MotionCaptureTarget(),
              QStringLiteral("127.0.0.1:") + Server->FUsedMotionCapturePort);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Received.contains("start 12"); }, 30000))
        << "frames " << capture->CapturedFrameNr() << ", datagrams " << capture->DatagramsSent() << "\n"
        << Get_Log().right(3000).toStdString();
    EXPECT_EQ(command->Used_Input_ID, 0);
    // The ball moves: its blob's line changes from frame to frame.
    const QStringList first = capture->InfoLines();
    ASSERT_EQ(first.size(), 1) << first.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return capture->InfoLines() != first; }, 10000));
    EXPECT_TRUE(capture->InfoLines().value(0).startsWith(QStringLiteral("ID:    0  Livetime: ")))
        << capture->InfoLines().value(0).toStdString();

    capture->SetEnabled(false);
    TProgramHarness::RunUntil([&] { return !capture->PictureRunning(); }, 10000);
    DropCaptureList(*manager, list);
}

// The capture window's fields as the operator works them: a double-click
// restores a configuration field's default, one on the port field lists
// the neighbourhood's computers as hosts, and opening the empty host list
// fills it and takes the first computer.
TEST_F(TProgramMotionCaptureTest, TheCaptureWindowsDoubleClicksRestoreDefaultsAndListTheHosts) {
    TFormCaptureServer* capture = app::ProgramForms().FormCaptureServer;
    ASSERT_NE(capture, nullptr);
    const struct {
        QLineEdit* Field;
        float TCaptureBlobSettings::*Setting;
        const char* Default;
        float Value;
    } fields[] = {{capture->Edit_ObjectDelta, &TCaptureBlobSettings::MaxDelta_Object, "000.0100", 0.01f},
                  {capture->Edit_MaxDistance, &TCaptureBlobSettings::MaxDelta_Distance, "000.1000", 0.1f},
                  {capture->Edit_MinSize, &TCaptureBlobSettings::ObjectSize_Min, "000.0000", 0.0f},
                  {capture->Edit_MaxSize, &TCaptureBlobSettings::ObjectSize_Max, "001.0000", 1.0f}};
    TCaptureBlobSettings& settings = capture->CapturedObjects().Settings;
    for (const auto& f : fields) {
        SCOPED_TRACE(f.Default);
        // Typed: the setting follows every change.
        f.Field->clear();
        QTest::keyClicks(f.Field, QStringLiteral("0.25"));
        EXPECT_FLOAT_EQ(settings.*f.Setting, 0.25f);
        // No number, an endless one or one no float holds: the setting stays.
        for (const char* text : {"abc", "nan", "inf", "1e39", "-1e39"}) {
            f.Field->setText(QLatin1String(text));
            f.Field->textEdited(f.Field->text());
            EXPECT_FLOAT_EQ(settings.*f.Setting, 0.25f) << text;
        }
        QTest::mouseDClick(f.Field, Qt::LeftButton);
        EXPECT_EQ(f.Field->text(), QLatin1String(f.Default));
        EXPECT_FLOAT_EQ(settings.*f.Setting, f.Value);
    }

    TKTR_LANConnectionManager* lan = GetLANConnectionManager();
    ASSERT_NE(lan, nullptr);
    // A computer the show network met.
    ASSERT_TRUE(TNetworkNeighborhood::AddSeenComputer(QStringLiteral("localhost")));
    struct TForget {
        ~TForget() { TNetworkNeighborhood::ClearSeenComputers(); }
    } forget;
    capture->ComboBox_Host->clear();
    capture->ComboBox_Host->setEditText(QString());
    QTest::mouseDClick(capture->ComboBox_Port->lineEdit(), Qt::LeftButton);
    const QStringList computers = lan->GetAvailableComputers();
    ASSERT_FALSE(computers.isEmpty()) << "the neighbourhood lists no computer";
    QStringList listed;
    for (int i = 0; i < capture->ComboBox_Host->count(); ++i)
        listed << capture->ComboBox_Host->itemText(i);
    EXPECT_EQ(listed, computers);
    EXPECT_TRUE(capture->ComboBox_Host->currentText().isEmpty()) << "the double-click changed the host";

    capture->ComboBox_Host->clear();
    capture->ComboBox_Host->setEditText(QString());
    capture->FillHostListIfEmpty();
    EXPECT_EQ(capture->ComboBox_Host->count(), computers.size());
    EXPECT_EQ(capture->ComboBox_Host->currentText(), computers.front());
    capture->ComboBox_Host->setEditText(QString());
}

// The capture-input commands editor on the project's command: elements
// marked for deletion go on OK, a negative address is stored as 0, and
// "Add command" adds one command with a new command's settings.
TEST_F(TProgramMotionCaptureTest, TheEditorDeletesAddsAndWritesMarkedElements) {
    const QString project = ShowFolder(QStringLiteral("captureeditor")) + QStringLiteral("/Editor.KTR_Project_Quovanta_Veldt");
    const QStringList keys{
        QStringLiteral("nElements=5"),          QStringLiteral("CommandAddress[0]=10"),
        QStringLiteral("CommandAddress[1]=11"), QStringLiteral("CommandAddress[2]=12"),
        QStringLiteral("CommandAddress[3]=13"), QStringLiteral("CommandAddress[4]=14"),
    };
    TQuovantaGlobalSetCaptureCommandsCommand* command = nullptr;
    TZRL_CaptureInputCommandList* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCaptureShow(project, 10 * Second, keys, command, list));
    ASSERT_EQ(list->Count(), 5);

    TCustomCommandEditor* editor = CommandEditor_ByName(QString::fromLatin1(QuovantaSetCaptureCommandsEditorName));
    ASSERT_NE(editor, nullptr);
    editor->Execute(command);
    auto* form = dynamic_cast<TForm_QuovantaSetCaptureCommandsCommandEditor*>(CommandEditor_OpenForm());
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->CaptureInputCommandsFrames.size(), 5u);
    // Loading marks nothing: only elements marked since are written.
    form->CaptureInputCommandsFrames[1]->MI_DeletethiselementClick();
    form->CaptureInputCommandsFrames[3]->MI_DeletethiselementClick();
    form->CaptureInputCommandsFrames[0]->MouseUpDownEdit_Command_Address->setText(QStringLiteral("-4"));
    form->CaptureInputCommandsFrames[0]->Element_SetNeedsUpdate();
    form->CaptureInputCommandsFrames[4]->MouseUpDownEdit_Command_Address->setText(QStringLiteral("99"));
    form->Button_OKClick();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return list->Count() == 3; }, 10000)) << list->Count();
    EXPECT_EQ(list->Commands(0)->FCommandAddress, 0) << "a negative address is stored as 0";
    EXPECT_EQ(list->Commands(1)->FCommandAddress, 12);
    EXPECT_EQ(list->Commands(2)->FCommandAddress, 14) << "an unmarked element is not written";
    ASSERT_EQ(form->CaptureInputCommandsFrames.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(form->CaptureInputCommandsFrames[size_t(i)]->Caption(), QStringLiteral("Command[%1]").arg(i));

    ASSERT_TRUE(TProgramHarness::RunUntil([] { return CommandEditor_OpenForm() == nullptr; }, 10000));
    editor->Execute(command);
    ASSERT_EQ(CommandEditor_OpenForm(), form);
    form->Button_Add_ElementClick();
    form->Button_OKClick();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return list->Count() == 4; }, 10000)) << list->Count();
    TZRL_CaptureInputCommandsManager fresh;
    TZRL_CaptureInputCommandList* reference = fresh.CommandList_Create();
    EXPECT_TRUE(list->Commands(3)->SameSettings(*reference->Add()));
    fresh.CommandList_Delete(reference);
    EXPECT_EQ(form->CaptureInputCommandsFrames.back()->Caption(), QStringLiteral("Command[3]"));


    // A decimal typed as no number, an endless one or one no float holds
    // is refused: the value stays.
    ASSERT_TRUE(TProgramHarness::RunUntil([] { return CommandEditor_OpenForm() == nullptr; }, 10000));
    editor->Execute(command);
    ASSERT_EQ(CommandEditor_OpenForm(), form);
    TFrame_QuovantaSetCaptureCommands_ElementEditor* element = form->CaptureInputCommandsFrames[0];
    const TZRL_CaptureInputCommand* written = list->Commands(0);
    const auto typed = [&](const char* Text) {
        element->MouseUpDownEdit_MinPixels->setText(QLatin1String(Text));
        element->Element_SetNeedsUpdate();
        editor->UpdateToCommands();
    };
    typed("3.5");
    ASSERT_EQ(written->FInput_MinPixels, 3.5f);
    for (const char* text : {"abc", "nan", "inf", "1e39", "-1e39"}) {
        typed(text);
        EXPECT_EQ(written->FInput_MinPixels, 3.5f) << text;
    }
    typed("3.5");
    form->Button_OKClick();
}

// Texts that are no numbers typed into a capture command's boxes, with
// good ones before and after them: each bad one is refused by itself, its
// field keeps its value, its box shows it again and the operator is told
// once for the write-back; every good box is taken.
TEST_F(TProgramMotionCaptureTest, TheCaptureEditorRefusesEachTextThatIsNoNumberAndTakesTheOthers) {
    const QString project =
        ShowFolder(QStringLiteral("captureeditorrefusal")) + QStringLiteral("/Refusal.KTR_Project_Quovanta_Veldt");
    const QStringList keys{QStringLiteral("nElements=1"), QStringLiteral("Input_ID[0]=4"),
                           QStringLiteral("CommandAddress[0]=10"), QStringLiteral("Input_LifetimeMS[0]=700"),
                           QStringLiteral("MotionFactorY[0]=2"), QStringLiteral("VariablesCount=3")};
    TQuovantaGlobalSetCaptureCommandsCommand* command = nullptr;
    TZRL_CaptureInputCommandList* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCaptureShow(project, 10 * Second, keys, command, list));
    TCustomCommandEditor* editor = CommandEditor_ByName(QString::fromLatin1(QuovantaSetCaptureCommandsEditorName));
    ASSERT_NE(editor, nullptr);
    editor->Execute(command);
    auto* form = dynamic_cast<TForm_QuovantaSetCaptureCommandsCommandEditor*>(CommandEditor_OpenForm());
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->CaptureInputCommandsFrames.size(), 1u);
    TFrame_QuovantaSetCaptureCommands_ElementEditor* element = form->CaptureInputCommandsFrames[0];
    const TZRL_CaptureInputCommand* c = list->Commands(0);
    TBoxAnswers boxes([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_YesOK; });

    // The first box, one in the middle and the last one refused; the boxes
    // between them typed anew.
    element->MouseUpDownEdit_ID->setText(QStringLiteral("four"));
    element->MouseUpDownEdit_MinPixels->setText(QStringLiteral("0.25"));
    element->MouseUpDownEdit_Lifetime->setText(QStringLiteral("1.5s"));
    element->MouseUpDownEdit_Command_Address->setText(QStringLiteral("42"));
    element->CheckBox_Trigger->setChecked(true);
    element->MouseUpDownEdit_MotionFactorX->setText(QStringLiteral("3.5"));
    element->MouseUpDownEdit_MotionFactorY->setText(QStringLiteral("x2"));
    element->Element_SetNeedsUpdate();
    editor->UpdateToCommands();

    const struct {
        const char* Name;
        QLineEdit* Box;
        QString Shown;
        bool Stored;
    } cases[] = {
        {"ID refused", element->MouseUpDownEdit_ID, QStringLiteral("4"), c->FInput_ID == 4},
        {"min pixels taken", element->MouseUpDownEdit_MinPixels, QStringLiteral("0.25"), c->FInput_MinPixels == 0.25f},
        {"lifetime refused", element->MouseUpDownEdit_Lifetime, QStringLiteral("700"), c->FInput_LifetimeMS == 700},
        {"address taken", element->MouseUpDownEdit_Command_Address, QStringLiteral("42"), c->FCommandAddress == 42},
        {"factor X taken", element->MouseUpDownEdit_MotionFactorX, QStringLiteral("3.5"), c->FMotionFactorX == 3.5f},
        {"factor Y refused", element->MouseUpDownEdit_MotionFactorY, QStringLiteral("2"), c->FMotionFactorY == 2.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        EXPECT_TRUE(k.Stored);
        EXPECT_EQ(k.Box->text(), k.Shown);
    }
    EXPECT_TRUE(c->FTrigger) << "a check box after a refused text is taken";
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !boxes.Shown.empty(); }, 10000));
    ASSERT_EQ(boxes.Captions(), QStringList{QStringLiteral("Value not changed")}) << boxes.ShownText().toStdString();
    for (const char* told : {"Command[0]: 'four' is no input ID: it stays at 4.", "'1.5s' is no lifetime",
                             "'x2' is no motion factor Y: it stays at 2."})
        EXPECT_TRUE(boxes.Saw(QLatin1String(told))) << told << "\n" << boxes.ShownText().toStdString();

    // The number of variables: a text that is no count is told and shown
    // as the count that stays; OK keeps the list's count.
    for (const char* text : {"many", "-1", "100001"}) {
        SCOPED_TRACE(text);
        boxes.Shown.clear();
        form->MouseUpDownEdit_NumVariables->setText(QLatin1String(text));
        form->MouseUpDownEdit_NumVariablesExit();
        EXPECT_EQ(form->MouseUpDownEdit_NumVariables->text(), QStringLiteral("3"));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !boxes.Shown.empty(); }, 10000));
        const QString told = QStringLiteral("'") + QLatin1String(text) + QStringLiteral("' is no number of variables");
        EXPECT_TRUE(boxes.Saw(told)) << boxes.ShownText().toStdString();
    }
    form->Button_OKClick();
    ASSERT_TRUE(TProgramHarness::RunUntil([] { return CommandEditor_OpenForm() == nullptr; }, 10000));
    EXPECT_EQ(list->VariablesCount(), 3);
    EXPECT_EQ(c->FCommandAddress, 42);
}

// The interactivity limits editor on a settings command of the project: a
// frame per limit of each of the nine kinds, nothing written after loading,
// and a limit typed into the position page written back.
TEST_F(TProgramMotionCaptureTest, TheLimitsEditorShowsEveryLimitAndWritesTypedOnes) {
    TQuovantaInteractivitySettingsCommand* command = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenLimitsShow(QStringLiteral("limitseditor"), 71, command));
    TZRL_InteractivityCommandSettingsDataset* position = command->DataSetOfKind(ivct_Object_Position);
    ASSERT_NE(position, nullptr);
    const float before = position->GetLimit_Min(1);

    TCustomCommandEditor* editor = nullptr;
    TForm_InteractivityLimitsCommandEditor* form = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenLimitsEditor(command, editor, form));
    const int32_t counts[9] = {3, 1, 3, 3, 3, 2, 1, 2, 50};
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(form->Frames[size_t(i)]->Limits_FrameCount(), counts[i]) << "frame " << i;
        for (int32_t l = 0; l < counts[i]; ++l)
            EXPECT_EQ(form->Frames[size_t(i)]->Limits_Frame(l)->Caption(), QStringLiteral("Limits[%1]").arg(l));
        EXPECT_FALSE(form->Frames[size_t(i)]->SettingsMarked());
    }
    // Filling the dialog marked nothing: a write-back changes nothing.
    form->Frames[2]->Limits_Frame(1)->MouseUpDownEdit_Min->setText(QStringLiteral("7"));
    editor->UpdateToCommands();
    EXPECT_EQ(position->GetLimit_Min(1), before);

    // A limit typed as no number, an endless one or one no float holds is
    // refused: the pass writes neither limit.
    TFrame_InteractivityLimitsSingleLimitOfSingleDatasetEditor* limit = form->Frames[2]->Limits_Frame(1);
    const float maxBefore = position->GetLimit_Max(1);
    const struct {
        const char* Min;
        const char* Max;
    } refused[] = {{"abc", "0.75"}, {"nan", "0.75"}, {"inf", "0.75"},   {"1e39", "0.75"},
                   {"-1e39", "0.75"}, {"-0.25", "1e39"}, {"-0.25", "-inf"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.Min) + " .. " + r.Max);
        limit->MouseUpDownEdit_Min->setText(QLatin1String(r.Min));
        limit->MouseUpDownEdit_Min->textEdited(limit->MouseUpDownEdit_Min->text());
        limit->MouseUpDownEdit_Max->setText(QLatin1String(r.Max));
        editor->UpdateToCommands();
        EXPECT_EQ(position->GetLimit_Min(1), before);
        EXPECT_EQ(position->GetLimit_Max(1), maxBefore);
    }

    limit->MouseUpDownEdit_Min->setText(QStringLiteral("-0.25"));
    limit->MouseUpDownEdit_Min->textEdited(limit->MouseUpDownEdit_Min->text());
    limit->MouseUpDownEdit_Max->setText(QStringLiteral("0.75"));
    form->Button_OKClick();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return position->GetLimit_Min(1) == -0.25f; }, 10000))
        << position->GetLimit_Min(1);
    EXPECT_EQ(position->GetLimit_Max(1), 0.75f);
    EXPECT_FALSE(limit->Marked()) << "the pass clears the marks";
}

// Cancel gives back what the opening wrote into the capture command: the
// element written by the automatic update, the added command and the
// number of variables.
TEST_F(TProgramMotionCaptureTest, CancelGivesBackTheCaptureCommandsWrittenChanges) {
    const QString project =
        ShowFolder(QStringLiteral("captureeditorcancel")) + QStringLiteral("/Cancel.KTR_Project_Quovanta_Veldt");
    const QStringList keys{QStringLiteral("nElements=1"), QStringLiteral("CommandAddress[0]=10"),
                           QStringLiteral("VariablesCount=3")};
    TQuovantaGlobalSetCaptureCommandsCommand* command = nullptr;
    TZRL_CaptureInputCommandList* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCaptureShow(project, 10 * Second, keys, command, list));
    TCustomCommandEditor* editor = CommandEditor_ByName(QString::fromLatin1(QuovantaSetCaptureCommandsEditorName));
    ASSERT_NE(editor, nullptr);
    editor->Execute(command);
    auto* form = dynamic_cast<TForm_QuovantaSetCaptureCommandsCommandEditor*>(CommandEditor_OpenForm());
    ASSERT_NE(form, nullptr);
    form->CaptureInputCommandsFrames[0]->MouseUpDownEdit_Command_Address->setText(QStringLiteral("77"));
    form->CaptureInputCommandsFrames[0]->Element_SetNeedsUpdate();
    form->MouseUpDownEdit_NumVariables->setText(QStringLiteral("5"));
    form->MouseUpDownEdit_NumVariablesExit();
    form->Button_Add_ElementClick();
    editor->UpdateToCommands();
    ASSERT_EQ(list->Count(), 2);
    ASSERT_EQ(list->Commands(0)->FCommandAddress, 77);
    ASSERT_EQ(list->VariablesCount(), 5);
    form->Button_CancelClick();
    ASSERT_TRUE(TProgramHarness::RunUntil([] { return CommandEditor_OpenForm() == nullptr; }, 10000));
    TCommandList* track = Harness.Program().MainWindow()->ActiveProjekt()->CommandListManager()->GetCommandList(
        TQuovantaGlobalSetCaptureCommandsCommand::Class(), 0, false);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->GetCommandCount(), 1);
    auto* back = dynamic_cast<TQuovantaGlobalSetCaptureCommandsCommand*>(track->GetCommand(0));
    ASSERT_NE(back, nullptr);
    auto* backList = dynamic_cast<TZRL_CaptureInputCommandList*>(back->CaptureInputCommandList());
    ASSERT_NE(backList, nullptr);
    EXPECT_EQ(backList->Count(), 1);
    EXPECT_EQ(backList->Commands(0)->FCommandAddress, 10);
    EXPECT_EQ(backList->VariablesCount(), 3);
}

// Texts that are no numbers in the limits editor, with good ones in the
// same pass: a limit or a time typed as none keeps its value, its boxes show
// it again and the operator is told once; the limits and times typed
// rightly, on the same page and on later ones, are all written.
TEST_F(TProgramMotionCaptureTest, TheLimitsEditorRefusesEachTextThatIsNoNumberAndWritesTheOthers) {
    TQuovantaInteractivitySettingsCommand* command = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenLimitsShow(QStringLiteral("limitsrefusal"), 72, command));
    TZRL_InteractivityCommandSettingsDataset* position = command->DataSetOfKind(ivct_Object_Position);
    TZRL_InteractivityCommandSettingsDataset* shader = command->DataSetOfKind(ivct_Shader);
    ASSERT_NE(position, nullptr);
    ASSERT_NE(shader, nullptr);
    const float min0 = position->GetLimit_Min(0), max0 = position->GetLimit_Max(0);
    const float fadeIn = position->Time_FadeIn();

    TCustomCommandEditor* editor = nullptr;
    TForm_InteractivityLimitsCommandEditor* form = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenLimitsEditor(command, editor, form));
    TBoxAnswers boxes([](TFormKTRDialogWithTimeOut& Box, const TShownBox&) { return Box.Button_YesOK; });
    const auto type = [](QLineEdit* Box, const char* Text) {
        Box->setText(QLatin1String(Text));
        Box->textEdited(Box->text());
    };
    TFrame_InteractivityLimitsSingleDatasetEditor* page = form->Frames[2];
    const QString fadeInShown = page->MouseUpDownEdit_Time_FadeIn->text();
    type(page->MouseUpDownEdit_Time_FadeIn, "soon");
    type(page->MouseUpDownEdit_Time_FadeOut, "500ms");
    type(page->Limits_Frame(0)->MouseUpDownEdit_Min, "low");
    type(page->Limits_Frame(0)->MouseUpDownEdit_Max, "0.5");
    type(page->Limits_Frame(1)->MouseUpDownEdit_Min, "-0.25");
    type(page->Limits_Frame(1)->MouseUpDownEdit_Max, "0.75");
    type(form->Frames[8]->Limits_Frame(49)->MouseUpDownEdit_Min, "-2");
    type(form->Frames[8]->Limits_Frame(49)->MouseUpDownEdit_Max, "2");
    editor->UpdateToCommands();

    EXPECT_EQ(position->Time_FadeIn(), fadeIn) << "a time that is none is kept";
    EXPECT_EQ(page->MouseUpDownEdit_Time_FadeIn->text(), fadeInShown);
    EXPECT_FLOAT_EQ(position->Time_FadeOut(), 0.5f) << "a time beside it is written";
    EXPECT_EQ(position->GetLimit_Min(0), min0) << "a limit with one box that is no number is kept whole";
    EXPECT_EQ(position->GetLimit_Max(0), max0);
    EXPECT_EQ(page->Limits_Frame(0)->MouseUpDownEdit_Min->text(), FloatToStrDot(min0, false, 7));
    EXPECT_EQ(page->Limits_Frame(0)->MouseUpDownEdit_Max->text(), FloatToStrDot(max0, false, 7));
    EXPECT_EQ(position->GetLimit_Min(1), -0.25f) << "the next limit of the page is written";
    EXPECT_EQ(position->GetLimit_Max(1), 0.75f);
    EXPECT_EQ(shader->GetLimit_Min(49), -2.0f) << "a limit of a later page is written";
    EXPECT_EQ(shader->GetLimit_Max(49), 2.0f);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !boxes.Shown.empty(); }, 10000));
    ASSERT_EQ(boxes.Captions(), QStringList{QStringLiteral("Value not changed")}) << boxes.ShownText().toStdString();
    for (const char* told :
         {"Object_Position: 'soon' is no fade-in time", "Object_Position Limits[0]: 'low' is no number"})
        EXPECT_TRUE(boxes.Saw(QLatin1String(told))) << told << "\n" << boxes.ShownText().toStdString();
    form->Button_OKClick();
    ASSERT_TRUE(TProgramHarness::RunUntil([] { return CommandEditor_OpenForm() == nullptr; }, 10000));
    EXPECT_EQ(boxes.Shown.size(), 1u) << "OK writes nothing refused again";
}

// A capture command whose text closes every project: the report's pass
// ends before the texts run, so the close frees the list (with the
// project's capture command) only after the pass walked it, and the next
// command's text still runs.
TEST_F(TProgramMotionCaptureTest, ATextThatClosesTheProjectRunsAfterTheReportsPass) {
    TZRL_CaptureInputCommandsManager* manager = CaptureManager();
    ASSERT_NE(manager, nullptr);
    const QString project = ShowFolder(QStringLiteral("captureclose")) + QStringLiteral("/Close.KTR_Project_Quovanta_Veldt");
    const QStringList keys{
        QStringLiteral("nElements=2"),
        QStringLiteral("Input_MinPixels[0]=0.001"),
        QStringLiteral("ExecuteString[0]=.CLOSEPROJECT_ALL"),
        QStringLiteral("CommandAddress[0]=12"),
        QStringLiteral("Input_MinPixels[1]=0.001"),
        QStringLiteral("ExecuteString[1]=.SCREENINFOS_ON"),
        QStringLiteral("CommandAddress[1]=13"),
    };
    TQuovantaGlobalSetCaptureCommandsCommand* command = nullptr;
    TZRL_CaptureInputCommandList* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenCaptureShow(project, 10 * Second, keys, command, list));
    ASSERT_EQ(list->Count(), 2);
    TZRL_D3D_Renderer* renderer = Harness.Program().Renderer();
    ASSERT_NE(renderer, nullptr);
    renderer->InfoMode.store(false);
    manager->SetCurrentCommandList(list);
    // One report as the show server's capture socket hands it over.
    manager->ProcessCaptureMotionData_Begin();
    manager->ProcessCaptureMotionData(QStringLiteral("0;3;0.002;0.01;-0.02;0.1;0.1;-0.04;-0.07;0.06;0.03"), 1);
    manager->ProcessCaptureMotionData_End();
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Main->ActiveProjekt() == nullptr; }, 10000))
        << "the project was not closed";
    EXPECT_EQ(manager->CurrentCommandList(), nullptr);
    EXPECT_TRUE(renderer->InfoMode.load()) << "the second command's text did not run";
}

// A speckled picture in the program's capture server: 1200 specks of 2 × 2
// pixels make at most CaptureMaxBlobs blobs with the IDs 0 .. max − 1, one
// report each reaches the show server, whose list starts the command
// waiting for the last ID, and the window counts the pixels left out.
TEST_F(TProgramMotionCaptureTest, ASpeckledPictureReportsAtMostTheBlobLimit) {
    TZRL_CaptureInputCommandsManager* manager = CaptureManager();
    ASSERT_NE(manager, nullptr);
    TZRL_CaptureInputCommandList* list = manager->CommandList_Create();
    TZRL_CaptureInputCommand* command = list->Add();
    command->FInput_ID = CaptureMaxBlobs - 1;
    command->FCommandAddress = 12;
    command->FExecuteString = QStringLiteral(".TCPIP_SERVER_SEND=last {A}");
    command->FInput_StartPosition_Min = CaptureTexCoord(-0.5f, -0.5f);
    command->FInput_StartPosition_Max = CaptureTexCoord(0.5f, 0.5f);
    manager->SetCurrentCommandList(list);

    ASSERT_NO_FATAL_FAILURE(ConnectTcpIpPeer());
    ASSERT_NO_FATAL_FAILURE(StartShowServer());
    TFormCaptureServer* capture = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartBallCapture(capture));
    // The window's own pictures are black from now on; the speckled one is
    // handed in as the pipeline hands its frames.
    capture->SetPipelineText(QStringLiteral(
        "videotestsrc pattern=black is-live=true ! video/x-raw,width=160,height=120,framerate=15/1"));
    capture->Edit_MinSize->setText(QStringLiteral("0"));
    capture->Edit_MinSize->editingFinished();
    capture->RestoreDefault(capture->Edit_ObjectDelta);

    constexpr int W = 160, H = 120;
    std::vector<uint8_t> bits(size_t(W * H * 4), 0);
    int specks = 0;
    for (int r = 0; r + 1 < H; r += 4)
        for (int c = 0; c + 1 < W; c += 4, ++specks)
            for (int dr = 0; dr < 2; ++dr)
                for (int dc = 0; dc < 2; ++dc)
                    bits[size_t(((r + dr) * W + c + dc) * 4)] = 255;
    ASSERT_EQ(specks, 1200);
    const int64_t sentBefore = capture->DatagramsSent();
    ASSERT_EQ(capture->ProcessThisFrameBGRA(capture->ProcessingAddress(), bits.data(), W, H, W * 4), 0);
    EXPECT_EQ(capture->DatagramsSent() - sentBefore, CaptureMaxBlobs);
    ASSERT_EQ(capture->CapturedObjects().Count(), CaptureMaxBlobs);
    EXPECT_EQ(capture->CapturedObjects().LeftOut_TooMany(), 4 * (specks - CaptureMaxBlobs));
    std::set<int32_t> ids;
    for (int32_t i = 0; i < CaptureMaxBlobs; ++i)
        ids.insert(capture->CapturedObjects().Object(i).ID);
    EXPECT_EQ(ids.size(), size_t(CaptureMaxBlobs));
    EXPECT_EQ(*ids.begin(), 0);
    EXPECT_EQ(*ids.rbegin(), CaptureMaxBlobs - 1);
    // Before the next black picture comes in.
    capture->IdleAction(ProgramClockMS());
    EXPECT_TRUE(capture->Label_Filtered->text().contains(
        QStringLiteral("M=") + QString::number(4 * (specks - CaptureMaxBlobs))))
        << capture->Label_Filtered->text().toStdString();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Received.contains("last 12"); }, 10000))
        << "the peer got [" << Received.toStdString() << "]\n"
        << Get_Log().right(3000).toStdString();
    EXPECT_EQ(command->Used_Input_ID, CaptureMaxBlobs - 1);

    capture->SetEnabled(false);
    TProgramHarness::RunUntil([&] { return !capture->PictureRunning(); }, 10000);
    DropCaptureList(*manager, list);
}

// The show server's answers cut anywhere on the capture window's control
// connection (a stand-in server on the command port + 2): a read ending
// inside a character or inside a message waits for the rest, an unknown
// message is logged once and dropped, and the link goes on.
TEST_F(TProgramMotionCaptureTest, TheCaptureWindowJoinsTheServersAnswersCutAnywhere) {
    TFormCaptureServer* capture = nullptr;
    QTcpServer server;
    QTcpSocket* link = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectCaptureWindowToStandIn(capture, server, link));
    QByteArray request;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            request += link->readAll();
            return request.size() >= 2;
        },
        10000));
    const auto wide = [](const QString& Text) {
        return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
    };
    const auto send = [&](const QByteArray& Bytes) {
        link->write(Bytes);
        link->flush();
        TProgramHarness::RunFor(150);
    };

    struct Row {
        const char* What;
        std::vector<int> Cuts; // byte offsets, ascending
    };
    const Row rows[] = {
        {"after the first byte", {1}},
        {"inside a character of the keyword", {7}},
        {"between two characters of the keyword", {20}},
        {"inside the end tag", {0}},
        {"in three places", {3, 51, 97}},
    };
    uint16_t target = 45000;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.What);
        ++target;
        const QByteArray message =
            wide(QStringLiteral("^DeliverMotionCaptureServerConnectionData=127.0.0.1;%1\u00B0||\u00B0").arg(target));
        std::vector<int> cuts = r.Cuts;
        if (cuts == std::vector<int>{0})
            cuts = {int(message.size()) - 3};
        int from = 0;
        for (int at : cuts) {
            send(message.mid(from, at - from));
            EXPECT_NE(capture->MotionCaptureTarget(), QStringLiteral("127.0.0.1:%1").arg(target))
                << "taken before its end came";
            from = at;
        }
        send(message.mid(from));
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] { return capture->MotionCaptureTarget() == QStringLiteral("127.0.0.1:%1").arg(target); }, 5000))
            << capture->MotionCaptureTarget().toStdString();
    }

    // An unknown message is logged once; the next one is taken.
    send(wide(QStringLiteral("^NoSuchAnswer=1;2\u00B0||\u00B0")));
    ++target;
    send(wide(QStringLiteral("^DeliverMotionCaptureServerConnectionData=127.0.0.1;%1\u00B0||\u00B0").arg(target)));
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return capture->MotionCaptureTarget() == QStringLiteral("127.0.0.1:%1").arg(target); }, 5000));
    EXPECT_EQ(Get_Log().count(QStringLiteral("Received unknown command: [^NoSuchAnswer")), 1);
    EXPECT_TRUE(capture->ControlConnected());

    capture->SetEnabled(false);
    TProgramHarness::RunUntil([&] { return !capture->PictureRunning(); }, 10000);
}

// Where the server tells the capture window to send its reports: a port
// beyond 65535, none at all or an address that is none is refused (logged,
// the target and its socket stay) instead of being wrapped round to another
// port; a whole answer after them is taken, and an empty one stops sending.
TEST_F(TProgramMotionCaptureTest, TheCaptureWindowRefusesATargetThatIsNone) {
    TFormCaptureServer* capture = nullptr;
    QTcpServer server;
    QTcpSocket* link = nullptr;
    ASSERT_NO_FATAL_FAILURE(ConnectCaptureWindowToStandIn(capture, server, link));
    const auto deliver = [&](const QString& Params) {
        const QString text = QStringLiteral("^DeliverMotionCaptureServerConnectionData=") + Params +
                             QStringLiteral("\u00B0||\u00B0");
        link->write(QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
        link->flush();
    };
    deliver(QStringLiteral("127.0.0.1;45100"));
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return capture->MotionCaptureTarget() == QStringLiteral("127.0.0.1:45100"); }, 10000));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return capture->MotionCaptureSocketOpen(); }, 10000));

    for (const char* refused : {"127.0.0.1;70000", "127.0.0.1;0", "127.0.0.1;", "127.0.0.1;port", "no.such;45101",
                                ";45101", "127.0.0.1;-5"}) {
        SCOPED_TRACE(refused);
        const QString line = QStringLiteral("Refused motion-capture socket connection data: [") +
                             QLatin1String(refused) + QLatin1Char(']');
        const qsizetype before = Get_Log().count(line);
        deliver(QLatin1String(refused));
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Get_Log().count(line) > before; }, 10000))
            << Get_Log().right(1500).toStdString();
        EXPECT_EQ(capture->MotionCaptureTarget(), QStringLiteral("127.0.0.1:45100"));
        EXPECT_TRUE(capture->MotionCaptureSocketOpen());
    }
    deliver(QStringLiteral("127.0.0.1;45102"));
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return capture->MotionCaptureTarget() == QStringLiteral("127.0.0.1:45102"); }, 10000));
    deliver(QStringLiteral(";"));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return !capture->MotionCaptureSocketOpen(); }, 10000))
        << "an empty answer stops the reports";
    EXPECT_TRUE(capture->ControlConnected());
    capture->SetEnabled(false);
    TProgramHarness::RunUntil([&] { return !capture->PictureRunning(); }, 10000);
}

// Damaged datagrams of the capture client on the show server's capture
// socket: each report is refused whole with one log line and starts
// nothing, and the whole report after them starts the command.
TEST_F(TProgramMotionCaptureTest, DamagedCaptureReportsAreRefusedAndTheNextIsTaken) {
    TZRL_CaptureInputCommandsManager* manager = CaptureManager();
    ASSERT_NE(manager, nullptr);
    TZRL_CaptureInputCommandList* list = manager->CommandList_Create();
    TZRL_CaptureInputCommand* command = list->Add();
    command->FCommandAddress = 12;
    command->FExecuteString = QStringLiteral(".TCPIP_SERVER_SEND=start {A}");
    manager->SetCurrentCommandList(list);
    ASSERT_NO_FATAL_FAILURE(ConnectTcpIpPeer());
    ASSERT_NO_FATAL_FAILURE(StartShowServer());
    QTcpSocket control;
    ASSERT_NO_FATAL_FAILURE(ConnectCaptureControl(control));
    const uint16_t udpPort = CaptureReportPort();

    const QString tag = QStringLiteral("^CaptureMotionData=");
    const QString end = QStringLiteral("\u00B0||\u00B0");
    const QStringList damaged{
        QStringLiteral("0;3;0.002;0.01;-0.02;0.1;0.1;-0.04;-0.07;0.06"),
        QStringLiteral("0;3;0.002;0.01;-0.02;0.1;0.1;-0.04;-0.07;0.06;zz"),
        QStringLiteral("0;3;0.002;1e300;-0.02;0.1;0.1;-0.04;-0.07;0.06;0.03"),
        QStringLiteral("0;3;0.002;0.01;-0.02;0.1;0.1;-0.04;-0.07;0.06;") + QString(60000, QLatin1Char('9')),
    };
    const qsizetype before = Get_Log().count(QStringLiteral("Damaged capture report refused"));
    QUdpSocket client;
    for (const QString& d : damaged)
        ASSERT_GT(client.writeDatagram(nethelp::TextToAnsi(tag + d + end), QHostAddress(QStringLiteral("127.0.0.1")),
                                       udpPort),
                  0);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return Get_Log().count(QStringLiteral("Damaged capture report refused")) - before >= damaged.size(); },
        10000))
        << Get_Log().right(3000).toStdString();
    TProgramHarness::RunFor(300);
    EXPECT_EQ(Get_Log().count(QStringLiteral("Damaged capture report refused")) - before, damaged.size());
    EXPECT_EQ(command->NextTriggerTime, 0);
    EXPECT_TRUE(Received.isEmpty()) << Received.toStdString();

    client.writeDatagram(Report(0, 0.01, -0.02), QHostAddress(QStringLiteral("127.0.0.1")), udpPort);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Received.contains("start 12"); }, 10000))
        << "the peer got [" << Received.toStdString() << "]";

    DropCaptureList(*manager, list);
}

// A capture command whose lifetime was typed negative holds for no time, as
// with 0: the end pass of a round more than 100 ms after its report ends it
// and runs its end text, instead of its hold time lying before the clock's
// start and the command holding for good.
TEST_F(TProgramMotionCaptureTest, ACommandWithANegativeLifetimeEndsAsWithNone) {
    TZRL_CaptureInputCommandsManager* manager = CaptureManager();
    ASSERT_NE(manager, nullptr);
    TZRL_CaptureInputCommandList* list = manager->CommandList_Create();
    TZRL_CaptureInputCommand* command = list->Add();
    command->FCommandAddress = 12;
    command->FInput_LifetimeMS = -2000000000;
    command->FExecuteString = QStringLiteral(".TCPIP_SERVER_SEND=start {A}");
    command->FExecuteAtLifeEndString = QStringLiteral(".TCPIP_SERVER_SEND=end {A}");
    manager->SetCurrentCommandList(list);
    ASSERT_NO_FATAL_FAILURE(ConnectTcpIpPeer());
    ASSERT_NO_FATAL_FAILURE(StartShowServer());
    QTcpSocket control;
    ASSERT_NO_FATAL_FAILURE(ConnectCaptureControl(control));
    const uint16_t udpPort = CaptureReportPort();
    QUdpSocket client;
    client.writeDatagram(Report(0, 0.01, -0.02), QHostAddress(QStringLiteral("127.0.0.1")), udpPort);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Received.contains("start 12"); }, 10000))
        << "the peer got [" << Received.toStdString() << "]";
    EXPECT_GT(command->NextTriggerTime, 0) << "held";
    // Rounds later on (a blob far outside the area) run the end pass.
    TProgramHarness::RunFor(200);
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            client.writeDatagram(Report(5, 0.9, 0.9), QHostAddress(QStringLiteral("127.0.0.1")), udpPort);
            TProgramHarness::RunFor(50);
            return Received.contains("end 12");
        },
        10000))
        << "the peer got [" << Received.toStdString() << "]";
    EXPECT_EQ(command->NextTriggerTime, 0) << "idle again";
    DropCaptureList(*manager, list);
}

// A trigger command whose re-trigger delay was typed negative (no delay):
// once its player has finished and its hold ran out, its end text reaches
// the TCP/IP peer and its player is stopped, as with no delay. The loop
// players are this test's: the manager's player orders are recorded.
TEST_F(TProgramMotionCaptureTest, ATriggerWithANegativeReTriggerDelayRunsItsEndActions) {
    TZRL_CaptureInputCommandsManager* manager = CaptureManager();
    ASSERT_NE(manager, nullptr);
    std::vector<int32_t> starts, stops;
    bool playing = false;
    // The program's own orders come back however the test ends.
    struct TRestore {
        TZRL_CaptureInputCommandsManager& Manager;
        TZRL_CaptureInputHooks Hooks;
        ~TRestore() { Manager.Hooks = Hooks; }
    } restore{*manager, manager->Hooks};
    manager->Hooks.TriggerStart = [&](int32_t Address, int64_t, int32_t, bool CheckOnly, bool* Exists, bool* Really,
                                      int32_t, int32_t) {
        if (Exists)
            *Exists = true;
        if (playing)
            return false;
        if (!CheckOnly) {
            starts.push_back(Address);
            playing = true;
            if (Really)
                *Really = true;
        }
        return true;
    };
    manager->Hooks.TriggerStop = [&](int32_t Address, int64_t, int32_t) { stops.push_back(Address); };
    TZRL_CaptureInputCommandList* list = manager->CommandList_Create();
    TZRL_CaptureInputCommand* command = list->Add();
    command->FCommandAddress = 7;
    command->FTrigger = true;
    command->FStopTrigger = true;
    command->FTriggerCommandReTriggerDelayMS = -100;
    command->FInput_LifetimeMS = 100;
    command->FExecuteAtLifeEndString = QStringLiteral(".TCPIP_SERVER_SEND=end {A}");
    manager->SetCurrentCommandList(list);
    ASSERT_NO_FATAL_FAILURE(ConnectTcpIpPeer());
    ASSERT_NO_FATAL_FAILURE(StartShowServer());
    QTcpSocket control;
    ASSERT_NO_FATAL_FAILURE(ConnectCaptureControl(control));
    const uint16_t udpPort = CaptureReportPort();
    QUdpSocket client;
    client.writeDatagram(Report(0, 0.01, -0.02), QHostAddress(QStringLiteral("127.0.0.1")), udpPort);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !starts.empty(); }, 10000));
    EXPECT_EQ(starts, std::vector<int32_t>{7});
    playing = false; // the player finished
    // Rounds later on (a blob far outside the start window) run the end pass.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            client.writeDatagram(Report(5, 0.9, 0.9), QHostAddress(QStringLiteral("127.0.0.1")), udpPort);
            TProgramHarness::RunFor(50);
            return Received.contains("end 7");
        },
        10000))
        << "the peer got [" << Received.toStdString() << "]";
    EXPECT_EQ(stops, std::vector<int32_t>{7});
    EXPECT_EQ(starts.size(), 1u);
    DropCaptureList(*manager, list);
}

// Datagrams that wait in the capture socket in a greater number than one
// round takes: a round reads its share and returns to the event loop, and
// the socket announces the rest, so none is lost and a flood cannot hold
// the main thread.
TEST_F(TProgramMotionCaptureTest, ACaptureRoundTakesItsShareAndTheRestFollows) {
    TZRL_CaptureInputCommandsManager* manager = CaptureManager();
    ASSERT_NE(manager, nullptr);
    TZRL_CaptureInputCommandList* list = manager->CommandList_Create();
    list->Add();
    manager->SetCurrentCommandList(list);
    ASSERT_NO_FATAL_FAILURE(StartShowServer());
    Server->FMotionCaptureDatagramsPerRound = 3;
    const uint16_t udpPort = CaptureReportPort();
    const QString refused = QStringLiteral("Damaged capture report refused: [");
    const auto damaged = [](int Nr) {
        return nethelp::TextToAnsi(QStringLiteral("^CaptureMotionData=%1;3;cut\u00B0||\u00B0").arg(Nr));
    };
    const qsizetype before = Get_Log().count(refused);
    // Without a capture client the datagrams wait in the socket.
    QUdpSocket client;
    for (int i = 0; i < 7; ++i)
        ASSERT_GT(client.writeDatagram(damaged(i), QHostAddress(QStringLiteral("127.0.0.1")), udpPort), 0);
    TProgramHarness::RunFor(300);
    ASSERT_EQ(Get_Log().count(refused), before);
    QTcpSocket control;
    ASSERT_NO_FATAL_FAILURE(ConnectCaptureControl(control));

    Server->ReceiveAndProcessDataFromMotionCaptureSocket(1);
    EXPECT_EQ(Get_Log().count(refused) - before, 3) << "one round takes its share";
    // The next datagram's notice starts the rounds that take the rest.
    ASSERT_GT(client.writeDatagram(damaged(7), QHostAddress(QStringLiteral("127.0.0.1")), udpPort), 0);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Get_Log().count(refused) - before >= 8; }, 10000))
        << Get_Log().right(3000).toStdString();
    const QString log = Get_Log();
    qsizetype at = 0;
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        at = log.indexOf(refused + QString::number(i) + QLatin1Char(';'), at);
        EXPECT_GE(at, 0) << "each datagram once, in the order sent";
    }
    DropCaptureList(*manager, list);
}

// A show server that draws no frames (no output window, as on a PC that
// only drives its display clients) with a capture command moving object
// 12: each report of the held blob is an input that waits for the object's
// frame pass, which never comes. The object keeps at most
// InteractivityMaxQueued of them, the latest, and says so once.
TEST_F(TProgramMotionCaptureTest, AServerThatDrawsNoFramesKeepsABoundedQueueOfCaptureInputs) {
    TZRL_CaptureInputCommandsManager* manager = CaptureManager();
    ASSERT_NE(manager, nullptr);
    const TInteractivityValueLookup* lookup = InteractivityValueLookup();
    ASSERT_NE(lookup, nullptr);
    TZRL_InteractivityValueClass* position = lookup->FindValueObject(ivct_Object_Position, 12);
    ASSERT_NE(position, nullptr);
    TZRL_CaptureInputCommandList* list = manager->CommandList_Create();
    TZRL_CaptureInputCommand* command = list->Add();
    command->FCommandAddress = 12;
    command->FInput_LifetimeMS = 600000; // held for the whole test
    command->FMotionInputCommandType = cmictPositionXY;
    command->FMotionOutputCommandType = cmoctObject_PositionXY;
    command->FMotionFactorX = command->FMotionFactorY = 1;
    manager->SetCurrentCommandList(list);
    ASSERT_NO_FATAL_FAILURE(StartShowServer());
    QTcpSocket control;
    ASSERT_NO_FATAL_FAILURE(ConnectCaptureControl(control));
    const uint16_t udpPort = CaptureReportPort();

    // The first report starts the command, the second moves the object at
    // once (it rests), every later one waits. Batches the socket holds.
    QUdpSocket client;
    constexpr int batch = 100;
    const int reports = InteractivityMaxQueued + 2 + 3 * batch;
    int sent = 0;
    while (sent < reports) {
        for (int i = 0; i < batch && sent < reports; ++i, ++sent)
            ASSERT_GT(client.writeDatagram(Report(0, 0.01 + 1e-5 * (sent % 1000), -0.02),
                                           QHostAddress(QStringLiteral("127.0.0.1")), udpPort),
                      0);
        const int waiting = std::min(sent - 2, InteractivityMaxQueued);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return position->InputQueueCount() >= waiting; }, 10000))
            << sent << " reports sent, " << position->InputQueueCount() << " inputs wait";
    }
    TProgramHarness::RunFor(200);
    EXPECT_EQ(position->InputQueueCount(), InteractivityMaxQueued);
    EXPECT_EQ(Get_Log().count(QStringLiteral("Interactivity input queue of Object_Position[12] is full")), 1)
        << Get_Log().right(2000).toStdString();
    manager->SetCurrentCommandList(nullptr);
    manager->CommandList_Delete(list);
    ResetLocalInteractivityInput(*position, 0);
    StopServers();
}

} // namespace programmotioncapture
} // namespace marlith
