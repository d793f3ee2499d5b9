// The stored forms of the media informator: keys in the description's
// section and the binary record, with the rules for older files.

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_MediaInformator.h"
#include "media/ZRL_MediaStreamInfos.h"
#include "media/ZRL_StreamingMediaDataObject_Base.h"
#include "media/ZRL_streamingMEDIA_Base.h"
#include "model/clock/GlobalMedia_Manager.h"

namespace marlith {

namespace informator_detail {
void WriteFilterList(TSectionItemDatei& F, const QString& Section, const QString& Base,
                     const std::vector<TZRL_DSFilterID>& List);
void LoadFilterList(TSectionItemDatei& F, const QString& Section, const QString& Base,
                    std::vector<TZRL_DSFilterID>& List);
void BinaryWriteFilterList(TZRLFileStream& D, const std::vector<TZRL_DSFilterID>& List);
bool BinaryReadFilterList(TZRLFileStream& D, std::vector<TZRL_DSFilterID>& List, const char* What);
bool CountFits(TZRLFileStream& Datei, int32_t Count, int32_t Maximum, int64_t MinRecordBytes);
extern const int64_t MinStreamRecordBytesValue;

// The order is tied to the configs arrays in WriteData and LoadData: index 2 pairs
// Preferred_VideoCodec_ with FPreferred_Codec_Video. The texts are the beginnings of stored keys,
// so changing one makes the settings in existing files unreadable.
const char* const ConfigPrefixes[] = {"Preferred_Source_", "Preferred_Splitter_", "Preferred_VideoCodec_",
                                      "Preferred_AudioCodec_", "Preferred_Additional_VideoFilter_"};
} // namespace informator_detail

using namespace informator_detail;

// Source type, index, name and identity string are not written here; only the binary record
// carries them. The read lock spans the whole method, so that counts and entries come from the
// same state.
void TZRL_MediaInformator::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TReadLock lock(*this);
    if (!lock)
        return;
    ZielDatei.WriteInteger(Section, QStringLiteral("Preferred_AudioStreamIndex"), Preferred_AudioStreamIndex());
    ZielDatei.WriteInteger(Section, QStringLiteral("Preferred_VideoStreamIndex"), Preferred_VideoStreamIndex());
    TZRL_DShowFilterConfiguration* configs[] = {FPreferred_Source.get(), FPreferred_Splitter.get(),
                                                FPreferred_Codec_Video.get(), FPreferred_Codec_Audio.get(),
                                                FPreferred_Additional_VideoFilter.get()};
    // Each configuration writes its own keys under its prefix, which keeps the five sets apart
    // within one section.
    for (size_t i = 0; i < std::size(configs); ++i)
        configs[i]->WriteData(ZielDatei, Section, QLatin1String(ConfigPrefixes[i]), true);
    ZielDatei.WriteBoolean(Section, QStringLiteral("FlipVideoVertically"), FlipVideoVertically());
    ZielDatei.WriteBoolean(Section, QStringLiteral("ASFReaderUsed"), ASFReaderUsed());
    ZielDatei.WriteBoolean(Section, QStringLiteral("UseReferenceClock"), UseRefClock());
    WriteFilterList(ZielDatei, Section, QStringLiteral("Used_Sourcefilter"), FUsedFilters_Source);
    WriteFilterList(ZielDatei, Section, QStringLiteral("Used_Videofilter"), FUsedFilters_Video);
    WriteFilterList(ZielDatei, Section, QStringLiteral("Used_Audiofilter"), FUsedFilters_Audio);
    // The count tells LoadData how many numbered entries to ask for. The number becomes part of
    // the key: the first stream starts with StreamInfos0 and adds its own endings, as in
    // StreamInfos0_StreamID.
    ZielDatei.WriteInteger(Section, QStringLiteral("StreamInfosCount"), int64_t(FMediaStreamInfos.size()));
    for (size_t i = 0; i < FMediaStreamInfos.size(); ++i)
        FMediaStreamInfos[i]->WriteData(ZielDatei, Section, QStringLiteral("StreamInfos") + QString::number(i));
}

// The inner block ends the write lock before AfterLoadRules runs, because those rules may start a
// whole pipeline build on this informator.
void TZRL_MediaInformator::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    {
        TWriteLock lock(*this);
        if (!lock)
            return;
        // The present value serves as the default, so a section without the key leaves the index
        // as it was.
        FPreferred_AudioStreamIndex.store(int32_t(ZielDatei.ReadInteger(
            Section, QStringLiteral("Preferred_AudioStreamIndex"), Preferred_AudioStreamIndex())));
        FPreferred_VideoStreamIndex.store(int32_t(ZielDatei.ReadInteger(
            Section, QStringLiteral("Preferred_VideoStreamIndex"), Preferred_VideoStreamIndex())));
        TZRL_DShowFilterConfiguration* configs[] = {FPreferred_Source.get(), FPreferred_Splitter.get(),
                                                    FPreferred_Codec_Video.get(), FPreferred_Codec_Audio.get(),
                                                    FPreferred_Additional_VideoFilter.get()};
        for (size_t i = 0; i < std::size(configs); ++i)
            configs[i]->LoadData(ZielDatei, Section, QLatin1String(ConfigPrefixes[i]), true);
        // Unlike the indexes above and the reference clock below, these two fall back to false
        // when the key is absent, whatever was set before.
        FFlipVideoVertically.store(ZielDatei.ReadBoolean(Section, QStringLiteral("FlipVideoVertically"), false, -1, -1));
        FASFReaderUsed.store(ZielDatei.ReadBoolean(Section, QStringLiteral("ASFReaderUsed"), false, -1, -1));
        FUseRefClock.store(ZielDatei.ReadBoolean(Section, QStringLiteral("UseReferenceClock"), UseRefClock(), -1, -1));
        LoadFilterList(ZielDatei, Section, QStringLiteral("Used_Sourcefilter"), FUsedFilters_Source);
        LoadFilterList(ZielDatei, Section, QStringLiteral("Used_Videofilter"), FUsedFilters_Video);
        LoadFilterList(ZielDatei, Section, QStringLiteral("Used_Audiofilter"), FUsedFilters_Audio);
        // Entries loaded before are replaced by what the section holds.
        ClearStreamInfos_Locked();
        // Clamped while still 64 bits wide, so a huge stored number cannot wrap when it is
        // narrowed for the loop: -5 gives 0 and 10000 gives 4096.
        const int64_t count = std::clamp<int64_t>(
            ZielDatei.ReadInteger(Section, QStringLiteral("StreamInfosCount"), 0), 0, MaxStoredStreams);
        for (int32_t i = 0; i < int32_t(count); ++i) {
            auto s = std::make_unique<TZRL_MediaStreamInfos>(i, nullptr);
            s->LoadData(ZielDatei, Section, QStringLiteral("StreamInfos") + QString::number(i));
            // Sorting comes after loading because the kind flags are read from the section. The
            // plain pointer stays valid after the move below, since only the ownership changes
            // hands and the object stays where it is.
            SortIn(s.get());
            FMediaStreamInfos.push_back(std::move(s));
        }
    }
    AfterLoadRules(ZielDatei);
}

// Files before 4.8 stored no streams: they are found now (while a project
// loads, a changed result marks it modified). Files before 4.53 knew no
// aspect ratio.
void TZRL_MediaInformator::AfterLoadRules(TSectionItemDatei& ZielDatei) {
    const double version = ZielDatei.Version_Merker;
    // A build is costly, so it runs only if a stream was chosen, a source is named and nothing was
    // loaded. A 4.6 file with audio index 0, a name and no streams qualifies; with both indexes at
    // -1 it does not.
    if (version < 4.8 && (Preferred_AudioStreamIndex() > -1 || Preferred_VideoStreamIndex() > -1) &&
        !GetSourceName().isEmpty() && MediaStreamCount() == 0) {
        TGlobalMediaManager* mm = GlobalMediaManager();
        std::unique_ptr<TZRL_MediaInformator> before;
        if (mm && mm->GetIsProjectLoading()) {
            // The copy has to be taken before the build, which changes this informator. It exists
            // only when there is a manager and a project is loading, so a set pointer below also
            // proves that mm is not null.
            before = std::make_unique<TZRL_MediaInformator>(nullptr, smstFileNameURL, QString(), -1);
            before->CopyDataFrom(this, true, true, false);
        }
        // Built without a player, for audio and video, just to fill in the streams and used
        // filters.
        BuildRenderGraph(nullptr, true, true, false, false);
        if (before && !before->SameDataAs(this, false, true, true))
            mm->SetIsModifiedWhileLoading(true);
    }
    // Tested apart from the rule above: a 4.5 file can meet both, a 4.6 file only the first.
    if (version < 4.53) {
        FNeedsUpdateData.store(true);
        // An informator may stand alone without a description, as the comparison copy above does.
        if (FAssignedStreamingMediaDataObject)
            FAssignedStreamingMediaDataObject->SetVideoAspectRatio_NoNotify(0.0);
    }
}

// The record has no keys, so the order of the calls is the format. BinaryReadData has to read the
// same fields in the same order and widths, and a new field must go into both.
void TZRL_MediaInformator::BinaryWriteData(TZRLFileStream& Datei) {
    TReadLock lock(*this);
    if (!lock)
        return;
    Datei.WriteInteger(int32_t(GetSourceType()));
    Datei.WriteInteger(GetSourceIndex());
    Datei.WriteBoolean(FlipVideoVertically());
    Datei.WriteBoolean(ASFReaderUsed());
    Datei.WriteBoolean(UseRefClock());
    Datei.WriteInteger(Preferred_AudioStreamIndex());
    Datei.WriteInteger(Preferred_VideoStreamIndex());
    for (TZRL_DShowFilterConfiguration* c : {FPreferred_Source.get(), FPreferred_Splitter.get(),
                                             FPreferred_Codec_Video.get(), FPreferred_Codec_Audio.get(),
                                             FPreferred_Additional_VideoFilter.get()})
        c->BinaryWriteData(Datei);
    // The count precedes the records so that the reader can judge it before creating any stream.
    Datei.WriteInteger(int32_t(FMediaStreamInfos.size()));
    for (const auto& s : FMediaStreamInfos)
        s->BinaryWriteData(Datei);
    BinaryWriteFilterList(Datei, FUsedFilters_Source);
    BinaryWriteFilterList(Datei, FUsedFilters_Video);
    BinaryWriteFilterList(Datei, FUsedFilters_Audio);
    Datei.WriteString(SourceNameIdentStr());
    Datei.WriteString(GetSourceName());
}

bool TZRL_MediaInformator::BinaryReadData(TZRLFileStream& Datei) {
    // Declared outside the block because the name is read under the write lock but applied after
    // its release.
    QString name;
    {
        TWriteLock lock(*this);
        if (!lock)
            return false;
        // Emptied first, so that a return on an impossible count leaves no streams or filters of
        // the former source.
        ClearStreamInfosAndUsedFilters();
        // Cleared before the name is applied at the end, so a flag raised by that step is not
        // lost.
        FNeedsUpdateData.store(false);
        const int32_t type = Datei.ReadInteger();
        // Any number other than the capture device's becomes a file or URL source, which keeps the
        // enum within its known values.
        FSourceType.store(type == int32_t(smstCaptureDevice) ? smstCaptureDevice : smstFileNameURL);
        FSourceIndex.store(Datei.ReadInteger());
        FFlipVideoVertically.store(Datei.ReadBoolean());
        FASFReaderUsed.store(Datei.ReadBoolean());
        FUseRefClock.store(Datei.ReadBoolean());
        FPreferred_AudioStreamIndex.store(Datei.ReadInteger());
        FPreferred_VideoStreamIndex.store(Datei.ReadInteger());
        for (TZRL_DShowFilterConfiguration* c : {FPreferred_Source.get(), FPreferred_Splitter.get(),
                                                 FPreferred_Codec_Video.get(), FPreferred_Codec_Audio.get(),
                                                 FPreferred_Additional_VideoFilter.get()})
            c->BinaryReadData(Datei);
        const int32_t streams = Datei.ReadInteger();
        // Asked before the loop, so a damaged count creates no objects. The settings read up to
        // here keep their new values.
        if (!CountFits(Datei, streams, MaxStoredStreams, MinStreamRecordBytesValue)) {
            StreamingMediaBaseLog(
                QStringLiteral("ZRL_MediaInformator.BinaryReadData: impossible count of streams (%1)").arg(streams));
            return false;
        }
        for (int32_t i = 0; i < streams; ++i) {
            auto s = std::make_unique<TZRL_MediaStreamInfos>(i, nullptr);
            s->BinaryReadData(Datei);
            SortIn(s.get());
            FMediaStreamInfos.push_back(std::move(s));
        }
        // Evaluation stops at the first list that fails, as the position in the stream means
        // nothing after that. The streams already read are then dropped too, so no half record
        // remains.
        if (!BinaryReadFilterList(Datei, FUsedFilters_Source, "source") ||
            !BinaryReadFilterList(Datei, FUsedFilters_Video, "video") ||
            !BinaryReadFilterList(Datei, FUsedFilters_Audio, "audio")) {
            ClearStreamInfosAndUsedFilters();
            return false;
        }
        // Read into a local first to hold the name lock only for the assignment. The string must
        // be in place before SetSourceName makes its identity check.
        const QString ident = Datei.ReadString();
        {
            std::lock_guard n(FNameCS);
            FSourceNameIdentStr = ident;
        }
        name = Datei.ReadString();
    }
    // The description has put the same name in place: only the identity
    // check takes effect.
    SetSourceName(name);
    return true;
}

} // namespace marlith
