#pragma once

// The scan of the codecs used by the media commands of the open project:
// each media command's stream configuration is detected again, the changes
// are counted and the project is marked modified when any changed. The scan
// reads the commands under the shared command-list lock and keeps the
// program busy; both are given back before the result box shows, so the
// commands can be edited while the result is on screen, and the lock is
// given back while the question after Escape waits (the commands are then
// taken again). Main thread only.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace marlith {

// One command the scan visits.
struct TCodecScanCommand {
    // A load-object command with an audio or video stream and a source.
    bool HasMedia = false;
    // The command itself: found again when the list is taken anew.
    const void* Identity = nullptr;
    // Detects the stream configuration again; true when it changed.
    std::function<bool()> Recheck;
};

enum class TCodecScanAnswer { Yes, No, TimedOut };

struct TCodecScanHooks {
    std::function<bool()> Busy;
    std::function<bool()> Loading;
    std::function<bool()> ProjectOpen;
    std::function<void()> LockShared;
    std::function<void()> UnlockShared;
    std::function<void()> BusyInc;
    std::function<void()> BusyDec;
    std::function<void()> PushCursor;
    std::function<void()> PopCursor;
    // The commands to visit (the selected load-object commands, or every
    // command when none is selected) and the total the lines count against.
    std::function<std::vector<TCodecScanCommand>(int32_t& Total)> Commands;
    std::function<void()> SetFileDirty;
    std::function<void(const QString&)> Log;
    std::function<void()> RefreshWindowsIfDue;
    std::function<bool()> EscapeDown;
    // Yes/No question with Yes as default and a time-out.
    std::function<TCodecScanAnswer(const QString& Text, const QString& Caption, int32_t TimeOutMS)> AskYesNo;
    // An OK box with a time-out.
    std::function<void(const QString& Text, const QString& Caption, int32_t TimeOutMS)> ShowResult;
};

class TMainCodecScan {
public:
    TCodecScanHooks Hooks;
    static constexpr int32_t BoxTimeOutMS = 20000;

    // Runs the scan; false when it could not start.
    bool Scan();
    bool Running() const { return ScanFiltergraphsRekursion; }

private:
    bool ScanFiltergraphsRekursion = false;
};

class TMainActionRegistry;
void BindCodecScanAction(TMainActionRegistry& Actions, TMainCodecScan& Scan);

} // namespace marlith
