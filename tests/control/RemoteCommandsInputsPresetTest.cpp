// Inputs presets: matching received text, their inputs and their files.

#include "RemoteCommandsTestSupport.h"
#include "control/ZRL_RemoteCommands_InputsPreset.h"
#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace marlith;
using namespace marlith::test;

namespace rcinputstest {

class InputsPresetTest : public RemoteCommandsTest {
protected:
    void SetUp() override {
        RemoteCommandsTest::SetUp();
        QDir(Path_InputPresets()).removeRecursively();
        QDir().mkpath(Path_InputPresets());
        Record(QStringLiteral(".START"));
        Record(QStringLiteral(".STOP"));
    }
    TZRL_RemoteCommand_InputsPreset* PresetWith(const QString& Name, const QStringList& InputsAndCommands) {
        TZRL_RemoteCommand_InputsPreset* p = M->FindOrAddInputPreset(Name, true, nullptr);
        for (int i = 0; i + 1 < InputsAndCommands.size(); i += 2) {
            TZRL_RemoteCommand_Input* in = p->AddInput();
            in->SetInputString(InputsAndCommands[i]);
            in->SetOutputCommand(InputsAndCommands[i + 1]);
        }
        return p;
    }
    static void WriteFile(const QString& Name, int Count, const QString& FirstInput) {
        TSectionItemDatei f;
        f.SetDateiName(InputPresetFilePath(Name));
        ASSERT_TRUE(f.PrepareWriting());
        f.WriteInteger(QStringLiteral("Globals"), QStringLiteral("InputsCount"), Count);
        f.WriteString(QStringLiteral("Input_0"), QStringLiteral("OutputCommandName"), QStringLiteral("Go"));
        f.WriteString(QStringLiteral("Input_0"), QStringLiteral("InputString"), FirstInput);
        f.WriteString(QStringLiteral("Input_0"), QStringLiteral("OutputCommand"), QStringLiteral(".START"));
        f.ResetMode();
    }
};

} // namespace rcinputstest

using namespace rcinputstest;

TEST_F(InputsPresetTest, ReceivedTextMatchesInputsAcrossPiecesIgnoringCaseAndLineEnds) {
    TZRL_RemoteCommand_InputsPreset* p =
        PresetWith(QStringLiteral("P"), {QStringLiteral("GO"), QStringLiteral(".START"),
                                         QStringLiteral("\r\n"), QStringLiteral(".STOP")});
    QString last, current;
    struct Step {
        QString Data;
        bool Matched;
        QString CurrentAfter;
    };
    const Step steps[] = {
        {QStringLiteral("G"), false, QStringLiteral("G")},
        {QStringLiteral("O"), true, QString()},
        {QStringLiteral("go\r\n"), true, QString()},
        {QStringLiteral("\r\n"), false, QString()}, // an input of line ends only never matches
        {QStringLiteral("x"), false, QStringLiteral("x")},
        {QString(), false, QString()}, // empty data empties the collected text
    };
    for (const Step& s : steps) {
        QString data = s.Data;
        EXPECT_EQ(p->ProcessInputData(last, current, data, false, TRemoteCommandOrigin::TCPIPServer),
                  s.Matched)
            << s.Data.toStdString();
        EXPECT_EQ(current, s.CurrentAfter) << s.Data.toStdString();
        EXPECT_EQ(data, s.Data);
    }
    EXPECT_EQ(Calls, QStringList({QStringLiteral(".START|.START"), QStringLiteral(".START|.START")}));
    EXPECT_EQ(last, QStringLiteral("go"));

    QString data = QStringLiteral("G\rO\n");
    current.clear();
    EXPECT_TRUE(p->ProcessInputData(last, current, data, true, TRemoteCommandOrigin::TCPIPServer));
    EXPECT_EQ(data, QStringLiteral("GO"));
}

TEST_F(InputsPresetTest, AnInputRunsAsTheFrontEndItCameFrom) {
    TZRL_RemoteCommand_InputsPreset* p =
        PresetWith(QStringLiteral("P"), {QStringLiteral("OFF"), QStringLiteral(".SHUTDOWN_SYSTEM")});
    bool ran = false;
    ASSERT_TRUE(M->SetCommandHandler(
        QStringLiteral(".SHUTDOWN_SYSTEM"),
        [&ran](TZRL_RemoteCommand_CustomCommand&, const QString&) { return ran = true; }));
    QString last, current, data = QStringLiteral("OFF");
    p->ProcessInputData(last, current, data, false, TRemoteCommandOrigin::TCPIPClient);
    EXPECT_FALSE(ran);
    M->SetSystemCommandsAllowed(TRemoteCommandOrigin::TCPIPClient, true);
    data = QStringLiteral("OFF");
    p->ProcessInputData(last, current, data, false, TRemoteCommandOrigin::TCPIPClient);
    EXPECT_TRUE(ran);
}

TEST_F(InputsPresetTest, InputsAreNumberedAndCounted) {
    TZRL_RemoteCommand_InputsPreset* p = M->AddInputPreset();
    EXPECT_EQ(p->PresetName(), QStringLiteral("unnamed preset"));
    const int tag = p->LastChangeTAG();
    p->AddInput();
    p->AddInput();
    TZRL_RemoteCommand_Input* third = p->AddInput();
    for (const QString& t : {third->InputString(), third->OutputCommand(), third->OutputCommandName()})
        EXPECT_EQ(t, QStringLiteral("unassigned (3)"));
    EXPECT_EQ(p->LastChangeTAG(), tag + 3);

    p->SetInputsCount(-1);
    EXPECT_EQ(p->InputsCount(), 3);
    TZRL_RemoteCommand_Input* other = nullptr;
    EXPECT_FALSE(p->DeleteInput(other));
    EXPECT_TRUE(p->DeleteInput(third));
    EXPECT_EQ(third, nullptr);
    EXPECT_FALSE(p->DeleteInput(2));
    EXPECT_EQ(p->GetInputs(2), nullptr);
    p->SetInputsCount(0);
    EXPECT_EQ(p->InputsCount(), 0);
}

TEST_F(InputsPresetTest, FilesFillMissingInputsAndRenameOnSave) {
    WriteFile(QStringLiteral("Short"), 3, QStringLiteral("GO"));
    TZRL_RemoteCommand_InputsPreset* p = M->FindOrAddInputPreset(QStringLiteral("short"), false, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->InputsCount(), 3);
    EXPECT_EQ(p->GetInputs(0)->InputString(), QStringLiteral("GO"));
    EXPECT_EQ(p->GetInputs(1)->OutputCommand(), QStringLiteral("unassigned (2)"));
    EXPECT_EQ(p->GetInputs(2)->InputString(), QStringLiteral("unassigned (3)"));

    EXPECT_TRUE(p->SaveToFile(QStringLiteral("Renamed")));
    EXPECT_EQ(p->PresetName(), QStringLiteral("Renamed"));
    TZRL_RemoteCommand_InputsPreset copy(M.get(), QStringLiteral("x"));
    copy.LoadFromFile(QStringLiteral("/somewhere/else/Renamed.txt")); // the folder is ignored
    EXPECT_EQ(copy.InputsCount(), 3);
    EXPECT_EQ(copy.GetInputs(0)->InputString(), QStringLiteral("GO"));
}

QStringList ShownLogLines;
void ShowLogLine(const QString& Line, bool) { ShownLogLines << Line; }

// A preset file that cannot be read is told with its name, and the preset
// keeps what it had.
TEST_F(InputsPresetTest, AFileThatCannotBeReadIsTold) {
    const QString path = InputPresetFilePath(QStringLiteral("Blocked"));
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file should be
    ShownLogLines.clear();
    SetLogDisplayHook(&ShowLogLine);
    TZRL_RemoteCommand_InputsPreset preset(M.get(), QStringLiteral("Blocked"));
    preset.AddInput()->SetInputString(QStringLiteral("GO"));
    preset.LoadFromFile(QString());
    SetLogDisplayHook(nullptr);
    QDir(path).removeRecursively();
    ASSERT_EQ(preset.InputsCount(), 1);
    EXPECT_EQ(preset.GetInputs(0)->InputString(), QStringLiteral("GO"));
    EXPECT_EQ(ShownLogLines.filter(QStringLiteral("The inputs preset 'Blocked' could not be read from ") + path).size(), 1)
        << ShownLogLines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(InputsPresetTest, ASearchLoadsTheWholeFolderAndDeletingRemovesTheFile) {
    WriteFile(QStringLiteral("A"), 1, QStringLiteral("a"));
    WriteFile(QStringLiteral("B"), 1, QStringLiteral("b"));
    EXPECT_EQ(M->FindOrAddInputPreset(QStringLiteral("None"), false, nullptr), nullptr);
    EXPECT_EQ(M->InputPresetsCount(), 2);

    TZRL_RemoteCommand_InputsPreset* a = M->FindOrAddInputPreset(QStringLiteral("a"), true, nullptr);
    TZRL_RemoteCommand_InputsPreset* copy = M->FindOrAddInputPreset(QStringLiteral("C"), true, a);
    EXPECT_EQ(M->InputPresetsCount(), 3);
    ASSERT_EQ(copy->InputsCount(), 1);
    EXPECT_EQ(copy->GetInputs(0)->InputString(), QStringLiteral("a"));
    EXPECT_EQ(copy->PresetName(), QStringLiteral("C"));

    EXPECT_TRUE(M->DeleteInputPreset(QStringLiteral("b")));
    EXPECT_FALSE(QFileInfo::exists(InputPresetFilePath(QStringLiteral("B"))));
    EXPECT_FALSE(M->DeleteInputPreset(QStringLiteral("b")));
    EXPECT_EQ(M->InputPresetsCount(), 2);
    EXPECT_EQ(M->GetInputPreset(1), copy);
}

TEST_F(InputsPresetTest, NamesStayPlainFileNamesOfThePresetFolder) {
    for (const QString& name :
         {QStringLiteral("../x"), QStringLiteral("..\\..\\x"), QStringLiteral("/tmp/x")}) {
        TZRL_RemoteCommand_InputsPreset* p = M->FindOrAddInputPreset(name, true, nullptr);
        EXPECT_EQ(p->PresetName(), QStringLiteral("x"));
        EXPECT_TRUE(p->SaveToFile(name));
        EXPECT_EQ(QFileInfo(p->FilePath()).absolutePath(), QFileInfo(Path_InputPresets()).absoluteFilePath());
    }
    EXPECT_EQ(M->InputPresetsCount(), 1);
    EXPECT_EQ(PlainInputPresetName(QStringLiteral("..")), QStringLiteral("unnamed preset"));
}
