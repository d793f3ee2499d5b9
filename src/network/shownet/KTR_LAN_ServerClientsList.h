#pragma once

// The show-network server's clients: one list item per display PC the server
// knows (added by hand or connected by itself). An item holds the operator's
// settings for that client, points at the two connections the server's
// socket components accepted from it, queues the text for its command
// connection, keeps the files still to be sent and measures ping and clock
// rate. Its reader of the client's messages (ProcessNewData) and its regular
// pass (IdleAction, with the in-place upload) drive the connection from
// identification onwards.
//
// Main thread only, except the send queue, which any sender may fill.

#include "network/links/Network_TextHelpers.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace marlith {

class TKTRLANServerClientsList;
class TKTRLANServerEngine;
class TSimpleTCPClient;

inline constexpr uint32_t KTRLANServerNoSocket = 0xFFFFFFFFu;
// The last sent playback rate of a client that got none yet.
inline constexpr float KTRLANServerNoPlaybackRateSent = 12345.0f;
// Rows the server made for peers that connected by themselves and never
// sent one message of the show network: at most this many at once, each
// dropped this long after its last connection ended.
inline constexpr int KTRLANServerMaxUnheardRows = 16;
inline constexpr int64_t KTRLANServerUnheardRowExpiryMS = 30000;
// Rows of display PCs that joined by themselves (neither added nor enabled
// by the operator): at most this many. A peer that needs one more takes the
// place of rows whose connections ended at least KTRLANServerSilentClientMS
// ago; without such rows it is refused.
inline constexpr int KTRLANServerMaxSelfJoinedRows = 64;
// A client that was heard from answers the server's pings and asks for the
// complete status every two seconds: a connection of it that brings nothing
// for this long is taken for lost and closed.
inline constexpr int64_t KTRLANServerSilentClientMS = 60000;

// The five head operations the head configuration text and the head editors
// use.
class TKTRLANServerCustomClientsListItem {
public:
    virtual ~TKTRLANServerCustomClientsListItem() = default;
    virtual int GetHeadsCount() const = 0;
    virtual QString GetHeadsModeDescr(bool Shortform) const = 0;
    virtual int GetHeadsNr(int Index) const = 0;
    virtual void SetHeadsCount(int Value) = 0;
    virtual void SetHeadsNr(int Index, int Value) = 0;
};

// What the client's row shows; the row reads it in its idle action.
struct TKTRLANServerRowTexts {
    QString Infos, InfosHint;
    QString Ping = QStringLiteral("9.999ms "), PingHint = QStringLiteral("no connection");
    int PingBar = 0;
    // The ready ("|") or busy ("!") mark; empty while not connected.
    QString Busy;
    int ProgressInfos = 0; // 0..1000
    QString ClientNameHint;
    QString PCClockSpeedrate; // the measured rate, seven decimals
    QString PCClockSpeedrateHint;
    QStringList FullscreenResolutions;
    int FullscreenResolutionIndex = -1;
    QString FullscreenRefreshrate;
    uint64_t ChangeCount = 0;
};

class TKTRLANServerClientsListItem final : public TKTRLANServerCustomClientsListItem {
public:
    // Parent: the owning list, nullptr for the item of the server's own
    // screen (PrivateLink: its server).
    explicit TKTRLANServerClientsListItem(TKTRLANServerClientsList* Parent,
                                          TKTRLANServerEngine* PrivateLink = nullptr);
    ~TKTRLANServerClientsListItem() override;
    TKTRLANServerClientsListItem(const TKTRLANServerClientsListItem&) = delete;
    TKTRLANServerClientsListItem& operator=(const TKTRLANServerClientsListItem&) = delete;

    TKTRLANServerClientsList* Parent() const { return FParent; }
    TKTRLANServerEngine* IsPrivateClientLinkToFrame() const { return FIsPrivateClientLinkToFrame; }
    // The server of the list, nullptr without one.
    TKTRLANServerEngine* Server() const;

    // ----- connections -----
    TSimpleTCPClient* AssignedTCPClient() const { return FAssignedTCPClient; }
    // A new command connection identifies the client and queues the
    // identification answer.
    void SetAssignedTCPClient(TSimpleTCPClient* Value);
    TSimpleTCPClient* AssignedStreamingTCPClient() const { return FAssignedStreamingTCPClient; }
    void SetAssignedStreamingTCPClient(TSimpleTCPClient* Value);
    bool Connected() const;
    bool Identified() const { return FIdentifiedAsKTRLANClient && Connected(); }
    // A row the server made for a peer that never sent a message of the
    // show network and that the operator did not add or enable.
    bool Unheard() const { return SelfJoined() && FTimeLastCommandReceivedOK == 0; }
    // A row the server made for a peer that connected by itself and that
    // the operator did not add or enable.
    bool SelfJoined() const { return !FApproved && !FAddedByOperator; }
    // The operator changed a setting of this row (in the row, its head
    // configuration or with a switch for all clients): the row is never
    // dropped to make room for another peer, only the operator deletes it.
    bool SetByOperator() const { return FSetByOperator; }
    // An operator's change (with a dialog, perhaps) is under way.
    bool OperatorChanging() const { return FOperatorChanging > 0; }
    // Runs Change, a change the operator makes to this row's settings, and
    // notes whether it changed one of them (a selection for deleting is no
    // setting).
    void OperatorChange(const std::function<void()>& Change);
    // Neither connection is assigned: since when (program clock).
    bool Unused() const { return !FAssignedTCPClient && !FAssignedStreamingTCPClient; }
    int64_t UnusedSince() const { return FUnusedSince; }

    // ----- settings -----
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    // A display PC that joined by itself keeps its row, but files, file
    // information, paths, shared editing and media sync go only to a client
    // the operator enabled in its row (Approved), or to every client while
    // the server trusts display PCs that join by themselves.
    bool Approved() const { return FApproved; }
    void SetApproved(bool Value) { FApproved = Value; }
    // The operator's enabling in the row: enables and approves (or neither).
    void SetEnabledByOperator(bool Value) {
        FEnabled = Value;
        FApproved = Value;
    }
    bool Trusted() const;
    bool Selected() const { return FSelected; }
    void SetSelected(bool Value) { FSelected = Value; }
    bool Fullscreen() const { return FFullscreen; }
    void SetFullscreen(bool Value) { FFullscreen = Value; }
    bool InfoMode() const { return FInfoMode; }
    void SetInfoMode(bool Value) { FInfoMode = Value; }
    bool BlackScreenMode() const { return FBlackScreenMode; }
    void SetBlackScreenMode(bool Value);
    bool MediaSync() const { return FMediaSync; }
    void SetMediaSync(bool Value) { FMediaSync = Value; }
    bool SameProjectAsServer() const { return FSameProjectAsServer; }
    void SetSameProjectAsServer(bool Value) { FSameProjectAsServer = Value; }
    bool KTRNetEditing() const { return FKTRNetEditing; }
    void SetKTRNetEditing(bool Value) { FKTRNetEditing = Value; }
    bool StretchToExtentsMode() const { return FStretchToExtentsMode; }
    void SetStretchToExtentsMode(bool Value) { FStretchToExtentsMode = Value; }
    bool SyncToPCClockMode() const { return FSyncToPCClockMode; }
    void SetSyncToPCClockMode(bool Value) { FSyncToPCClockMode = Value; }
    int SyncMode_NETClient() const { return FSyncMode_NETClient; }
    void SetSyncMode_NETClient(int Value) { FSyncMode_NETClient = Value; }
    int DelayMS() const { return FDelayMS; }
    void SetDelayMS(int Value) { FDelayMS = Value; }
    bool ScreenReady() const { return FIsScreenReady; }
    double PCClockSpeed() const { return FPCClockSpeed; }
    // Clamped to 0.8..1.2; a change while connected is pushed to the client.
    void SetPCClockSpeed(double Value);
    double PCClockSpeedrateMeasurement_Speedrate() const { return FPCClockSpeedrateMeasurement_Speedrate; }
    QString Name() const { return FName; }
    void SetName(const QString& Value);
    QString Host() const { return FHost; }
    void SetHost(const QString& Value);
    QString ReceivedClientComputerName() const { return FReceivedClientComputerName; }
    QString ReceivedClientComputerHOSTName() const { return FReceivedClientComputerHOSTName; }
    QString ReceivedClientComputerHOSTIP() const { return FReceivedClientComputerHOSTIP; }
    int64_t PingTimeMS() const { return FPingTimeMS; }

    // ----- heads -----
    int GetHeadsCount() const override { return int(FHeads.size()); }
    QString GetHeadsModeDescr(bool Shortform) const override;
    int GetHeadsNr(int Index) const override;
    void SetHeadsCount(int Value) override;
    void SetHeadsNr(int Index, int Value) override;

    // ----- outgoing text -----
    // Appends a complete message while a command connection is up; drops
    // it otherwise.
    void SendCommandString(const QString& aCommandStr);
    // Hands the pending text to the connection; with Sync it first waits
    // while the connection reports sending blocked (bounded by the
    // connection's send time-out).
    void SendCommandString_Flush(bool Sync);
    // Lets the socket drain its queue on the event loop for a moment; false
    // when the connection went, Until (program clock) has passed or the
    // program's close broke the waits off.
    bool WaitForSendRoom(int64_t Until);
    // The program's close broke this client's waits for send room off.
    bool SendWaitsBroken() const { return FSendWaitsBroken.load(); }
    QString PendingCommandText() const;

    // ----- measurements and requests -----
    void PCClockSpeedrateMeasurement_Speedrate_Reset();
    void ForceSendMultiheadConfiguration(bool ForceSendAllWarpFile);
    bool AddFileToSyncWithClientList(const QString& aFileName);
    bool AddFileToUpload(const QString& aFileName);
    bool AddStringFileToUploadOnPrimarySocket(const QString& aFileName);
    // Closes an open upload and clears the names, position and size.
    void ClearUpload();

    // The client's text on its command connection (the interpreter).
    void ProcessNewData(const QString& Data);
    // The regular pass (IdleTime: program clock in ms).
    void IdleAction(int64_t IdleTime);
    // Sends a small file in place on the command connection.
    void UploadStringFileOnPrimarySocket(const QString& aFileName);

    // The row's texts.
    const TKTRLANServerRowTexts& Row() const { return FRow; }
    void SetRowInfos(const QString& Text); // with the time of day in front
    void ResetRow(const QString& InfoText);
    void SetRowProgress(int Value) {
        FRow.ProgressInfos = Value;
        RowChanged();
    }

    // ----- state (Parts of the server share it) -----
    bool FEnabled = true;
    bool FApproved = false;
    // Made by the operator's "Add": the row stays whoever takes it.
    bool FAddedByOperator = false;
    bool FSetByOperator = false;
    bool FSelected = false;
    bool FFullscreen = false;
    bool FInfoMode = false;
    bool FBlackScreenMode = false;
    bool FMediaSync = true;
    bool FSameProjectAsServer = true;
    bool FKTRNetEditing = true;
    bool FStretchToExtentsMode = false;
    bool FSyncToPCClockMode = true;
    int FSyncMode_NETClient = 0;
    QString FHost;
    QString FName;
    std::vector<int> FHeads;
    int FDelayMS = 0;
    float FLastSendedPlaybackrate = KTRLANServerNoPlaybackRateSent;
    int64_t NextTimeForUpdateProject = 0;
    int64_t FNextSendMultiheadConfigurationTime = 0;
    int64_t UpdateStatusCounter = 0;
    int64_t FLastIdentificationTime = 0;
    bool FIdentifiedAsKTRLANClient = false;
    bool ForceStreamingTCPClientReconnectOnClientSide = false;
    int64_t ForceRequestClientFullscreenResolutionsNextTime = 0;
    int FForceFullscreenResolutionIndex = -1;
    QString FForceFullscreenRefreshrate;
    bool FForceBlackScreenMode = false;
    double FForcePCClockSpeedrate = 0;
    int64_t FIsScreenReadyClientMessageTimeOut = 0;
    bool FIsScreenReady = true;
    bool FClientNeedsAllWarpFiles = false;
    bool FNeedsClientComputerName = false;
    bool FNeedsCheckReceivedClientComputerName = false;
    QString FReceivedClientComputerHOSTName;
    QString FReceivedClientComputerHOSTIP;
    QString FReceivedClientComputerName;
    QString FCurrentInputStr;
    // The command connection's bytes as text: a read that ends in the
    // middle of a character keeps its odd byte for the next read.
    nethelp::TUTF16LEStreamDecoder FInputDecoder;
    bool ProcessNewData_Rekursion = false;
    int64_t FTimeLastCommandReceivedOK = 0;
    // When the command connection was assigned or last brought bytes, and
    // when its silence was last looked at.
    int64_t FLastReceivedTime = 0;
    int64_t FLastSilenceCheckTime = 0;
    uint32_t FMerkerMainSocket = KTRLANServerNoSocket;
    uint32_t FMerkerStreamingSocket = KTRLANServerNoSocket;
    bool FClient_ReadyForDataStreaming = false;
    QString StreamingDateiNameIncoming;
    QString StreamingDateiName;
    int64_t StreamingDateiSize = 0;
    int64_t StreamingDateiPosition = 0;
    std::unique_ptr<QIODevice> StreamingDateiStream;
    int64_t StreamingLastSuccessfullyUploadedSomething = 0;
    bool NeedsNewStreamTransferRequest = false;
    bool FForceClientFilesUpdate = false;
    bool FForceClientReloadObjectsNextTime = false;
    QStringList FFilesToSyncWithClientList;
    QStringList FFilesToUploadList; // sorted, no duplicates (any case)
    QStringList FStringFilesToUploadOnPrimarySocketList;
    int64_t UploadStringFileOnPrimarySocket_TimeOut = 0;
    bool FNETEditing_NeedsRestoreState = false;
    int FNetEditing_CurrentUndoIndex = 0;
    int FPCClockSpeedrateMeasurement_Speedrate_Tag = 0;
    double FPCClockSpeedrateMeasurement_Speedrate = 1.0;
    int64_t FPCClockSpeedrateMeasurement_Duration_Client = 0;
    int64_t FPCClockSpeedrateMeasurement_Duration_Server = 0;
    int64_t FPCClockSpeedrateMeasurement_TimeGetTime_Base_Client = 0;
    int64_t FPCClockSpeedrateMeasurement_TimeGetTime_Base_Server = 0;
    int64_t FPCClockSpeedrateMeasurement_TimeGetTime_Now_Client = 0;
    int64_t FPCClockSpeedrateMeasurement_TimeGetTime_Now_Server = 0;
    int64_t FNextPingAtTime = 0;
    int64_t FPingBaseTime = 0;
    int64_t FPingTimeMS = 0;
    double FPCClockSpeed = 1.0;
    bool FNeedsToSendDevicesONOFFStatusString = false;

private:
    struct TMessageEntry;
    bool ProcessOneMessage(bool& WantsProjectName);
    bool RecoverFromUnknownData();
    void SendProjectName();
    void OnSendPing(QString& P);
    void OnCompleteStatus(bool& WantsProjectName);
    void OnRequestFile(QString& P);
    void OnRequestFileInfos(QString& P);
    void OnRequestFileFrom(QString& P);
    void OnLiveStream(const QString& Keyword, QString& P);
    void LogClientTriggered(bool Begin, int ListID, int ListIndex) const;
    // The local file a peer's name stands for, empty when a peer may not
    // have it.
    QString PeerRequestedFile(const QString& Name) const;
    void IdleStep(int64_t IdleTime);
    void Log(const QString& Text) const;
    void RowChanged() { ++FRow.ChangeCount; }

    TKTRLANServerClientsList* FParent;
    TKTRLANServerEngine* FIsPrivateClientLinkToFrame;
    TSimpleTCPClient* FAssignedTCPClient = nullptr;
    TSimpleTCPClient* FAssignedStreamingTCPClient = nullptr;
    int64_t FUnusedSince = 0;
    int FOperatorChanging = 0;
    mutable std::recursive_mutex FSendCommandStr_CS;
    QString FSendCommandStr;
    TKTRLANServerRowTexts FRow;
    // Set by the program's close: the program goes, and no later wait of
    // this client runs the events again.
    std::atomic<bool> FSendWaitsBroken{false};
};

class TKTRLANServerClientsList {
public:
    explicit TKTRLANServerClientsList(TKTRLANServerEngine* Parent);
    ~TKTRLANServerClientsList();
    TKTRLANServerClientsList(const TKTRLANServerClientsList&) = delete;
    TKTRLANServerClientsList& operator=(const TKTRLANServerClientsList&) = delete;

    TKTRLANServerEngine* Parent() const { return FParent; }
    int ClientsCount() const;
    // The item a connection belongs to, else one made for it (nullptr:
    // a client added by hand).
    TKTRLANServerClientsListItem* UpdateOrAddClient(TSimpleTCPClient* aClient, bool UseStreamingServer,
                                                    int64_t UpdateStatusCounter);
    TKTRLANServerClientsListItem* GetKTRLANServerClientsListItem(int Index) const;
    TKTRLANServerClientsListItem* GetKTRLANServerClientsListItemSortedByName(int Index) const;
    // The position of a host's key, or where it would be inserted.
    int FindHost(const QString& aHostName) const;
    // Deletes an item without connections; true when it went.
    bool Delete(int Index);
    // The unheard rows; DropUnheardRows deletes those unused for AfterMS
    // (0: every unused one) and answers how many went.
    int UnheardRows() const;
    int DropUnheardRows(int64_t Now, int64_t AfterMS);
    // The rows that joined by themselves, heard or not, and how many of them
    // hold settings of the operator. DropSelfJoinedRows deletes at most
    // Count of those unused for AfterMS, the longest unused first.
    int SelfJoinedRows() const;
    int SelfJoinedRowsSetByOperator() const;
    int DropSelfJoinedRows(int64_t Now, int64_t AfterMS, int Count);
    // Rows the operator set anything on are never dropped by these.

    // The item a connection was linked to (the connection's tag).
    TKTRLANServerClientsListItem* TagOf(TSimpleTCPClient* Connection) const;
    void SetTag(TSimpleTCPClient* Connection, TKTRLANServerClientsListItem* Item);

    // Keys of the items: re-keys an item whose host changed.
    void Rekey(TKTRLANServerClientsListItem* Item, const QString& NewKey);
    void RenameSorted(TKTRLANServerClientsListItem* Item);

    mutable std::recursive_mutex FLock;

private:
    struct TEntry {
        QString Key;
        TKTRLANServerClientsListItem* Item;
    };
    static void InsertSorted(std::vector<TEntry>& List, TEntry E);
    static int LowerBound(const std::vector<TEntry>& List, const QString& Key);
    // Deletes at most Count of the unused rows that Kind holds for, that
    // the operator set nothing on and that have been unused for AfterMS, the
    // longest unused first; how many went.
    int DropUnusedRows(int64_t Now, int64_t AfterMS, bool (TKTRLANServerClientsListItem::*Kind)() const,
                       int Count);
    // How many rows Kind holds for.
    int RowsOfKind(bool (TKTRLANServerClientsListItem::*Kind)() const) const;

    TKTRLANServerEngine* FParent;
    std::vector<TEntry> FClients;             // key: the upper-case address
    std::vector<TEntry> FClientsSortedByName; // key: the name
    std::unordered_map<TSimpleTCPClient*, TKTRLANServerClientsListItem*> FTags;
};

} // namespace marlith
