#pragma once

// The show-network client's file download: the stream-transfer socket's
// data go into one temporary file in the download folder; the server's file
// messages announce, resume and break off downloads; the client's idle pass
// completes a download by moving the temporary file onto its target; and the
// blocking ReceiveFileFromServer fetches one file and waits for it while the
// program keeps running (socket events and idle passes run inside it).
//
// Every name a peer makes this client write, move or delete passes the
// show network's path mapping and write guard. Main thread only.

#include <QFile>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

namespace marlith {

class TKTRLANClientEngine;
class TKTRLANClientInterpreter;
struct TSearchPathHooks;

class TKTRLANClientDownload {
public:
    // Neither is owned; both outlive the download.
    TKTRLANClientDownload(TKTRLANClientEngine& Client, TKTRLANClientInterpreter& Interpreter);
    ~TKTRLANClientDownload();
    TKTRLANClientDownload(const TKTRLANClientDownload&) = delete;
    TKTRLANClientDownload& operator=(const TKTRLANClientDownload&) = delete;

    // Takes the stream socket's events, the client's file step and the
    // interpreter's deferred messages (file messages here; live clocks,
    // live-stream base times, device states and the head configuration to
    // the connection manager).
    void Install();
    TKTRLANClientEngine& Client() const { return C; }

    // Fetches one file and waits until it is present or the attempt ended.
    // True only when the file was got (FileName then names the local file);
    // a caller that passes DefaultResult gets it back on failure and applies
    // it itself. A second call while one runs returns false at once.
    bool ReceiveFileFromServer(QString& FileName, int TimeOut, bool ForceDownload, bool DefaultResult);
    // Puts the completed file FDownloadFileName to use by its kind; false
    // for a kind it does not know.
    bool ApplyDownloadedFile();
    // A file message of the server (keyword and parameter text); false when
    // the keyword is not a file message.
    bool HandleMessage(const QString& Keyword, QString& Param);
    // The download completion and the next file request (idle pass).
    void IdleStep(int64_t Now);
    // Bytes waiting on the stream socket.
    void StreamDataAvailable(int DataSize);

    // Moves Temp onto Target, replacing it: a rename, or across file
    // systems a copy written to disk and renamed; retried for 1000 ms. On
    // failure the old target stays as it was.
    static bool LocalMoveTempFileToDownloadFile(const QString& Temp, const QString& Target, int& Attempts);
    // The download folder + "KTR_DownloadInProgress.tmp".
    static QString DownloadTempFileName();

    // How the blocking download waits MS milliseconds while events run.
    // Default: the event loop processes events for up to MS ms.
    using TWaitProc = std::function<void(int MS)>;
    void SetWaitProc(TWaitProc Proc) { FWait = std::move(Proc); }

    // ----- state -----
    QString FDownloadFileName; // mapped local target of the announced download
    int64_t FDownloadFileSize = 0;
    std::unique_ptr<QFile> FDownloadFileTemporaryStream;
    QString FDownloadFileTemporaryFileName;
    int64_t FDownloadFileNextTimeToRequestFromPos = 0;
    int64_t ClientToServerRequestInProgress_TimeOut = 0;
    QString FReceiveFileFromServer_Internal_FileName;
    bool FCancelDownload = false;
    bool ReceivedFileInfosBREAK = false;
    bool ReceivedDownloadBREAK = false;
    QStringList ClientFilesToDownload_FileList;
    QString FLastSuccessfulDownloadedFileName;
    QString FDownloadInformation;
    int ProgressPosition = 0; // 0..10000

private:
    void Wait(int MS);
    void PassIdle();
    bool EscapeAbort();
    void DropDownload();
    void CloseAndDeleteTemp();
    void SendNow(const QString& Text);
    void Show(const QString& Text);
    void Log(const QString& Text) const;
    void OnSendFile(QString& P);
    void OnSendFileFrom(QString& P);
    void OnDeliverFileInfos(QString& P);
    // The server's head configuration through the connection manager; the
    // client remembers it when applied and forgets it when it failed.
    void ApplyHeadConfiguration(const QString& Text);
    void CompleteDownload();

    TKTRLANClientEngine& C;
    TKTRLANClientInterpreter& I;
    TWaitProc FWait;
};

// Lets the search for missing files use the show-network client: it is in
// client mode while the client is enabled, maps a server's name into the
// client's folders as a download would write it, and fetches a file it did
// not find from the server (10 s, answering its caller's default when the
// file did not come). Download: the client's download, asked on each use
// (nullptr: none, the search then answers its default).
void AddKTRNETSearchHooks(TSearchPathHooks& Hooks, std::function<TKTRLANClientDownload*()> Download);

} // namespace marlith
