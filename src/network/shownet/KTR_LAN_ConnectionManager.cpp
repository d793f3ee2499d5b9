/*
 * Formats and cuts up show-network message text, holds the replaceable hooks that other parts of
 * the program install, and owns the one connection manager. Text reading is a chain of thin static
 * wrappers over the shared message helpers, so it needs no manager object. A status string starts
 * with the installed media hook, whose snapshot goes with the current time into a static
 * formatter. Hooks and the projects folder share one mutex, while the manager pointer has its own.
 */
#include "network/shownet/KTR_LAN_ConnectionManager.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/MessageText.h"
#include "network/links/Network_Neighborhood.h"
#include "network/links/Network_TextHelpers.h"

#include <cmath>
#include <mutex>

namespace marlith {

namespace {

// Guards the two hooks, the folder and its flag below. It is not recursive, so code holding it
// must not call a function here that locks it again.
std::mutex KTRNETHookLock;
TKTRNETMediaStateProc KTRNETMediaStateSource;
TKTRNETUndoFolderProc KTRNETUndoFolderSource;
QString KTRNETClientProjectsFolder;
// While false, the folder above is ignored and the path is derived from the documents folder on
// each call.
bool KTRNETClientProjectsFolderSet = false;

TKTR_LANConnectionManager* KTRNETManagerInstance = nullptr;
std::mutex KTRNETManagerCreateLock;

const QString& KTRNETManagerUnitName() {
    static const QString name = QStringLiteral("FKTR_LANConnectionManager");
    return name;
}

} // namespace

QString KTRNETStartTag() {
    return QStringLiteral("^");
}

QString KTRNETEndTag() {
    return MessageEndTag();
}

QString KTRNETVersionMismatchText(int PeerProtocolVersion) {
    // At most three significant digits and one decimal.
    const double peer = PeerProtocolVersion / 100.0;
    QString peerText;
    // The thresholds sit where rounding would add a digit: 530 gives "5.3", 12345 (123.45) gives
    // "123.0", and 100000 (1000) gives "1.00E+03".
    if (std::fabs(peer) >= 999.5)
        peerText = QString::number(peer, 'E', 2);
    else if (std::fabs(peer) >= 99.95)
        peerText = QString::number(std::round(peer), 'f', 0) + QStringLiteral(".0");
    else
        peerText = QString::number(peer, 'f', 1);
    return QStringLiteral("Version mismatch [Self: ") + QStringLiteral("5.30") +
           QStringLiteral("  Server: ") + peerText + QStringLiteral("] disconnecting...");
}

bool CheckKTRNETPendingInput(const QString& InputStr, QString& Reason) {
    // The limit itself still passes: 16777216 characters are accepted, one more is refused. Reason
    // is written only on refusal.
    if (InputStr.size() <= KTRNETMaxPendingInputChars)
        return true;
    Reason = QStringLiteral("Input-data ERROR: ") + QString::number(InputStr.size()) +
             QStringLiteral(" characters without a complete message (limit ") +
             QString::number(KTRNETMaxPendingInputChars) + QStringLiteral(") -> closing connection");
    return false;
}

void SetKTRNETMediaStateProc(TKTRNETMediaStateProc Proc) {
    const std::lock_guard<std::mutex> lock(KTRNETHookLock);
    KTRNETMediaStateSource = std::move(Proc);
}

QString KTRNET_ClientProjectsPath() {
    {
        // The inner block releases the lock before the documents folder is looked up, so only the
        // stored values are read under it.
        const std::lock_guard<std::mutex> lock(KTRNETHookLock);
        if (KTRNETClientProjectsFolderSet)
            return KTRNETClientProjectsFolder;
    }
    const QString docs = Path_Documents();
    // An unknown documents folder gives an empty result, not a path starting at the root.
    return docs.isEmpty() ? QString() : docs + QStringLiteral("/KTR-NET Projects");
}

void SetKTRNET_ClientProjectsPath(const QString& Path) {
    QString p = Path;
    // "/data/show//" becomes "/data/show"; the size test keeps a lone "/" from being emptied.
    while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\'))))
        p.chop(1);
    const std::lock_guard<std::mutex> lock(KTRNETHookLock);
    KTRNETClientProjectsFolder = p;
    // An empty path therefore switches back to the default folder.
    KTRNETClientProjectsFolderSet = !p.isEmpty();
}

void SetKTRNETUndoFolderProc(TKTRNETUndoFolderProc Proc) {
    const std::lock_guard<std::mutex> lock(KTRNETHookLock);
    KTRNETUndoFolderSource = std::move(Proc);
}

QString KTRNETCurrentUndoFolder() {
    TKTRNETUndoFolderProc proc;
    {
        const std::lock_guard<std::mutex> lock(KTRNETHookLock);
        // The hook is copied under the lock and called after its release, so it may take time or
        // call the setters without deadlock. A call can thus still be running after the hook was
        // replaced, and whatever it captured must live that long.
        proc = KTRNETUndoFolderSource;
    }
    return proc ? proc() : QString();
}

// ---------------------------------------------------------------------------

TKTR_LANConnectionManager::TKTR_LANConnectionManager() = default;

// Defined here and not in the header because destroying the unique_ptr member needs the complete
// TNetworkNeighborhood type, which the header only declares.
TKTR_LANConnectionManager::~TKTR_LANConnectionManager() = default;

bool TKTR_LANConnectionManager::ExtractCommandString(const QString& CommandStr, QString& InputStr,
                                                     QString& ParamStr, bool HasEndTag) {
    return ExtractMessageText(CommandStr, InputStr, ParamStr, HasEndTag);
}

bool TKTR_LANConnectionManager::KeywordHasEndTag(const QString& CommandStr) {
    // back() must not be called on an empty string.
    if (CommandStr.isEmpty())
        return false;
    const QChar last = CommandStr.back();
    if (last == QLatin1Char('=') || last == QLatin1Char(':') || last == QLatin1Char('['))
        return true;
    // These two end in the degree sign, so the last-character test above misses them; the match is
    // exact, including case.
    return CommandStr == QStringLiteral(u"^SendGlobalColorManagementStatus\u00B0") ||
           CommandStr == QStringLiteral(u"^SendLiveClockSlaveStatus\u00B0");
}

QString TKTR_LANConnectionManager::ExtractToNextSpacer(QString& InputStr) {
    return ExtractToNextSpacer_Ext(InputStr, QStringLiteral(";"), false);
}

QString TKTR_LANConnectionManager::ExtractToNextSpacer_A(QString& InputStr, bool AllowCompleteDelete) {
    return ExtractToNextSpacer_Ext(InputStr, QStringLiteral(";"), AllowCompleteDelete);
}

QString TKTR_LANConnectionManager::ExtractToNextSpacer_Ext(QString& InputStr, const QString& Spacer,
                                                           bool AllowCompleteDelete) {
    return ExtractFieldText(InputStr, Spacer, AllowCompleteDelete);
}

void TKTR_LANConnectionManager::DeleteForeigenCharsFromInputStr(QString& InputStr) {
    if (InputStr.isEmpty())
        return;
    const qsizetype p = InputStr.indexOf(QLatin1Char('^'));
    // Covers both cases that need no cut: -1 when there is no "^" and 0 when the text already
    // starts with it. "ab^CS" becomes "^CS".
    if (p > 0)
        InputStr.remove(0, p);
}

QString TKTR_LANConnectionManager::CompleteStatusString(int ClientDelayMS, bool aStretchOutputToScreen,
                                                        bool aSyncToPCClockNoAudio, int aSyncMode_NETClient) {
    TKTRNETMediaStateProc proc;
    {
        const std::lock_guard<std::mutex> lock(KTRNETHookLock);
        proc = KTRNETMediaStateSource;
    }
    // Without an installed hook the default-constructed state is reported.
    const TKTRNETMediaState media = proc ? proc() : TKTRNETMediaState{};
    return CompleteStatusStringAt(media, QDateTime::currentDateTime(), ClientDelayMS, aStretchOutputToScreen,
                                  aSyncToPCClockNoAudio, aSyncMode_NETClient);
}

// Takes the state and time as arguments, so equal input gives equal text, with no lock or clock
// involved.
QString TKTR_LANConnectionManager::CompleteStatusStringAt(const TKTRNETMediaState& Media,
                                                          const QDateTime& Now, int ClientDelayMS,
                                                          bool aStretchOutputToScreen,
                                                          bool aSyncToPCClockNoAudio,
                                                          int aSyncMode_NETClient) {
    const QString sep = QStringLiteral(";");
    const auto flag = [](bool b) { return b ? QStringLiteral("-1") : QStringLiteral("0"); };
    // The delay is widened to 64 bits before multiplying, since a 32-bit product would overflow
    // above 214748 ms; 250 ms gives 2500000. The rate passes through float, which limits it to
    // single precision before it is printed.
    return QStringLiteral("CS") + QString::number(int(Media.Status)) + sep +
           QString::number(Media.PlayPosition) + sep + QString::number(int64_t(ClientDelayMS) * 10000) + sep +
           nethelp::FloatToStrFixed(double(float(Media.PlaybackRate)), 7) + sep +
           nethelp::GermanDateTimeText(Now) + sep + flag(aStretchOutputToScreen) + sep +
           flag(aSyncToPCClockNoAudio) + sep + QString::number(aSyncMode_NETClient) + sep;
}

// ---------------------------------------------------------------------------

TKTR_LANConnectionManager* GetLANConnectionManager() {
    // Check and creation happen under one lock, so threads calling at the same time get the same
    // object. The caller must not delete the returned pointer.
    const std::lock_guard<std::mutex> lock(KTRNETManagerCreateLock);
    if (!KTRNETManagerInstance)
        KTRNETManagerInstance = new TKTR_LANConnectionManager;
    return KTRNETManagerInstance;
}

void Initialize_KTR_LAN_ConnectionManager() {
    // Creates the manager ahead of its first use; the result is not needed here.
    if (StartupManager_Enter(KTRNETManagerUnitName()))
        GetLANConnectionManager();
}

void Finalize_KTR_LAN_ConnectionManager() {
    if (IsFirstInstance()) {
        // Pointers handed out earlier become invalid here, so their users must have stopped.
        // Clearing the pointer prevents a second delete, but a later GetLANConnectionManager call
        // would create a new manager.
        const std::lock_guard<std::mutex> lock(KTRNETManagerCreateLock);
        delete KTRNETManagerInstance;
        KTRNETManagerInstance = nullptr;
    }
    // Runs in every instance, after any deletion, and uses the same unit name as the enter call.
    StartupManager_Leave(KTRNETManagerUnitName());
}

} // namespace marlith
