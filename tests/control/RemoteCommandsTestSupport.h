#pragma once

// A fixture for the interpreter: the program counts as ready, no hooks are
// installed, and every command can be given a handler that records what it
// received.

#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/ZRLIniFile.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace marlith::test {

class RemoteCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FWasInactive = ApplicationInactive.load();
        ApplicationInactive.store(false);
        SetRemoteCommandsHooks({});
        EnsureGlobalRegistryManager();
        // Every test starts from the default settings.
        GlobalSettings_GetIniFile()->EraseSection(QLatin1String(RemoteCommandsSettingsSection));
        M = std::make_unique<TZRL_RemoteCommands_Manager>();
    }
    void TearDown() override {
        M.reset();
        SetRemoteCommandsHooks({});
        ApplicationInactive.store(FWasInactive);
    }

    // Every command gets a handler that records "keyword|text" and accepts.
    void RecordAll() {
        for (int i = 0; i < M->CommandsCount(); ++i)
            M->GetCommand(i)->SetExecuteEvent(
                [this](TZRL_RemoteCommand_CustomCommand& Cmd, const QString& Text) {
                    Calls.append(Cmd.CommandBaseString() + QLatin1Char('|') + Text);
                    return true;
                });
    }
    void Record(const QString& Keyword, bool Result = true) {
        ASSERT_TRUE(M->SetCommandHandler(Keyword, [this, Result](TZRL_RemoteCommand_CustomCommand& Cmd,
                                                                 const QString& Text) {
            Calls.append(Cmd.CommandBaseString() + QLatin1Char('|') + Text);
            return Result;
        })) << Keyword.toStdString();
    }

    // Runs the queued texts as the main thread's event loop does.
    int PumpQueue() { return M->ExecuteQueuedCommands(); }

    std::unique_ptr<TZRL_RemoteCommands_Manager> M;
    QStringList Calls;

private:
    bool FWasInactive = true;
};

} // namespace marlith::test
