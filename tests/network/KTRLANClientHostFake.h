#pragma once

// A client host that answers from its fields and records every call that
// changes something ("SetPlaybackRate 1.5", "RestoreQuovantaOutput", ...).

#include "network/KTR_LAN_ClientHost.h"

#include <QString>
#include <QStringList>

namespace marlith::test {

class TKTRLANClientHostFake : public TKTRLANClientHost {
public:
    bool ProgramNotRunning() const override { return NotRunning; }
    bool MediaManagerStarted() const override { return Started; }
    bool ProgramBusy() const override { return Busy; }
    bool ProjectLoading() const override { return Loading; }
    void CloseAboutBoxIfSplash() override { Calls << QStringLiteral("CloseAboutBoxIfSplash"); }
    void BringApplicationToFront() override { Calls << QStringLiteral("BringApplicationToFront"); }
    void SetPlaybackRate(double Rate) override {
        Calls << QStringLiteral("SetPlaybackRate ") + QString::number(Rate);
    }
    bool RendererScreenReady() const override { return ScreenReady; }
    bool QuovantaEnabled() const override { return Quovanta; }
    bool QuovantaFullscreen() const override { return Fullscreen; }
    bool QuovantaOutputMinimized() const override { return Minimized; }
    void RestoreQuovantaOutput() override {
        Calls << QStringLiteral("RestoreQuovantaOutput");
        Minimized = false;
    }
    int MultiheadPresetChangeTag() const override { return ChangeTag; }
    bool MultiheadPresetInClientMode() const override { return ClientModePreset; }
    void ReloadMultiheadPresetLeavingClientMode() override {
        Calls << QStringLiteral("ReloadMultiheadPresetLeavingClientMode");
        ClientModePreset = false;
    }

    bool NotRunning = false;
    bool Started = true;
    bool Busy = false;
    bool Loading = false;
    bool ScreenReady = true;
    bool Quovanta = false;
    bool Fullscreen = false;
    bool Minimized = false;
    int ChangeTag = 0;
    bool ClientModePreset = false;
    QStringList Calls;
};

} // namespace marlith::test
