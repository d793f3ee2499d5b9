// The multi-head command on the renderer's real preset manager and preset
// files.

#include "control/ZRL_RemoteCommands_Manager.h"
#include "control/ZRL_RemoteCommands_Multihead.h"
#include "core/Global_Settings.h"
#include "core/ZRLIniFile.h"
#include "multihead/PresetTestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace rcpresetstest {

using TPresets = TZRL_MultiAdapterPresentationConfiguration_Preset_Manager;

// Saves a preset under Name and returns the file's path. The preset object ends with the call, so
// what remains is the file. A failed save is reported by EXPECT_TRUE, but the path is still
// returned and the test goes on.
QString WriteStagePreset(const QString& Name, int Heads) {
    TZRL_MultiAdapterPresentationConfiguration_Preset p(nullptr);
    p.SetName(Name);
    p.SetAdaptersCount(Heads);
    const QString file = Path_Multihead() + QLatin1Char('/') + Name + QStringLiteral(".KTR_MultiHeadPreset");
    EXPECT_TRUE(p.Save(file, true));
    return file;
}

class RemoteCommandsPresetFiles : public TWithPresetManager<> {
protected:
    // The base class goes first, because the adapter below is built on *Manager.
    void SetUp() override {
        TWithPresetManager<>::SetUp();
        ApplicationInactive.store(false);
        GlobalSettings_GetIniFile()->EraseSection(QLatin1String(RemoteCommandsSettingsSection));
        R = std::make_unique<TZRL_RemoteCommands_Manager>();
        // The callback only notes each switch in Switches, so a test can check both how many there
        // were and their order.
        Adapter = std::make_unique<TRemoteCommandsMultiheadPresets>(
            *Manager, [this](bool V) { Switches.append(V ? "multihead on" : "multihead off"); }, nullptr);
        BindRemoteCommands_Multihead(*R, Adapter.get());
    }
    // Taken down in reverse: R was bound to the adapter by raw pointer, and the adapter was built
    // on the base class's Manager, so each goes before what it refers to.
    void TearDown() override {
        R.reset();
        Adapter.reset();
        TWithPresetManager<>::TearDown();
    }
    std::unique_ptr<TZRL_RemoteCommands_Manager> R;
    std::unique_ptr<TRemoteCommandsMultiheadPresets> Adapter;
    QStringList Switches;
};

} // namespace rcpresetstest

using namespace rcpresetstest;

TEST_F(RemoteCommandsPresetFiles, APresetFileIsLoadedByItsNameNeverFromAPathInTheText) {
    // Written after the list was read: known only as files.
    WriteStagePreset(QStringLiteral("Stage"), 3);
    // Five heads against Stage's three, so the head count also shows which file was loaded when
    // the path follows the name in the same text.
    const QString other = WriteStagePreset(QStringLiteral("Other"), 5);
    R->Log_CommandExecution = true;
    EXPECT_TRUE(
        R->ExecuteCommand(QStringLiteral(".MULTIHEAD=Stage;") + other, TRemoteCommandOrigin::WebServer));
    EXPECT_EQ(Manager->CurrentPreset()->GetName(), QStringLiteral("Stage"));
    EXPECT_EQ(Manager->CurrentPreset()->AdaptersCount(), 3);

    // A listed preset by name in any case; the switches only in upper case.
    const QString builtin = Manager->GetPresets(2)->GetName();
    EXPECT_TRUE(R->ExecuteCommand(QStringLiteral(".MULTIHEAD=<") + builtin.toLower() + QLatin1Char('>'),
                                  TRemoteCommandOrigin::LocalUI));
    EXPECT_EQ(Manager->CurrentPreset()->GetName(), builtin);
    EXPECT_TRUE(
        R->ExecuteCommand(QStringLiteral(".MULTIHEAD=on .MULTIHEAD=ON"), TRemoteCommandOrigin::LocalUI));
    // One entry for two commands: had "on" in lower case switched as well, the list would hold
    // two.
    EXPECT_EQ(Switches, QStringList{QStringLiteral("multihead on")});
    EXPECT_EQ(Manager->CurrentPreset()->GetName(), builtin);
}
