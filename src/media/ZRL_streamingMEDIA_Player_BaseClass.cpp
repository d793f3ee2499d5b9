#include "media/ZRL_streamingMEDIA_Player_BaseClass.h"

#include "media/ZRL_streamingMEDIA_Base.h"

#include <exception>

namespace marlith {

TZRL_streamingMEDIA_Player_BaseClass::TZRL_streamingMEDIA_Player_BaseClass(const QString& PlayerName)
    : FPlayerName(PlayerName) {}

TZRL_streamingMEDIA_Player_BaseClass::~TZRL_streamingMEDIA_Player_BaseClass() {
    // A derived class that forgot to stop its thread: stop it here rather
    // than let the process end on a joinable thread.
    if (FThread.joinable()) {
        Terminate();
        FThread.join();
    }
}

void TZRL_streamingMEDIA_Player_BaseClass::Start() {
    if (FThread.joinable())
        return;
    FThread = std::thread([this] {
        try {
            Execute();
        } catch (const std::exception& e) {
            StreamingMediaBaseLog(PlayerName() + QStringLiteral(".Execute exception: ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            StreamingMediaBaseLog(PlayerName() + QStringLiteral(".Execute exception: unknown"));
        }
    });
}

bool TZRL_streamingMEDIA_Player_BaseClass::WaitFor() {
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id())
        FThread.join();
    return !FThread.joinable();
}

} // namespace marlith
