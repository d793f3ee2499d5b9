// The video objects manager's side of the show network: storing received
// loop-player states, sending this instance's states to the server and the
// web server's channel data of the live players.

#include "media/ZRL_StreamingMediaDataObject.h"
#include "media/ZRL_VideoOnTexture_Object.h"

namespace marlith {

// Returns true only when a player at this very address took the state; followers don't count. With
// players at 12 and 15 sharing a start time, a state for 12 is stored with false at 12 and with
// true at 15. Without a player at 12, player 15 still gets it but the result is false.
bool TGlobal_VideoObjectsManager::SetStreamBaseTimeForPlayerAtAddress(const TKTRNETLiveStreamBaseTime& T) {
    const int32_t address = T.LiveAVPlayerAddress;
    if (address < 0 || address > 299)
        return false;
    if (!KTRNETLiveStreamBaseTimeValid(T)) {
        VideoEngineLog(QStringLiteral("Live-stream state for address ") + QString::number(address) +
                       QStringLiteral(" refused: values out of range"));
        return false;
    }
    // Without the hook, -1 switches off the match by start time below.
    const int64_t startZeit = FServices.LiveStreamStartZeit ? FServices.LiveStreamStartZeit(address) : -1;
    bool found = false;
    FAVLoopAndPlaylistPlayers.ForEach([&](TZRL_AV_LoopAndPlaylist_Player* P) {
        if (P->UsedAddress() == address) {
            P->StoreReceivedState(T, false);
            found = true;
        } else if (startZeit >= 0 && P->PreparedDescription() && P->PreparedDescription()->StartPos() == startZeit) {
            // Players started with the same start time follow the same base.
            P->StoreReceivedState(T, true);
        }
        return true;
    });
    return found;
}

// The hook takes the place of the text message; a state goes out one way or the other, not both.
void TGlobal_VideoObjectsManager::KTRNET_SendLiveStreamBaseTime(const TKTRNETLiveStreamBaseTime& T) {
    if (FServices.OfferLiveStreamState)
        FServices.OfferLiveStreamState(T);
    else
        KTRNET_SendToServer(KTRNETLiveStreamBaseTimeMessage(T), true);
}

bool TGlobal_VideoObjectsManager::KTRNET_SendToServer(const QString& CommandStr, bool Send) {
    if (Send && FServices.SendToShowServer)
        FServices.SendToShowServer(CommandStr);
    return false;
}

// ResultData goes in as the caller's previous text and comes out as the new one; the result tells
// whether they differ. Positions are the cached ones, so the query runs no update pass.
bool TGlobal_VideoObjectsManager::KTRWeb_ChannelData_LivePlayers(QString& ResultData) {
    QString text;
    FAVLoopAndPlaylistPlayers.ForEach([&](TZRL_AV_LoopAndPlaylist_Player* P) {
        const TZRL_StreamingMediaDataObject* d = P->PreparedDescription();
        if (d && d->LiveStreamShowInKTRNET) {
            const int64_t position = P->PlayPositionTotal();
            text += QStringLiteral("<ID='D[") + QString::number(P->UsedAddress()) + QStringLiteral("]' playposition='") +
                    (FServices.PositionToTimeStr ? FServices.PositionToTimeStr(position) : QString::number(position)) +
                    QStringLiteral("'>");
        }
        return true;
    });
    // Has to come before the assignment, which overwrites the old text. A difference in case alone
    // is stored but reported as unchanged.
    const bool changed = text.compare(ResultData, Qt::CaseInsensitive) != 0;
    ResultData = text;
    return changed;
}

} // namespace marlith
