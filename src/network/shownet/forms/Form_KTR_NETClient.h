#pragma once

// The show-network client tool window. The program's single point of
// contact with the client: every part asks it whether this PC follows a
// server and sends its requests through it.

#include "ui/forms/Form_KTR_ToolsWindow.h"

#include <cstdint>

class QWidget;

namespace marlith {

class TFrame_KTRLANClient;

class TForm_KTR_NETClient : public TFormKTRToolsWindow {
    Q_OBJECT
public:
    explicit TForm_KTR_NETClient(QWidget* Owner = nullptr);
    ~TForm_KTR_NETClient() override;

    void IdleAction(int64_t IdleTime) override;
    // De-initialises the frame (the main window calls it when it closes).
    void ShutDown();

    // Status getters; any thread.
    bool GetIsEnabled() const;
    bool GetIsConnectedAndInSlaveMode() const;
    bool GetIsConnectedAndInSlaveModeAndNotDisabledByServer() const;
    bool GetIsIdentified() const;
    bool GetIsConnectedToLocalServer() const { return false; }
    int64_t GetClientDelay() const;

    // Forwarded to the client unchanged.
    void SendCommandString(const QString& aCommandStr);
    bool SendClientStatusInfoMessage(const QString& aMessage);
    void Send_ClientTrigger_End(int32_t Interactivity_ListID, int32_t Interactivity_ListIndex);
    void Request_DevicesONOFFStatus();
    void Request_SurfaceFont_TextData(int32_t Address);

    TFrame_KTRLANClient* Frame() const { return Frame_KTRLANClient1; }
    QWidget* BaseContent() const { return Panel_BaseContent; }
    // The caption the window shows (set at most every 2000 ms while visible).
    QString CaptionText() const;

protected:
    void wheelEvent(QWheelEvent* Event) override;

private:
    QWidget* Panel_BaseContent = nullptr;
    TFrame_KTRLANClient* Frame_KTRLANClient1 = nullptr;
    uint64_t NextCaptionUpdateTime = 0;
};

// The client window of this process, nullptr before it exists or after it
// is gone; what every part of the program asks (any thread).
TForm_KTR_NETClient* KTRNETClientWindow();

} // namespace marlith
