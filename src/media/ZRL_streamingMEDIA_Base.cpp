/*
 * Gives the streaming media code its file name tests, source identity text and audio type
 * building. Calls that depend on the show network go through one hooks object, which is either the
 * installed one or a built-in default. Name comparison and mapping fetch it anew on each call, so
 * a replacement takes effect at once. The remaining helpers keep no state and report bad input
 * through their return value.
 */
#include "media/ZRL_streamingMEDIA_Base.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/ShowModel_Interfaces.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <atomic>

namespace marlith {

namespace smbase_detail {
TStreamingMediaSourceHooks DefaultSourceHooks;
std::atomic<TStreamingMediaSourceHooks*> InstalledSourceHooks{nullptr};

QString LocalPathOf(const QString& Name) {
    if (Name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(Name).toLocalFile();
    return Name;
}
} // namespace smbase_detail

using namespace smbase_detail;

TStreamingMediaSourceHooks& StreamingMediaSourceHooks() {
    // Loaded once, so the pointer tested is the one used even if another thread swaps the hooks.
    TStreamingMediaSourceHooks* h = InstalledSourceHooks.load();
    return h ? *h : DefaultSourceHooks;
}

void SetStreamingMediaSourceHooks(TStreamingMediaSourceHooks* Hooks) { InstalledSourceHooks.store(Hooks); }

bool TStreamingMediaSourceHooks::KTRNETClientEnabled() { return ShowModelServices().NETClientEnabled(); }

bool TStreamingMediaSourceHooks::ProjectIsKTRNETClient() {
    TGlobalMediaManager* m = GlobalMediaManager();
    // No manager, no project or a project of another type all end as a null pointer, and the
    // answer is false.
    auto* p = m ? dynamic_cast<TMehrSpurProjekt*>(m->MehrSpurProjekt()) : nullptr;
    return p && p->KTR_NET_Client_Mode();
}

bool TStreamingMediaSourceHooks::GetFileIdentificationString(const QString& FileName, QString& Dest,
                                                             QString& SizeAndAge) {
    Dest = FileName;
    SizeAndAge.clear();
    if (FileName.isEmpty() || !IsLocalMediaFileName(FileName))
        return false;
    const QFileInfo info(LocalPathOf(FileName));
    if (!info.exists()) {
        Dest += QStringLiteral("[NOT EXISTS]");
        return false;
    }
    // The time is written in UTC with milliseconds, so a change of time zone does not alter the
    // identity of an unchanged file.
    SizeAndAge = QStringLiteral("[") + QString::number(info.size()) + QLatin1Char(' ') +
                 info.lastModified().toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + QStringLiteral("]");
    return true;
}

bool TStreamingMediaSourceHooks::FileNotFound(QString& /*FileName*/, bool& Canceled) {
    Canceled = true;
    return false;
}

void StreamingMediaBaseLog(const QString& Text) {
    CallLogHook(Text, true, QStringLiteral("streamingMEDIA base"), false);
}

// The core's drive-path test decides; an absolute POSIX path and a file URI
// are local files as well.
bool IsLocalMediaFileName(const QString& Name) {
    if (Name.isEmpty())
        return false;
    return !IsNonDrivePath(Name) || Name.startsWith(QLatin1Char('/')) ||
           Name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

bool SameMediaFileName(const QString& A, const QString& B) {
    if (TextEquals(A, B))
        return true;
    TStreamingMediaSourceHooks& hooks = StreamingMediaSourceHooks();
    // Reached only when the plain names differ, which spares the mapping for equal names.
    if (hooks.KTRNETClientEnabled())
        return TextEquals(hooks.AdjustFileNameToKTRNETPath(A), hooks.AdjustFileNameToKTRNETPath(B));
    return false;
}

QString MediaFileNameForKTRNET(const QString& Name) {
    // Tested before the hooks are fetched, so no project is looked up while the program ends.
    if (Name.isEmpty() || ApplicationTerminating.load())
        return Name;
    TStreamingMediaSourceHooks& hooks = StreamingMediaSourceHooks();
    if (!hooks.ProjectIsKTRNETClient())
        return Name;
    const QString mapped = hooks.AdjustFileNameToKTRNETPath(Name);
    // A mapping that differs only in case gives back the caller's own spelling.
    return TextEquals(mapped, Name) ? Name : mapped;
}

HRESULT DS_CreateAudioMediaType(const QByteArray& WaveFormat, TZRL_MediaType& MediaType, bool SetFormat) {
    // Both length checks come before MediaType is touched, so a rejected block leaves the caller's
    // value as it was.
    if (WaveFormat.size() < 18)
        return E_INVALIDARG;
    const auto* p = reinterpret_cast<const uint8_t*>(WaveFormat.constData());
    // The fields are put together byte by byte, low byte first, which needs no alignment: 34 12 in
    // hexadecimal reads as 0x1234.
    const uint16_t tag = uint16_t(p[0] | (p[1] << 8));
    const uint16_t extra = uint16_t(p[16] | (p[17] << 8));
    // A block that claims 22 extra bytes must hold at least 40.
    if (WaveFormat.size() < 18 + extra)
        return E_INVALIDARG;
    MediaType = TZRL_MediaType{};
    MediaType.majortype = MEDIATYPE_Audio;
    MediaType.subtype = FourCCMediaSubType(tag);
    MediaType.formattype = FORMAT_WaveFormatEx;
    // Bytes after the claimed extra part are cut off. Without SetFormat the format type is still
    // set, but the block stays empty.
    if (SetFormat)
        MediaType.pbFormat = WaveFormat.left(18 + extra);
    return S_OK;
}

int32_t IndexOfStringsObject(int32_t Value, const TZRL_NamedIndexList* Strings) {
    if (!Strings)
        return -1;
    // All negative values are searched as -1, so -5 finds the same entry as -1.
    const int32_t wanted = Value < 0 ? -1 : Value;
    for (int32_t i = 0; i < Strings->Count(); ++i)
        if (Strings->Index(i) == wanted)
            return i;
    return -1;
}

} // namespace marlith
