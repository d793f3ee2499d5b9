/*
 * Fetches files from the show server and puts them in place on this client. Commands arrive
 * through HandleMessage, file bytes through the stream socket into one temporary file, and
 * IdleStep finishes a full transfer by moving that file over its target and then starts the next
 * queued job. ReceiveFileFromServer does the same work as a blocking call: it sends the request,
 * handles events and idle passes while it waits, and judges the outcome from the shared state.
 * That state (temporary stream, announced name and size, in-progress flag and time-outs) is
 * changed by message handlers, socket data and idle passes alike, so the order in which it is set
 * and cleared matters. Install has to run before messages, data or idle passes reach the object.
 */
#include "network/shownet/KTR_LAN_ClientDownload.h"

#include "core/Global_Log.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "core/SearchPath_Manager.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ClientInterpreter.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/SimpleTCP.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace marlith {

namespace ktrnet_download {

constexpr int VK_ESCAPE_KEY = 0x1B;
// Data that comes before its announcement (the two connections race) is
// kept up to this much; more is broken off and not written.
constexpr int64_t MaxUnannouncedBytes = 16LL * 1024 * 1024;
// A transfer makes progress only with this much data (or its last bytes):
// a server that trickles a few bytes at a time does not hold the download
// open beyond its time-outs.
constexpr int64_t DownloadProgressBytes = 64 * 1024;
// Room left on the download folder's file system beyond an announced file.
constexpr int64_t DownloadFreeSpaceReserve = 64LL * 1024 * 1024;
// A download without progress for this long is given up, even when the
// caller's time-out is shorter: a stalled transfer is asked again twice.
constexpr int64_t DownloadStallGiveUpMS = 30000;

// Whole kilobytes, rounded down, in the system's number format: 1023 bytes show as 0 and 1536 as
// 1.
QString DlKB(int64_t Bytes) {
    return QLocale::system().toString(qlonglong(Bytes / 1024));
}

QString DlBareName(const QString& Name) {
    return ExtractFileNameAny(Name);
}

// Only the last path component counts, without regard to case. The server's spelling of a path and
// the mapped local path therefore match, and so do two files of the same name in different
// folders.
bool DlSameBareName(const QString& A, const QString& B) {
    return DlBareName(A).compare(DlBareName(B), Qt::CaseInsensitive) == 0;
}

// FILETIME (100-ns units since 1601, UTC) of a file's last write; 0 when it
// does not exist.
int64_t FileTimeOf(const QFileInfo& Info) {
    if (!Info.exists())
        return 0;
    // A millisecond holds 10000 units of 100 ns, and the constant is the distance from 1601 to
    // 1970 in those units. One second after the start of 1970 gives 1000 * 10000 +
    // 116444736000000000 = 116444736010000000.
    return Info.lastModified().toMSecsSinceEpoch() * 10000 + 116444736000000000LL;
}

// Value stays untouched when the text is no number, so the caller's initial value survives a
// failure: OnSendFileFrom keeps its -1 that way.
bool DlReadInt64(const QString& Field, int64_t& Value) {
    bool ok = false;
    const qlonglong v = Field.trimmed().toLongLong(&ok);
    if (ok)
        Value = v;
    return ok;
}

// Copies Temp next to Target, writes it to disk and renames it over Target.
bool CopyAcross(const QString& Temp, const QString& Target) {
    // The copy goes beside the target so that the closing rename stays within one file system. A
    // leftover from an earlier try has to go first, because QFile::copy does not overwrite an
    // existing file.
    const QString side = Target + QStringLiteral(".ktrnet-part");
    QFile::remove(side);
    if (!QFile::copy(Temp, side))
        return false;
    const int fd = ::open(QFile::encodeName(side).constData(), O_RDWR);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    // The rename comes only after fsync succeeded, so the target name does not switch to contents
    // that may not have reached the disk. On failure the old target is still whole and Temp is
    // kept for another attempt.
    if (!synced || std::rename(QFile::encodeName(side).constData(), QFile::encodeName(Target).constData()) != 0) {
        QFile::remove(side);
        return false;
    }
    QFile::remove(Temp);
    return true;
}

} // namespace ktrnet_download

using namespace ktrnet_download;

TKTRLANClientDownload::TKTRLANClientDownload(TKTRLANClientEngine& Client, TKTRLANClientInterpreter& Interpreter)
    : C(Client), I(Interpreter) {}

TKTRLANClientDownload::~TKTRLANClientDownload() {
    // The handlers set by Install capture this object, so they are taken out of the socket, the
    // engine and the interpreter before it goes; a later callback would otherwise run on a
    // destroyed object.
    if (TSimpleTCPClient* s = C.StreamSocket()) {
        s->SetOnDataAvailable(nullptr);
        s->SetOnDisconnected(nullptr);
        s->SetOnConnected(nullptr);
        s->SetOnError(nullptr);
    }
    C.SetFileSynchronisationStep(nullptr);
    C.SetFileInPlace(nullptr);
    I.SetDeferredMessage(nullptr);
    // This closes the temporary file but does not delete it. A leftover does no harm to the next
    // transfer, which opens the same name with Truncate.
    FDownloadFileTemporaryStream.reset();
}

// StreamSocket() must already return a socket here, since it is used without a test. The lambdas
// hold a plain pointer to this object, which the destructor takes back.
void TKTRLANClientDownload::Install() {
    TSimpleTCPClient* s = C.StreamSocket();
    s->SetOnDataAvailable([this](QObject*, int DataSize) { StreamDataAvailable(DataSize); });
    s->SetOnConnected([this](QObject*) {
        Log(QStringLiteral("Stream client connected"));
        C.SetDownloadStatus(QStringLiteral("Stream client connected"));
        const int64_t now = ProgramClockMS();
        C.FDownloadFileSocketRetryConnection = 0;
        C.NextStreamingSocketRetryConnectionTime = now + 3000;
        ++C.FDownloadSocket_ConnectedCount;
        // IdleStep asks for the project name once this time has come, five seconds after the
        // stream connected.
        C.ForceRequestProjectNameTime = now + 5000;
        ResetNETEditing();
    });
    s->SetOnDisconnected([this](QObject*) {
        if (C.Host().ProgramNotRunning())
            return;
        Log(QStringLiteral("Stream client disconnected"));
        C.SetDownloadStatus(QStringLiteral("Stream client disconnected"));
        // A value other than 0 also suspends the stall tests in IdleStep, which run only while no
        // reconnection is pending. A disabled client asks for no reconnection.
        C.FDownloadFileSocketRetryConnection = C.Enabled() ? 1 : 0;
    });
    s->SetOnError([this](QObject*, TSocket, int, const QString& Msg) {
        Log(QStringLiteral("Stream client error: ") + Msg);
        C.SetDownloadStatus(Msg);
        C.StreamSocket()->SetConnected(false);
        C.FDownloadFileSocketRetryConnection = 1;
        C.NextIdleActionTime_UpdateStatus = 0;
    });
    C.SetFileSynchronisationStep([this](TKTRLANClientEngine&, int64_t Now) { IdleStep(Now); });
    C.SetFileInPlace(
        [this](TKTRLANClientEngine&, const QString& Name, const QByteArray& Bytes) { ReceiveFileInPlace(Name, Bytes); });
    // HandleMessage gets the first look at each deferred message. Only a keyword it does not know
    // falls through to the comparisons below, and a keyword unknown here too is dropped without a
    // word.
    I.SetDeferredMessage([this](const QString& Keyword, QString& Param) {
        if (HandleMessage(Keyword, Param))
            return;
        TKTR_LANConnectionManager* m = GetLANConnectionManager();
        if (Keyword == QLatin1String("^Deliver_LiveClockStreamTimes="))
            m->LiveClockStreams_EvaluateSyncString(Param);
        else if (Keyword == QLatin1String("^SendLiveStreamBaseTime="))
            m->LiveStreamPlayers_EvaluateStreamBaseTime(Param);
        else if (Keyword == QLatin1String("^DeliverDeviceEnabledStatus="))
            TKTR_LANConnectionManager::EvaluateSendDevicesONOFFStatusString(Param, C.Host());
        else if (Keyword == QLatin1String("^SendHeadConfig=["))
            ApplyHeadConfiguration(Param);
    });
}

// The remembered string is either the last configuration that was applied successfully or empty
// after a failure, so it does not hold a text that was refused.
void TKTRLANClientDownload::ApplyHeadConfiguration(const QString& Text) {
    if (GetLANConnectionManager()->EvaluateMultiheadConfigurationString(Text, true, true, C.Host())) {
        C.ChangeMultiheadConfig = false;
        C.Actual_MultiheadConfigurationString = Text;
        C.SetStatusCaption(QStringLiteral("Updating Multihead configuration OK"));
    } else {
        // Applied again when the server sends it again.
        C.Actual_MultiheadConfigurationString.clear();
        C.SetStatusCaption(QStringLiteral("Updating Multihead configuration FAILED"));
    }
}

void TKTRLANClientDownload::Log(const QString& Text) const {
    CallLogHook(Text, true, QString::fromLatin1(KTRLANClientLogSource), false);
}

void TKTRLANClientDownload::Show(const QString& Text) {
    FDownloadInformation = Text;
    C.SetDownloadInformationCaption(Text);
}

void TKTRLANClientDownload::SendNow(const QString& Text) {
    C.SendCommandString(Text);
    C.SendCommandString_Flush();
}

// The name is fixed, so there is room for one transfer at a time; the in-progress flags keep a
// second one from starting. With no projects path the result is a bare name relative to the
// working directory.
QString TKTRLANClientDownload::DownloadTempFileName() {
    QString folder = KTRNET_ClientProjectsPath();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("KTR_DownloadInProgress.tmp");
}

// The stream is closed before the file is removed. The name is cleared even when the deletion was
// not permitted or failed, and the next data then chooses it afresh. Announced name, size and
// time-outs stay as they are; DropDownload resets those too.
void TKTRLANClientDownload::CloseAndDeleteTemp() {
    FDownloadFileTemporaryStream.reset();
    if (!FDownloadFileTemporaryFileName.isEmpty() && QFileInfo::exists(FDownloadFileTemporaryFileName) &&
        KTRNETPeerFileAllowed(FDownloadFileTemporaryFileName, QStringLiteral("delete")))
        QFile::remove(FDownloadFileTemporaryFileName);
    FDownloadFileTemporaryFileName.clear();
}

// Setting the flag makes stop() true in ReceiveFileFromServer and its result a failure. Names are
// compared without folders because the caller may hold the server's spelling while the wait holds
// a local path.
void TKTRLANClientDownload::EndWaitForRefused(const QString& Name) {
    // A wait for this very file would otherwise run on to its time-out for
    // data that never comes.
    if (C.ReceiveFileFromServer_InProgress && DlSameBareName(Name, FReceiveFileFromServer_Internal_FileName))
        FCancelDownload = true;
}

// Brings the transfer state back to idle without telling anyone: callers send the BREAK command
// themselves. It clears FDownloadFileName, so a caller that still needs the name must copy it
// first.
void TKTRLANClientDownload::DropDownload() {
    CloseAndDeleteTemp();
    FDownloadFileSize = 0;
    FDownloadFileName.clear();
    I.FDownloadFileInProgress = false;
    I.FDownloadFileTransferTimeOut = 0;
    ClientToServerRequestInProgress_TimeOut = 0;
}

// ---------------------------------------------------------------------------
// Stream socket

void TKTRLANClientDownload::StreamDataAvailable(int DataSize) {
    TSimpleTCPClient* s = C.StreamSocket();
    if (C.Host().ProgramNotRunning() || !s || DataSize <= 0)
        return;
    const int64_t now = ProgramClockMS();
    // Stamped before the read, because IdleStep takes ten seconds without a new stamp as a silent
    // connection and asks for a reconnect.
    C.FStreamingSocketLastRead = now;
    QByteArray buffer(DataSize, Qt::Uninitialized);
    const int n = s->Receive(buffer.data(), DataSize, false);
    if (n <= 0)
        return;
    // The count is what Receive really delivered, not the announced DataSize. The confirmation
    // goes out before the bytes are judged, so data that TakeStreamData then ignores or refuses is
    // confirmed as well.
    const QString confirm = QStringLiteral("Confirming incoming data (%1 bytes)").arg(n);
    s->SendWide(confirm.constData(), int(confirm.size()));
    TakeStreamData(buffer.constData(), n, now);
}

void TKTRLANClientDownload::TakeStreamData(const char* Data, int Size, int64_t Now) {
    const int n = Size;
    const int64_t now = Now;
    if (n <= 0)
        return;
    // The array only refers to the caller's memory and copies nothing, so it must not be kept
    // beyond this call.
    const QByteArray buffer = QByteArray::fromRawData(Data, n);
    QString status = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    // Data is wanted when a file was announced or when a blocking call waits for one. The second
    // case lets bytes in that overtake their announcement; without either, they are discarded.
    if (!(I.FDownloadFileInProgress || C.ReceiveFileFromServer_InProgress)) {
        C.SetDownloadInformationCaption(status + QStringLiteral(" Ignoring ") + DlKB(n) +
                                        QStringLiteral(" KB of received data."));
        return;
    }
    if (!FDownloadFileTemporaryStream) {
        if (FDownloadFileTemporaryFileName.isEmpty())
            FDownloadFileTemporaryFileName = DownloadTempFileName();
        if (!KTRNETPeerFileAllowed(FDownloadFileTemporaryFileName, QStringLiteral("create")))
            return;
        // The file is created with the first bytes, not with the announcement, so an open stream
        // means that data has arrived. Truncate removes whatever an earlier transfer left under
        // the same name.
        auto f = std::make_unique<QFile>(FDownloadFileTemporaryFileName);
        if (!f->open(QIODevice::ReadWrite | QIODevice::Truncate)) {
            Log(QStringLiteral("Download error: cannot create ") + FDownloadFileTemporaryFileName + QStringLiteral(": ") +
                f->errorString());
            return;
        }
        FDownloadFileTemporaryStream = std::move(f);
    }
    QFile& f = *FDownloadFileTemporaryStream;
    qint64 take = n;
    // Data that no announcement covers is kept up to MaxUnannouncedBytes
    // (it may come just before its announcement); beyond that the server is
    // asked to stop and the temporary file goes, so that a server that goes
    // on sending fills no disk.
    if (!I.FDownloadFileInProgress && f.pos() + take > MaxUnannouncedBytes) {
        // The limit is 16777216 bytes. With 16700000 held, a block of 65536 makes 16765536 and is
        // kept; the next one would make 16831072 and ends up here. The wait itself is not
        // cancelled by this, only its data is thrown away.
        const QString text = QStringLiteral("Download error: Ignoring ") + DlKB(f.pos() + take) +
                             QStringLiteral(" KB of received data.");
        Log(text);
        Show(text);
        if (C.SocketConnected())
            C.SendCommandString(QStringLiteral("^SendFileBREAK°"));
        CloseAndDeleteTemp();
        ProgressPosition = 0;
        return;
    }
    // The temporary file never outgrows the announced size: the excess is
    // an error that breaks the download off.
    if (I.FDownloadFileInProgress && FDownloadFileSize > 0 && f.pos() + take > FDownloadFileSize) {
        // Reaching the announced size exactly is allowed: with 1000 announced and 900 held, 100
        // more bytes pass and 101 break the download off. The messages are built before
        // DropDownload because that clears the name.
        Log(QStringLiteral("Download ERROR: ") + DlBareName(FDownloadFileName) +
            QStringLiteral(" FAILED (more data than announced)"));
        Show(QStringLiteral("Download ERROR: ") + DlBareName(FDownloadFileName) + QStringLiteral(" FAILED"));
        ProgressPosition = 0;
        if (C.SocketConnected())
            SendNow(QStringLiteral("^SendFileBREAK°"));
        DropDownload();
        return;
    }
    // A write that takes less than it was given (a full disk) leaves a gap
    // that the following bytes would close shifted: the download breaks off
    // rather than complete a file that is not the server's.
    const qint64 put = f.write(buffer.constData(), take);
    if (put != take) {
        // Copied because DropDownload clears FDownloadFileName and EndWaitForRefused still needs
        // the name afterwards. Before an announcement there is only the name the blocking call
        // waits for.
        const QString name = FDownloadFileName.isEmpty() ? FReceiveFileFromServer_Internal_FileName : FDownloadFileName;
        Log(QStringLiteral("Download ERROR: ") + DlBareName(name) +
            QStringLiteral(" FAILED (%1 of %2 bytes written: ").arg(std::max<qint64>(put, 0)).arg(take) +
            f.errorString() + QLatin1Char(')'));
        Show(QStringLiteral("Download ERROR: ") + DlBareName(name) + QStringLiteral(" FAILED"));
        ProgressPosition = 0;
        if (C.SocketConnected())
            SendNow(QStringLiteral("^SendFileBREAK°"));
        DropDownload();
        EndWaitForRefused(name);
        return;
    }
    const int64_t written = f.size();
    // The transfer's time-outs move on with real progress only.
    FBytesSinceProgress += take;
    // With blocks of 40 KB the first does not count, the second brings the sum to 80 KB, which
    // moves the time-outs on and starts the sum at 0 again; the surplus is not carried over. The
    // second condition lets the end of a file count even when fewer than 64 KB came since the last
    // step.
    if (FBytesSinceProgress >= DownloadProgressBytes || (FDownloadFileSize > 0 && written >= FDownloadFileSize)) {
        FBytesSinceProgress = 0;
        FLastDownloadProgress = now;
        I.FDownloadFileTransferTimeOut = now + 10000;
        FDownloadFileNextTimeToRequestFromPos = now + 10000;
    }
    status += QStringLiteral(" Receiving data: (") + DlKB(written) + QStringLiteral(" KB");
    if (FDownloadFileSize <= 0)
        status += QStringLiteral(" ...");
    else
        status += QStringLiteral(" of ") + DlKB(FDownloadFileSize) + QStringLiteral(" KB");
    status += FDownloadFileName.isEmpty() ? QStringLiteral(")") : QStringLiteral(")  ") + DlBareName(FDownloadFileName);
    // Progress is in hundredths of a percent, 10000 being complete: 250000 of 1000000 bytes give
    // 2500. An unknown size shows as 0 and also avoids a division by zero.
    ProgressPosition = FDownloadFileSize <= 0 ? 0 : int(written * 10000 / FDownloadFileSize);
    FDownloadInformation = status;
    C.SetDownloadInformationCaption(status);
}

// ---------------------------------------------------------------------------
// Server messages

bool TKTRLANClientDownload::HandleMessage(const QString& Keyword, QString& Param) {
    // False means only that the keyword is unknown here, which lets the handler in Install try its
    // own. A message whose handling throws a standard exception is logged and still counts as
    // handled.
    try {
        if (Keyword == QLatin1String("^SendProjectName="))
            ProjectCheck(Param, ProgramClockMS());
        else if (Keyword == QLatin1String("^CloseProjectName=")) {
            // An empty or already listed name adds nothing, but the list is worked through in
            // either case.
            if (!Param.isEmpty() && !FProjectsToCloseList.contains(Param, Qt::CaseInsensitive)) {
                FProjectsToCloseList.append(Param);
                FProjectsToCloseList.sort(Qt::CaseInsensitive);
            }
            CloseProjectsInList(false);
        } else if (Keyword == QStringLiteral("^ForceClientFilesUpdate°"))
            ForceClientFilesUpdate();
        else if (Keyword == QLatin1String("^AddFileToSyncList=")) {
            if (!Param.isEmpty() && !C.ClientFilesUpdate_FileList.contains(Param, Qt::CaseInsensitive)) {
                C.ClientFilesUpdate_FileList.append(Param);
                C.ClientFilesUpdate_FileList.sort(Qt::CaseInsensitive);
            }
        } else if (Keyword == QLatin1String("^ForceFileUpload=")) {
            // The two lists differ in what IdleStep does with them. Names here are mapped to local
            // paths and fetched without comparison, while names in ClientFilesUpdate_FileList are
            // normally checked against the server's size and time first.
            const QString local = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(Param, true, false);
            if (!local.isEmpty() && !ClientFilesToDownload_FileList.contains(local, Qt::CaseInsensitive)) {
                ClientFilesToDownload_FileList.append(local);
                ClientFilesToDownload_FileList.sort(Qt::CaseInsensitive);
            }
        } else if (Keyword == QLatin1String("^SendNETEditBaseLevelIndex="))
            OnNETEditBaseLevelIndex(Param);
        else if (Keyword == QLatin1String("^SendNETEditExecute="))
            OnNETEditExecute(Param);
        else if (Keyword == QLatin1String("^SendFile="))
            OnSendFile(Param);
        else if (Keyword == QLatin1String("^SendFileFrom="))
            OnSendFileFrom(Param);
        else if (Keyword == QLatin1String("^DeliverFileInfos="))
            OnDeliverFileInfos(Param);
        else if (Keyword == QLatin1String("^DeliverFileInfosBREAK:")) {
            FCancelDownload = true;
            ReceivedFileInfosBREAK = true;
            const QString text = QStringLiteral("Received file infos BREAK [") + C.ClientFilesUpdate_CurrentFileName +
                                 QLatin1Char(']');
            Show(text);
            Log(text);
            // IdleStep starts nothing new before this time, which leaves a pause of one second
            // after the break. Clearing the current name below then lets it go on to the next
            // file.
            FDownloadFileNextTimeToRequestFromPos = ProgramClockMS() + 1000;
            C.ClientFilesUpdate_CurrentFileName.clear();
            I.FDownloadFileTransferTimeOut = 0;
        } else if (Keyword == QStringLiteral("^SendFileBREAKProcessed°") ||
                   Keyword == QStringLiteral("^SendFileBREAK°")) {
            // Ends a blocking wait, whose stop() tests this flag. Outside a wait it has no lasting
            // effect, because ReceiveFileFromServer resets it at its start.
            FCancelDownload = true;
            ReceivedDownloadBREAK = true;
            I.FDownloadFileInProgress = false;
            I.FDownloadFileTransferTimeOut = 0;
            CloseAndDeleteTemp();
            Show(QStringLiteral("Received BREAK !"));
            Log(QStringLiteral("Received BREAK !"));
        } else
            return false;
    } catch (const std::exception& e) {
        Log(Keyword + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    }
    return true;
}

// Takes the announcement of a file, its size followed by its name. An accepted one is answered
// with START, a refused one with BREAK, and the state that TakeStreamData checks its bytes against
// is set here.
void TKTRLANClientDownload::OnSendFile(QString& P) {
    int64_t size = 0;
    const bool sizeOk = DlReadInt64(TKTR_LANConnectionManager::ExtractToNextSpacer(P), size);
    const QString name = P;
    P.clear();
    // The same size and bare name announced again leave the temporary file alone. Bytes that came
    // before the first announcement also stay, since the in-progress flag is still false then;
    // they are the beginning of this file.
    if (I.FDownloadFileInProgress && (size != FDownloadFileSize || !DlSameBareName(name, FDownloadFileName))) {
        Show(QStringLiteral("Current download aborted for new one: ") + name);
        CloseAndDeleteTemp();
    }
    if (!sizeOk) {
        Show(QStringLiteral("KTR-NET Download init failed: EConvertError: ") + name);
        DropDownload();
        SendNow(QStringLiteral("^SendFileBREAK°"));
        return;
    }
    // A size above the setting, or above what the download folder can
    // take, is refused before a byte is written.
    if (size > 0) {
        const QStorageInfo storage(QFileInfo(DownloadTempFileName()).absolutePath());
        // Unknown free space becomes -1 and skips the space test, leaving only the configured
        // limit. With 100 MB free, the reserve of 64 MB lets a file of up to 36 MB through.
        const int64_t free = storage.isValid() ? storage.bytesAvailable() : -1;
        QString refusal;
        if (size > C.FMaxDownloadBytes)
            refusal = QStringLiteral("above the limit of %1 MB").arg(C.FMaxDownloadBytes / (1024 * 1024));
        else if (free >= 0 && size > free - DownloadFreeSpaceReserve)
            refusal = QStringLiteral("%1 MB free").arg(free / (1024 * 1024));
        if (!refusal.isEmpty()) {
            Log(QStringLiteral("Download refused (%1 bytes announced, ").arg(size) + refusal + QStringLiteral("): ") +
                name);
            Show(QStringLiteral("Download refused (too large): ") + DlBareName(name));
            DropDownload();
            SendNow(QStringLiteral("^SendFileBREAK°"));
            EndWaitForRefused(name);
            return;
        }
    }
    FDownloadFileSize = size;
    FDownloadFileName = name;
    // An empty file, a negative size or a missing name does not start a transfer and goes to the
    // BREAK branch at the end.
    I.FDownloadFileInProgress = size > 0 && !name.isEmpty();
    if (I.FDownloadFileInProgress) {
        QString local;
        try {
            // An exception leaves local empty, so a name that cannot be mapped is refused by the
            // same test as one that maps to a forbidden place.
            local = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(name, true, false);
        } catch (const EKTRNETPathException& e) {
            Log(QStringLiteral("KTR-NET Download init failed: ") + e.Message());
        }
        // A name that maps outside the client's folders is refused.
        if (local.isEmpty() || !KTRNETPeerFileAllowed(local, QStringLiteral("create"))) {
            Log(QStringLiteral("Download refused (outside the download folders): ") + name);
            DropDownload();
            SendNow(QStringLiteral("^SendFileBREAK°"));
            EndWaitForRefused(name);
            return;
        }
        // From here on the name is the mapped local path, the one CompleteDownload moves the
        // temporary file to.
        FDownloadFileName = local;
        ProgressPosition = 0;
        FBytesSinceProgress = 0;
        FLastDownloadProgress = ProgramClockMS();
        I.FDownloadFileTransferTimeOut = ProgramClockMS() + 10000;
        // Sent last, when size, target and time-outs are in place, so that data sent in answer to
        // it meets a complete state.
        SendNow(QStringLiteral("^SendFileSTART°"));
    } else {
        FDownloadFileSize = 0;
        FDownloadFileName.clear();
        SendNow(QStringLiteral("^SendFileBREAK°"));
    }
}

// Handles the position from which the server continues, the counterpart of the ^RequestFileFrom=
// sent by ReceiveFileFromServer. It needs a running transfer with an open temporary file; without
// one there is nothing to continue and the server is told to stop.
void TKTRLANClientDownload::OnSendFileFrom(QString& P) {
    int64_t pos = -1;
    const bool ok = DlReadInt64(TKTR_LANConnectionManager::ExtractToNextSpacer(P), pos);
    const QString name = P;
    P.clear();
    if (!I.FDownloadFileInProgress || !FDownloadFileTemporaryStream) {
        SendNow(QStringLiteral("^SendFileBREAK°"));
        return;
    }
    QFile& f = *FDownloadFileTemporaryStream;
    // A resume position outside the bytes already written is refused.
    if (!ok || pos < 0 || pos > f.size()) {
        Log(QStringLiteral("Resume position refused (%1 of %2 bytes): ").arg(pos).arg(f.size()) + name);
        SendNow(QStringLiteral("^SendFileBREAK°"));
        return;
    }
    if (!DlSameBareName(name, FDownloadFileName))
        return;
    // Cutting back to the position keeps late bytes from being stored twice. If the request said
    // 500000 and the file grew to 540000 meanwhile, the last 40000 bytes go and are written again
    // from the resumed data. A position beyond the end was refused above because it would leave a
    // gap.
    f.resize(pos);
    f.seek(pos);
    // With 0 here, the next repeated request depends on the transfer time-out alone.
    FDownloadFileNextTimeToRequestFromPos = 0;
}

// Compares the server's size and time for one file with the local copy and requests the file when
// it is needed. An answer is ignored when no name and no request time-out is outstanding, so a
// late one starts nothing.
void TKTRLANClientDownload::OnDeliverFileInfos(QString& P) {
    if (C.ClientFilesUpdate_CurrentFileName.isEmpty() && ClientToServerRequestInProgress_TimeOut == 0)
        return;
    ClientToServerRequestInProgress_TimeOut = 0;
    int64_t size = 0, time = 0;
    if (!DlReadInt64(TKTR_LANConnectionManager::ExtractToNextSpacer(P), size) ||
        !DlReadInt64(TKTR_LANConnectionManager::ExtractToNextSpacer(P), time)) {
        C.ClientFilesUpdate_CurrentFileName.clear();
        return;
    }
    const QString name = P;
    P.clear();
    const QString outstanding = C.ClientFilesUpdate_CurrentFileName;
    // A size and time of -1 ask for the question to be put again. The outstanding name goes to the
    // end of the list, and a later idle pass sends the request anew.
    if (size == -1 && time == -1) {
        Show(QStringLiteral("Received file infos Re-Request for: ") + DlBareName(name) +
             QStringLiteral("  -> re-requesting..."));
        if (!outstanding.isEmpty() && !C.ClientFilesUpdate_FileList.contains(outstanding, Qt::CaseInsensitive))
            C.ClientFilesUpdate_FileList.append(outstanding);
    } else {
        Show(QStringLiteral("Received file infos: ") + DlBareName(name));
        if (DlSameBareName(name, outstanding)) {
            const QString local = TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(name, false, false);
            if (!local.isEmpty()) {
                FReceiveFileFromServer_Internal_FileName = local;
                const QFileInfo info(local);
                // A file is needed when it is missing, older than the server's, or of another
                // size. For a project file the size alone does not count: one with the same or a
                // newer time stays, even if its length differs.
                const bool needs = !info.exists() || FileTimeOf(info) < time ||
                                   (info.size() != size && !IsProjectFile(local, true));
                if (needs && !I.FDownloadFileInProgress && !FDownloadFileTemporaryStream) {
                    const int64_t now = ProgramClockMS();
                    I.FDownloadFileTransferTimeOut = now + 10000;
                    ClientToServerRequestInProgress_TimeOut = now + 10000;
                    // The name leaves both lists before the request, so that the idle step does
                    // not fetch the same file a second time.
                    C.ClientFilesUpdate_FileList.removeAll(local);
                    ClientFilesToDownload_FileList.removeAll(local);
                    SendNow(QStringLiteral("^RequestFile=") + local + KTRNETEndTag());
                } else if (!needs) {
                    I.FDownloadFileTransferTimeOut = 0;
                    // A shader that is up to date may still include files that are not, so those
                    // are queued for a check of their own. ApplyDownloadedFile does the same for a
                    // shader that was just fetched.
                    if (IsShaderFile(local))
                        for (const QString& inc : C.Host().EffectIncludeFiles(local))
                            if (!C.ClientFilesUpdate_FileList.contains(inc, Qt::CaseInsensitive))
                                C.ClientFilesUpdate_FileList.append(inc);
                }
            }
        }
    }
    // An outstanding name blocks IdleStep from starting further work; clearing it lets the queue
    // go on whatever the comparison gave.
    C.ClientFilesUpdate_CurrentFileName.clear();
}

// ---------------------------------------------------------------------------
// Idle step

bool TKTRLANClientDownload::LocalMoveTempFileToDownloadFile(const QString& Temp, const QString& Target,
                                                           int& Attempts) {
    // Tries for about one second with a pause of 1 ms between attempts, which blocks the calling
    // thread for that long in the worst case. Attempts tells the caller how many tries were made,
    // for its log text.
    Attempts = 0;
    if (Temp == Target)
        return true;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1001) {
        ++Attempts;
        // rename() replaces the target in one step; across file systems the
        // copy is written to disk beside the target and renamed over it.
        if (std::rename(QFile::encodeName(Temp).constData(), QFile::encodeName(Target).constData()) == 0)
            return true;
        // errno has to be read directly after rename, before another call can change it. EXDEV
        // means that the two names lie on different file systems, where a rename cannot work;
        // other errors are simply tried again.
        if (errno == EXDEV && CopyAcross(Temp, Target))
            return true;
        QThread::msleep(1);
    }
    return false;
}

void TKTRLANClientDownload::CompleteDownload() {
    // Closing first writes out buffered bytes, so the file that gets moved is complete.
    FDownloadFileTemporaryStream.reset();
    bool success = false;
    const QString target = FDownloadFileName;
    QString info = FDownloadInformation;
    // Starts as false for each completed download; ApplyDownloadedFile later hands the value to
    // the host along with the project to open.
    FProjectWasAlreadyOpened = false;
    if (!KTRNETPeerFileAllowed(target, QStringLiteral("move"))) {
        info += QStringLiteral(" FAILED (outside the download folders)");
    } else if (!CloseProjectToReplace(target)) {
        // The open project keeps its file: the operator's edits in it and
        // the file they belong to stay together.
        info += QStringLiteral(" FAILED (the open project could not be closed; its file stays as it is)");
        Log(info);
    } else {
        const QString folder = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(folder)) {
            info += QStringLiteral(" FAILED (could not create destination directory)");
            Log(info + QStringLiteral(" -> ForceDirectories(") + folder + QStringLiteral(") = false"));
        } else {
            int attempts = 0;
            if (LocalMoveTempFileToDownloadFile(FDownloadFileTemporaryFileName, target, attempts)) {
                const QFileInfo fi(target);
                if (!fi.exists()) {
                    info += QStringLiteral(" FAILED (file infos error (=nil))");
                    Log(info);
                } else if (fi.size() == FDownloadFileSize) {
                    FLastSuccessfulDownloadedFileName = target;
                    info = QStringLiteral("Received OK ") + DlKB(FDownloadFileSize) + QStringLiteral(" KB, ") +
                           DlBareName(target);
                    Log(info);
                    ClientFilesToDownload_FileList.removeAll(target);
                    success = true;
                } else {
                    info += QStringLiteral(" FAILED (file size mismatch)");
                }
            } else {
                info += QStringLiteral(" LocalMoveTempFileToDownloadFile([%1] ").arg(attempts) +
                        FDownloadFileTemporaryFileName + QStringLiteral("  -->  ") + target +
                        QStringLiteral(") FAILED");
                Log(info);
            }
        }
    }
    Show(info);
    // After a successful move nothing is left under the temporary name; after a failure the
    // received data is removed here. When both names are equal the file is the target itself and
    // must stay.
    if (FDownloadFileTemporaryFileName != target)
        CloseAndDeleteTemp();
    FDownloadFileTemporaryFileName.clear();
    ProgressPosition = 10000;
    // FDownloadFileName and FDownloadFileSize are kept on purpose of the waiting call: with the
    // flag off, the stream closed and the time-out at 0, they are what ReceiveFileFromServer
    // recognises as a finished target.
    I.FDownloadFileInProgress = false;
    I.FDownloadFileTransferTimeOut = 0;
    ClientToServerRequestInProgress_TimeOut = 0;
    if (success) {
        FRefusedProjectReplace = TRefusedProjectReplace();
        // During a blocking wait the file is applied by ReceiveFileFromServer once the wait has
        // ended, so it is not applied twice.
        if (!C.ReceiveFileFromServer_InProgress)
            ApplyDownloadedFile();
    } else {
        // A wait for this file ends as failed: a copy that was there before
        // is not what the server sent.
        EndWaitForRefused(target);
    }
}

void TKTRLANClientDownload::IdleStep(int64_t Now) {
    // Each pass takes at most one step. An open temporary file comes first and excludes everything
    // else, then a transfer that never delivered data, and only an idle client turns to its
    // queues: projects to close, files to fetch, files to check, the project name and last
    // NETEditStep.
    if (C.Host().ProgramNotRunning())
        return;
    // The server's project and files: nobody here asked for them.
    const TUnattendedQuestionsScope unattended(QStringLiteral("show-network file synchronisation"));
    if (FDownloadFileTemporaryStream) {
        const int64_t held = FDownloadFileTemporaryStream->size();
        if (!FDownloadFileName.isEmpty() && FDownloadFileSize > 0 && held == FDownloadFileSize) {
            // While the project's replacement has to wait, the complete file stays in its
            // temporary place and each further pass asks again.
            if (!ProjectReplaceMustWait(FDownloadFileName))
                CompleteDownload();
            return;
        }
        // TakeStreamData holds data to the announced size only once that is known. Bytes that came
        // before the announcement can therefore already exceed it, and that case ends here.
        if (FDownloadFileSize > 0 && held > FDownloadFileSize) {
            const QString text = QStringLiteral("Download ERROR: ") + FDownloadInformation + QStringLiteral(" FAILED");
            Log(text);
            Show(text);
            ProgressPosition = 0;
            if (!C.ReceiveFileFromServer_InProgress && C.SocketConnected())
                SendNow(QStringLiteral("^SendFileBREAK°"));
            DropDownload();
            return;
        }
        if (C.FDownloadFileSocketRetryConnection == 0) {
            if (C.FStreamingSocketLastRead != 0 && Now - C.FStreamingSocketLastRead >= 10000) {
                // Set to 0 so that one silence causes one reconnect request; the test works again
                // when new data has stamped the time.
                C.FStreamingSocketLastRead = 0;
                C.FDownloadFileSocketRetryConnection = 1;
                C.NextIdleActionTime_UpdateStatus = 0;
            } else if (I.FDownloadFileTransferTimeOut != 0 && Now - I.FDownloadFileTransferTimeOut >= 10000) {
                // The time-out lies ten seconds after the last progress and another ten pass
                // before the drop: progress at 100000 sets it to 110000, and the download is
                // dropped from 120000 on. A repeated request in the blocking call moves it
                // further.
                DropDownload();
            }
        }
        return;
    }
    // Here the transfer was accepted but has no temporary file. Ten seconds after its time-out it
    // is given up and the server told, so that the queues below are not held up for good.
    if (I.FDownloadFileInProgress && Now - I.FDownloadFileTransferTimeOut >= 10000 &&
        Now >= ClientToServerRequestInProgress_TimeOut) {
        I.FDownloadFileInProgress = false;
        if (C.SocketConnected())
            SendNow(QStringLiteral("^SendFileBREAK°"));
        return;
    }
    const TSimpleTCPClient* stream = C.StreamSocket();
    // Nothing new starts while any request, transfer, wait or project load is under way. A nested
    // pass, with a recursion count above 1, stops here too: it may finish a transfer above but not
    // begin another one.
    if (!C.Identified() || C.IdleAction_Rekursion.load() > 1 || I.FDownloadFileInProgress ||
        C.ReceiveFileFromServer_InProgress || C.Host().ProjectLoading() ||
        !C.ClientFilesUpdate_CurrentFileName.isEmpty() || !stream || !stream->Connected() ||
        Now < I.FDownloadFileTransferTimeOut || Now < FDownloadFileNextTimeToRequestFromPos ||
        Now < ClientToServerRequestInProgress_TimeOut)
        return;
    if (!FProjectsToCloseList.isEmpty()) {
        CloseProjectsInList(true);
        return;
    }
    if (!ClientFilesToDownload_FileList.isEmpty()) {
        const QString first = ClientFilesToDownload_FileList.first();
        // The same name again within 10 ms waits for the next pass.
        if (first.compare(ClientFilesToDownload_FileList_CurrentFileName, Qt::CaseInsensitive) != 0 ||
            Now - ClientFilesToDownload_FileList_CurrentFileNameSetAtTime >= 10) {
            // The name is taken off the list before the blocking call, because that call runs idle
            // passes itself. The 20000 ms limit applies until the file's data begins to arrive.
            QString name = ClientFilesToDownload_FileList.takeFirst();
            ClientFilesToDownload_FileList_CurrentFileName = name;
            ClientFilesToDownload_FileList_CurrentFileNameSetAtTime = Now;
            Show(QStringLiteral("Downloading file: ") + DlBareName(name));
            ReceiveFileFromServer(name, 20000, true, false);
        }
        return;
    }
    if (ClientFilesUpdate_CommandIndex >= 0 || !C.ClientFilesUpdate_FileList.isEmpty()) {
        if (!C.ClientFilesUpdate_FileList.isEmpty()) {
            QString name = C.ClientFilesUpdate_FileList.takeFirst();
            if (IsExtensionStartingWithU(name) && !QFileInfo::exists(name)) {
                // A missing step file of shared editing is fetched at once.
                Show(QStringLiteral("Downloading file: ") + DlBareName(name));
                ReceiveFileFromServer(name, 20000, true, false);
                return;
            }
            Show(QStringLiteral("Requesting file infos: ") + DlBareName(name));
            // The name must be set before the request goes out, since OnDeliverFileInfos uses it
            // to match the answer. The time-outs keep the next step back for ten seconds if no
            // answer comes.
            C.ClientFilesUpdate_CurrentFileName = name;
            I.FDownloadFileTransferTimeOut = Now + 10000;
            ClientToServerRequestInProgress_TimeOut = Now + 10000;
            SendNow(QStringLiteral("^RequestFileInfos=") + name + KTRNETEndTag());
        } else
            WalkCommands();
        return;
    }
    if (C.ForceRequestProjectNameTime != 0 && Now >= C.ForceRequestProjectNameTime) {
        // The time is cleared whether or not the request can be sent, so each scheduled time gives
        // one attempt at most.
        C.ForceRequestProjectNameTime = 0;
        if (C.IsConnectedAndInSlaveModeAndNotDisabledByServer())
            SendNow(QStringLiteral("^RequestProjectName°"));
        return;
    }
    NETEditStep(Now);
}

// ---------------------------------------------------------------------------
// Blocking download

void TKTRLANClientDownload::Wait(int MS) {
    // FWait, when set, replaces the waiting altogether. Otherwise events are handled until the
    // time is up, at least once even for 0 ms, so sockets, messages and the program's close can
    // change this object's state before the call returns.
    if (FWait) {
        FWait(MS);
        return;
    }
    QEventLoop loop;
    QElapsedTimer t;
    t.start();
    do
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, MS);
    while (t.elapsed() < MS);
}

void TKTRLANClientDownload::PassIdle() {
    // Runs one idle pass from within a wait. The nested IdleStep does not start a second download,
    // because ReceiveFileFromServer_InProgress stops it before the queues.
    const int64_t now = ProgramClockMS();
    C.IdleAction(now);
    // The completion runs at every depth: the file step of an outer idle
    // pass may be the one waiting here.
    if (C.IdleAction_Rekursion.load() > 0)
        IdleStep(now);
}

bool TKTRLANClientDownload::EscapeAbort() {
    // The high bit says that the key is down at this moment. The question is put only then, and
    // anything but Yes lets the download go on.
    if (!(AsyncKeyState(VK_ESCAPE_KEY) & 0x8000))
        return false;
    return KTRMessageBox(QStringLiteral("Abort download ?"), QStringLiteral("You pressed ESC"),
                         MB_YESNO | MB_ICONQUESTION, 20000) == IDYES;
}

bool TKTRLANClientDownload::ReceiveFileFromServer(QString& FileName, int TimeOut, bool ForceDownload,
                                                  bool DefaultResult) {
    // A second call during a running download returns false at once, whatever DefaultResult says.
    // FileName is changed only on success, when it receives the local path of the file.
    if (FileName.isEmpty() || C.ReceiveFileFromServer_InProgress || I.FDownloadFileInProgress)
        return false;
    C.ReceiveFileFromServer_InProgress = true;
    FReceiveFileFromServer_Internal_FileName = FileName;
    // The caller's time-out holds from now until the file's data begins to
    // arrive: a server that is gone, or a file it does not answer for, costs
    // no more than that. A transfer under way keeps its own time-outs (a
    // stalled one is asked again from where it stopped).
    const int64_t callDeadline = ProgramClockMS() + std::max(TimeOut, 0);
    bool transferBegun = false;
    bool aborted = false;
    // Reads the member at the time of the call, since the name can change to a mapped path while
    // the wait runs.
    auto exists = [this] { return QFileInfo(FReceiveFileFromServer_Internal_FileName).isFile(); };
    TKTRLANClientHost& host = C.Host();
    if (C.Enabled()) {
        // The flags are cleared here so that a break from an earlier transfer does not end this
        // one. From now on message handlers and the close handler can set them while the waits
        // process events.
        FCancelDownload = false;
        ReceivedFileInfosBREAK = false;
        ReceivedDownloadBREAK = false;
        const TBusyScope busy;
        // The waits handle the program's events: the program's close breaks
        // the download off and shuts down after it returned.
        const TEventHandlingRun handling([this] { FCancelDownload = true; });
        auto stop = [&] {
            return aborted || FCancelDownload || !C.Enabled() || host.ProgramNotRunning() ||
                   (!transferBegun && ProgramClockMS() >= callDeadline);
        };
        // Another round starts when the transfer ended without the wanted file and nothing stopped
        // the call; it begins again with the check of the connection.
        for (;;) {
            AsyncKeyState(VK_ESCAPE_KEY); // reads the key once to reset its state
            // 5. The command connection.
            while (!stop() && !C.SocketConnected()) {
                Show(QStringLiteral("Waiting for connection to server... "));
                Wait(500);
                PassIdle();
                aborted = aborted || EscapeAbort();
            }
            // 6. An earlier transfer ends.
            while (!stop() && FDownloadFileTemporaryStream && I.FDownloadFileTransferTimeOut > ProgramClockMS()) {
                // Waits only as long as the old transfer's time-out lies ahead. If it runs out,
                // the request below discards the old temporary file.
                Show(QStringLiteral("Cancel streaming... "));
                Wait(500);
                PassIdle();
                aborted = aborted || EscapeAbort();
            }
            if (stop())
                break;
            // 7. The request.
            while (C.Enabled() && !stop()) {
                if (C.IsConnectedAndInSlaveModeAndNotDisabledByServer()) {
                    // The old state is wiped before the request is sent. A name and size left from
                    // the previous download could otherwise pass for the finished target, and its
                    // bytes would stand before the new ones.
                    FDownloadFileNextTimeToRequestFromPos = 0;
                    I.FDownloadFileInProgress = false;
                    CloseAndDeleteTemp();
                    FDownloadFileSize = 0;
                    FDownloadFileName.clear();
                    const int64_t now = ProgramClockMS();
                    I.FDownloadFileTransferTimeOut = now + 10000;
                    ClientToServerRequestInProgress_TimeOut = now + 10000;
                    const QString name = FReceiveFileFromServer_Internal_FileName;
                    // A forced request fetches the file in any case. Otherwise its size and time
                    // are asked first, and OnDeliverFileInfos requests the file only if the local
                    // copy is missing or out of date.
                    if (ForceDownload) {
                        Show(QStringLiteral("Requesting file: ") + DlBareName(name));
                        SendNow(QStringLiteral("^RequestFile=") + name + KTRNETEndTag());
                    } else {
                        Show(QStringLiteral("Requesting file infos: ") + DlBareName(name));
                        C.ClientFilesUpdate_CurrentFileName = name;
                        SendNow(QStringLiteral("^RequestFileInfos=") + name + KTRNETEndTag());
                    }
                    break;
                }
                Show(QStringLiteral("Waiting for server ready (2)... "));
                Wait(100);
                PassIdle();
                aborted = aborted || EscapeAbort();
            }
            if (stop())
                break;
            // 8. The transfer.
            int64_t now = ProgramClockMS();
            I.FDownloadFileTransferTimeOut = now + 10000;
            FDownloadFileNextTimeToRequestFromPos = now + 10000;
            FLastDownloadProgress = now;
            int64_t deadline = now + TimeOut;
            // With a TimeOut of 20000 the larger value, 30000, applies. A stalled transfer is then
            // asked again after about 10 and 20 seconds and given up at 30. A TimeOut of 60000
            // allows a minute without progress.
            const int64_t stallMS = std::max<int64_t>(TimeOut, DownloadStallGiveUpMS);
            bool done = false;
            bool stalled = false;
            for (;;) {
                Wait(1);
                PassIdle();
                now = ProgramClockMS();
                // Once true it stays true, even if the temporary file is closed later; from then
                // on the caller's time-out no longer limits the call.
                transferBegun = transferBegun || (FDownloadFileTemporaryStream && FDownloadFileTemporaryStream->size() > 0);
                // The state CompleteDownload leaves behind after moving the file: name and size
                // still set, stream closed, time-out at 0.
                const bool targetDone = !I.FDownloadFileInProgress && !FDownloadFileName.isEmpty() &&
                                        FDownloadFileSize > 0 && !FDownloadFileTemporaryStream &&
                                        now >= I.FDownloadFileTransferTimeOut && QFileInfo(FDownloadFileName).isFile();
                // No file was announced, no answer is outstanding and both time-outs have passed.
                // This is the end of a check that found the local copy up to date.
                const bool currentDone = !I.FDownloadFileInProgress && FDownloadFileName.isEmpty() &&
                                         now >= I.FDownloadFileTransferTimeOut &&
                                         now >= ClientToServerRequestInProgress_TimeOut &&
                                         FileName.compare(FReceiveFileFromServer_Internal_FileName,
                                                          Qt::CaseInsensitive) == 0 &&
                                         C.ClientFilesUpdate_CurrentFileName.isEmpty() && exists();
                done = targetDone || currentDone;
                // Once data flows, the deadline moves along with the time-outs. For a call at 0
                // with a TimeOut of 20000, the values are 20000, 10000 + 300000 and 10000 + 60000,
                // so it would be 310000; until the first byte the caller's limit cuts it back to
                // 20000.
                deadline = std::max({deadline, I.FDownloadFileTransferTimeOut + 300000,
                                     ClientToServerRequestInProgress_TimeOut + 60000});
                if (!transferBegun)
                    deadline = std::min(deadline, callDeadline);
                // Re-requests do not keep a transfer alive that gets
                // nowhere: without progress it ends.
                stalled = !done && now - FLastDownloadProgress >= stallMS;
                const TSimpleTCPClient* stream = C.StreamSocket();
                if (!done && C.SocketConnected() && stream && stream->Connected() &&
                    now >= FDownloadFileNextTimeToRequestFromPos && now >= I.FDownloadFileTransferTimeOut) {
                    const QString name = FReceiveFileFromServer_Internal_FileName;
                    // With a part already on disk only the rest is requested, and OnSendFileFrom
                    // sets the write position for it. Without one the file is requested from the
                    // beginning.
                    if (FDownloadFileTemporaryStream) {
                        const int64_t size = FDownloadFileTemporaryStream->size();
                        const QString text = QStringLiteral("Re-requesting file (from ") + DlKB(size) +
                                             QStringLiteral(" KB): ") + DlBareName(name);
                        Log(text);
                        Show(text);
                        C.SendCommandString(QStringLiteral("^RequestFileFrom=") + QString::number(size) +
                                            QLatin1Char(';') + name + KTRNETEndTag());
                    } else {
                        const QString text = QStringLiteral("Re-requesting file: ") + DlBareName(name);
                        Log(text);
                        Show(text);
                        C.SendCommandString(QStringLiteral("^RequestFile=") + name + KTRNETEndTag());
                    }
                    // All three times move on together, which gives the server ten seconds to
                    // answer before the request is repeated.
                    ClientToServerRequestInProgress_TimeOut = now + 10000;
                    FDownloadFileNextTimeToRequestFromPos = now + 10000;
                    I.FDownloadFileTransferTimeOut = now + 10000;
                }
                if (!done)
                    aborted = aborted || EscapeAbort();
                if (done || stop() || now >= deadline || stalled)
                    break;
            }
            if (stalled) {
                Log(QStringLiteral("Download given up (no progress for %1 ms): ").arg(stallMS) +
                    DlBareName(FReceiveFileFromServer_Internal_FileName));
                if (C.SocketConnected())
                    SendNow(QStringLiteral("^SendFileBREAK°"));
                DropDownload();
                break;
            }
            // No announced name means that no transfer was accepted: the local copy was current,
            // or nothing usable came. The existence test at the end decides which.
            if (FDownloadFileName.isEmpty())
                break;
            if (DlSameBareName(FDownloadFileName, FReceiveFileFromServer_Internal_FileName) &&
                QFileInfo(FDownloadFileName).isFile()) {
                // The path the server's announcement was mapped to replaces the requested name, so
                // the caller gets the place where the file really lies.
                FReceiveFileFromServer_Internal_FileName = FDownloadFileName;
                break;
            }
            if (stop())
                break;
            // The stream connection is to be set up again before the next round repeats the
            // request.
            if (now >= deadline)
                C.FDownloadFileSocketRetryConnection = 1;
        }
    }
    if (aborted) {
        I.FDownloadFileInProgress = false;
        Log(QStringLiteral("Download aborted by the user: ") + FReceiveFileFromServer_Internal_FileName);
    }
    // A file that was already on disk also counts as success, unless the wait was cancelled or
    // aborted. That is why a refused or broken transfer has to set FCancelDownload.
    const bool result = !aborted && !FCancelDownload && exists();
    if (result) {
        I.FDownloadFileInProgress = false;
        FileName = FReceiveFileFromServer_Internal_FileName;
        FDownloadFileNextTimeToRequestFromPos = 0;
        I.FDownloadFileTransferTimeOut = 0;
        ClientToServerRequestInProgress_TimeOut = 0;
    }
    // Cleared before the file is applied: while the flag is set, another call for a file needed in
    // that process would be turned away at once.
    C.ReceiveFileFromServer_InProgress = false;
    ClientFilesToDownload_FileList.removeAll(FReceiveFileFromServer_Internal_FileName);
    if (result) {
        // An empty name means that the existing copy was used and nothing new arrived, so there is
        // nothing to reload.
        if (!FDownloadFileName.isEmpty())
            ApplyDownloadedFile();
        return true;
    }
    Log(QStringLiteral("Receive file form server FAILED (File not found) for: ") +
        FReceiveFileFromServer_Internal_FileName);
    return DefaultResult;
}

bool TKTRLANClientDownload::ApplyDownloadedFile() {
    // The kinds are tested in this order and the first match decides. False says that the file
    // needs no action beyond lying in its place; the callers here do not use the answer.
    const QString name = FDownloadFileName;
    TKTRLANClientHost& host = C.Host();
    if (IsExtensionStartingWithU(name)) {
        host.DownloadedUndoStepFile(name);
        return true;
    }
    if (IsProjectFile(name, true)) {
        // A project that is loading is left alone; the downloaded file is in place, but it is not
        // opened a second time from here.
        if (host.ProjectLoading())
            return true;
        // A checked status survives only if the same project was downloaded again. The comparison
        // must come before the next assignment, which overwrites the name it compares with.
        if (I.FProjectNameCheckedForUpdateStatus)
            I.FProjectNameCheckedForUpdateStatus =
                name.compare(I.FActualProjectFileNameSyncedTolServer, Qt::CaseInsensitive) == 0;
        I.FActualProjectFileNameSyncedTolServer = name;
        // Pushes the status update ten minutes away so that it does not fall due during the
        // opening. Afterwards it is set to half a second from then.
        C.NextUpdateCompleteStatusTime = ProgramClockMS() + 600000;
        host.OpenDownloadedProject(name, FProjectWasAlreadyOpened);
        C.NextUpdateCompleteStatusTime = ProgramClockMS() + 500;
        return true;
    }
    if (IsSoftedgeMaskFile(name)) {
        host.ReloadSoftedgeMaskWhereUsed(name);
        return true;
    }
    if (IsWarpFile(name)) {
        host.ReloadWarpWhereUsed(name);
        return true;
    }
    if (IsShaderFile(name)) {
        for (const QString& inc : host.EffectIncludeFiles(name))
            if (!C.ClientFilesUpdate_FileList.contains(inc, Qt::CaseInsensitive))
                C.ClientFilesUpdate_FileList.append(inc);
        return true;
    }
    return false;
}

// Download is asked anew at each use, so the hooks can be installed before the object exists and
// stay after it is gone, as long as the function then returns null. Without an object the client
// counts as disabled and a fetch gives the caller's default.
void AddKTRNETSearchHooks(TSearchPathHooks& Hooks, std::function<TKTRLANClientDownload*()> Download) {
    Hooks.NETClientEnabled = [Download] {
        const TKTRLANClientDownload* d = Download ? Download() : nullptr;
        return d && d->Client().Enabled();
    };
    // A name the mapping refuses becomes empty: nothing is searched or
    // fetched for it.
    Hooks.MapToClientProjects = [](const QString& FileName) {
        return TKTR_LANConnectionManager::AdjustFileNameToKTRNETPath(FileName, true, false);
    };
    // The download answers true only when it got the file; the search
    // expects its default back otherwise.
    Hooks.ReceiveFileFromServer = [Download](QString& FileName, int TimeOutMS, bool Forced, bool Default) {
        TKTRLANClientDownload* d = Download ? Download() : nullptr;
        if (!d)
            return Default;
        return d->ReceiveFileFromServer(FileName, TimeOutMS, Forced, Default) || Default;
    };
}

} // namespace marlith
