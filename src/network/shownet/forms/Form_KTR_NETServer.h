#pragma once

// The show-network server tool window: it hosts the server frame and is the
// one object through which the rest of the program drives the server.

#include "ui/forms/Form_KTR_ToolsWindow.h"

#include <cstdint>

class QWidget;

namespace marlith {

class TFrame_KTRLANServer;
class TKTRLANServerEngine;

class TForm_KTR_NETServer : public TFormKTRToolsWindow {
    Q_OBJECT
public:
    explicit TForm_KTR_NETServer(QWidget* Owner = nullptr);
    ~TForm_KTR_NETServer() override;

    void IdleAction(int64_t IdleTime) override;
    // De-initialises the frame (the main window calls it when it closes).
    void ShutDown();

    TFrame_KTRLANServer* Frame() const { return Frame_KTRLANServer1; }
    TKTRLANServerEngine& Engine() const;
    QWidget* BaseContent() const { return Panel_BaseContent; }

    bool IsEnabled() const;
    bool IsAnyClientConnected() const;
    bool NetEditingEnabled() const;
    QString Port() const;
    int StartSyncOffsetTime() const;
    // Has no effect on the clients.
    void Send_Fullscreen(bool Fullscreen);
    bool LocalScreen_SimulateMode() const;
    bool LocalScreen_PreviewMode() const;
    // A loop player's base times for the clients; the run state and the
    // trigger times go out as not set (-1).
    void Send_LiveStreamBaseTime(int32_t LiveAVPlayerAddress, int64_t LiveClockPosition, int64_t StreamBaseTime,
                                 int64_t PlayPositionBaseTime_false, int64_t PlayPositionBaseTime_true,
                                 int64_t PlayPositionCacheTime_false, int64_t PlayPositionCacheTime_true,
                                 int32_t Loop_NumLoopsDone, int32_t ActivePlayerIndex, int32_t PauseMode);

private:
    QWidget* Panel_BaseContent = nullptr;
    TFrame_KTRLANServer* Frame_KTRLANServer1 = nullptr;
};

// The server window of this process, nullptr before it exists or after it
// is gone.
TForm_KTR_NETServer* KTRNETServerWindow();

} // namespace marlith
