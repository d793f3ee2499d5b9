/*
 * Keeps one row per display client and finds it again by address, name or connection. A connection
 * enters through UpdateOrAddClient, which looks up or makes the row, assigns the connection and
 * tags the two together; the row then queues its commands as text until SendCommandString_Flush
 * hands them over. The list owns the rows and holds them in two sorted vectors, so SetHost and
 * SetName report new keys back through Rekey and RenameSorted. Those calls can re-enter a list
 * that is already locked, which is why its lock is recursive.
 */
#include "network/shownet/KTR_LAN_ServerClientsList.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "network/links/SimpleTCP.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <limits>
#include <thread>
#include <tuple>

namespace marlith {

// ---------------------------------------------------------------------------
// The item

TKTRLANServerClientsListItem::TKTRLANServerClientsListItem(TKTRLANServerClientsList* Parent,
                                                           TKTRLANServerEngine* PrivateLink)
    : FParent(Parent), FIsPrivateClientLinkToFrame(PrivateLink), FUnusedSince(ProgramClockMS()) {}

// The two connections are only pointed at, so they are let go here, not deleted. The upload stream
// belongs to the item and is destroyed with it.
TKTRLANServerClientsListItem::~TKTRLANServerClientsListItem() {
    FAssignedTCPClient = nullptr;
    FAssignedStreamingTCPClient = nullptr;
    StreamingDateiStream.reset();
}

// Null for the item of the server's own screen too, although that one has a private link: it sits
// in no list. Callers therefore test the result before using it.
TKTRLANServerEngine* TKTRLANServerClientsListItem::Server() const {
    return FParent ? FParent->Parent() : nullptr;
}

// Worked out afresh on each call, so switching the server's trust setting counts at once for rows
// that are already there. An item without a list can be trusted only through FApproved.
bool TKTRLANServerClientsListItem::Trusted() const {
    if (FApproved)
        return true;
    const TKTRLANServerEngine* server = Server();
    return server && server->TrustSelfJoinedClients();
}

void TKTRLANServerClientsListItem::Log(const QString& Text) const {
    CallLogHook(Text, true, QString::fromLatin1(KTRLANServerLogSource), false);
}

void TKTRLANServerClientsListItem::OperatorChange(const std::function<void()>& Change) {
    // Copies the values, so the snapshot taken before the change is unaffected by it. A setting
    // left out of this tuple can be changed without marking the row as the operator's, and
    // DropUnusedRows may then delete it.
    const auto settings = [this] {
        return std::make_tuple(FEnabled, FApproved, FFullscreen, FInfoMode, FBlackScreenMode, FMediaSync,
                               FSameProjectAsServer, FKTRNetEditing, FStretchToExtentsMode, FSyncToPCClockMode,
                               FSyncMode_NETClient, FHost, FName, FHeads, FDelayMS, FPCClockSpeed);
    };
    const auto before = settings();
    // While the change runs (a dialog lets the sockets' events run), the
    // row is not dropped under it.
    ++FOperatorChanging;
    // The counter must come down on both ways out, otherwise OperatorChanging would hold for good
    // and the row could not be dropped any more. It is a count and not a flag so that a change
    // started inside another one does not end the outer one's protection.
    try {
        Change();
    } catch (...) {
        --FOperatorChanging;
        throw;
    }
    --FOperatorChanging;
    // Compares the end result only: a value changed and put back leaves the row unmarked, and so
    // does a change that throws, because this line is then not reached.
    if (settings() != before)
        FSetByOperator = true;
}

// An assigned connection may already be closed, so this can be false while AssignedTCPClient still
// returns a pointer. Delete goes by the pointer, not by this.
bool TKTRLANServerClientsListItem::Connected() const {
    return FAssignedTCPClient && FAssignedTCPClient->Connected();
}

// Assigning the same connection again does nothing, so neither a second greeting is queued nor the
// unused time restarted. For a new one the pointer must be set before the greeting, because
// SendCommandString drops text while Connected is false.
void TKTRLANServerClientsListItem::SetAssignedTCPClient(TSimpleTCPClient* Value) {
    if (Value == FAssignedTCPClient)
        return;
    FAssignedTCPClient = Value;
    FMerkerMainSocket = Value ? Value->Socket() : KTRLANServerNoSocket;
    // A message the last connection broke off never ends: the next
    // connection's text starts afresh, not inside it.
    FInputDecoder.Reset();
    FCurrentInputStr.clear();
    // The row counts as unused only when the streaming connection is gone as well; if that one is
    // still up, its own setter stamps the time later.
    if (!Value) {
        if (Unused())
            FUnusedSince = ProgramClockMS();
        return;
    }
    SetHost(Value->Host());
    FLastReceivedTime = ProgramClockMS();
    // Identification: a client that was not identified gets the playback
    // rate and the colour management again.
    const bool was = FIdentifiedAsKTRLANClient;
    FIdentifiedAsKTRLANClient = true;
    // Evaluated from the value before this assignment: a client that reconnects while still marked
    // as identified keeps its last sent playback rate.
    if (!was) {
        FLastSendedPlaybackrate = KTRLANServerNoPlaybackRateSent;
        if (TKTRLANServerEngine* s = Server())
            s->ForceUpdateGlobalColorManagementStatus();
    }
    SendCommandString(QStringLiteral("^Authentification:") + QString::number(KTRNETProtocolVersion) +
                      KTRNETEndTag());
    FLastIdentificationTime = ProgramClockMS();
}

void TKTRLANServerClientsListItem::SetAssignedStreamingTCPClient(TSimpleTCPClient* Value) {
    const bool was = FAssignedStreamingTCPClient != nullptr;
    FAssignedStreamingTCPClient = Value;
    FMerkerStreamingSocket = Value ? Value->Socket() : KTRLANServerNoSocket;
    // Only the step from a connection to none starts the unused time. Clearing an already empty
    // pointer again would otherwise keep moving the time forward, and the row would never grow old
    // enough for DropUnusedRows.
    if (was && Unused())
        FUnusedSince = ProgramClockMS();
}

void TKTRLANServerClientsListItem::SetBlackScreenMode(bool Value) {
    if (Value == FBlackScreenMode)
        return;
    FBlackScreenMode = Value;
    // Raised only when the mode really changed, since setting the present value returns above.
    FForceBlackScreenMode = true;
}

// The speed is kept even without a connection, but the request in FForcePCClockSpeedrate is made
// only while connected. A value of 1.5 is stored as 1.2; if 1.2 was already set, nothing further
// happens. ResetRow puts the request back to 0, a value the clamp cannot give.
void TKTRLANServerClientsListItem::SetPCClockSpeed(double Value) {
    const double x = std::clamp(Value, 0.8, 1.2);
    if (x == FPCClockSpeed)
        return;
    FPCClockSpeed = x;
    if (!Connected())
        return;
    FForcePCClockSpeedrate = x;
    PCClockSpeedrateMeasurement_Speedrate_Reset();
    Log(QStringLiteral("Client[") + FName + QStringLiteral("] Realtimeclock-Speed changed to ") +
        QLocale::c().toString(x, 'g', 15));
}

void TKTRLANServerClientsListItem::SetHost(const QString& Value) {
    TKTRLANServerEngine* server = Server();
    if (server && server->Host().ProgramShuttingDown())
        return;
    QString key = Value.toUpper();
    // Only text that does not begin with a digit is looked up as a host name, and only while the
    // server is enabled. Anything else becomes the key as it stands, in upper case.
    if (server && server->Enabled() && !Value.isEmpty() && !Value.at(0).isDigit())
        key = GetLANConnectionManager()->HostNameToHostIP(Value, false).toUpper();
    // An empty lookup result keeps the old host, and the same host in other letter case is no
    // change, so the connection manager's list is left alone.
    if (key.isEmpty() || key.compare(FHost, Qt::CaseInsensitive) == 0)
        return;
    TKTR_LANConnectionManager* m = GetLANConnectionManager();
    if (!FHost.isEmpty())
        m->RemoveListedComputer(FHost);
    m->AddListedComputer(key);
    // Rekey finds the entry by the item pointer and not by its host, so it works although FHost
    // still holds the old value here.
    if (FParent)
        FParent->Rekey(this, key);
    FHost = key;
}

void TKTRLANServerClientsListItem::SetName(const QString& Value) {
    TKTRLANServerEngine* server = Server();
    if (server && server->Host().ProgramShuttingDown())
        return;
    // FName has to be stored before RenameSorted runs, because that method takes the new key from
    // the item.
    FName = GetLANConnectionManager()->IPToHostName(Value, false).toUpper();
    if (FParent)
        FParent->RenameSorted(this);
}

// With heads 0 and 2 the short form is "0, 2" and the long form "2-head (0, 2)". No heads at all
// means the project's default view.
QString TKTRLANServerClientsListItem::GetHeadsModeDescr(bool Shortform) const {
    if (FHeads.empty())
        return Shortform ? QStringLiteral("def.") : QStringLiteral("Default-view (Project)");
    QStringList numbers;
    for (int h : FHeads)
        numbers << QString::number(h);
    const QString joined = numbers.join(QStringLiteral(", "));
    if (Shortform)
        return joined;
    return QString::number(FHeads.size()) + QStringLiteral("-head (") + joined + QStringLiteral(")");
}

int TKTRLANServerClientsListItem::GetHeadsNr(int Index) const {
    if (Index < 0 || Index >= int(FHeads.size()))
        return -1;
    return FHeads[size_t(Index)];
}

// Heads that remain keep their numbers and added ones start at 0: {3, 4} set to a count of 4
// becomes {3, 4, 0, 0}. Shrinking drops the last ones. Requests outside 0 to 100 are clamped, not
// refused.
void TKTRLANServerClientsListItem::SetHeadsCount(int Value) {
    const int n = std::clamp(Value, 0, 100);
    if (n != int(FHeads.size()))
        FHeads.resize(size_t(n), 0);
}

// Never grows the list: an index past the end is ignored, so SetHeadsCount has to come first.
void TKTRLANServerClientsListItem::SetHeadsNr(int Index, int Value) {
    if (Index >= 0 && Index < int(FHeads.size()))
        FHeads[size_t(Index)] = Value;
}

void TKTRLANServerClientsListItem::SendCommandString(const QString& aCommandStr) {
    if (aCommandStr.isEmpty() || !Connected())
        return;
    const std::lock_guard<std::recursive_mutex> lock(FSendCommandStr_CS);
    FSendCommandStr += aCommandStr;
}

QString TKTRLANServerClientsListItem::PendingCommandText() const {
    const std::lock_guard<std::recursive_mutex> lock(FSendCommandStr_CS);
    return FSendCommandStr;
}

// Sleeps one millisecond, then runs the event loop briefly so the socket can write. Other code
// runs during those events, so a caller must look at its connection again afterwards and must not
// hold on to state that the events may change.
bool TKTRLANServerClientsListItem::WaitForSendRoom(int64_t Until) {
    if (FSendWaitsBroken.load() || !Connected() || ProgramClockMS() >= Until)
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        // A close taken by these events (the system's end, a remote close)
        // breaks the wait off and shuts down once it returned: run here, the
        // shutdown would free this client under its caller.
        const TEventHandlingRun handling([this] { FSendWaitsBroken.store(true); });
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // Asked a second time because the events just run may have closed the connection or broken the
    // waits off.
    return !FSendWaitsBroken.load() && Connected();
}

// Sends what the connection takes now and keeps the rest for the next call. Without Sync a blocked
// connection means an immediate return with the text still queued.
void TKTRLANServerClientsListItem::SendCommandString_Flush(bool Sync) {
    if (!Connected()) {
        const std::lock_guard<std::recursive_mutex> lock(FSendCommandStr_CS);
        // Text queued for a connection that has gone is thrown away, so the next connection does
        // not receive commands meant for the last one.
        FSendCommandStr.clear();
        return;
    }
    if (Sync) {
        // The socket drains its queue on the event loop; the wait is bounded
        // by the connection's send time-out.
        const int64_t until = ProgramClockMS() + FAssignedTCPClient->SendTimeout();
        while (Connected() && FAssignedTCPClient->SendingBLOCKED()) {
            Log(QStringLiteral(" Client socket[") + FHost +
                QStringLiteral("]: Sending commands blocked -> Waiting for 1ms..."));
            if (!WaitForSendRoom(until))
                break;
        }
    }
    // Needed after the wait as well, which can end through the time limit or a lost connection.
    // The queue's lock is taken only below this point, so other senders can go on adding text
    // during the wait.
    if (!Connected() || FAssignedTCPClient->SendingBLOCKED())
        return;
    const std::lock_guard<std::recursive_mutex> lock(FSendCommandStr_CS);
    if (FSendCommandStr.isEmpty())
        return;
    const int n = FAssignedTCPClient->SendWide(FSendCommandStr.constData(), int(FSendCommandStr.size()));
    // The result counts bytes, and a UTF-16 character takes two: if 10 bytes were accepted, the
    // first 5 characters leave the queue and the others stay in order.
    if (n > 0)
        FSendCommandStr.remove(0, n / 2);
}

// Only the server's time base and the measuring step start over; the last measured rate stays
// readable until a new one replaces it.
void TKTRLANServerClientsListItem::PCClockSpeedrateMeasurement_Speedrate_Reset() {
    FPCClockSpeedrateMeasurement_TimeGetTime_Base_Server = 0;
    FPCClockSpeedrateMeasurement_Speedrate_Tag = 1;
}

// A list item gets the request in its own fields, the server's own screen gets it as a flag on its
// server. A call with ForceSendAllWarpFile false does not withdraw an earlier request for all warp
// files.
void TKTRLANServerClientsListItem::ForceSendMultiheadConfiguration(bool ForceSendAllWarpFile) {
    if (FParent) {
        FNextSendMultiheadConfigurationTime = 0;
        if (ForceSendAllWarpFile)
            FClientNeedsAllWarpFiles = true;
    } else if (FIsPrivateClientLinkToFrame) {
        FIsPrivateClientLinkToFrame->NeedsUpdateLocalMultiheadConfiguration = true;
    }
}

bool TKTRLANServerClientsListItem::AddFileToSyncWithClientList(const QString& aFileName) {
    if (!Trusted())
        return false;
    FFilesToSyncWithClientList.append(aFileName);
    return true;
}

// False means either an untrusted client or a name already waiting; "Show.png" and "SHOW.PNG"
// count as the same file. The other two Add methods accept repeats and keep the order of adding.
bool TKTRLANServerClientsListItem::AddFileToUpload(const QString& aFileName) {
    if (!Trusted())
        return false;
    if (FFilesToUploadList.contains(aFileName, Qt::CaseInsensitive))
        return false;
    FFilesToUploadList.append(aFileName);
    std::sort(FFilesToUploadList.begin(), FFilesToUploadList.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return true;
}

bool TKTRLANServerClientsListItem::AddStringFileToUploadOnPrimarySocket(const QString& aFileName) {
    if (!Trusted())
        return false;
    FStringFilesToUploadOnPrimarySocketList.append(aFileName);
    return true;
}

void TKTRLANServerClientsListItem::ClearUpload() {
    StreamingDateiStream.reset();
    StreamingDateiNameIncoming.clear();
    StreamingDateiName.clear();
    StreamingDateiPosition = 0;
    StreamingDateiSize = 0;
}

void TKTRLANServerClientsListItem::SetRowInfos(const QString& Text) {
    FRow.Infos = TKTRLANServerEngine::StatusLine(Text);
    FRow.InfosHint = FRow.Infos;
    RowChanged();
}

// An empty InfoText leaves the last message in the row. Unlike SetRowInfos, the text is shown as
// given, without the time of day.
void TKTRLANServerClientsListItem::ResetRow(const QString& InfoText) {
    FForcePCClockSpeedrate = 0;
    PCClockSpeedrateMeasurement_Speedrate_Reset();
    if (!InfoText.isEmpty()) {
        FRow.Infos = InfoText;
        FRow.InfosHint = InfoText;
    }
    FRow.Ping = QStringLiteral("9.999ms ");
    FRow.PingHint = QStringLiteral("no connection");
    FRow.PingBar = 0;
    FRow.Busy.clear();
    RowChanged();
}

// ---------------------------------------------------------------------------
// The list

TKTRLANServerClientsList::TKTRLANServerClientsList(TKTRLANServerEngine* Parent) : FParent(Parent) {}

// All listeners are told first, while every row still exists, and only then are the rows deleted.
// Rows go here even with connections assigned, which Delete would refuse.
TKTRLANServerClientsList::~TKTRLANServerClientsList() {
    const std::lock_guard<std::recursive_mutex> lock(FLock);
    if (FParent && FParent->OnClientItemGoing)
        for (const TEntry& e : FClients)
            FParent->OnClientItemGoing(e.Item);
    FParent = nullptr;
    for (TEntry& e : FClients)
        delete e.Item;
    FClients.clear();
    FClientsSortedByName.clear();
    FTags.clear();
}

int TKTRLANServerClientsList::ClientsCount() const {
    return int(FClients.size());
}

// Gives the first position whose key is not smaller, ignoring case. For keys A, C, E, both B and C
// give 1 and F gives 3, one past the end, so callers must check the range and compare the key
// before taking it as a hit.
int TKTRLANServerClientsList::LowerBound(const std::vector<TEntry>& List, const QString& Key) {
    const auto it = std::lower_bound(List.begin(), List.end(), Key, [](const TEntry& e, const QString& k) {
        return e.Key.compare(k, Qt::CaseInsensitive) < 0;
    });
    return int(it - List.begin());
}

// Equal keys go behind those already there, so several rows with an empty key stand at the front
// in the order they were added.
void TKTRLANServerClientsList::InsertSorted(std::vector<TEntry>& List, TEntry E) {
    const auto it = std::upper_bound(List.begin(), List.end(), E.Key, [](const QString& k, const TEntry& e) {
        return k.compare(e.Key, Qt::CaseInsensitive) < 0;
    });
    List.insert(it, std::move(E));
}

int TKTRLANServerClientsList::FindHost(const QString& aHostName) const {
    const QString key = GetLANConnectionManager()->HostNameToHostIP(aHostName, false).toUpper();
    const std::lock_guard<std::recursive_mutex> lock(FLock);
    return LowerBound(FClients, key);
}

TKTRLANServerClientsListItem* TKTRLANServerClientsList::GetKTRLANServerClientsListItem(int Index) const {
    const std::lock_guard<std::recursive_mutex> lock(FLock);
    if (Index < 0 || Index >= int(FClients.size()))
        return nullptr;
    return FClients[size_t(Index)].Item;
}

TKTRLANServerClientsListItem*
TKTRLANServerClientsList::GetKTRLANServerClientsListItemSortedByName(int Index) const {
    const std::lock_guard<std::recursive_mutex> lock(FLock);
    if (Index < 0 || Index >= int(FClientsSortedByName.size()))
        return nullptr;
    return FClientsSortedByName[size_t(Index)].Item;
}

TKTRLANServerClientsListItem* TKTRLANServerClientsList::TagOf(TSimpleTCPClient* Connection) const {
    const auto it = FTags.find(Connection);
    return it == FTags.end() ? nullptr : it->second;
}

void TKTRLANServerClientsList::SetTag(TSimpleTCPClient* Connection, TKTRLANServerClientsListItem* Item) {
    if (!Connection)
        return;
    if (Item)
        FTags[Connection] = Item;
    else
        FTags.erase(Connection);
}

// The entry is taken out and inserted again, since changing its key in place would break the order
// that LowerBound's binary search needs. An item that is not in the list is left out.
void TKTRLANServerClientsList::Rekey(TKTRLANServerClientsListItem* Item, const QString& NewKey) {
    const std::lock_guard<std::recursive_mutex> lock(FLock);
    for (size_t i = 0; i < FClients.size(); ++i) {
        if (FClients[i].Item == Item) {
            TEntry e{NewKey, FClients[i].Item};
            FClients.erase(FClients.begin() + std::ptrdiff_t(i));
            InsertSorted(FClients, std::move(e));
            return;
        }
    }
}

// Unlike Rekey, this also inserts an item the name list does not hold yet. An unchanged name
// returns early, which keeps the row's place among rows of the same name.
void TKTRLANServerClientsList::RenameSorted(TKTRLANServerClientsListItem* Item) {
    const std::lock_guard<std::recursive_mutex> lock(FLock);
    for (size_t i = 0; i < FClientsSortedByName.size(); ++i) {
        if (FClientsSortedByName[i].Item == Item) {
            if (FClientsSortedByName[i].Key == Item->FName)
                return;
            FClientsSortedByName.erase(FClientsSortedByName.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    InsertSorted(FClientsSortedByName, TEntry{Item->FName, Item});
}

TKTRLANServerClientsListItem* TKTRLANServerClientsList::UpdateOrAddClient(TSimpleTCPClient* aClient,
                                                                          bool UseStreamingServer,
                                                                          int64_t aUpdateStatusCounter) {
    const std::lock_guard<std::recursive_mutex> lock(FLock);
    if (!aClient) {
        // A row the operator adds is the operator's choice.
        auto* item = new TKTRLANServerClientsListItem(this);
        // The row starts with empty keys in both lists and moves to its place once SetHost and
        // SetName are called.
        item->FApproved = true;
        item->FAddedByOperator = true;
        InsertSorted(FClients, TEntry{QString(), item});
        InsertSorted(FClientsSortedByName, TEntry{QString(), item});
        item->UpdateStatusCounter = aUpdateStatusCounter;
        return item;
    }
    const QString key = GetLANConnectionManager()->HostNameToHostIP(aClient->Host(), false).toUpper();
    const int pos = LowerBound(FClients, key);
    TKTRLANServerClientsListItem* item = nullptr;
    // The position alone is no match, so the key is compared too. The test for an empty key
    // matters because rows the operator has just added have one: a connection whose address gave
    // no key would otherwise take over such a row.
    if (pos < int(FClients.size()) && FClients[size_t(pos)].Key.compare(key, Qt::CaseInsensitive) == 0 &&
        !key.isEmpty()) {
        item = FClients[size_t(pos)].Item;
        // A streaming connection is only attached; host, status counter and identification are
        // left to the command connection.
        if (UseStreamingServer) {
            item->SetAssignedStreamingTCPClient(aClient);
            SetTag(aClient, item);
            return item;
        }
    } else {
        item = new TKTRLANServerClientsListItem(this);
        InsertSorted(FClients, TEntry{key, item});
        InsertSorted(FClientsSortedByName, TEntry{QString(), item});
        if (UseStreamingServer) {
            item->SetAssignedStreamingTCPClient(aClient);
            SetTag(aClient, item);
            return item;
        }
        item->FNeedsClientComputerName = true;
        item->FClientNeedsAllWarpFiles = true;
        item->FNextPingAtTime = ProgramClockMS();
    }
    // Must run before FHost is set below: SetHost, called from within, compares against the old
    // host, and with the new one already in place it would return early without listing the
    // computer at the connection manager.
    item->SetAssignedTCPClient(aClient);
    item->FHost = key;
    item->UpdateStatusCounter = aUpdateStatusCounter;
    SetTag(aClient, item);
    return item;
}

int TKTRLANServerClientsList::UnheardRows() const {
    return RowsOfKind(&TKTRLANServerClientsListItem::Unheard);
}

int TKTRLANServerClientsList::DropUnheardRows(int64_t Now, int64_t AfterMS) {
    return DropUnusedRows(Now, AfterMS, &TKTRLANServerClientsListItem::Unheard, std::numeric_limits<int>::max());
}

int TKTRLANServerClientsList::SelfJoinedRows() const {
    return RowsOfKind(&TKTRLANServerClientsListItem::SelfJoined);
}

int TKTRLANServerClientsList::RowsOfKind(bool (TKTRLANServerClientsListItem::*Kind)() const) const {
    const std::lock_guard<std::recursive_mutex> lock(FLock);
    return int(std::count_if(FClients.begin(), FClients.end(),
                             [Kind](const TEntry& E) { return E.Item && (E.Item->*Kind)(); }));
}

// These rows take up places that DropSelfJoinedRows cannot win back.
int TKTRLANServerClientsList::SelfJoinedRowsSetByOperator() const {
    const std::lock_guard<std::recursive_mutex> lock(FLock);
    return int(std::count_if(FClients.begin(), FClients.end(), [](const TEntry& E) {
        return E.Item && E.Item->SelfJoined() && E.Item->SetByOperator();
    }));
}

int TKTRLANServerClientsList::DropSelfJoinedRows(int64_t Now, int64_t AfterMS, int Count) {
    return DropUnusedRows(Now, AfterMS, &TKTRLANServerClientsListItem::SelfJoined, Count);
}

int TKTRLANServerClientsList::DropUnusedRows(int64_t Now, int64_t AfterMS,
                                             bool (TKTRLANServerClientsListItem::*Kind)() const, int Count) {
    const std::lock_guard<std::recursive_mutex> lock(FLock);
    // The operator's settings on a row are the operator's work: such a row
    // stays until the operator deletes it.
    std::vector<const TKTRLANServerClientsListItem*> dropping;
    for (const TEntry& e : FClients) {
        const TKTRLANServerClientsListItem* item = e.Item;
        // The age limit is inclusive: with Now at 61000 and AfterMS at 60000, a row unused since
        // 1000 goes and one unused since 1001 stays.
        if (item && (item->*Kind)() && !item->SetByOperator() && !item->OperatorChanging() && item->Unused() &&
            Now - item->UnusedSince() >= AfterMS)
            dropping.push_back(item);
    }
    // Oldest first, so that the cut to Count spares the most recently used: for rows unused since
    // 100, 50 and 70 and a Count of 2, those of 50 and 70 go. A negative Count sets no limit.
    std::stable_sort(dropping.begin(), dropping.end(),
                     [](const TKTRLANServerClientsListItem* A, const TKTRLANServerClientsListItem* B) {
                         return A->UnusedSince() < B->UnusedSince();
                     });
    if (Count >= 0 && dropping.size() > size_t(Count))
        dropping.resize(size_t(Count));
    int dropped = 0;
    // Each row's index is searched anew because every deletion shifts the ones behind it. The
    // collected pointer is only compared here, not followed.
    for (const TKTRLANServerClientsListItem* item : dropping) {
        for (int i = 0; i < int(FClients.size()); ++i)
            if (FClients[size_t(i)].Item == item) {
                dropped += Delete(i) ? 1 : 0;
                break;
            }
    }
    return dropped;
}

bool TKTRLANServerClientsList::Delete(int Index) {
    const std::lock_guard<std::recursive_mutex> lock(FLock);
    if (Index < 0 || Index >= int(FClients.size()))
        return false;
    TKTRLANServerClientsListItem* item = FClients[size_t(Index)].Item;
    // A row with either connection still assigned is refused, even if that connection is closed;
    // the pointers have to be cleared first.
    if (!item || item->AssignedTCPClient() || item->AssignedStreamingTCPClient())
        return false;
    for (size_t i = 0; i < FClientsSortedByName.size(); ++i)
        if (FClientsSortedByName[i].Item == item) {
            FClientsSortedByName.erase(FClientsSortedByName.begin() + std::ptrdiff_t(i));
            break;
        }
    // Removes every tag that leads to this row, so TagOf cannot return a deleted item.
    for (auto it = FTags.begin(); it != FTags.end();)
        it = it->second == item ? FTags.erase(it) : std::next(it);
    FClients.erase(FClients.begin() + std::ptrdiff_t(Index));
    // The listener is called when the row has left both lists but still exists, so it can let go
    // of its own references before the delete.
    if (FParent && FParent->OnClientItemGoing)
        FParent->OnClientItemGoing(item);
    delete item;
    return true;
}

} // namespace marlith
