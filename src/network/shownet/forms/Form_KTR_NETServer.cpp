/*
 * Hosts the server frame in a tool window and passes calls on to the engine inside that frame, so
 * callers need no pointer to either. The constructor builds the frame, initialises it and then
 * registers the window in a process-wide atomic pointer, which KTRNETServerWindow() reads. The
 * idle pass runs through the window into the frame and its engine. The query methods keep no state
 * of their own and read the engine on each call.
 */
#include "network/shownet/forms/Form_KTR_NETServer.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "network/shownet/forms/Frame_KTR_LAN_Server.h"

#include <QVBoxLayout>
#include <atomic>

namespace marlith {

namespace {
// Atomic, so the pointer can be read from another thread; that protects the pointer value, not the
// lifetime of the window behind it.
std::atomic<TForm_KTR_NETServer*> KTRNETServerWindowInstance{nullptr};
}

TForm_KTR_NETServer* KTRNETServerWindow() {
    return KTRNETServerWindowInstance.load();
}

TForm_KTR_NETServer::TForm_KTR_NETServer(QWidget* Owner)
    : TFormKTRToolsWindow(QStringLiteral("Form_KTR_NETServer"), Owner) {
    setWindowTitle(QStringLiteral("KTR-NET Server"));
    Panel_BaseContent = new QWidget(this);
    Panel_BaseContent->setObjectName(QStringLiteral("Panel_BaseContent"));
    Frame_KTRLANServer1 = new TFrame_KTRLANServer(Panel_BaseContent);
    auto* layout = new QVBoxLayout(Panel_BaseContent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Frame_KTRLANServer1);
    setCentralWidget(Panel_BaseContent);
    Frame_KTRLANServer1->Initialize();
    // Registered last: whoever finds the window through KTRNETServerWindow() gets one whose frame
    // exists and is initialised.
    KTRNETServerWindowInstance = this;
}

TForm_KTR_NETServer::~TForm_KTR_NETServer() {
    TForm_KTR_NETServer* self = this;
    // Clears the pointer only while it still names this window, so a window registered later stays
    // registered. A failed exchange writes the current pointer into its first argument, hence the
    // local copy of this.
    KTRNETServerWindowInstance.compare_exchange_strong(self, nullptr);
    // The frame is a child widget that the base destructor deletes after this body, so the pointer
    // is still valid here.
    Frame_KTRLANServer1->DeInitialize();
}

TKTRLANServerEngine& TForm_KTR_NETServer::Engine() const {
    return Frame_KTRLANServer1->Engine();
}

void TForm_KTR_NETServer::ShutDown() {
    Frame_KTRLANServer1->DeInitialize();
}

void TForm_KTR_NETServer::IdleAction(int64_t IdleTime) {
    try {
        TFormKTRToolsWindow::IdleAction(IdleTime);
        // While the tool windows are locked the whole content is greyed, and the caption below
        // gets a degree sign.
        Panel_BaseContent->setEnabled(!ToolWindowsLocked.load());
        Frame_KTRLANServer1->IdleAction(IdleTime);
        QString caption = QStringLiteral("KTR-NET Server");
        if (ToolWindowsLocked.load())
            caption += QStringLiteral("°");
        if (isVisible() && windowTitle() != caption)
            setWindowTitle(caption);
    } catch (const std::exception& e) {
        // An exception ends this pass at the point where it was thrown and is logged; the next
        // idle call starts again from the top.
        CallLogHook(QStringLiteral("TForm_KTR_NETServer.IdleAction exception: ") +
                        QString::fromUtf8(e.what()),
                    true, QString::fromLatin1(KTRLANServerLogSource), false);
    }
}

bool TForm_KTR_NETServer::IsEnabled() const {
    return Engine().Enabled();
}
bool TForm_KTR_NETServer::IsAnyClientConnected() const {
    return Engine().IsAnyClientConnected();
}
bool TForm_KTR_NETServer::NetEditingEnabled() const {
    return Engine().KTRNET_LiveEditing();
}
QString TForm_KTR_NETServer::Port() const {
    return Engine().PortText();
}
int TForm_KTR_NETServer::StartSyncOffsetTime() const {
    return Engine().StartSyncOffsetTime();
}
void TForm_KTR_NETServer::Send_Fullscreen(bool) {}
bool TForm_KTR_NETServer::LocalScreen_SimulateMode() const {
    return Engine().LocalScreen_SimulateMode();
}
bool TForm_KTR_NETServer::LocalScreen_PreviewMode() const {
    return Engine().LocalScreen_PreviewMode();
}

void TForm_KTR_NETServer::Send_LiveStreamBaseTime(int32_t LiveAVPlayerAddress, int64_t LiveClockPosition,
                                                  int64_t StreamBaseTime, int64_t PlayPositionBaseTime_false,
                                                  int64_t PlayPositionBaseTime_true,
                                                  int64_t PlayPositionCacheTime_false,
                                                  int64_t PlayPositionCacheTime_true, int32_t Loop_NumLoopsDone,
                                                  int32_t ActivePlayerIndex, int32_t PauseMode) {
    TKTRNETLiveStreamBaseTime t;
    t.LiveAVPlayerAddress = LiveAVPlayerAddress;
    t.LiveClockPosition = LiveClockPosition;
    t.StreamBaseTime = StreamBaseTime;
    t.PlayPositionBaseTime_false = PlayPositionBaseTime_false;
    t.PlayPositionBaseTime_true = PlayPositionBaseTime_true;
    t.PlayPositionCacheTime_false = PlayPositionCacheTime_false;
    t.PlayPositionCacheTime_true = PlayPositionCacheTime_true;
    t.Loop_NumLoopsDone = Loop_NumLoopsDone;
    t.ActivePlayerIndex = ActivePlayerIndex;
    t.PauseMode = PauseMode;
    // The run state and the four trigger times keep their "not set".
    Engine().Send_LiveStreamBaseTime(t);
}

} // namespace marlith

#include "moc_Form_KTR_NETServer.cpp"
