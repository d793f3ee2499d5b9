// Texts that peers send: remote commands and the show network's messages,
// read from a socket as UTF-16LE in pieces of any length.

#include "FuzzSupport.h"

#include "control/ZRL_RemoteCommands_Manager.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"
#include "network/links/Network_TextHelpers.h"

namespace marlith::fuzz {

int FuzzRemoteCommandText(const uint8_t* Data, size_t Size) {
    static TZRL_RemoteCommands_Manager* manager = new TZRL_RemoteCommands_Manager();
    const QString text = QString::fromUtf8(FuzzBytes(Data, Size));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        for (const QString& command : TZRL_RemoteCommands_Manager::SplitLineIntoCommands(line)) {
            QString rest = command;
            const QString keyword = TZRL_RemoteCommands_Manager::ExtractToNextSpacer(rest, QStringLiteral(" "));
            manager->CommandByCommandStr(keyword);
            for (int i = 0; i < 16 && !rest.isEmpty(); ++i)
                TZRL_RemoteCommands_Manager::ExtractToNextSpacer(rest, QStringLiteral(";"));
        }
    }
    return 0;
}

int FuzzNetworkText(const uint8_t* Data, size_t Size) {
    using TManager = TKTR_LANConnectionManager;
    QString input = FuzzUtf16(Data, Size);
    static const QStringList keywords = {
        QStringLiteral("^SendFile="), QStringLiteral("^SendCompleteStatus:"), QStringLiteral("^Play["),
        QStringLiteral("^SendGlobalColorManagementStatus\u00B0"), QStringLiteral("^Stop"),
    };
    // A reader cuts one message after the other off what has arrived.
    for (int round = 0; round < 32 && !input.isEmpty(); ++round) {
        TManager::DeleteForeigenCharsFromInputStr(input);
        bool cut = false;
        for (const QString& keyword : keywords) {
            QString param;
            if (TManager::ExtractCommandString(keyword, input, param, TManager::KeywordHasEndTag(keyword))) {
                cut = true;
                for (int i = 0; i < 16 && !param.isEmpty(); ++i)
                    TManager::ExtractToNextSpacer_A(param, (i & 1) != 0);
                TManager::AdjustFileNameFromKTRNETPath(param);
                TManager::AdjustFileNameToKTRNETPath(param, true, false);
            }
        }
        if (!cut)
            input.remove(0, 1);
    }
    QString reason;
    CheckKTRNETPendingInput(input, reason);
    return 0;
}

int FuzzNetworkUtf16Reader(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    // The first byte gives the lengths of the reads; the rest is the stream.
    const uint8_t plan = Data[0];
    const QByteArray stream = FuzzBytes(Data + 1, Size - 1);
    nethelp::TUTF16LEStreamDecoder decoder;
    QString text;
    qsizetype pos = 0;
    for (int i = 0; pos < stream.size(); ++i) {
        const qsizetype piece = 1 + ((plan >> (i % 8)) & 7) * (1 + i % 3);
        const qsizetype n = std::min(piece, stream.size() - pos);
        text += decoder.Decode(stream.constData() + pos, n);
        pos += n;
    }
    // Read in pieces or at once, the stream gives the same text.
    nethelp::TUTF16LEStreamDecoder whole;
    if (text != whole.Decode(stream) || decoder.HasCarriedByte() != whole.HasCarriedByte())
        FuzzCheckFailed("network_utf16_reader", "pieces give another text than the whole stream");
    return 0;
}

} // namespace marlith::fuzz
