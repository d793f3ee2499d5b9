// The server's regular pass over one client (identification, name request,
// ping, pending settings, file queues, multihead push) and the uploads: files
// in place on the command connection and files in steps on the
// file-transfer connection.

#include "core/Global_Log.h"
#include "core/HighPerformanceTimer.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/shownet/KTR_LAN_Server.h"
#include "network/shownet/KTR_LAN_ServerClientsList.h"
#include "network/links/SimpleTCP.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTime>
#include <algorithm>
#include <exception>

namespace marlith {

namespace {

// Runs one regular pass over a single client and moves files to it over two connections.
// IdleAction wraps IdleStep, which drops disabled or silent clients, advances a requested upload
// by one step, then sends whatever the item's flags and queues hold as commands. Small files go
// whole inside the command connection, while larger transfers are announced there and travel on
// the file-transfer connection, one block per pass. The item keeps the transfer state between
// passes, so name, position, open file and last success time must change together. The engine's
// in-progress flag keeps two upload steps from overlapping.
QString SrvPassExceptionText(const std::exception& e) {
    if (const auto* s = dynamic_cast<const ESimpleTCPClientException*>(&e))
        return s->Message();
    return QString::fromUtf8(e.what());
}

// Takes the later of the two separators, so both path styles work: "C:\a/b.png" gives "b.png".
// Without a separator both searches give -1 and the name comes back whole.
QString SrvPassBareName(const QString& Name) {
    const qsizetype p = std::max(Name.lastIndexOf(QLatin1Char('/')), Name.lastIndexOf(QLatin1Char('\\')));
    return p < 0 ? Name : Name.mid(p + 1);
}

// Whole kilobytes with "." between groups of three digits.
QString SrvPassKBText(int64_t Bytes) {
    // The division drops the remainder, so 1536 bytes read as "1" and anything under 1024 as "0".
    QString digits = QString::number(Bytes / 1024);
    // Works from the right so that earlier insertions do not shift the later positions: "1234567"
    // gets a dot at 4, then at 1, and becomes "1.234.567". Stopping above 0 avoids a leading dot
    // for "123".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return digits;
}

} // namespace

// ---------------------------------------------------------------------------
// The pass

void TKTRLANServerClientsListItem::IdleAction(int64_t IdleTime) {
    TKTRLANServerEngine* server = Server();
    if (!server)
        return;
    // An exception ends the pass of this client only; it is logged here and does not reach the
    // caller.
    try {
        IdleStep(IdleTime);
    } catch (const std::exception& e) {
        Log(QStringLiteral("TKTRLANServerClientsListItem.IdleAction exception: ") + SrvPassExceptionText(e));
    }
    // IdleStep has many early returns, so the flush stands here, where each of them and a caught
    // exception still passes through it.
    SendCommandString_Flush(false);
}

// The order matters: connection checks come first, then the name request, which an unidentified
// client may get, then everything that needs an identified client. Several branches return after
// one command, and the remaining work waits for a later pass. Server() is used unchecked because
// IdleAction has already tested it.
void TKTRLANServerClientsListItem::IdleStep(int64_t IdleTime) {
    TKTRLANServerEngine& server = *Server();
    // A disabled client is disconnected.
    if (!FEnabled) {
        // The texts are written only for a client that was identified; the flag is cleared right
        // after, while the connections below are dropped in either case.
        if (Identified()) {
            const QString text = QStringLiteral("Client [") + FName + QLatin1Char('@') + FHost +
                                 QStringLiteral("] timed out -> Disconnected");
            Log(text);
            server.SetStatusText(TKTRLANServerEngine::StatusLine(text));
            server.ResetClientRowDisplay(this, TKTRLANServerEngine::StatusLine(text));
        }
        FIdentifiedAsKTRLANClient = false;
        // The pointer is kept in a local and the item is detached first, so the item no longer
        // refers to the connection while the server removes it. The file-transfer connection below
        // is treated the same way.
        if (TSimpleTCPClient* c = FAssignedTCPClient) {
            SetAssignedTCPClient(nullptr);
            server.CommandServer()->RemoveConnection(c);
        }
        FMerkerMainSocket = KTRLANServerNoSocket;
        if (TSimpleTCPClient* c = FAssignedStreamingTCPClient) {
            SetAssignedStreamingTCPClient(nullptr);
            server.StreamServer()->RemoveConnection(c);
        }
        FMerkerStreamingSocket = KTRLANServerNoSocket;
        return;
    }
    // The connection must also be tagged with this item in the list. Otherwise commands meant for
    // this client could go out on a connection that belongs to another row.
    if (!FAssignedTCPClient || Parent()->TagOf(FAssignedTCPClient) != this ||
        !FAssignedTCPClient->Connected())
        return;

    // A client gone without closing its connection (its computer or the
    // network): TCP may take many minutes to notice, the row would show it
    // connected all that time. A pass that comes late (this program was
    // busy) counts anew: the client's messages may wait unread.
    if (IdleTime - FLastSilenceCheckTime > 5000)
        FLastReceivedTime = std::max(FLastReceivedTime, IdleTime);
    // Example: last check at 10000, this pass at 16000. The gap of 6000 exceeds 5000, so the last
    // receive time was raised to 16000 and the silence counts from zero.
    FLastSilenceCheckTime = IdleTime;
    // A client from which no command has arrived yet has the time 0 and is exempt from this limit.
    if (FTimeLastCommandReceivedOK != 0 && IdleTime - FLastReceivedTime >= KTRLANServerSilentClientMS) {
        const QString text = QStringLiteral("Client [") + FName + QLatin1Char('@') + FHost +
                             QStringLiteral("] sent nothing for %1 s -> Disconnected")
                                 .arg(KTRLANServerSilentClientMS / 1000);
        Log(text);
        FIdentifiedAsKTRLANClient = false;
        TSimpleTCPClient* c = FAssignedTCPClient;
        SetAssignedTCPClient(nullptr);
        server.CommandServer()->RemoveConnection(c);
        // After the connection's own disconnection texts: the reason stays.
        server.SetStatusText(TKTRLANServerEngine::StatusLine(text));
        server.ResetClientRowDisplay(this, TKTRLANServerEngine::StatusLine(text));
        server.UpdateClientsStatus();
        return;
    }

    // A file the client asked for.
    if (!StreamingDateiNameIncoming.isEmpty() && server.StreamServer()->Listen() &&
        !server.Send_FileToClient_InProgress()) {
        // One call sends at most one block, so the name stays set and the next pass continues.
        // True means the upload ended, either completed or because the file does not exist.
        if (server.Send_FileToClient(this, StreamingDateiNameIncoming)) {
            StreamingDateiNameIncoming.clear();
        } else if (FAssignedStreamingTCPClient && StreamingLastSuccessfullyUploadedSomething != 0 &&
                   IdleTime - StreamingLastSuccessfullyUploadedSomething > 19999) {
            // No byte was accepted for 20 s, for example last success at 30000 and now 50000. The
            // time is 0 until the first bytes go out, so an upload still waiting for its start is
            // not dropped here. Zero also reopens the file work further down.
            StreamingLastSuccessfullyUploadedSomething = 0;
            ClearUpload();
        }
    }

    // Stands before the identification check, because a client may need to be asked its name
    // before it counts as identified.
    if (FNeedsClientComputerName) {
        FNeedsClientComputerName = false;
        SendCommandString(QStringLiteral("^RequestClientName\u00B0"));
        return;
    }
    if (!Identified())
        return;

    // Ping.
    if (FNextPingAtTime != 0 && IdleTime - FNextPingAtTime >= 0) {
        // Zero means that no ping is due. The send time is kept as the base and also travels in
        // the command.
        FNextPingAtTime = 0;
        FPingBaseTime = IdleTime;
        SendCommandString(QStringLiteral("^RequestPing=") + QString::number(IdleTime) + KTRNETEndTag());
    } else if (FPingBaseTime != 0 && IdleTime - FPingBaseTime > 5000) {
        // Example: a ping sent at 20000 sets the base; the first pass after 25000 makes the next
        // ping due at once, and the pass after that sends it.
        FNextPingAtTime = IdleTime;
    }
    if (ForceStreamingTCPClientReconnectOnClientSide) {
        ForceStreamingTCPClientReconnectOnClientSide = false;
        SendCommandString(QStringLiteral("^ResetStreamingClient\u00B0"));
        return;
    }

    // Pending settings.
    if (IdleTime - ForceRequestClientFullscreenResolutionsNextTime >= 0) {
        // Two commands travel in one string, each closed by its own end tag. The request repeats
        // every 10 s while the client stays identified.
        SendCommandString(
            QStringLiteral("^RequestFullscreenResolutions\u00B0^RequestClientPCClockSpeedrate\u00B0"));
        ForceRequestClientFullscreenResolutionsNextTime = IdleTime + 10000;
    }
    // -1 stands for nothing pending, since 0 is a valid index. The value is reset after sending so
    // that the order goes out once.
    if (FForceFullscreenResolutionIndex >= 0)
        SendCommandString(QStringLiteral("^SetFullscreenResolutionIndex=") +
                          QString::number(FForceFullscreenResolutionIndex) + KTRNETEndTag());
    FForceFullscreenResolutionIndex = -1;
    if (!FForceFullscreenRefreshrate.isEmpty()) {
        SendCommandString(QStringLiteral("^SetFullscreenRefreshrate=") + FForceFullscreenRefreshrate +
                          KTRNETEndTag());
        FForceFullscreenRefreshrate.clear();
    }
    if (FForceBlackScreenMode) {
        FForceBlackScreenMode = false;
        // The mode is written as -1 for on and 0 for off, followed by the host's fade duration in
        // ms.
        SendCommandString(QStringLiteral("^SendBlackScreenMode=") +
                          (FBlackScreenMode ? QStringLiteral("-1") : QStringLiteral("0")) + QLatin1Char(';') +
                          QString::number(server.Host().BlendOutDurationMS()) + KTRNETEndTag());
    }
    if (FForcePCClockSpeedrate != 0) {
        // The C locale keeps the decimal point whatever the system's language. A rate of 0 means
        // nothing pending, so 0 itself cannot be sent this way.
        SendCommandString(QStringLiteral("^SendClientPCClockSpeedrate=") +
                          QLocale::c().toString(FForcePCClockSpeedrate, 'g', 15) + KTRNETEndTag());
        FForcePCClockSpeedrate = 0;
    }

    // A busy report expires.
    if (!FIsScreenReady && FIsScreenReadyClientMessageTimeOut > 0 &&
        IdleTime - FIsScreenReadyClientMessageTimeOut >= 0) {
        // A client that reported busy and sent nothing further counts as ready again after its
        // time-out, so it cannot hold up a wait for all screens indefinitely. A time-out of 0
        // means that none is running.
        FIsScreenReadyClientMessageTimeOut = 0;
        FIsScreenReady = true;
    }

    // File work waits while a stepwise upload has bytes under way. A transfer that is announced
    // but has sent nothing yet still passes here; the test for an open file further down holds
    // back new announcements in that case.
    if (StreamingLastSuccessfullyUploadedSomething == 0 && !server.Send_FileToClient_InProgress()) {
        if (FForceClientFilesUpdate) {
            // Cleared before the test, so a request for a client without media sync or trust is
            // dropped, not kept for later.
            FForceClientFilesUpdate = false;
            if (FMediaSync && Trusted())
                SendCommandString(QStringLiteral("^ForceClientFilesUpdate\u00B0"));
        }
        if (FForceClientReloadObjectsNextTime) {
            FForceClientReloadObjectsNextTime = false;
            SendCommandString(QStringLiteral("^ReloadObjects\u00B0"));
        }
        if (!FStringFilesToUploadOnPrimarySocketList.isEmpty() &&
            (UploadStringFileOnPrimarySocket_TimeOut == 0 ||
             IdleTime - UploadStringFileOnPrimarySocket_TimeOut >= 0)) {
            // One queued file per pass, and after a completed one a pause of 5 s. The entry leaves
            // the queue before the upload, so a file that fails is not tried again from here.
            const QString file = FStringFilesToUploadOnPrimarySocketList.takeFirst();
            UploadStringFileOnPrimarySocket(file);
        } else if (StreamingDateiName.isEmpty() && !StreamingDateiStream &&
                   (NeedsNewStreamTransferRequest || StreamingDateiNameIncoming.isEmpty())) {
            // At most one file command goes out per pass: first a repeated announcement of the
            // file still awaited, then the upload list, and the sync list only once the upload
            // list is empty.
            if (NeedsNewStreamTransferRequest) {
                NeedsNewStreamTransferRequest = false;
                if (!StreamingDateiNameIncoming.isEmpty())
                    SendCommandString(QStringLiteral("^ForceFileUpload=") + StreamingDateiNameIncoming +
                                      KTRNETEndTag());
            } else if (FFilesToUploadList.isEmpty() && !FFilesToSyncWithClientList.isEmpty()) {
                SendCommandString(QStringLiteral("^AddFileToSyncList=") +
                                  FFilesToSyncWithClientList.takeFirst() + KTRNETEndTag());
            } else if (!FFilesToUploadList.isEmpty()) {
                // This merely names the file. The transfer itself starts when the name appears in
                // StreamingDateiNameIncoming and the step near the top of the pass picks it up.
                SendCommandString(QStringLiteral("^ForceFileUpload=") + FFilesToUploadList.takeFirst() +
                                  KTRNETEndTag());
            }
        }

        // The multihead configuration, every 10 s while not playing.
        if (FNextSendMultiheadConfigurationTime == 0 ||
            (!server.Host().MediaPlaying() && IdleTime - FNextSendMultiheadConfigurationTime >= 0)) {
            // A time of 0 sends the configuration at once, even during playback; otherwise
            // playback holds it back.
            FNextSendMultiheadConfigurationTime = IdleTime + 10000;
            SendCommandString(server.Host().MultiheadConfigurationString(*this));
            if (FClientNeedsAllWarpFiles) {
                FClientNeedsAllWarpFiles = false;
                // Heads may share a warp or mask file, so duplicates are removed to send each path
                // once. These files go out one after another in this pass, without the 5 s pause
                // of the queue, and paths that are no file are skipped.
                QStringList files = server.Host().MultiheadPresetFiles();
                files.removeDuplicates();
                std::sort(files.begin(), files.end(), [](const QString& a, const QString& b) {
                    return a.compare(b, Qt::CaseInsensitive) < 0;
                });
                for (const QString& f : std::as_const(files))
                    if (QFileInfo(f).isFile())
                        UploadStringFileOnPrimarySocket(f);
            }
        }
    }

    if (FNeedsToSendDevicesONOFFStatusString) {
        FNeedsToSendDevicesONOFFStatusString = false;
        SendCommandString(server.Host().DevicesONOFFStatusString());
    }
    // Asked again because the uploads above can run the event loop, during which the client may
    // have been disconnected or disabled. The command goes out at most about once a second.
    if (Identified() && FEnabled && IdleTime - FLastIdentificationTime > 1000) {
        SendCommandString(QStringLiteral("^Authentification:") + QString::number(KTRNETProtocolVersion) +
                          KTRNETEndTag());
        FLastIdentificationTime = IdleTime;
    }
}

// ---------------------------------------------------------------------------
// A small file in place on the command connection

void TKTRLANServerClientsListItem::UploadStringFileOnPrimarySocket(const QString& aFileName) {
    // Sends the whole file before returning. The commands queued for the client and the raw file
    // bytes share one connection, so the order of flushes and sends below forms the protocol.
    if (!Identified() || !Parent() || Parent()->TagOf(FAssignedTCPClient) != this)
        return;
    QFile file(aFileName);
    int64_t sent = 0;
    try {
        // Opened before anything is announced, so a file that cannot be opened leaves the
        // connection untouched.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                ("Cannot open file \"" + aFileName + "\". " + file.errorString()).toStdString());
        const int64_t size = file.size();
        // The announcement carries the size and name, and the raw bytes follow directly after the
        // last semicolon. The size tells how many of them belong to the file.
        SendCommandString(QStringLiteral("^SendStringFileInPlace=") + QString::number(size) +
                          QLatin1Char(';') + aFileName + QLatin1Char(';'));
        // The announcement must leave before the first block, because the blocks are sent directly
        // on the socket and would otherwise overtake the queued text.
        SendCommandString_Flush(true);
        QByteArray block;
        // A socket that takes nothing for its send time-out ends the upload
        // (it drains only on the event loop, which the waits below run).
        int64_t until = ProgramClockMS() + FAssignedTCPClient->SendTimeout();
        while (Connected()) {
            // An empty block means the end of the file or a failed read; both end the loop.
            block = file.read(65536);
            if (block.isEmpty())
                break;
            const QString text = QStringLiteral("Q-sending file (") + QString::number(sent) +
                                 QStringLiteral("..") + QString::number(file.pos()) + QStringLiteral(" of ") +
                                 QString::number(size) + QStringLiteral(" bytes): ") + aFileName;
            Log(text);
            SetRowInfos(text);
            // The socket queues what the network cannot take at once.
            const int n = FAssignedTCPClient->Send(block.constData(), int(block.size()));
            // Each accepted byte count renews the deadline, so it limits the time without progress
            // and not the length of the whole upload.
            if (n > 0) {
                sent += n;
                until = ProgramClockMS() + FAssignedTCPClient->SendTimeout();
            }
            if (n < block.size()) {
                // After a partial send the file goes back to the first byte not taken. If 40000 of
                // the first 65536 bytes were accepted, the next read starts at 40000.
                file.seek(sent);
                // A failed wait is an error only while the connection stands. If it was lost, the
                // loop ends by its own condition and the result text below reports the failure.
                if (!WaitForSendRoom(until) && Connected())
                    throw std::runtime_error(SendWaitsBroken()
                                                 ? "the program is closing"
                                                 : "the connection took nothing within its send time-out");
            }
            if (file.pos() >= size)
                break;
        }
    } catch (const std::exception& e) {
        Log(QStringLiteral("Q-Send file FAILED: ") + QString::fromUtf8(e.what()));
        return;
    }
    QString result;
    if (Connected()) {
        // The text that follows starts on an even byte.
        if (sent % 2) {
            // One filler byte evens out an odd count: after 65537 file bytes the end tag starts at
            // offset 65538. It is not counted in sent.
            const char pad = ';';
            const int64_t padUntil = ProgramClockMS() + FAssignedTCPClient->SendTimeout();
            while (Connected() && FAssignedTCPClient->Send(&pad, 1) < 1)
                if (!WaitForSendRoom(padUntil))
                    break;
        }
        // Closes the command opened by the announcement, so that following commands are read as
        // text again.
        SendCommandString(KTRNETEndTag());
        SendCommandString_Flush(true);
        // Read by IdleStep, which takes the next queued file only after these 5 s.
        UploadStringFileOnPrimarySocket_TimeOut = ProgramClockMS() + 5000;
        result = QStringLiteral(": Q-sended file OK (") + QString::number(sent) +
                 QStringLiteral(" bytes): ") + aFileName;
    } else {
        result = QStringLiteral(": Q-sended file FAILED (") + QString::number(sent) +
                 QStringLiteral(" bytes): ") + aFileName;
    }
    Log(result);
    // The result begins with a colon because the time of day is put in front of it here.
    FRow.Infos = QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + result;
    FRow.InfosHint = FRow.Infos;
    RowChanged();
}

// ---------------------------------------------------------------------------
// One step of a file upload on the file-transfer connection

bool TKTRLANServerEngine::Send_FileToClient(TKTRLANServerClientsListItem* Client, const QString& DateiName) {
    // False means not ended: the caller keeps the file name and tries again in a later pass.
    if (FSend_FileToClient_InProgress || !KTRLAN_TCPServer_StreamTransfer->Listen() || !Client ||
        !Client->AssignedTCPClient() || !Client->AssignedTCPClient()->Connected() ||
        Client->AssignedTCPClient()->Host().isEmpty())
        return false;
    // Every way out must clear this flag, or no client would get another upload step. The early
    // return for a missing file clears it itself; the other paths, exceptions included, reach the
    // end of the method.
    FSend_FileToClient_InProgress = true;
    bool result = false;
    const QString who = QStringLiteral("Client[") + Client->Name() + QStringLiteral("]: ");
    try {
        // The client's file-transfer connection: the first from its host.
        TSimpleTCPClient* command = Client->AssignedTCPClient();
        // Looked up anew at each step, so a client that has reconnected its file-transfer
        // connection is found again without further bookkeeping.
        TSimpleTCPClient* stream = nullptr;
        for (TSimpleTCPClient* c : KTRLAN_TCPServer_StreamTransfer->Connections())
            if (c->Host().compare(command->Host(), Qt::CaseInsensitive) == 0) {
                stream = c;
                break;
            }
        Client->SetAssignedStreamingTCPClient(stream);
        if (!stream)
            Client->SetRowInfos(QStringLiteral("Upload: No socket... ") + SrvPassBareName(DateiName));
        if (stream && stream->Connected() && !stream->Host().isEmpty() && !stream->SendingBLOCKED() &&
            !command->SendingBLOCKED()) {
            // One byte less than the send buffer, but at least 1024: a buffer of 524288 gives
            // blocks of 524287.
            const int chunk = std::max(stream->SendBufferSize() - 1, 1024);
            if (!Client->StreamingDateiStream || Client->NeedsNewStreamTransferRequest) {
                // The client must report ready for this transfer; a leftover true would let file
                // bytes go out before it has handled the announcement.
                Client->FClient_ReadyForDataStreaming = false;
                Client->NeedsNewStreamTransferRequest = false;
                Client->StreamingDateiStream.reset();
                Log(who + QStringLiteral("Upload init: ") + DateiName);
                Client->SetRowInfos(who + QStringLiteral("Upload init: ") + DateiName);
                Client->SetRowProgress(0);
                const QFileInfo info(DateiName);
                if (!info.isFile()) {
                    Client->SetRowInfos(QStringLiteral("Upload FILE NOT FOUND: ") +
                                        SrvPassBareName(DateiName));
                    // The client is told that nothing will come, and the true result makes the
                    // caller forget the name.
                    Client->SendCommandString(QStringLiteral("^SendFileBREAKProcessed\u00B0"));
                    Log(who + QStringLiteral("Upload error: File not found: ") + DateiName);
                    Client->ClearUpload();
                    FSend_FileToClient_InProgress = false;
                    Client->SendCommandString_Flush(true);
                    return true;
                }
                auto file = std::make_unique<QFile>(DateiName);
                // If opening fails, no stream is stored, so the next step comes back to this
                // branch and tries again.
                if (file->open(QIODevice::ReadOnly)) {
                    Client->StreamingDateiStream = std::move(file);
                    Client->StreamingDateiName = DateiName;
                    Client->StreamingDateiPosition = 0;
                    // The size is fixed here and is both announced and used to find the end. Bytes
                    // appended to the file later are not sent.
                    Client->StreamingDateiSize = Client->StreamingDateiStream->size();
                    Client->SetRowInfos(QStringLiteral("Upload ready (") +
                                        SrvPassKBText(Client->StreamingDateiSize) + QStringLiteral(" KB): ") +
                                        SrvPassBareName(DateiName));
                    // The announcement goes over the command connection, while the bytes follow
                    // over the file-transfer connection once the client is ready.
                    Client->SendCommandString(QStringLiteral("^SendFile=") +
                                              QString::number(Client->StreamingDateiSize) + QLatin1Char(';') +
                                              DateiName + KTRNETEndTag());
                } else {
                    Log(who + QStringLiteral("Upload delayed: File could not be opened: ") + DateiName);
                }
                Client->SendCommandString_Flush(true);
            } else if (Client->FClient_ReadyForDataStreaming) {
                QIODevice& source = *Client->StreamingDateiStream;
                const int64_t size = Client->StreamingDateiSize;
                if (Client->StreamingDateiPosition >= 0 && Client->StreamingDateiPosition <= size)
                    source.seek(Client->StreamingDateiPosition);
                const int64_t left = size - Client->StreamingDateiPosition;
                // Completion is noticed in the step after the last bytes were accepted. An empty
                // file arrives here in its first step once the client is ready.
                if (left <= 0) {
                    result = true;
                    const QString text = who + QStringLiteral("Uploaded OK (") + SrvPassKBText(size) +
                                         QStringLiteral(" KB): ") +
                                         SrvPassBareName(Client->StreamingDateiName);
                    Log(text);
                    Client->SetRowInfos(text);
                    Client->StreamingDateiName.clear();
                    Client->StreamingDateiNameIncoming.clear();
                    // Zero tells IdleStep that no stepwise upload is moving, which lets its queued
                    // file work resume.
                    Client->StreamingLastSuccessfullyUploadedSomething = 0;
                    Client->StreamingDateiStream.reset();
                    Client->SetRowProgress(0);
                } else {
                    // Example with a size of 1000000 and blocks of 524287: the first step reads
                    // 524287, the second the remaining 475713, and the third finds nothing left.
                    const QByteArray block = source.read(std::min<int64_t>(left, chunk));
                    if (block.isEmpty()) {
                        Client->SetRowInfos(QStringLiteral(
                            "Upload request File-stream-ERROR: (Client.SourceFileStream.Read <= 0)"));
                        Client->StreamingDateiName.clear();
                        Client->StreamingDateiNameIncoming.clear();
                        Client->StreamingDateiStream.reset();
                    } else {
                        Client->SetRowInfos(
                            QStringLiteral("Uploading (") + SrvPassKBText(Client->StreamingDateiPosition) +
                            QStringLiteral(" of ") + SrvPassKBText(size) + QStringLiteral(" KB): ") +
                            SrvPassBareName(Client->StreamingDateiName));
                        const int n = stream->Send(block.constData(), int(block.size()));
                        if (n > 0) {
                            // Only accepted bytes advance the position. If the socket takes 300000
                            // of 524287, the next step continues at 300000; if it takes none, the
                            // same block is read again.
                            Client->StreamingDateiPosition += n;
                            Client->StreamingLastSuccessfullyUploadedSomething = ProgramClockMS();
                        }
                        source.seek(Client->StreamingDateiPosition);
                        // The progress is in thousandths: 262144 of 1048576 bytes gives 250.
                        Client->SetRowProgress(size > 0 ? int(Client->StreamingDateiPosition * 1000 / size)
                                                        : 0);
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        Log(who + QStringLiteral("Upload stream open exception [") + DateiName + QStringLiteral("]: ") +
            SrvPassExceptionText(e));
    }
    FSend_FileToClient_InProgress = false;
    return result;
}

} // namespace marlith
