#pragma once

// The show-network client's reader of everything its server sends on the
// command connection: it cuts messages off the client's input buffer, acts on
// each, resynchronises on text it does not understand and applies the status,
// position, rate, screen and project changes of a whole read at its end.
// Every 2000 ms the answer to the client's complete-status request measures
// the round trip, may set the computer's clock to the server's and lets the
// local playback follow the server's play position by graded rate changes.
//
// Main thread only. Messages whose handling belongs to the file, project,
// live-clock, shared-editing and device-status parts of the client are
// recognised here and handed to the deferred-message slot.

#include "core/Global_StartupManager.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

namespace marlith {

class TGlobalMediaManager;
class TKTRLANClientEngine;

// Corrections while both sides play: the new rate relative to the server's
// and the sync text. Exposed for the tests and the benchmark.
struct TKTRLANClientCorrection {
    enum TKind { Catchup, Slowdown, HighPing, InSync } Kind = InSync;
    double Factor = 1.0; // new rate = server rate x Factor
    QString Text;        // "Catching up with 1%", ...
};
// T100ns: the difference in server-clock time (100-ns units, client ahead >
// 0); PingMS: the round trip in ms.
TKTRLANClientCorrection KTRLANClientCorrectionFor(int64_t T100ns, int64_t PingMS);

class TKTRLANClientInterpreter {
public:
    // Client: the engine whose buffer and state it works on. Media: the
    // media manager that status, position and rate go to (nullptr: they are
    // ignored). Neither is owned.
    TKTRLANClientInterpreter(TKTRLANClientEngine& Client, TGlobalMediaManager* Media);
    TKTRLANClientInterpreter(const TKTRLANClientInterpreter&) = delete;
    TKTRLANClientInterpreter& operator=(const TKTRLANClientInterpreter&) = delete;

    TGlobalMediaManager* MediaManager() const { return FMedia; }
    void SetMediaManager(TGlobalMediaManager* Media) { FMedia = Media; }

    // Makes this the client's interpreter (both text slots).
    void Install();

    // Appends the decoded text to the client's buffer and acts on every
    // complete message. Always true (the caller ignores it).
    bool ProcessNewData(const QString& NewText);
    // The trigger and interactivity messages at the start of Input; false
    // when it starts with none of them (then nothing was consumed).
    bool ProcessTriggerAndInteractivityData(QString& Input);
    // Reads a complete-status text (consumed); BaseTime is the program-clock
    // time of its request. True when the status was followed.
    bool EvaluateCompleteStatusString(QString& Text, int64_t BaseTime);
    void UpdatePlaybackStatus(TMediaStatus ServerStatus, int64_t ServerPosition, double ServerRate,
                              int64_t BaseTime);

    // ----- slots for the other parts of the client -----
    // A recognised message of the file and project synchronisation, the
    // live clocks, shared editing or the device states: Keyword and its
    // parameter text. "^SendProjectName=" comes with the batch (after status
    // and position). Default: consumed without effect.
    using TDeferredMessageSlot = std::function<void(const QString& Keyword, QString& Param)>;
    void SetDeferredMessage(TDeferredMessageSlot Slot) { FDeferred = std::move(Slot); }
    // Tried on text no keyword matched (the media manager's live-clock
    // follower); true when it consumed a message.
    using TLiveClockSlaveSlot = std::function<bool(QString& Input)>;
    void SetLiveClockSlaveProcessing(TLiveClockSlaveSlot Slot) { FLiveClockSlave = std::move(Slot); }
    // The local date and time (tests inject one).
    using TLocalNowProc = std::function<QDateTime()>;
    void SetLocalNow(TLocalNowProc Proc) { FLocalNow = std::move(Proc); }

    // ----- state shared with the file synchronisation -----
    bool FProjectNameCheckedForUpdateStatus = false;
    QString FActualProjectFileNameSyncedTolServer;
    bool FDownloadFileInProgress = false;
    int64_t FDownloadFileTransferTimeOut = 0;
    TMediaStatus ProcessNewData_LastIncoming_Status = msClosed;
    TMediaStatus UpdatePlaybackStatus_LastIncoming_Status = msClosed;
    QDateTime FServerTime;
    int64_t FNextTimeToCheckServerTime = 0;
    // Label texts the client frame shows.
    QString ClientInfosCaption;
    QString ClientSyncStateCaption;

private:
    struct TBatch;
    using THandler = void (TKTRLANClientInterpreter::*)(const QString& Keyword, QString& Param, TBatch& B);
    struct TEntry {
        const char16_t* Keyword;
        bool HasEndTag;
        THandler Handler;
    };
    static const TEntry* Catalogue(int& Count);

    bool ProcessOneMessage(TBatch& B);
    bool Resynchronise();
    void ApplyBatch(TBatch& B);
    void AdjustSystemClock(int64_t Ping);
    QDateTime LocalNow() const;
    void Log(const QString& Text) const;
    static QString TimeOfDay();

    void OnRequestPing(const QString&, QString& P, TBatch&);
    void OnIgnore(const QString&, QString&, TBatch&);
    void OnSessionData(const QString&, QString& P, TBatch&);
    void OnRequestClientName(const QString&, QString&, TBatch&);
    void OnAuthentification(const QString&, QString& P, TBatch&);
    void OnRequestClockRate(const QString&, QString&, TBatch&);
    void OnSetClockRate(const QString&, QString& P, TBatch&);
    void OnRequestFullscreenResolutions(const QString&, QString&, TBatch&);
    void OnSetFullscreenResolutionIndex(const QString&, QString& P, TBatch&);
    void OnSetFullscreenRefreshrate(const QString&, QString& P, TBatch&);
    void OnResetStreamingClient(const QString&, QString&, TBatch&);
    void OnHeadConfig(const QString&, QString& P, TBatch&);
    void OnCompleteStatus(const QString&, QString& P, TBatch&);
    void OnDeferred(const QString& K, QString& P, TBatch&);
    void OnStatus(const QString&, QString& P, TBatch&);
    void OnPlayPosition(const QString&, QString& P, TBatch&);
    void OnPlaybackRate(const QString&, QString& P, TBatch&);
    void OnFullscreen(const QString&, QString& P, TBatch&);
    void OnInfoMode(const QString&, QString& P, TBatch&);
    void OnBlackScreen(const QString&, QString& P, TBatch&);
    void OnColorManagement(const QString&, QString& P, TBatch&);
    void OnSurfaceFontText(const QString&, QString& P, TBatch&);
    void OnProjectName(const QString&, QString& P, TBatch&);
    void OnReloadObjects(const QString&, QString&, TBatch&);
    void OnPowerOff(const QString&, QString&, TBatch&);
    void OnExitProgram(const QString&, QString&, TBatch&);
    void OnFreezeBegin(const QString&, QString& P, TBatch&);
    void OnFreezeEnd(const QString&, QString& P, TBatch&);
    void OnFreeze(const QString&, QString& P, TBatch&);
    void OnInteractivityServer(const QString&, QString& P, TBatch&);
    void OnTrigger(const QString& K, QString& P, TBatch&);

    TKTRLANClientEngine& C;
    TGlobalMediaManager* FMedia;
    TDeferredMessageSlot FDeferred;
    TLiveClockSlaveSlot FLiveClockSlave;
    TLocalNowProc FLocalNow;
};

} // namespace marlith
