// The server's reader of what a client sends on its command connection: it
// cuts the client's messages off the item's input, acts on each, answers
// through the item's send queue and drops data it does not understand.

#include "core/Global_Log.h"
#include "core/MessageBox.h"
#include "core/Globale_Definitionen.h"
#include "core/HighPerformanceTimer.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"
#include "network/links/Network_TextHelpers.h"
#include "network/links/SimpleTCP.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTime>
#include <limits>
#include <stdexcept>

namespace marlith {

namespace {

using CM = TKTR_LANConnectionManager;

QString SrvTimeOfDay() {
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

// "9.999" for 9999: "." between groups of three digits.
QString SrvGroupedNumber(int64_t Value) {
    QString digits = QString::number(Value < 0 ? -Value : Value);
    // Positions are counted from the right end and filled from right to left, so an inserted dot
    // does not shift the places still to come. 1234567 has seven digits: i = 4 gives "1234.567",
    // then i = 1 gives "1.234.567". With three digits or fewer the loop does not run.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    // The sign goes on after the grouping; counted as a digit it would turn -123 into "-.123".
    return Value < 0 ? QLatin1Char('-') + digits : digits;
}

QString SrvBareName(const QString& Name) {
    // Peers may write either separator, even mixed in one path. A missing one yields -1, so the
    // larger index is the last separator present: "C:\a/b.txt" gives 4 and the name "b.txt". A
    // name that ends in a separator comes out empty.
    const qsizetype p = std::max(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char('\\')));
    return p < 0 ? Name : Name.mid(p + 1);
}

bool SrvSameBareName(const QString& A, const QString& B) {
    return SrvBareName(A).compare(SrvBareName(B), Qt::CaseInsensitive) == 0;
}

int64_t SrvFileTimeOf(const QFileInfo& Info) {
    // Qt counts milliseconds since 1970, a Windows file time counts 100-ns steps since 1601. Hence
    // the factor 10000 and the offset between the two starts. The result is exact to whole
    // milliseconds, so finer digits of the file's own time are zero here.
    return Info.lastModified().toMSecsSinceEpoch() * 10000 + 116444736000000000LL;
}

// A field the message requires: unreadable text ends the message.
int64_t SrvRequiredInt(const QString& Field, const char* What) {
    // An empty field fails as well, since ok stays false for it. The exception ends up in
    // ProcessNewData, which logs it and goes on with the next message.
    bool ok = false;
    const qlonglong v = Field.trimmed().toLongLong(&ok);
    if (!ok)
        throw std::runtime_error(std::string("'") + Field.toStdString() + "' is not a valid " + What);
    return v;
}

// A whole number that names a 32-bit value (a list identity, an index): a
// larger one is refused instead of being wrapped round onto another.
int32_t SrvRequiredInt32(const QString& Field, const char* What) {
    // A plain cast would turn 4294967297 into 1 and so address a different entry; the range test
    // throws instead.
    const int64_t v = SrvRequiredInt(Field, What);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        throw std::runtime_error(std::string("'") + Field.trimmed().toStdString() + "' is not a valid " + What);
    return int32_t(v);
}

// Accepts "-1", "True" and "False" in any case, and whole numbers, where everything but 0 is true.
// Anything else, an empty field included, throws like SrvRequiredInt.
bool SrvRequiredBool(const QString& Field) {
    const QString f = Field.trimmed();
    if (f == QLatin1String("-1") || f.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const int v = f.toInt(&ok);
    if (ok)
        return v != 0;
    if (f.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    throw std::runtime_error("'" + Field.toStdString() + "' is not a valid Boolean value");
}

// The bare file name of a peer's name; empty when it is none (a folder, "..").
QString SrvPlainFileName(const QString& Name) {
    // Folders in front of the name are cut off first, so "..\..\a.txt" becomes "a.txt"; what is
    // then left as "." or ".." would name a folder and is turned into an empty name.
    const QString bare = SrvBareName(Name.trimmed());
    if (bare.isEmpty() || bare == QLatin1String(".") || bare == QLatin1String(".."))
        return QString();
    return bare;
}

QString SrvInFolder(const QString& Folder, const QString& Bare) {
    // An empty folder has to stop here, because QDir takes an empty path as the current directory.
    // Bare must already be cut down by SrvPlainFileName: filePath returns an absolute name
    // unchanged, without the folder.
    if (Folder.isEmpty() || Bare.isEmpty())
        return QString();
    const QString path = QDir(Folder).filePath(Bare);
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace

// The file a peer's name stands for, or empty when a peer may not have it.
// Warp, soft-edge and undo-step files come only from their own folders, the
// project only as the one open on the server, and media only as files the
// open show uses: whatever the peer writes, it never reaches another file.
QString TKTRLANServerClientsListItem::PeerRequestedFile(const QString& Name) const {
    // The kind of file is decided from the bare name, and each kind returns from its own branch. A
    // warp name that is not in the warp folder therefore ends empty and is not tried as media
    // further down.
    const QString bare = SrvPlainFileName(Name);
    if (bare.isEmpty() || !Trusted())
        return QString();
    TKTRLANServerEngine* server = Server();
    if (!server)
        return QString();
    if (IsWarpFile(bare))
        return SrvInFolder(Path_Warp(), bare);
    if (IsSoftedgeMaskFile(bare))
        return SrvInFolder(Path_SoftedgeMask(), bare);
    TKTRLANServerProjectInfo project;
    const bool hasProject = server->Host().ProjectInfo(project);
    // Project names are excepted here because their extension may start with the same letter; they
    // fall through to the project branch below.
    if (IsExtensionStartingWithU(bare) && !IsProjectFile(bare, true)) {
        if (!FKTRNetEditing || !hasProject)
            return QString();
        return SrvInFolder(KTRNETCurrentUndoFolder(), bare);
    }
    // The peer's folders play no part: just the bare name is compared, and the answer is the
    // server's own full path of the open project. The client must share the project or take part
    // in NET editing.
    if (IsProjectFile(bare, true)) {
        if ((FSameProjectAsServer || FKTRNetEditing) && hasProject &&
            SrvSameBareName(project.FileName, bare) && QFileInfo(project.FileName).isFile())
            return project.FileName;
        return QString();
    }
    if (!FMediaSync)
        return QString();
    // A client names a file by its own copy of it; the server's name comes
    // back from that.
    const QString found = server->Host().ShowFileNamed(CM::AdjustFileNameFromKTRNETPath(Name.trimmed()));
    // ShowFileNamed gives an empty name when the show does not use the file. An empty name is not
    // a file to QFileInfo, so that case and a file missing on disk both end as a refusal.
    return QFileInfo(found).isFile() ? found : QString();
}

// ---------------------------------------------------------------------------
// Main loop

void TKTRLANServerClientsListItem::ProcessNewData(const QString& Data) {
    // Data that arrives while one of these conditions holds is dropped, not kept for later,
    // because it is not yet appended to the input.
    TKTRLANServerEngine* server = Server();
    if (!server || server->Host().ProgramNotRunning() || server->DeInitialized() || !FEnabled ||
        Data.isEmpty())
        return;
    // Appending comes before the re-entry test below on purpose. If acting on a message leads back
    // into this method, the inner call just adds its data and returns, and the outer loop reads it
    // in order.
    FCurrentInputStr += Data;
    // What a client's messages make the server do asks nobody at its screen.
    const TUnattendedQuestionsScope unattended(QStringLiteral("show-network client message"));
    if (ProcessNewData_Rekursion)
        return;
    ProcessNewData_Rekursion = true;
    bool wantsProjectName = false;
    try {
        // Each turn must either shorten the input or leave the loop, otherwise it would spin. A
        // matched message and one that threw are already cut off, and RecoverFromUnknownData
        // returns true when it has removed something.
        while (!FCurrentInputStr.isEmpty()) {
            // Text in front of the first start tag goes, with its log line.
            if (FCurrentInputStr.indexOf(QLatin1Char('^')) > 0)
                RecoverFromUnknownData();
            bool matched = false;
            try {
                matched = ProcessOneMessage(wantsProjectName);
            } catch (const std::exception& e) {
                // The message is cut already: the messages behind it are
                // read on, not left until the client sends again.
                Log(QStringLiteral("TKTRLANServerClientsListItem.ProcessNewData exception: ") +
                    QString::fromUtf8(e.what()));
                continue;
            }
            if (matched) {
                // The time is renewed for messages that were recognised and carried out. Unknown
                // data and messages that threw do not count as a sign of life here.
                FTimeLastCommandReceivedOK = ProgramClockMS();
                continue;
            }
            // Nothing to cut means the rest may be the start of a message whose end has not
            // arrived. It stays in the input and is tried again when more data comes.
            if (!RecoverFromUnknownData())
                break;
        }
        // The wish is gathered over the whole loop, so several requests in one batch of data get
        // one answer, sent after the other replies.
        if (wantsProjectName && FSameProjectAsServer)
            SendProjectName();
    } catch (...) {
        // Covers exceptions that the inner handler does not take and those from SendProjectName.
        // With the flag left set, later calls would append their data and return without reading
        // it.
        ProcessNewData_Rekursion = false;
        throw;
    }
    ProcessNewData_Rekursion = false;
}

// Cuts the smallest piece that lets reading go on: up to the first start tag, else up to the
// second, else through the first end tag. Returns false, with the input unchanged, when none of
// these is found.
bool TKTRLANServerClientsListItem::RecoverFromUnknownData() {
    QString& in = FCurrentInputStr;
    // A QString character is a 16-bit unit, hence two bytes each in the log text.
    const qsizetype bytes = in.size() * 2;
    // Quotes the input up to 100 characters past the cut, so the log shows what was dropped and
    // what follows. It reads the live input and must be called before the remove.
    const auto tail = [&](qsizetype Pos, const QString& Lead) {
        return QStringLiteral("]: \"") + Lead + in.left(Pos + 100) + QStringLiteral(" ...(") +
               QString::number(bytes) + QStringLiteral(" bytes)\"");
    };
    // For "abc^SendPing=" first is 3: the log names position 4, three characters go, and the start
    // tag then leads the input.
    const qsizetype first = in.indexOf(QLatin1Char('^'));
    if (first >= 1) {
        Log(QStringLiteral("Input-data ERROR: Deleting unknown data until first START-tag at Pos[") +
            QString::number(first + 1) + tail(first + 1, QString()));
        in.remove(0, first);
        return true;
    }
    if (first == 0) {
        // The input starts with a tag here, but ProcessOneMessage found no keyword it could take.
        // A second start tag means another message has begun, so the first is given up, even if it
        // was merely incomplete.
        const qsizetype second = in.indexOf(QLatin1Char('^'), 1);
        if (second > 0) {
            Log(QStringLiteral(
                    "Input-data ERROR: Deleting unknown command(s) until second START-tag at Pos[") +
                QString::number(second) + tail(second, QStringLiteral("^")));
            in.remove(0, second);
            return true;
        }
    }
    // Reached with at most one start tag, and that at the very front. The end tag is removed
    // together with the text before it, since alone it would be unknown data again.
    const qsizetype end = in.indexOf(KTRNETEndTag());
    if (end >= 0) {
        Log(QStringLiteral("Input-data ERROR: Deleting unknown command(s) until first END-tag at Pos[") +
            QString::number(end + 1) + tail(end + 1, QString()));
        in.remove(0, end + KTRNETEndTag().size());
        return true;
    }
    return false;
}

// Tries the keywords in turn; the one that matches is cut off the input and its parameter text
// lands in P. The closing "=" or degree sign belongs to the keyword and keeps "^RequestFile="
// apart from "^RequestFileInfos=" and "^RequestFileFrom=". ProcessNewData has already made sure
// that Server() is not null.
bool TKTRLANServerClientsListItem::ProcessOneMessage(bool& WantsProjectName) {
    TKTRLANServerEngine& server = *Server();
    QString& in = FCurrentInputStr;
    QString P;
    const auto is = [&](const char16_t* Keyword) {
        const QString k = QString::fromUtf16(Keyword);
        return CM::ExtractCommandString(k, in, P, CM::KeywordHasEndTag(k));
    };
    const int64_t now = ProgramClockMS();

    if (is(u"^RequestPing=")) {
        // The parameter goes back unchanged, so the client can compare it with what it sent.
        SendCommandString(QStringLiteral("^SendPing=") + P + KTRNETEndTag());
    } else if (is(u"^SendPing=")) {
        OnSendPing(P);
    } else if (is(u"^Request_Server_SessionData\u00B0")) {
        SendCommandString(QStringLiteral("^Deliver_Server_SessionData=") +
                          nethelp::GermanDateTimeText(ProgramStartTime) + KTRNETEndTag());
    } else if (is(u"^SendClientName=")) {
        // Each call takes one field off the front of P, so the order of these lines is the order
        // in the message; what remains is the IP.
        FReceivedClientComputerName = CM::ExtractToNextSpacer(P);
        FReceivedClientComputerHOSTName = CM::ExtractToNextSpacer(P);
        FReceivedClientComputerHOSTIP = P;
        FNeedsCheckReceivedClientComputerName = true;
        FRow.ClientNameHint = QStringLiteral("Client infos: Name[") + FReceivedClientComputerName +
                              QStringLiteral("]   IP[") + FReceivedClientComputerHOSTIP +
                              QStringLiteral("] Hostname[") + FReceivedClientComputerHOSTName +
                              QStringLiteral("]");
        // A name the row already has is kept; the client's own name fills in just when there is
        // none.
        if (FName.isEmpty())
            SetName(FReceivedClientComputerName);
        RowChanged();
    } else if (is(u"^Information=")) {
        FRow.Infos = QStringLiteral("Client message[") + SrvTimeOfDay() + QStringLiteral("]: ") + P;
        FRow.InfosHint = FRow.Infos;
        RowChanged();
    } else if (is(u"^SendClientStatusInfos=")) {
        FRow.Infos = P;
        FRow.InfosHint = P;
        RowChanged();
    } else if (is(u"^RequestProjectName\u00B0")) {
        // Just noted here. ProcessNewData sends the answer after its loop, and then on condition
        // that FSameProjectAsServer is set.
        WantsProjectName = true;
    } else if (is(u"^DeliverClientPCClockSpeedrate=")) {
        bool ok = false;
        // The C locale fixes "." as the decimal point, whatever the system's language. An
        // unreadable value or one outside 0.8 to 1.2 leaves the previous rate in place; NaN fails
        // both comparisons and is refused too.
        const double v = QLocale::c().toDouble(P.trimmed(), &ok);
        if (ok && v >= 0.8 && v <= 1.2)
            FPCClockSpeed = v;
        RowChanged();
    } else if (is(u"^DeliverFullscreenResolutions=")) {
        CM::EvaluateFullscreenResolutionString(P, FRow.FullscreenResolutions, FRow.FullscreenResolutionIndex);
        RowChanged();
    } else if (is(u"^DeliverFullscreenRefreshrate=")) {
        FRow.FullscreenRefreshrate = P.trimmed().isEmpty() ? QStringLiteral("0") : P.trimmed();
        RowChanged();
    } else if (is(u"^RequestCompleteStatus\u00B0")) {
        OnCompleteStatus(WantsProjectName);
    } else if (is(u"^RequestNETEditRestoreBaseLevelIndex\u00B0")) {
        // Both branches answer. Empty fields tell the client that there is no base level for it,
        // be it for lack of trust, a different project, no live editing or no open project.
        QString fields;
        if (Trusted() && FSameProjectAsServer && FKTRNetEditing && server.KTRNET_LiveEditing() &&
            server.Host().NETEditBaseLevelFields(fields))
            SendCommandString(QStringLiteral("^SendNETEditBaseLevelIndex=") + fields + KTRNETEndTag());
        else
            SendCommandString(QStringLiteral("^SendNETEditBaseLevelIndex=") + KTRNETEndTag());
    } else if (is(u"^RequestFile=")) {
        OnRequestFile(P);
    } else if (is(u"^RequestFileInfos=")) {
        OnRequestFileInfos(P);
    } else if (is(u"^RequestFileFrom=")) {
        OnRequestFileFrom(P);
    } else if (is(u"^ReceivedStringFileInPlaceOK\u00B0")) {
        UploadStringFileOnPrimarySocket_TimeOut = 0;
    } else if (is(u"^SendFileSTART\u00B0")) {
        FClient_ReadyForDataStreaming = true;
    } else if (is(u"^SendFileBREAK\u00B0")) {
        FClient_ReadyForDataStreaming = false;
        // The ready flag and the upload are cleared before the acknowledgement is queued, so the
        // client reads it when the transfer has already been given up.
        ClearUpload();
        SendCommandString(QStringLiteral("^SendFileBREAKProcessed\u00B0"));
    } else if (is(u"^SendScreenReady=")) {
        // Comes first because it may throw: an unreadable value then leaves the row and the
        // time-out as they were.
        FIsScreenReady = SrvRequiredBool(P);
        FRow.Busy = FIsScreenReady ? QStringLiteral("|") : QStringLiteral("!");
        FIsScreenReadyClientMessageTimeOut = now + 5000;
        RowChanged();
    } else if (is(u"^Request_LiveClockStreamTimes=")) {
        GetLANConnectionManager()->LiveClockStreams_SendSyncString(P, FAssignedTCPClient);
    } else if (is(u"^RequestInteractivityServerConnectionData\u00B0")) {
        SendCommandString(QStringLiteral("^DeliverInteractivityServerConnectionData=") +
                          server.FUsedMulticastIP + QLatin1Char(';') + server.FUsedMulticastPort +
                          KTRNETEndTag());
    } else if (is(u"^ClientTriggered_Begin=")) {
        // Two separate statements, because each extraction shortens P and the order in which call
        // arguments are evaluated is not fixed. Both numbers are read before the host is called,
        // so a bad index does not trigger half a command.
        const int id = SrvRequiredInt32(CM::ExtractToNextSpacer(P), "list ID");
        const int index = SrvRequiredInt32(CM::ExtractToNextSpacer(P), "list index");
        server.Host().ClientTriggered(true, id, index);
        LogClientTriggered(true, id, index);
    } else if (is(u"^Request_SurfaceFont_TextData=")) {
        bool ok = false;
        const int address = P.trimmed().toInt(&ok);
        // The host numbers its object devices 0 to 299. Other addresses get no answer, and neither
        // does a device with an empty text.
        if (ok && address >= 0 && address <= 299) {
            const QString text = server.Host().SurfaceFontText(address);
            if (!text.isEmpty() && FAssignedTCPClient)
                SendCommandString(QStringLiteral("^Deliver_SurfaceFont_TextData=") +
                                  QString::number(address) + QLatin1Char(';') + text + KTRNETEndTag());
        }
    } else if (is(u"^ClientTriggered_End=")) {
        const int id = SrvRequiredInt32(CM::ExtractToNextSpacer(P), "list ID");
        const int index = SrvRequiredInt32(CM::ExtractToNextSpacer(P), "list index");
        server.Host().ClientTriggered(false, id, index);
        LogClientTriggered(false, id, index);
    } else if (is(u"^SendLiveStreamBaseTime=")) {
        // The keyword was cut off with the message, so it is handed on for OnLiveStream to rebuild
        // the text for the other clients.
        OnLiveStream(QStringLiteral("^SendLiveStreamBaseTime="), P);
    } else if (is(u"^SendLiveStreamTriggerStart=")) {
        OnLiveStream(QStringLiteral("^SendLiveStreamTriggerStart="), P);
    } else if (is(u"^SendLiveStreamTriggerPause=")) {
        OnLiveStream(QStringLiteral("^SendLiveStreamTriggerPause="), P);
    } else if (is(u"^SendLiveStreamTriggerStop=")) {
        OnLiveStream(QStringLiteral("^SendLiveStreamTriggerStop="), P);
    } else if (is(u"^RequestDevicesEnabledStatus\u00B0")) {
        FNeedsToSendDevicesONOFFStatusString = true;
    } else {
        // No keyword fitted and the input is unchanged; the caller now decides between cutting and
        // waiting.
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Ping and clock rate

namespace {
// A - B held within 64 bits: a peer's clock value may be anything.
int64_t SrvSaturatedDifference(int64_t A, int64_t B) {
    int64_t r = 0;
    if (!__builtin_sub_overflow(A, B, &r))
        return r;
    // A difference overflows upwards just when B is negative, downwards just when it is positive,
    // so B's sign picks the limit: INT64_MAX - (-1) gives INT64_MAX.
    return B < 0 ? INT64_MAX : INT64_MIN;
}
} // namespace

void TKTRLANServerClientsListItem::OnSendPing(QString& P) {
    // Zero means no ping is under way. Without this test a second answer to the same ping would be
    // measured from 0 and show the whole program clock as ping time.
    if (FPingBaseTime == 0)
        return;
    const int64_t client = SrvRequiredInt(CM::ExtractToNextSpacer(P), "client clock");
    const int64_t now = ProgramClockMS();
    FPingTimeMS = std::max<int64_t>(now - FPingBaseTime, 0);
    FPingBaseTime = 0;
    FNextPingAtTime = now + 100;
    const QString rateHintHead = QStringLiteral("Client\u00B4s PC-clock speedrate difference\r\n");
    // A round trip above 1 ms is too coarse for comparing the clocks, so the rate is not updated.
    // The tag, set to 100 by a good ping, counts down: 99 slow pings in a row change nothing, the
    // 100th shows the waiting hint, and later ones leave the text alone.
    if (FPingTimeMS > 1) {
        if (FPCClockSpeedrateMeasurement_Speedrate_Tag > 1) {
            --FPCClockSpeedrateMeasurement_Speedrate_Tag;
        } else if (FPCClockSpeedrateMeasurement_Speedrate_Tag == 1) {
            FPCClockSpeedrateMeasurement_Speedrate_Tag = 0;
            FRow.PCClockSpeedrate = nethelp::FloatToStrFixed(FPCClockSpeedrateMeasurement_Speedrate, 7);
            FRow.PCClockSpeedrateHint = rateHintHead + QStringLiteral("Waiting for good ping...");
        }
    } else {
        FPCClockSpeedrateMeasurement_Speedrate_Tag = 100;
        // The bases are set 1 ms back on both sides, so the first good ping yields the durations 1
        // and 1 and a rate of exactly 1.0 instead of a division by zero.
        if (FPCClockSpeedrateMeasurement_TimeGetTime_Base_Server < 1) {
            FPCClockSpeedrateMeasurement_Speedrate = 1.0;
            FPCClockSpeedrateMeasurement_TimeGetTime_Base_Client = SrvSaturatedDifference(client, 1);
            FPCClockSpeedrateMeasurement_TimeGetTime_Base_Server = now - 1;
        }
        FPCClockSpeedrateMeasurement_TimeGetTime_Now_Client = client;
        FPCClockSpeedrateMeasurement_TimeGetTime_Now_Server = now;
        const int64_t dc = SrvSaturatedDifference(client, FPCClockSpeedrateMeasurement_TimeGetTime_Base_Client);
        const int64_t ds = SrvSaturatedDifference(now, FPCClockSpeedrateMeasurement_TimeGetTime_Base_Server);
        FPCClockSpeedrateMeasurement_Duration_Client = dc;
        FPCClockSpeedrateMeasurement_Duration_Server = ds;
        // A client clock that stands at or before its base, after a restart for instance, gives no
        // usable ratio and the old rate stays. Otherwise the new ratio counts for one hundredth:
        // from 1.0 with 1010 ms against 1000 ms the rate becomes 1.0001.
        if (dc > 0 && ds > 0)
            FPCClockSpeedrateMeasurement_Speedrate =
                (FPCClockSpeedrateMeasurement_Speedrate * 99 + double(dc) / double(ds)) / 100;
        FRow.PCClockSpeedrate = nethelp::FloatToStrFixed(FPCClockSpeedrateMeasurement_Speedrate, 7);
        const QString m = QStringLiteral("Measuring since ") + MSToTimeStr_HMSZ(ds) +
                          QStringLiteral("ms\r\n") + QStringLiteral("(Client difference: ") +
                          MSToTimeStr_HMSZ(SrvSaturatedDifference(ds, dc)) + QStringLiteral("ms)");
        FRow.PCClockSpeedrateHint =
            rateHintHead + QStringLiteral("Double-click to restart measurement...\r\n") + m;
    }
    FRow.Ping = SrvGroupedNumber(FPingTimeMS) + QStringLiteral("ms ");
    FRow.PingHint = SrvTimeOfDay() + QStringLiteral(": Ping = ") + FRow.Ping;
    // The bar is an int while the ping is 64 bits wide; an overlong ping is held at the largest
    // int instead of wrapping.
    FRow.PingBar = int(std::min<int64_t>(FPingTimeMS, INT32_MAX));
    RowChanged();
}

// ---------------------------------------------------------------------------
// Complete status and project name

void TKTRLANServerClientsListItem::OnCompleteStatus(bool& WantsProjectName) {
    TKTRLANServerEngine& server = *Server();
    if (!FEnabled || !Identified() || FAssignedTCPClient->Host().isEmpty())
        return;
    // A client whose host is the server's own gets an empty status, without the screen modes and
    // without a project name from here.
    if (FHost.compare(server.HostText(), Qt::CaseInsensitive) == 0) {
        SendCommandString(QStringLiteral("^DeliverCompleteStatus:") + KTRNETEndTag());
        return;
    }
    // Same notation that SrvRequiredBool reads: -1 for true, 0 for false.
    const auto b = [](bool v) { return v ? QStringLiteral("-1") : QStringLiteral("0"); };
    TKTRLANServerHost& host = server.Host();
    const QString status = GetLANConnectionManager()->CompleteStatusString(
        FDelayMS, FStretchToExtentsMode, FSyncToPCClockMode, FSyncMode_NETClient);
    SendCommandString(QStringLiteral("^DeliverCompleteStatus:") + status + KTRNETEndTag() +
                      QStringLiteral("^SendFullscreen=") + b(FFullscreen) + KTRNETEndTag() +
                      QStringLiteral("^SendInfoMode=") + b(FInfoMode) + KTRNETEndTag() +
                      QStringLiteral("^SendBlackScreenMode=") + b(FBlackScreenMode) + QLatin1Char(';') +
                      QString::number(host.BlendOutDurationMS()) + KTRNETEndTag() +
                      QStringLiteral("^SendFreezeScreenMode=") + b(host.FreezeScreenOn()) + QLatin1Char(';') +
                      QString::number(host.FreezeScreenFadeDurationMS()) + KTRNETEndTag());
    // The answer leaves now, not with this row's next pass: the position in
    // it is as fresh as the client's round trip says.
    SendCommandString_Flush(false);
    if (FAssignedTCPClient)
        FAssignedTCPClient->SendQueuedNow();
    const int64_t now = ProgramClockMS();
    // Status requests also bring the project name along, at most once in 5 seconds and not while a
    // file stream is open. Setting the flag leaves the sending to ProcessNewData.
    if (!StreamingDateiStream && now - NextTimeForUpdateProject >= 0) {
        NextTimeForUpdateProject = now + 5000;
        WantsProjectName = true;
    }
}

void TKTRLANServerClientsListItem::SendProjectName() {
    TKTRLANServerHost& host = Server()->Host();
    // While a project loads there is no answer at all, as zeros would tell the client that no
    // project is open.
    if (host.ProjectLoading())
        return;
    TKTRLANServerProjectInfo info;
    // The project's name and path only to a trusted client: to others the
    // server has no project to share.
    if (!Trusted() || !host.ProjectInfo(info)) {
        SendCommandString(QStringLiteral("^SendProjectName=0;0;0;") + KTRNETEndTag());
        return;
    }
    // Size and write time are read from the disk at this moment, not taken from info; the save
    // time and the name come from the host. A project without a file on disk gets no answer.
    const QFileInfo file(info.FileName);
    if (!file.isFile() || !Connected())
        return;
    SendCommandString(QStringLiteral("^SendProjectName=") + QString::number(file.size()) + QLatin1Char(';') +
                      QString::number(SrvFileTimeOf(file)) + QLatin1Char(';') +
                      QString::number(info.LastSaveTime) + QLatin1Char(';') + info.FileName + KTRNETEndTag());
}

// ---------------------------------------------------------------------------
// Files

void TKTRLANServerClientsListItem::OnRequestFile(QString& P) {
    const QString name = P;
    // A repeated request for the file already noted is ignored; going on would throw the transfer
    // back to position 0.
    if (!StreamingDateiNameIncoming.isEmpty() && SrvSameBareName(name, StreamingDateiNameIncoming))
        return;
    // A disabled client takes the same way as a refused name, so it too is told to break off.
    const QString local = FEnabled ? PeerRequestedFile(name) : QString();
    if (local.isEmpty()) {
        Log(QStringLiteral("Client[") + FName + QStringLiteral("]: file request refused: ") + name);
        SendCommandString(QStringLiteral("^SendFileBREAK\u00B0"));
        FClient_ReadyForDataStreaming = false;
        ClearUpload();
        return;
    }
    NeedsNewStreamTransferRequest = false;
    StreamingDateiStream.reset();
    // Just the wish is recorded here: the old stream is closed, and name, position and size are
    // emptied so that nothing of the previous file carries over.
    StreamingDateiNameIncoming = local;
    StreamingDateiName.clear();
    StreamingDateiPosition = 0;
    StreamingDateiSize = 0;
}

void TKTRLANServerClientsListItem::OnRequestFileInfos(QString& P) {
    const QString name = P;
    SetRowInfos(QStringLiteral("Sending file infos: ") + name);
    const QString local = FEnabled ? PeerRequestedFile(name) : QString();
    if (local.isEmpty()) {
        // The name goes back as the client wrote it, so it can tell which request was turned down.
        SendCommandString(QStringLiteral("^DeliverFileInfosBREAK:") + name + KTRNETEndTag());
        return;
    }
    const QFileInfo info(local);
    // PeerRequestedFile has found the file a moment ago; this second look covers one that vanished
    // in between, reported as size and time -1.
    if (info.isFile())
        SendCommandString(QStringLiteral("^DeliverFileInfos=") + QString::number(info.size()) +
                          QLatin1Char(';') + QString::number(SrvFileTimeOf(info)) + QLatin1Char(';') + local +
                          KTRNETEndTag());
    else
        SendCommandString(QStringLiteral("^DeliverFileInfos=-1;-1;") + local + KTRNETEndTag());
}

void TKTRLANServerClientsListItem::OnRequestFileFrom(QString& P) {
    if (!FEnabled)
        return;
    bool ok = false;
    // The position must be taken off first; what is left in P is the file name, which may then
    // hold any further text.
    const qlonglong position = CM::ExtractToNextSpacer(P).trimmed().toLongLong(&ok);
    if (!ok || position < 0) {
        Log(QStringLiteral("Client[") + FName + QStringLiteral("]: unreadable resume position"));
        return;
    }
    const QString name = P;
    const QString local = PeerRequestedFile(name);
    StreamingLastSuccessfullyUploadedSomething = 0;
    NeedsNewStreamTransferRequest = false;
    if (local.isEmpty()) {
        Log(QStringLiteral("Client[") + FName + QStringLiteral("]: file request refused: ") + name);
        FClient_ReadyForDataStreaming = false;
        ClearUpload();
        SendCommandString(QStringLiteral("^SendFileBREAK\u00B0"));
        return;
    }
    // An open stream is reused if it is the same file and the position lies inside it. With a size
    // of 1000, position 400 seeks in the open stream, while 1000 closes it.
    if (StreamingDateiStream &&
        (!SrvSameBareName(StreamingDateiName, local) || position >= StreamingDateiSize))
        StreamingDateiStream.reset();
    StreamingDateiPosition = position;
    StreamingDateiName = local;
    StreamingDateiNameIncoming = local;
    if (StreamingDateiStream)
        StreamingDateiStream->seek(position);
    // The answer repeats the position and carries the server's own full name for the file, not the
    // one the client sent.
    SendCommandString(QStringLiteral("^SendFileFrom=") + QString::number(position) + QLatin1Char(';') +
                      local + KTRNETEndTag());
}

// ---------------------------------------------------------------------------
// Live streams

// A client's answer to a trigger the server passed on: the operator sees in
// the log which entry of the capture list the client began or ended.
void TKTRLANServerClientsListItem::LogClientTriggered(bool Begin, int ListID, int ListIndex) const {
    // An entry with list ID 5 and index 2 reads "triggered entry began [5;2]" behind the client's
    // name.
    Log(QStringLiteral("Client[") + FName + QStringLiteral("]: triggered entry ") +
        (Begin ? QStringLiteral("began [") : QStringLiteral("ended [")) + QString::number(ListID) +
        QLatin1Char(';') + QString::number(ListIndex) + QLatin1Char(']'));
}

void TKTRLANServerClientsListItem::OnLiveStream(const QString& Keyword, QString& P) {
    TKTRLANServerEngine& server = *Server();
    bool ok = false;
    const int address = CM::ExtractToNextSpacer(P).trimmed().toInt(&ok);
    // The connection is needed below to leave the sender out when the message is passed on.
    if (!ok || address < 0 || !FAssignedTCPClient)
        return;
    // Asked before anything is passed on, so a message from a host not accepted for this address
    // reaches neither the other clients nor this computer's players.
    if (!server.LiveStreamSenderAccepted(address, FHost, ProgramClockMS()))
        return;
    // P has lost its address by now, so it is written anew from the number: "07" goes out as "7".
    const QString text = Keyword + QString::number(address) + QLatin1Char(';') + P + KTRNETEndTag();
    server.SendCommandStringToOtherClients(text, FAssignedTCPClient);
    // The base time also feeds this computer's own stream players; start, pause and stop are just
    // passed on to the other clients.
    if (Keyword == QLatin1String("^SendLiveStreamBaseTime=")) {
        QString fields = QString::number(address) + QLatin1Char(';') + P;
        GetLANConnectionManager()->LiveStreamPlayers_EvaluateStreamBaseTime(fields);
    }
}

} // namespace marlith
