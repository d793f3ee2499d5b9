/*
 * Keeps the description of one media source: name, type, index, preferred filters, the streams
 * found in it and the filters used to play it. Setters that change the source drop the streams and
 * raise an update flag; CheckUpdateData later acts on that flag by building a render graph, and
 * the streams and used filters are filled in through the Add methods. A read/write lock guards the
 * lists, a separate mutex guards the name and its identity string, and flags and indexes are
 * atomic. Methods take the lock again while their caller holds it, so it has to admit the same
 * thread repeatedly, even for writing inside a read. Copy and comparison work on two such objects
 * and lock the other one first.
 */
#include "media/ZRL_MediaInformator.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "core/MainThread.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Globale_Definitionen_Texts.h"
#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_MediaTypeCaps.h"
#include "media/ZRL_RenderGraphBuild.h"
#include "media/ZRL_StreamingMediaDataObject_Base.h"
#include "media/ZRL_streamingMEDIA_Base.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "render/devices/ZRL_Renderer_Types_Log.h"

#include <QFileInfo>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <exception>

namespace marlith {

namespace informator_detail {

// Guards BuildProc, which is shared by all informators of the process. It is held only while the
// function object is stored or copied, not while it runs.
std::mutex BuildProcCS;
TBuildRenderGraphProc BuildProc;

constexpr uint32_t ReaderWaitMS = 10000;

// The three integer fields are written little-endian and the last eight bytes as they stand, so
// the 16 bytes are the same on every host. A first field of 0x11223344 gives the bytes 44 33 22
// 11. GuidFromBytes16 is the exact inverse, and the two must change together.
void GuidToBytes16(const TGUID& G, uint8_t* Out) {
    qToLittleEndian<uint32_t>(G.D1, Out);
    qToLittleEndian<uint16_t>(G.D2, Out + 4);
    qToLittleEndian<uint16_t>(G.D3, Out + 6);
    std::memcpy(Out + 8, G.D4, 8);
}

TGUID GuidFromBytes16(const uint8_t* In) {
    TGUID g;
    g.D1 = qFromLittleEndian<uint32_t>(In);
    g.D2 = qFromLittleEndian<uint16_t>(In + 4);
    g.D3 = qFromLittleEndian<uint16_t>(In + 6);
    std::memcpy(g.D4, In + 8, 8);
    return g;
}

void WriteGuid(TZRLFileStream& Datei, const TGUID& G) {
    uint8_t b[16];
    GuidToBytes16(G, b);
    Datei.WriteBuffer(b, 16);
}

// The buffer starts zeroed, so a byte that the read does not fill counts as zero instead of being
// random stack content.
TGUID ReadGuid(TZRLFileStream& Datei) {
    uint8_t b[16] = {};
    Datei.ReadBuffer(b, 16);
    return GuidFromBytes16(b);
}

// The smallest stored records: a stream infos record with an empty
// description, and a used filter with an empty name.
constexpr int64_t MinStreamRecordBytes = 4 + 4 + 1 + 1 + 3 * 16 + 16 + 8 + 8 + 4 + 8 + 8 + 4 + 4 + 1 + 4;
// The sum is a string length field of 4, a GUID of 16, an index of 4 and two more GUIDs, 56 bytes
// in all. It must follow BinaryWriteFilterList: too large a value would make CountFits refuse
// valid lists with short names.
constexpr int64_t MinUsedFilterRecordBytes = 4 + 16 + 4 + 16 + 16;
// A const at namespace scope is private to its translation unit; this extern declaration ahead of
// the definition gives the value external linkage, so other units can refer to it.
extern const int64_t MinStreamRecordBytesValue;
const int64_t MinStreamRecordBytesValue = MinStreamRecordBytes;

// A count read from a stream is taken when it is not negative, not above
// the maximum and the records it claims fit into the bytes left.
bool CountFits(TZRLFileStream& Datei, int32_t Count, int32_t Maximum, int64_t MinRecordBytes) {
    // The sign is tested first because a negative count would pass the size test below and then
    // turn into a huge size_t in the caller.
    if (Count < 0 || Count > Maximum)
        return false;
    // The product is formed in 64 bits, so a large count cannot wrap around and look small. With
    // 100 bytes left and records of at least 56 bytes, a count of 1 passes (56) and a count of 2
    // is refused (112).
    const int64_t left = Datei.Size() - Datei.Position();
    return int64_t(Count) * MinRecordBytes <= left;
}

// The media type of a link's caps; pass-through data (containers, byte
// streams) counts as a stream.
TZRL_MediaType LinkType(const QString& CapsText) {
    // Three outcomes are possible: an empty type when there are no caps or none can be parsed, the
    // converted type of the first structure, or MEDIATYPE_Stream when that structure has no media
    // type of its own. Callers rely on the empty type to recognise a pad without usable caps.
    TZRL_MediaType mt;
    if (CapsText.isEmpty())
        return mt;
    const std::vector<gst::TCapsStructure> caps = gst::ParseCaps(CapsText);
    if (caps.empty())
        return mt;
    if (!CapsToMediaType(caps.front(), mt))
        mt.majortype = MEDIATYPE_Stream;
    return mt;
}

// The count is stored under the bare Base key and each entry under Base plus its index, so two
// entries under "X" give X = 2, X0_Name to X0_Subtype and X1_Name to X1_Subtype. LoadFilterList
// builds the same keys, so a renamed suffix has to change in both.
void WriteFilterList(TSectionItemDatei& F, const QString& Section, const QString& Base,
                     const std::vector<TZRL_DSFilterID>& List) {
    F.WriteInteger(Section, Base, int64_t(List.size()));
    for (size_t i = 0; i < List.size(); ++i) {
        const QString k = Base + QString::number(i);
        F.WriteString(Section, k + QStringLiteral("_Name"), List[i].Name);
        F.WriteInteger(Section, k + QStringLiteral("_DevEnumIndex"), List[i].DevEnumIndex);
        F.WriteString(Section, k + QStringLiteral("_CLSID"), GUIDToText(List[i].CLSID));
        F.WriteString(Section, k + QStringLiteral("_Majortype"), GUIDToText(List[i].MajorType));
        F.WriteString(Section, k + QStringLiteral("_Subtype"), GUIDToText(List[i].SubType));
    }
}

// A missing or empty key leaves G as it was, so the caller's initial value serves as the default.
void ReadGuidKey(TSectionItemDatei& F, const QString& Section, const QString& Key, TGUID& G) {
    const QString text = F.ReadString(Section, Key, QString());
    if (!text.isEmpty())
        G = TextToTGUID(text);
}

void LoadFilterList(TSectionItemDatei& F, const QString& Section, const QString& Base,
                    std::vector<TZRL_DSFilterID>& List) {
    const int64_t count = F.ReadInteger(Section, Base, 0);
    // The stored count is only text in a file and may be anything; clamping it to
    // 0..MaxStoredUsedFilters keeps a damaged value from causing a huge allocation. Entries whose
    // keys are missing stay in the list with an empty name and index -1.
    List.assign(size_t(std::clamp<int64_t>(count, 0, TZRL_MediaInformator::MaxStoredUsedFilters)), TZRL_DSFilterID{});
    for (size_t i = 0; i < List.size(); ++i) {
        const QString k = Base + QString::number(i);
        List[i].Name = F.ReadString(Section, k + QStringLiteral("_Name"), QString());
        List[i].DevEnumIndex = int32_t(F.ReadInteger(Section, k + QStringLiteral("_DevEnumIndex"), -1));
        ReadGuidKey(F, Section, k + QStringLiteral("_CLSID"), List[i].CLSID);
        ReadGuidKey(F, Section, k + QStringLiteral("_Majortype"), List[i].MajorType);
        ReadGuidKey(F, Section, k + QStringLiteral("_Subtype"), List[i].SubType);
    }
}

// The records carry no tags or lengths of their own, so the field order here is the format.
// BinaryReadFilterList must read the same fields in the same order, or everything after the first
// difference is misread.
void BinaryWriteFilterList(TZRLFileStream& D, const std::vector<TZRL_DSFilterID>& List) {
    D.WriteInteger(int32_t(List.size()));
    for (const TZRL_DSFilterID& f : List) {
        D.WriteString(f.Name);
        WriteGuid(D, f.CLSID);
        D.WriteInteger(f.DevEnumIndex);
        WriteGuid(D, f.MajorType);
        WriteGuid(D, f.SubType);
    }
}

// Returns false when the count cannot be true. The count has been consumed by then but no record
// has been skipped, so the stream position is no longer at a known field and the caller cannot
// simply read on.
bool BinaryReadFilterList(TZRLFileStream& D, std::vector<TZRL_DSFilterID>& List, const char* What) {
    const int32_t count = D.ReadInteger();
    // The test uses the smallest record size, so it bounds the allocation below by the bytes
    // really left. It does not promise that records with long names fit as well.
    if (!CountFits(D, count, TZRL_MediaInformator::MaxStoredUsedFilters, MinUsedFilterRecordBytes)) {
        StreamingMediaBaseLog(QStringLiteral("ZRL_MediaInformator.BinaryReadData: impossible count of used ") +
                              QLatin1String(What) + QStringLiteral(" filters (%1)").arg(count));
        List.clear();
        return false;
    }
    List.assign(size_t(count), TZRL_DSFilterID{});
    for (TZRL_DSFilterID& f : List) {
        f.Name = D.ReadString();
        f.CLSID = ReadGuid(D);
        f.DevEnumIndex = D.ReadInteger();
        f.MajorType = ReadGuid(D);
        f.SubType = ReadGuid(D);
    }
    return true;
}

} // namespace informator_detail

using namespace informator_detail;

// An empty Proc brings back the built-in ZRL_BuildRenderGraph. A build already running keeps the
// copy it took and is not affected.
void SetBuildRenderGraphProc(TBuildRenderGraphProc Proc) {
    std::lock_guard lock(BuildProcCS);
    BuildProc = std::move(Proc);
}

// ---------------------------------------------------------------------------
// Create, destroy, identity

TZRL_MediaInformator::TZRL_MediaInformator(TZRL_StreamingMediaDataObject_Base* _AssignedStreamingMediaDataObject,
                                           TZRL_StreamingMediaSourceType _SourceType, const QString& _SourceName,
                                           int32_t _SourceIndex)
    : FAssignedStreamingMediaDataObject(_AssignedStreamingMediaDataObject) {
    // The configurations must exist before SetSourceName is called below, because a new name
    // resets them through these pointers.
    for (auto* c : {&FPreferred_Source, &FPreferred_Splitter, &FPreferred_Codec_Video, &FPreferred_Codec_Audio,
                    &FPreferred_Additional_VideoFilter})
        *c = std::make_unique<TZRL_DShowFilterConfiguration>(_AssignedStreamingMediaDataObject);
    // Type and index are stored before the name: SetSourceName asks for the type to decide whether
    // the name is a file with an identity of its own.
    FSourceType.store(_SourceType);
    FSourceIndex.store(_SourceIndex);
    if (!_SourceName.isEmpty())
        SetSourceName(_SourceName);
}

TZRL_MediaInformator::~TZRL_MediaInformator() {
    TWriteLock lock(*this);
    ClearStreamInfos_Locked();
    FUsedFilters_Source.clear();
    FUsedFilters_Video.clear();
    FUsedFilters_Audio.clear();
}

// Returns a copy made under the name mutex, so the name can be read while another thread holds the
// main lock for a long time. Code that already holds FNameCS must not call this, since it would
// take the mutex a second time.
QString TZRL_MediaInformator::GetSourceName() const {
    std::lock_guard lock(FNameCS);
    return FSourceName;
}

QString TZRL_MediaInformator::SourceNameIdentStr() const {
    std::lock_guard lock(FNameCS);
    return FSourceNameIdentStr;
}

// Stores the name and nothing else: streams, preferred filters, identity and update flag stay as
// they are. A caller that goes this way has to set the matching identity itself, or
// CheckUpdateData sees a difference and reads the source again.
void TZRL_MediaInformator::SetSourceName_Direct(const QString& Name) {
    std::lock_guard lock(FNameCS);
    FSourceName = Name;
}

void TZRL_MediaInformator::SetSourceNameIdentStr_Direct(const QString& Ident) {
    std::lock_guard lock(FNameCS);
    FSourceNameIdentStr = Ident;
}

// For a file source the hook supplies a name part and a size-and-age part, which are joined, so a
// file replaced under the same name gets another identity. For other source types, the identity is
// the name itself.
QString TZRL_MediaInformator::CalcSourceIDString(const QString& aFileName) {
    QString result = aFileName;
    if (GetSourceType() == smstFileNameURL) {
        QString sizeAndAge;
        if (StreamingMediaSourceHooks().GetFileIdentificationString(aFileName, result, sizeAndAge))
            result += sizeAndAge;
    }
    return result;
}

// Can only raise the flag; false is ignored, so a caller cannot cancel an update that somebody
// else has asked for.
void TZRL_MediaInformator::SetNeedsUpdateData(bool Value) {
    if (Value)
        FNeedsUpdateData.store(true);
}

// ---------------------------------------------------------------------------
// Source setters

void TZRL_MediaInformator::SetSourceName(const QString& Value) {
    // The work has two stages. Under the lock the new name is compared and stored, and everything
    // that belonged to the old one is dropped; then, only for a missing local file, the user is
    // asked for a replacement and the answer is stored under a second lock.
    QString asked; // the missing file to ask about, after the lock is left
    {
        TWriteLock lock(*this);
        if (!lock)
            return;
        try {
            TZRL_StreamingMediaDataObject_Base* d = FAssignedStreamingMediaDataObject;
            // The name is translated before any comparison, so old and new name are compared in
            // the same form.
            const QString name = d && d->SourceType() == smstFileNameURL ? MediaFileNameForKTRNET(Value) : Value;
            const QString oldName = GetSourceName();
            // A name equal but for letter case stays in its stored spelling,
            // so the identity is that of the stored name.
            const QString ident = CalcSourceIDString(TextEquals(oldName, name) ? oldName : name);
            // The identity can differ while the name stays the same, namely when the file behind
            // it has changed. The streams are then out of date, although the name test further
            // down finds nothing to do.
            if (!TextEquals(ident, SourceNameIdentStr())) {
                // With the network client enabled a changed identity is only recorded; streams are
                // kept and no update is requested on its account.
                if (!StreamingMediaSourceHooks().KTRNETClientEnabled()) {
                    if (!oldName.isEmpty() && !name.isEmpty())
                        ClearStreamInfosAndUsedFilters();
                    FNeedsUpdateData.store(true);
                }
                std::lock_guard n(FNameCS);
                FSourceNameIdentStr = ident;
            }
            if (!TextEquals(oldName, name)) {
                // A really new name makes streams, used filters and preferred filters of the old
                // source meaningless. The source and splitter choices are reset only for file
                // sources, while the codecs and the additional video filter are reset for every
                // type.
                ClearStreamInfosAndUsedFilters();
                if (GetSourceType() == smstFileNameURL) {
                    // The new name decides about the network source, not the
                    // old one the description still reports.
                    FPreferred_Source->ResetForSourceName(name);
                    FPreferred_Splitter->Reset();
                    CheckNDISourceConfiguration(FPreferred_Source.get(), name);
                }
                FPreferred_Codec_Video->Reset();
                FPreferred_Codec_Audio->Reset();
                FPreferred_Additional_VideoFilter->Reset();
                {
                    std::lock_guard n(FNameCS);
                    FSourceName = name;
                }
                // The question is prepared only on the main thread, for a local media file that
                // does not exist and while searching is allowed. Anywhere else the missing name is
                // simply stored and the next update reports the failure.
                if (!name.isEmpty() && GetSourceType() == smstFileNameURL && IsStreamingMediaFile(name) &&
                    FAllowSearchSourceNameNextTime.load() && IsLocalMediaFileName(name) &&
                    !FileExistsFollowLink(name) && IsMainThread())
                    asked = name;
                FNeedsUpdateData.store(true);
            }
        } catch (...) {
            // The members may be half changed at this point; the raised flag makes the next
            // CheckUpdateData read the source anew.
            FNeedsUpdateData.store(true);
            throw;
        }
    }
    if (asked.isEmpty())
        return;

    // The question runs without the lock: other threads read on meanwhile.
    // It ends with a cancel, a false answer or a file that exists.
    QString chosen = asked;
    bool found = false;
    // Each round hands the last answer back to the hook, so the user goes on from the path just
    // given. The limit of ten ends the loop even if the hook keeps reporting success with files
    // that do not exist.
    for (int round = 0; round < 10; ++round) {
        bool canceled = false;
        if (!StreamingMediaSourceHooks().FileNotFound(chosen, canceled) || canceled)
            break;
        if (FileExistsFollowLink(chosen)) {
            found = true;
            break;
        }
    }
    TWriteLock lock(*this);
    if (!lock)
        return;
    // A name set by another thread meanwhile wins.
    if (GetSourceName() == asked) {
        // The identity is worked out before the name mutex is taken, so the hook that looks at the
        // file does not run under it. Without a replacement the identity is renewed for the name
        // asked about.
        const QString ident = CalcSourceIDString(found ? chosen : asked);
        std::lock_guard n(FNameCS);
        if (found)
            FSourceName = chosen;
        FSourceNameIdentStr = ident;
    }
    // Raised in every case, also when another thread's name was left in place.
    FNeedsUpdateData.store(true);
}

void TZRL_MediaInformator::SetSourceType(TZRL_StreamingMediaSourceType Value) {
    TWriteLock lock(*this);
    if (!lock || Value == GetSourceType())
        return;
    ClearStreamInfosAndUsedFilters();
    // The lists are already empty after the call above; this one matters because it also resets
    // the vertical flip flag.
    Reset_UsedFilters(true, true, true);
    for (auto* c : {&FPreferred_Source, &FPreferred_Splitter, &FPreferred_Codec_Video, &FPreferred_Codec_Audio,
                    &FPreferred_Additional_VideoFilter})
        (*c)->Reset();
    FSourceType.store(Value);
    FNeedsUpdateData.store(true);
}

void TZRL_MediaInformator::SetSourceIndex(int32_t Value) {
    TWriteLock lock(*this);
    if (!lock || Value == GetSourceIndex())
        return;
    // Another index means another source, so the old streams go at once. A negative index selects
    // nothing, and therefore no update is requested for it here.
    ClearStreamInfosAndUsedFilters();
    FSourceIndex.store(Value);
    if (Value >= 0)
        FNeedsUpdateData.store(true);
}

// Values below -1 are stored as -1, which stands for no preference. There is no upper check,
// because the streams may not have been read yet; users of the index have to handle one that is
// too large.
void TZRL_MediaInformator::SetPreferred_AudioStreamIndex(int32_t Value) {
    TWriteLock lock(*this);
    if (lock)
        FPreferred_AudioStreamIndex.store(std::max(Value, -1));
}

void TZRL_MediaInformator::SetPreferred_VideoStreamIndex(int32_t Value) {
    TWriteLock lock(*this);
    if (lock)
        FPreferred_VideoStreamIndex.store(std::max(Value, -1));
}

// Copies the content into the configuration this object owns; the caller keeps Value. A null Value
// leaves the configuration unchanged, so the preferred setters below cannot be used to remove one.
void TZRL_MediaInformator::SetConfig(TZRL_DShowFilterConfiguration& Own, TZRL_DShowFilterConfiguration* Value) {
    TWriteLock lock(*this);
    if (lock && Value)
        Own.CopyDataFrom(Value);
}

void TZRL_MediaInformator::SetPreferred_Source(TZRL_DShowFilterConfiguration* V) { SetConfig(*FPreferred_Source, V); }
void TZRL_MediaInformator::SetPreferred_Splitter(TZRL_DShowFilterConfiguration* V) { SetConfig(*FPreferred_Splitter, V); }
void TZRL_MediaInformator::SetPreferred_Codec_Video(TZRL_DShowFilterConfiguration* V) { SetConfig(*FPreferred_Codec_Video, V); }
void TZRL_MediaInformator::SetPreferred_Codec_Audio(TZRL_DShowFilterConfiguration* V) { SetConfig(*FPreferred_Codec_Audio, V); }
void TZRL_MediaInformator::SetPreferred_Additional_VideoFilter(TZRL_DShowFilterConfiguration* V) {
    SetConfig(*FPreferred_Additional_VideoFilter, V);
}

// ---------------------------------------------------------------------------
// Update

HRESULT TZRL_MediaInformator::BuildRenderGraph(TZRL_streamingMEDIA_Player_BaseClass* aPlayer, bool RenderAudio,
                                               bool RenderVideo, bool NoStreamInfoUpdate, bool ForceStreamInfoUpdate) {
    // The function is copied out under the mutex and called without it, so a long build does not
    // block SetBuildRenderGraphProc, and the procedure may even replace itself.
    TBuildRenderGraphProc proc;
    {
        std::lock_guard lock(BuildProcCS);
        proc = BuildProc;
    }
    const HRESULT hr = proc ? proc(*this, aPlayer, RenderAudio, RenderVideo, NoStreamInfoUpdate, ForceStreamInfoUpdate)
                            : ZRL_BuildRenderGraph(*this, aPlayer, RenderAudio, RenderVideo, NoStreamInfoUpdate,
                                                   ForceStreamInfoUpdate);
    FLastResult.store(hr);
    return hr;
}

// Returns true only when the source was read now and with success. False covers both a failed
// build and the cases where there was nothing to do or updating was blocked.
bool TZRL_MediaInformator::CheckUpdateData() {
    TReadLock lock(*this);
    if (!lock)
        return false;
    TZRL_StreamingMediaDataObject_Base* d = FAssignedStreamingMediaDataObject;
    const QString name = GetSourceName();
    // Even without a raised flag an update is due when no streams are known or the file's identity
    // has changed. A source whose build yields no streams is therefore tried again on every call.
    if (!name.isEmpty() && d && (FMediaStreamInfos.empty() || !TextEquals(CalcSourceIDString(name), SourceNameIdentStr())))
        FNeedsUpdateData.store(true);
    // Leaving here keeps the flag raised, so a blocked or nested request is not lost but served by
    // a later call. The recursion flag stops a build that itself asks for an update from starting
    // a second one.
    if (!FNeedsUpdateData.load() || FNeedsUpdateData_Rekursion.load() || FBlockUpdateData.load() || name.isEmpty() ||
        (d && d->WithinUpdate()))
        return false;
    bool result = false;
    FNeedsUpdateData_Rekursion.store(true);
    try {
        // Lowered before the build and not after it, so a request that arrives while the build
        // runs survives it.
        FNeedsUpdateData.store(false);
        // What was read from the file before, put back when the file is not
        // there now: a file away for a moment (renamed, on a drive not
        // mounted yet) tells nothing new about its streams. A save meanwhile
        // keeps them, and a player that finds the file again sees the streams
        // its command holds instead of reloading against a description
        // without any. The identity is not renewed, so a file that comes back
        // changed is read again.
        TKeptStreams kept;
        TakeStreamInfosAndUsedFilters(kept);
        const HRESULT hr = BuildRenderGraph(nullptr, true, true, false, true);
        if (FAILED(hr)) {
            // Only a missing file brings the old streams back. Any other failure means the source
            // was reached but could not be built, so the old description no longer counts and is
            // released together with kept.
            const bool keep = hr == ZRL_BuildResult_FileNotFound && !kept.Streams.empty();
            if (keep)
                PutBackStreamInfosAndUsedFilters(kept);
            StreamingMediaBaseLog(QStringLiteral("ZRL_MediaInformator.CheckUpdateData(") + name +
                                  QStringLiteral(") failed: ") + DXErrorToStr(hr) +
                                  (keep ? QStringLiteral("; the streams read before are kept") : QString()));
        } else {
            result = true;
            if (d) {
                TWriteLock w(*this);
                if (w) {
                    // The identity is renewed only after a successful build. From here on the test
                    // at the top finds both strings equal and stays quiet until the file changes.
                    const QString ident = CalcSourceIDString(GetSourceName());
                    {
                        std::lock_guard n(FNameCS);
                        FSourceNameIdentStr = ident;
                    }
                    if (!FVideoStreamInfos.empty()) {
                        // A preference outside the list falls back to the first stream: with two
                        // video streams, 1 takes the second, while -1 and 2 both take the first.
                        const int32_t p = FPreferred_VideoStreamIndex.load();
                        TZRL_MediaStreamInfos* v =
                            p >= 0 && p < int32_t(FVideoStreamInfos.size()) ? FVideoStreamInfos[size_t(p)] : FVideoStreamInfos[0];
                        d->SetVideoAspectRatio_NoNotify(v->AspectRatio());
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        StreamingMediaBaseLog(QStringLiteral("ZRL_MediaInformator.CheckUpdateData(") + name +
                              QStringLiteral(") exception: ") + QString::fromLocal8Bit(e.what()));
        result = false;
    }
    // Reached after success, after a failed build and after a caught exception alike; while the
    // flag stays up, no further update can start.
    FNeedsUpdateData_Rekursion.store(false);
    return result;
}

// ---------------------------------------------------------------------------
// Streams and used filters

int32_t TZRL_MediaInformator::MediaStreamCount() {
    // A lock that cannot be had is reported as zero streams, as in the other count methods, so
    // zero does not prove that the source has none.
    TReadLock lock(*this);
    return lock ? int32_t(FMediaStreamInfos.size()) : 0;
}
int32_t TZRL_MediaInformator::AudioStreamCount() {
    TReadLock lock(*this);
    return lock ? int32_t(FAudioStreamInfos.size()) : 0;
}
int32_t TZRL_MediaInformator::VideoStreamCount() {
    TReadLock lock(*this);
    return lock ? int32_t(FVideoStreamInfos.size()) : 0;
}
int32_t TZRL_MediaInformator::UsedFiltersCount_Source() {
    TReadLock lock(*this);
    return lock ? int32_t(FUsedFilters_Source.size()) : 0;
}
int32_t TZRL_MediaInformator::UsedFiltersCount_Video() {
    TReadLock lock(*this);
    return lock ? int32_t(FUsedFilters_Video.size()) : 0;
}
int32_t TZRL_MediaInformator::UsedFiltersCount_Audio() {
    TReadLock lock(*this);
    return lock ? int32_t(FUsedFilters_Audio.size()) : 0;
}

namespace informator_detail {
// An index above the last gives the first entry; a negative one or an empty
// list the shared empty stream.
template <typename TList> TZRL_MediaStreamInfos* PickStream(const TList& List, int32_t Index) {
    // List holds owning pointers in one case and plain ones in the other; the form &* below turns
    // both into a plain pointer. With two entries, index 1 gives the second, index 5 the first and
    // -1 the shared empty stream.
    if (Index < 0 || List.empty())
        return EmptyMediaStreamInfos();
    if (Index > int32_t(List.size()) - 1)
        Index = 0;
    return &*List[size_t(Index)];
}
// Unlike PickStream there is no fallback to the first entry; a wrong index gives null. The result
// points into the vector itself, so it is good only until the list is next changed.
PZRL_DSFilterID PickFilter(const std::vector<TZRL_DSFilterID>& List, int32_t Index) {
    return Index >= 0 && Index < int32_t(List.size()) ? &List[size_t(Index)] : nullptr;
}
} // namespace informator_detail

TZRL_MediaStreamInfos* TZRL_MediaInformator::GetMediaStreamInfos(int32_t Index) {
    TReadLock lock(*this);
    if (!lock)
        return EmptyMediaStreamInfos();
    TZRL_MediaStreamInfos* s = PickStream(FMediaStreamInfos, Index);
    // The shared empty stream is left out of the check, since it belongs to no source and other
    // callers get the same object.
    if (s && s != EmptyMediaStreamInfos())
        s->CheckStreamInfos();
    return s;
}
TZRL_MediaStreamInfos* TZRL_MediaInformator::GetAudioStreamInfos(int32_t Index) {
    TReadLock lock(*this);
    return lock ? PickStream(FAudioStreamInfos, Index) : EmptyMediaStreamInfos();
}
TZRL_MediaStreamInfos* TZRL_MediaInformator::GetVideoStreamInfos(int32_t Index) {
    TReadLock lock(*this);
    return lock ? PickStream(FVideoStreamInfos, Index) : EmptyMediaStreamInfos();
}
PZRL_DSFilterID TZRL_MediaInformator::GetUsedFilters_Source(int32_t Index) {
    TReadLock lock(*this);
    return lock ? PickFilter(FUsedFilters_Source, Index) : nullptr;
}
PZRL_DSFilterID TZRL_MediaInformator::GetUsedFilters_Video(int32_t Index) {
    TReadLock lock(*this);
    return lock ? PickFilter(FUsedFilters_Video, Index) : nullptr;
}
PZRL_DSFilterID TZRL_MediaInformator::GetUsedFilters_Audio(int32_t Index) {
    TReadLock lock(*this);
    return lock ? PickFilter(FUsedFilters_Audio, Index) : nullptr;
}

// The audio and video lists hold plain pointers to objects owned by FMediaStreamInfos. A stream
// that is both goes into both lists, and one that is neither is found only in the full list.
void TZRL_MediaInformator::SortIn(TZRL_MediaStreamInfos* Infos) {
    if (Infos->IsVideo())
        FVideoStreamInfos.push_back(Infos);
    if (Infos->IsAudio())
        FAudioStreamInfos.push_back(Infos);
}

void TZRL_MediaInformator::AddMediaStreamInfos(std::unique_ptr<TZRL_MediaStreamInfos> Infos) {
    if (!Infos)
        return;
    TWriteLock lock(*this);
    if (!lock)
        return;
    // Sorted in before the move, because Infos is null afterwards. The object stays at its address
    // when ownership passes to the list, so the pointers just stored remain valid.
    SortIn(Infos.get());
    FMediaStreamInfos.push_back(std::move(Infos));
}

// The caller must hold the write lock. The plain pointer lists are emptied before the owning list,
// so they do not refer to deleted streams at any moment.
void TZRL_MediaInformator::ClearStreamInfos_Locked() {
    FAudioStreamInfos.clear();
    FVideoStreamInfos.clear();
    FMediaStreamInfos.clear();
}

void TZRL_MediaInformator::ClearStreamInfos() {
    TWriteLock lock(*this);
    if (lock)
        ClearStreamInfos_Locked();
}

// Swapping moves the lists out without copying a stream, and the audio and video pointers stay
// valid because their owners move along. Kept should come in empty, since its former content ends
// up in this object. Without the lock nothing is moved and Kept stays empty.
void TZRL_MediaInformator::TakeStreamInfosAndUsedFilters(TKeptStreams& Kept) {
    TWriteLock lock(*this);
    if (!lock)
        return;
    Kept.Streams.swap(FMediaStreamInfos);
    Kept.Audio.swap(FAudioStreamInfos);
    Kept.Video.swap(FVideoStreamInfos);
    Kept.Source.swap(FUsedFilters_Source);
    Kept.VideoFilters.swap(FUsedFilters_Video);
    Kept.AudioFilters.swap(FUsedFilters_Audio);
}

void TZRL_MediaInformator::PutBackStreamInfosAndUsedFilters(TKeptStreams& Kept) {
    TWriteLock lock(*this);
    if (!lock)
        return;
    // Streams that the failed build may have added are deleted first. Its used filters go into
    // Kept by the swaps below and disappear with it.
    ClearStreamInfos_Locked();
    FMediaStreamInfos.swap(Kept.Streams);
    FAudioStreamInfos.swap(Kept.Audio);
    FVideoStreamInfos.swap(Kept.Video);
    FUsedFilters_Source.swap(Kept.Source);
    FUsedFilters_Video.swap(Kept.VideoFilters);
    FUsedFilters_Audio.swap(Kept.AudioFilters);
}

void TZRL_MediaInformator::ClearStreamInfosAndUsedFilters() {
    TWriteLock lock(*this);
    if (!lock)
        return;
    ClearStreamInfos_Locked();
    FUsedFilters_Source.clear();
    FUsedFilters_Video.clear();
    FUsedFilters_Audio.clear();
}

// The arguments come in the order source, audio, video. The flip flag is reset whichever lists are
// chosen, and false is returned only when the lock was not obtained.
bool TZRL_MediaInformator::Reset_UsedFilters(bool S, bool A, bool V) {
    TWriteLock lock(*this);
    if (!lock)
        return false;
    FFlipVideoVertically.store(false);
    if (S)
        FUsedFilters_Source.clear();
    if (A)
        FUsedFilters_Audio.clear();
    if (V)
        FUsedFilters_Video.clear();
    return true;
}

bool TZRL_MediaInformator::Reset_PreferredFilters(bool S, bool A, bool V) {
    bool result = false;
    // Source and splitter are handled as a pair: a filter name in either one resets both. The
    // video codec and the additional video filter form the same kind of pair below.
    if (S && (!FPreferred_Source->FilterName().isEmpty() || !FPreferred_Splitter->FilterName().isEmpty())) {
        FPreferred_Source->Reset();
        FPreferred_Splitter->Reset();
        result = true;
    }
    if (V && (!FPreferred_Codec_Video->FilterName().isEmpty() ||
              !FPreferred_Additional_VideoFilter->FilterName().isEmpty())) {
        FPreferred_Codec_Video->Reset();
        FPreferred_Additional_VideoFilter->Reset();
    }
    if (A && !FPreferred_Codec_Audio->FilterName().isEmpty())
        FPreferred_Codec_Audio->Reset();
    return result;
}

void TZRL_MediaInformator::AddUsedSourceFilter(const gst::TElementPtr& BaseFilter, int32_t Index) {
    if (!BaseFilter)
        return;
    TWriteLock lock(*this);
    if (!lock)
        return;
    TZRL_DSFilterID entry;
    if (TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager())
        m->FindFilterNameGUIDAndIndexByFilter_DSFilters(BaseFilter, entry.Name, entry.CLSID, entry.DevEnumIndex);
    // The last linked input decides; without one the outputs do.
    const std::vector<gst::TPadPtr> pads = gst::ElementPads(BaseFilter);
    for (bool outputs : {false, true}) {
        // The first round looks at the input pads, the second at the outputs, and the second is
        // skipped once the inputs have given a type. An element that has no inputs, such as a file
        // reader, is thus described by what it puts out.
        if (outputs && !IsEmptyGUID(entry.MajorType))
            break;
        for (const gst::TPadPtr& p : pads)
            if (p->IsSource() == outputs) {
                const TZRL_MediaType mt = LinkType(p->CurrentCaps());
                entry.MajorType = mt.majortype;
                entry.SubType = mt.subtype;
            }
    }
    // With two entries, index 1 replaces the second, while -1 or 2 appends a third.
    if (Index >= 0 && Index < int32_t(FUsedFilters_Source.size()))
        FUsedFilters_Source[size_t(Index)] = entry;
    else
        FUsedFilters_Source.push_back(entry);
}

void TZRL_MediaInformator::AddUsedVideoFilters(const gst::TPadPtr& Pin) { AddUsedChainFilters(Pin, true); }
void TZRL_MediaInformator::AddUsedAudioFilters(const gst::TPadPtr& Pin) { AddUsedChainFilters(Pin, false); }

// Walks downstream from the element connected to Pin, one element per round, and notes those that
// put out the wanted kind. Each round looks for one linked output to follow; the walk ends where
// there is none, so the final sink is not listed.
void TZRL_MediaInformator::AddUsedChainFilters(const gst::TPadPtr& Pin, bool Video) {
    if (!Pin)
        return;
    TWriteLock lock(*this);
    if (!lock)
        return;
    TFilterList& list = Video ? FUsedFilters_Video : FUsedFilters_Audio;
    const TGUID& kind = Video ? MEDIATYPE_Video : MEDIATYPE_Audio;
    TGlobal_streamingMEDIAObjectsManager* m = GlobalStreamingMediaObjectsManager();
    gst::TPadPtr in = gst::PadPeerThroughBins(Pin);
    // Bounded: a pipeline is a chain of modest length.
    for (int steps = 0; in && steps < 256; ++steps) {
        gst::TElementPtr f = gst::PadElement(in);
        // Cleared at once, so the loop goes on only if this round finds a new link to follow.
        in.reset();
        if (!f)
            break;
        TZRL_DSFilterID entry;
        // An element that the manager does not know still gets a class ID, derived from its
        // factory name.
        if (!m || !m->FindFilterNameGUIDAndIndexByFilter_DSFilters(f, entry.Name, entry.CLSID, entry.DevEnumIndex))
            entry.CLSID = FactoryClassID(f->FactoryName());
        gst::TPadPtr out;
        TZRL_MediaType outType;
        try {
            for (const gst::TPadPtr& p : gst::ElementPads(f)) {
                if (!p->IsSource())
                    continue;
                gst::TPadPtr peer = gst::PadPeerThroughBins(p);
                if (!peer)
                    continue;
                const TZRL_MediaType mt = LinkType(p->CurrentCaps());
                // Stream outputs are followed too, because the wanted data may still be packed
                // inside. Outputs of another kind, such as the audio branch of a demuxer during a
                // video walk, are passed over, and the first match wins.
                if (mt.majortype == kind || mt.majortype == MEDIATYPE_Stream) {
                    out = p;
                    outType = mt;
                    in = peer;
                    break;
                }
            }
        } catch (...) {
            // In a video walk an error ends the walk and keeps the filters found so far; in an
            // audio walk it goes on to the caller.
            if (!Video)
                throw;
            out.reset();
            in.reset();
        }
        if (!out)
            break;
        // Elements whose output is only a byte stream are walked through but not listed. The same
        // holds in a video walk for elements with VobSub in their name.
        if (outType.majortype == kind && !(Video && entry.Name.contains(QLatin1String("VobSub")))) {
            entry.MajorType = outType.majortype;
            entry.SubType = outType.subtype;
            // The type of an input, where known, replaces that of the output. A decoder is thus
            // listed under the compressed format it takes in and not under the raw one it
            // delivers.
            for (const gst::TPadPtr& p : gst::ElementPads(f))
                if (!p->IsSource()) {
                    const TZRL_MediaType mt = LinkType(p->CurrentCaps());
                    if (!IsEmptyGUID(mt.majortype)) {
                        entry.MajorType = mt.majortype;
                        entry.SubType = mt.subtype;
                    }
                }
            list.push_back(entry);
        }
    }
}

// ---------------------------------------------------------------------------
// Copy and compare

void TZRL_MediaInformator::CopyDataFrom(TZRL_MediaInformator* FSource, bool CopyAudioData, bool CopyVideoData,
                                        bool GraphUpdate) {
    if (!FSource || FSource == this)
        return;
    // A graph update first brings the source object up to date, before any lock is taken here. In
    // the other case both objects are barred from updating while the copy runs, so nothing starts
    // a build in the middle of it.
    if (GraphUpdate) {
        // A stream address is looked at by its description's own check,
        // on a thread of its own (the open may wait for an address that
        // does not answer); the copy takes what is known now.
        if (!IsWMStreamURL(FSource->GetSourceName()))
            FSource->CheckUpdateData();
    } else {
        FBlockUpdateData.store(true);
        FSource->FBlockUpdateData.store(true);
    }
    {
        // The source's lock before this one's, as in the comparison.
        TReadLock source(*FSource);
        TWriteLock lock(*this);
        if (!lock) {
            FNeedsUpdateData.store(true);
        } else {
            FSourceType.store(FSource->GetSourceType());
            {
                // Both strings are read before this object's name mutex is taken, so the two name
                // mutexes are not held together. They are stored directly, since SetSourceName
                // would reset the preferred filters.
                const QString name = FSource->GetSourceName();
                const QString ident = FSource->SourceNameIdentStr();
                std::lock_guard n(FNameCS);
                FSourceName = name;
                FSourceNameIdentStr = ident;
            }
            FSourceIndex.store(FSource->GetSourceIndex());
            FFlipVideoVertically.store(FSource->FlipVideoVertically());
            FASFReaderUsed.store(FSource->ASFReaderUsed());
            FUseRefClock.store(FSource->UseRefClock());
            FPreferred_Source->CopyDataFrom(FSource->FPreferred_Source.get());
            FPreferred_Splitter->CopyDataFrom(FSource->FPreferred_Splitter.get());
            // The two switches cover codec, preferred stream and used filters of their kind.
            // Source, splitter, additional video filter and the stream descriptions are copied
            // regardless.
            if (CopyVideoData) {
                FPreferred_Codec_Video->CopyDataFrom(FSource->FPreferred_Codec_Video.get());
                FPreferred_VideoStreamIndex.store(FSource->Preferred_VideoStreamIndex());
            }
            if (CopyAudioData) {
                FPreferred_Codec_Audio->CopyDataFrom(FSource->FPreferred_Codec_Audio.get());
                FPreferred_AudioStreamIndex.store(FSource->Preferred_AudioStreamIndex());
            }
            FPreferred_Additional_VideoFilter->CopyDataFrom(FSource->FPreferred_Additional_VideoFilter.get());
            ClearStreamInfos_Locked();
            for (const auto& s : FSource->FMediaStreamInfos) {
                // Each stream is duplicated, and the audio and video lists get pointers to the
                // duplicates; pointers taken from the source would dangle once it clears its
                // streams. The size tests keep the new lists from growing longer than the
                // source's.
                auto copy = std::make_unique<TZRL_MediaStreamInfos>(-1, s.get());
                if (s->IsVideo() && FVideoStreamInfos.size() < FSource->FVideoStreamInfos.size())
                    FVideoStreamInfos.push_back(copy.get());
                if (s->IsAudio() && FAudioStreamInfos.size() < FSource->FAudioStreamInfos.size())
                    FAudioStreamInfos.push_back(copy.get());
                FMediaStreamInfos.push_back(std::move(copy));
            }
            FUsedFilters_Source = FSource->FUsedFilters_Source;
            if (CopyVideoData)
                FUsedFilters_Video = FSource->FUsedFilters_Video;
            if (CopyAudioData)
                FUsedFilters_Audio = FSource->FUsedFilters_Audio;
            FLastResult.store(FSource->LastResult());
            FNeedsUpdateData.store(FSource->NeedsUpdateData());
        }
    }
    // After a successful copy the name is already equal, so this mainly checks the identity: if
    // the file has changed since the source read it, the copied streams can be dropped and an
    // update requested. If the lock failed above, this still brings the name over.
    SetSourceName(FSource->GetSourceName());
    if (!GraphUpdate) {
        FBlockUpdateData.store(false);
        FSource->FBlockUpdateData.store(false);
    }
}

// Order counts, so the same filters in another sequence are different. Only name and device index
// are compared; class ID and media types play no part.
bool TZRL_MediaInformator::SameFilterList(const TFilterList& A, const TFilterList& B) {
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i)
        if (A[i].DevEnumIndex != B[i].DevEnumIndex || !TextEquals(A[i].Name, B[i].Name))
            return false;
    return true;
}

// The caller must hold the locks of both objects. Streams are compared pairwise by position, so
// the same streams in another order count as different.
bool TZRL_MediaInformator::SameStreams(TZRL_MediaInformator& Other, bool Details) {
    if (FMediaStreamInfos.size() != Other.FMediaStreamInfos.size())
        return false;
    for (size_t i = 0; i < FMediaStreamInfos.size(); ++i) {
        TZRL_MediaStreamInfos& a = *FMediaStreamInfos[i];
        TZRL_MediaStreamInfos& b = *Other.FMediaStreamInfos[i];
        if (a.StreamID() != b.StreamID() || a.IsVideo() != b.IsVideo() || a.IsAudio() != b.IsAudio() ||
            a.StreamType() != b.StreamType() || a.StreamSubType() != b.StreamSubType())
            return false;
        if (Details) {
            const TRect ra = a.VideoRect(), rb = b.VideoRect();
            // Measured values may vary a little between two readings, hence the tolerances:
            // durations of 10.0 s and 11.9 s count as equal, 10.0 s and 12.0 s do not, and frame
            // rates of 23.976 and 24 differ.
            if (ra.Right != rb.Right || ra.Bottom != rb.Bottom || a.AudioChannelCount() != b.AudioChannelCount() ||
                std::fabs(a.AspectRatio() - b.AspectRatio()) >= 0.001 ||
                std::fabs(a.DurationS() - b.DurationS()) >= 2.0 ||
                std::fabs(a.FramerateFPS() - b.FramerateFPS()) >= 0.001)
                return false;
        }
    }
    return true;
}

bool TZRL_MediaInformator::SameDataAs(TZRL_MediaInformator* FSource, bool OnlyCompareReloadRelevantComponents,
                                      bool CompareVideoSettings, bool CompareAudioSettings) {
    if (!FSource)
        return false;
    if (FSource == this)
        return true;
    // Both locks are held to the end, as SameStreams and SameFilterList read the lists without
    // locking. If either cannot be had, the answer is false, so false may also mean that no
    // comparison took place.
    TReadLock source(*FSource);
    if (!source)
        return false;
    TReadLock own(*this);
    if (!own)
        return false;
    const bool O = OnlyCompareReloadRelevantComponents, V = CompareVideoSettings, A = CompareAudioSettings;
    if (GetSourceType() != FSource->GetSourceType() || GetSourceIndex() != FSource->GetSourceIndex() ||
        !SameMediaFileName(GetSourceName(), FSource->GetSourceName()))
        return false;
    const bool capture = GetSourceType() == smstCaptureDevice;
    const bool sameBasics = FPreferred_Source->SameDataAs(FSource->FPreferred_Source.get()) &&
                            FPreferred_Splitter->SameDataAs(FSource->FPreferred_Splitter.get()) &&
                            FPreferred_Additional_VideoFilter->SameDataAs(FSource->FPreferred_Additional_VideoFilter.get());
    bool same;
    if (!capture) {
        // V and A add the settings of their kind, and O leaves out the used filters, which result
        // from a build and are not a reason to reload. Picture size, channels, duration and rates
        // are compared only when both V and A are set.
        same = SameStreams(*FSource, V && A) && sameBasics &&
               (O || !(V || A) || FUsedFilters_Source.size() == FSource->FUsedFilters_Source.size()) &&
               (!V || FPreferred_Codec_Video->SameDataAs(FSource->FPreferred_Codec_Video.get())) &&
               (!A || FPreferred_Codec_Audio->SameDataAs(FSource->FPreferred_Codec_Audio.get())) &&
               (!V || (FlipVideoVertically() == FSource->FlipVideoVertically() &&
                       (O || FUsedFilters_Video.size() == FSource->FUsedFilters_Video.size()))) &&
               (!A || (ASFReaderUsed() == FSource->ASFReaderUsed() &&
                       (O || FUsedFilters_Audio.size() == FSource->FUsedFilters_Audio.size())));
    } else {
        // For a capture device only the source, splitter and additional video filter settings
        // count, besides the type, index and name compared above.
        same = sameBasics;
    }
    if (same && !capture && !O) {
        // The size tests above settle most differences cheaply; here the entries themselves are
        // compared. The source filters count even when V and A are both off.
        same = SameFilterList(FUsedFilters_Source, FSource->FUsedFilters_Source) &&
               (!V || SameFilterList(FUsedFilters_Video, FSource->FUsedFilters_Video)) &&
               (!A || SameFilterList(FUsedFilters_Audio, FSource->FUsedFilters_Audio));
    }
    return same;
}

// Looks only at the chosen filters, not at name, type, index or streams, so two different files
// with the same choices are equal here.
bool TZRL_MediaInformator::SamePreferredDataAs(TZRL_MediaInformator* FSource, bool CompareVideoSettings,
                                               bool CompareAudioSettings) {
    if (!FSource)
        return false;
    return FPreferred_Source->SameDataAs(FSource->FPreferred_Source.get()) &&
           FPreferred_Splitter->SameDataAs(FSource->FPreferred_Splitter.get()) &&
           FPreferred_Additional_VideoFilter->SameDataAs(FSource->FPreferred_Additional_VideoFilter.get()) &&
           (!CompareVideoSettings || FPreferred_Codec_Video->SameDataAs(FSource->FPreferred_Codec_Video.get())) &&
           (!CompareAudioSettings || FPreferred_Codec_Audio->SameDataAs(FSource->FPreferred_Codec_Audio.get()));
}

} // namespace marlith
