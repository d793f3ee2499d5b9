// What a show-network server sends a client about files: the download
// messages on the command connection and the bytes of the stream
// connection, taken by the client's download as they come.
//
// The input: two bytes (little-endian) give the length of the messages'
// part, read as UTF-16LE text; the rest is the stream's data, handed over
// in pieces between the messages. The download writes only inside this
// process's own download folder.

#include "FuzzSupport.h"

#include "core/HighPerformanceTimer.h"
#include "network/shownet/KTRLANClientHostFake.h"
#include "network/shownet/KTR_LAN_Client.h"
#include "network/shownet/KTR_LAN_ClientDownload.h"
#include "network/shownet/KTR_LAN_ClientInterpreter.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"

#include <QDir>
#include <algorithm>
#include <memory>

namespace marlith::fuzz {

int FuzzShowNetDownload(const uint8_t* Data, size_t Size) {
    if (Size < 2)
        return 0;
    using TManager = TKTR_LANConnectionManager;
    static const bool ready = [] {
        EnsureProgramClock();
        const QString folder = FuzzFolder() + QStringLiteral("/downloads/");
        QDir().mkpath(folder);
        SetKTRNET_ClientProjectsPath(folder);
        return true;
    }();
    (void)ready;
    const size_t messagesBytes = std::min<size_t>(Size - 2, size_t(Data[0]) | (size_t(Data[1]) << 8));
    QString messages = FuzzUtf16(Data + 2, messagesBytes);
    const QByteArray stream = FuzzBytes(Data + 2 + messagesBytes, Size - 2 - messagesBytes);

    test::TKTRLANClientHostFake host;
    TKTRLANClientEngine client;
    client.SetHost(&host);
    TKTRLANClientInterpreter interpreter(client, nullptr);
    interpreter.Install();
    TKTRLANClientDownload download(client, interpreter);
    download.Install();
    // Waits inside a blocking download cost no time here.
    download.SetWaitProc([](int) {});
    static const QStringList keywords = {
        QStringLiteral("^SendFile="),           QStringLiteral("^SendFileFrom="),
        QStringLiteral("^DeliverFileInfos="),   QStringLiteral("^DeliverFileInfosBREAK:"),
        QStringLiteral("^SendFileBREAK\u00B0"), QStringLiteral("^SendFileBREAKProcessed\u00B0"),
        QStringLiteral("^AddFileToSyncList="),  QStringLiteral("^ForceFileUpload="),
        QStringLiteral("^CloseProjectName="),   QStringLiteral("^SendProjectName="),
    };
    int64_t now = ProgramClockMS();
    qsizetype fed = 0;
    const qsizetype piece = std::max<qsizetype>(1, stream.size() / 8);
    for (int round = 0; round < 64 && (!messages.isEmpty() || fed < stream.size()); ++round) {
        TManager::DeleteForeigenCharsFromInputStr(messages);
        bool cut = false;
        for (const QString& keyword : keywords) {
            QString param;
            if (TManager::ExtractCommandString(keyword, messages, param, TManager::KeywordHasEndTag(keyword))) {
                cut = true;
                download.HandleMessage(keyword, param);
            }
        }
        if (!cut && !messages.isEmpty())
            messages.remove(0, 1);
        if (fed < stream.size()) {
            const qsizetype n = std::min(piece, stream.size() - fed);
            download.TakeStreamData(stream.constData() + fed, int(n), now);
            fed += n;
        }
        now += 250;
        download.IdleStep(now);
    }
    // What the download wrote goes with it.
    QDir(FuzzFolder() + QStringLiteral("/downloads")).removeRecursively();
    QDir().mkpath(FuzzFolder() + QStringLiteral("/downloads"));
    return 0;
}

} // namespace marlith::fuzz
