/*
 * Hosts the client frame in a tool window and makes the window and the frame's engine reachable
 * process-wide. The constructor publishes both pointers and the destructor withdraws them; status
 * questions and requests go straight to the engine, with no copy kept here. IdleAction drives the
 * frame and renews the caption.
 */
#include "network/shownet/forms/Form_KTR_NETClient.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/forms/MouseUpDownEdit_Base.h"
#include "network/shownet/forms/Frame_KTR_LAN_Client.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <atomic>

namespace marlith {

namespace {
std::atomic<TForm_KTR_NETClient*> KTRNETClientWindowInstance{nullptr};
}

TForm_KTR_NETClient* KTRNETClientWindow() {
    return KTRNETClientWindowInstance.load();
}

TForm_KTR_NETClient::TForm_KTR_NETClient(QWidget* Owner)
    : TFormKTRToolsWindow(QStringLiteral("Form_KTR_NETClient"), Owner) {
    setWindowTitle(QStringLiteral("KTR-NET Client"));
    Panel_BaseContent = new QWidget(this);
    Panel_BaseContent->setObjectName(QStringLiteral("Panel_BaseContent"));
    Frame_KTRLANClient1 = new TFrame_KTRLANClient(Panel_BaseContent);
    auto* layout = new QVBoxLayout(Panel_BaseContent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Frame_KTRLANClient1);
    setCentralWidget(Panel_BaseContent);
    // Published only once the frame exists, since the getters reach through it without a check.
    KTRNETClientWindowInstance = this;
    SetKTRLANClientInstance(&Frame_KTRLANClient1->Engine());
}

TForm_KTR_NETClient::~TForm_KTR_NETClient() {
    // Clears the pointer only if it still names this window: if window B was created after A,
    // deleting A leaves B published. The local variable is needed because a failed exchange
    // overwrites the expected value.
    TForm_KTR_NETClient* self = this;
    KTRNETClientWindowInstance.compare_exchange_strong(self, nullptr);
    if (KTRLANClientInstance() == &Frame_KTRLANClient1->Engine())
        SetKTRLANClientInstance(nullptr);
    // The frame is a child widget, deleted only after this body, so it is still usable here. After
    // ShutDown this is a second call, which DeInitialize has to tolerate.
    Frame_KTRLANClient1->DeInitialize();
}

void TForm_KTR_NETClient::ShutDown() {
    // The window and engine pointers stay published until the destructor runs.
    Frame_KTRLANClient1->DeInitialize();
}

QString TForm_KTR_NETClient::CaptionText() const {
    QString caption = QStringLiteral("KTR-NET Client");
    if (ToolWindowsLocked.load())
        caption += QStringLiteral("°");
    // Connection state and privilege warning appear only while the client is enabled. Locked,
    // enabled and not yet connected, with privileges not limited, gives "KTR-NET Client°
    // (Connecting...)".
    if (GetIsEnabled()) {
        caption +=
            GetIsConnectedAndInSlaveMode() ? QStringLiteral(" (ON)") : QStringLiteral(" (Connecting...)");
        if (!ProcessPrivilegeNotLimited.load())
            caption += QStringLiteral(" [WARNING: ") + ProcessPrivilegeLevel + QStringLiteral(" privileges]");
    }
    return caption;
}

void TForm_KTR_NETClient::IdleAction(int64_t IdleTime) {
    try {
        TFormKTRToolsWindow::IdleAction(IdleTime);
        Panel_BaseContent->setEnabled(!ToolWindowsLocked.load());
        Frame_KTRLANClient1->IdleAction(IdleTime);
        // Negative times are excluded before the cast: -1 would become the largest uint64_t, pass
        // the comparison and wrap the next due time to 1999. Normally a call at 5000 sets 7000,
        // and earlier calls skip the caption. The due time advances even while the window is
        // hidden.
        if (IdleTime >= 0 && uint64_t(IdleTime) >= NextCaptionUpdateTime) {
            NextCaptionUpdateTime = uint64_t(IdleTime) + 2000;
            if (isVisible())
                setWindowTitle(CaptionText());
        }
    } catch (const std::exception& e) {
        // A standard exception ends only this pass; the steps after the failing one wait for the
        // next call.
        CallLogHook(QStringLiteral("TForm_KTR_NETClient.IdleAction exception: ") +
                        QString::fromUtf8(e.what()),
                    true, QString::fromLatin1(KTRLANClientLogSource), false);
    }
}

void TForm_KTR_NETClient::wheelEvent(QWheelEvent* Event) {
    bool handled = false;
    // While an edit of this type has the focus, the frame is not asked, handled stays false and
    // the event goes to the base class.
    if (!qobject_cast<TMouseUpDownEdit_Base*>(QApplication::focusWidget()))
        Frame_KTRLANClient1->FrameMouseWheel(Event->modifiers(), Event->angleDelta().y(), handled);
    if (handled)
        Event->accept();
    else
        TFormKTRToolsWindow::wheelEvent(Event);
}

bool TForm_KTR_NETClient::GetIsEnabled() const {
    return Frame_KTRLANClient1->Engine().Enabled();
}
bool TForm_KTR_NETClient::GetIsConnectedAndInSlaveMode() const {
    return Frame_KTRLANClient1->Engine().IsConnectedAndInSlaveMode();
}
bool TForm_KTR_NETClient::GetIsConnectedAndInSlaveModeAndNotDisabledByServer() const {
    return Frame_KTRLANClient1->Engine().IsConnectedAndInSlaveModeAndNotDisabledByServer();
}
bool TForm_KTR_NETClient::GetIsIdentified() const {
    return Frame_KTRLANClient1->Engine().Identified();
}
int64_t TForm_KTR_NETClient::GetClientDelay() const {
    return Frame_KTRLANClient1->Engine().ClientDelay();
}

void TForm_KTR_NETClient::SendCommandString(const QString& aCommandStr) {
    Frame_KTRLANClient1->Engine().SendCommandString(aCommandStr);
}
bool TForm_KTR_NETClient::SendClientStatusInfoMessage(const QString& aMessage) {
    return Frame_KTRLANClient1->Engine().SendClientStatusInfoMessage(aMessage);
}
void TForm_KTR_NETClient::Send_ClientTrigger_End(int32_t Interactivity_ListID,
                                                 int32_t Interactivity_ListIndex) {
    Frame_KTRLANClient1->Engine().Send_ClientTrigger_End(Interactivity_ListID, Interactivity_ListIndex);
}
void TForm_KTR_NETClient::Request_DevicesONOFFStatus() {
    Frame_KTRLANClient1->Engine().Request_DevicesONOFFStatus();
}
void TForm_KTR_NETClient::Request_SurfaceFont_TextData(int32_t Address) {
    Frame_KTRLANClient1->Engine().Request_SurfaceFont_TextData(Address);
}

} // namespace marlith
