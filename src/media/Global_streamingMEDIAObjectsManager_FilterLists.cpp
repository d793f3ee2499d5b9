// The lists of the filter choosers: registered elements that fit a media
// type, elements whose pads accept a concrete type, video processing
// elements, and the source and splitter lists of the filter scan.

#include "media/Global_streamingMEDIAObjectsManager.h"
#include "media/ZRL_MediaTypeCaps.h"
#include "media/ZRL_streamingMEDIA_Base.h"

#include <QtEndian>
#include <algorithm>
#include <exception>
#include <map>

namespace marlith {

namespace filterlists_detail {

// A sorted list that ignores case and keeps the first of equal names.
class TSortedUniqueNames {
public:
    // The first Add of a name wins and later ones are dropped: after Add("Foo", 3), a call
    // Add("foo", 7) changes nothing, so the list shows "Foo" with index 3.
    void Add(const QString& Name, int32_t Index) {
        // The folded text serves only to compare and sort; the spelling to show is kept beside it
        // in the value.
        const QString key = Name.toCaseFolded();
        FItems.emplace(key, std::pair{Name, Index});
    }
    // Entries come out in the order of the folded names and are added behind whatever Strings
    // already holds.
    void AppendTo(TZRL_NamedIndexList& Strings) const {
        for (const auto& [key, item] : FItems)
            Strings.Add(item.first, item.second);
    }

private:
    std::map<QString, std::pair<QString, int32_t>> FItems;
};

// The structure names of a caps text ("video/x-raw, ...; audio/mpeg").
QStringList StructureNames(const QString& Caps) {
    QStringList names;
    for (const gst::TCapsStructure& s : gst::ParseCaps(Caps))
        names << s.Name;
    return names;
}

// Still images count as video, so "image/jpeg" fits MEDIATYPE_Video. The slash belongs to the
// prefix: it ties the test to the whole first part of the name.
bool MajorFits(const QString& StructureName, const TGUID& Major) {
    if (Major == MEDIATYPE_Video)
        return StructureName.startsWith(QLatin1String("video/")) || StructureName.startsWith(QLatin1String("image/"));
    if (Major == MEDIATYPE_Audio)
        return StructureName.startsWith(QLatin1String("audio/"));
    // Major types other than video and audio, the empty one included, fit no structure.
    return false;
}

// Whether a template's caps meet the media type: the major type alone when
// the subtype is empty, otherwise the caps the type stands for.
bool TemplateMeets(const QString& TemplateCaps, const TGUID& Major, const TGUID& Subtype) {
    if (TemplateCaps.trimmed() == QLatin1String("ANY"))
        return false; // takes anything: no statement about this type
    if (IsEmptyGUID(Subtype)) {
        // One fitting structure is enough: "audio/mpeg; image/jpeg" meets the video major type
        // through its second structure.
        for (const QString& n : StructureNames(TemplateCaps))
            if (MajorFits(n, Major))
                return true;
        return false;
    }
    TZRL_MediaType t;
    t.majortype = Major;
    t.subtype = Subtype;
    // A type with no caps counterpart gives an empty text. It must count as no match here, before
    // the intersection is asked for.
    const QString caps = MediaTypeToCaps(t);
    return !caps.isEmpty() && gst::CapsCanIntersect(TemplateCaps, caps);
}

// Index 12 and the name "abc" give "12.  abc". The number is the filter's position in the
// enumerator, the same value that is stored as the entry's index.
QString IndexedName(int32_t Index, const QString& Name) { return QString::number(Index) + QStringLiteral(".  ") + Name; }

// Builds the text of an entry that stands for a failure, such as "Element could not be made at 5.
// abc", so the chooser shows which filter failed and why.
QString FailedProbe(const QString& Message, int32_t Index, const QString& Name) {
    return Message + QStringLiteral(" at ") + IndexedName(Index, Name);
}

// The format tag of a wave format block; 0 without one.
uint32_t WaveFormatTag(const TZRL_MediaType& Type) {
    // The tag is the first 16-bit field of the block and is stored low byte first: the bytes 55 00
    // give 0x0055. A block of fewer than two bytes counts as having no tag.
    return Type.pbFormat.size() >= 2 ? qFromLittleEndian<uint16_t>(Type.pbFormat.constData()) : 0;
}

} // namespace filterlists_detail

using namespace filterlists_detail;

void TGlobal_streamingMEDIAObjectsManager::AddSourceFiltersToStrings(TZRL_NamedIndexList& Strings, const QString&) {
    // The filter scan refills the list under this lock.
    std::lock_guard lock(FDSAccessCS);
    // Hands on the stored index, not the position i within this list; the two differ as soon as
    // some filter is not a source.
    for (int32_t i = 0; i < FSourceFilters_DSFilters.Count(); ++i)
        Strings.Add(FSourceFilters_DSFilters.Name(i), FSourceFilters_DSFilters.Index(i));
}

void TGlobal_streamingMEDIAObjectsManager::AddSplitterFiltersToStrings(TZRL_NamedIndexList& Strings, const QString&) {
    // Same lock and same rule for the index as in AddSourceFiltersToStrings.
    std::lock_guard lock(FDSAccessCS);
    for (int32_t i = 0; i < FSplitterFilters_DSFilters.Count(); ++i)
        Strings.Add(FSplitterFilters_DSFilters.Name(i), FSplitterFilters_DSFilters.Index(i));
}

void TGlobal_streamingMEDIAObjectsManager::AddCompatibleFiltersForMediaMajortype_ToStrings(TZRL_NamedIndexList& Strings,
                                                                                        const TGUID& Majortype,
                                                                                        const TGUID& Subtype, bool ListSources) {
    // An empty major type is a valid request only for sources, where it asks for sources of
    // whatever type; for the other filters it would leave nothing to compare.
    if (!ListSources && IsEmptyGUID(Majortype))
        return;
    TSortedUniqueNames helper;
    try {
        // Factories keyed by name, so that each enumerator entry finds its rank, class and pad
        // templates without a search through the whole registry list.
        std::map<QString, gst::TElementFactoryInfo> factories;
        for (gst::TElementFactoryInfo& f : gst::ElementFactories())
            factories.emplace(f.Name, std::move(f));
        // Minimum merit: do-not-use (any rank) for sources, unlikely
        // (marginal) for the others.
        const uint32_t minRank = ListSources ? 0 : 64;
        TZRL_SysDevEnum& devEnum = DevEnum_DirectShowFilters();
        for (int32_t i = 0; i < devEnum.CountFilters(); ++i) {
            const TZRL_FilterEntry* e = devEnum.Entry(i);
            // Entries without a factory name have nothing to look up in the map.
            if (!e || e->FactoryName.isEmpty())
                continue;
            const auto it = factories.find(e->FactoryName);
            // The limit itself passes: with minRank 64 a factory of rank 64 stays and one of rank
            // 63 goes. A class text with "Sink" in it rules the element out in both modes.
            if (it == factories.end() || it->second.Rank < minRank || it->second.Klass.contains(QLatin1String("Sink")))
                continue;
            bool fits = false;
            for (const gst::TPadTemplateInfo& t : it->second.PadTemplates) {
                // Sources are judged by what their output templates give, other filters by what
                // their input templates take.
                if (t.IsSource != ListSources)
                    continue;
                // Without a major type the caps are not compared; the element only has to be a
                // source by its URI flag or its class. As this sits in the template loop, it also
                // needs at least one output template.
                if (ListSources && IsEmptyGUID(Majortype))
                    fits = e->UriSource || it->second.Klass.contains(QLatin1String("Source"));
                else
                    fits = TemplateMeets(t.Caps, Majortype, Subtype);
                if (fits)
                    break;
            }
            // The exclusion check comes last, for fitting elements only. The index i is the place
            // in the enumerator, which stays usable after the names are sorted.
            if (fits && IsNotForbiddenFilter(e->Name, false))
                helper.Add(e->Name, i);
        }
    } catch (const std::exception&) {
        // Ends the list quietly; what was found so far is shown.
    }
    helper.AppendTo(Strings);
}

void TGlobal_streamingMEDIAObjectsManager::AddMediaFormatCompatibleFiltersToStrings(const TZRL_MediaType* MediaType,
                                                                                 TZRL_SysDevEnum* DevEnum,
                                                                                 TZRL_NamedIndexList* Strings) {
    if (!MediaType || !DevEnum || !Strings)
        return;
    // The caps text depends on the media type alone, so it is made once for all filters.
    const QString caps = MediaTypeToCaps(*MediaType);
    for (int32_t i = 0; i < DevEnum->CountFilters(); ++i) {
        const QString name = DevEnum->FilterName(i);
        if (!IsNotForbiddenFilter(name, false))
            continue;
        try {
            // Unlike the template check in AddCompatibleFiltersForMediaMajortype_ToStrings, this
            // makes each element that is not excluded and asks its real pads, which takes longer
            // and can fail for a single filter.
            gst::TElementPtr element = DevEnum->GetBaseFilter(i);
            if (!element) {
                Strings->Add(FailedProbe(QStringLiteral("Element could not be made"), i, name), i);
                continue;
            }
            for (const gst::TPadPtr& pad : gst::ElementPads(element)) {
                if (pad->IsSource())
                    continue;
                // A pad that takes the caps gives a plain entry. Two decoders known by name are
                // listed for their own major type even when the pad refuses; the degree sign at
                // the end marks such an entry.
                if (gst::PadAcceptCaps(pad, caps))
                    Strings->Add(IndexedName(i, name), i);
                else if ((MediaType->majortype == MEDIATYPE_Audio &&
                          name.compare(QLatin1String("ffdshow Audio Decoder"), Qt::CaseInsensitive) == 0) ||
                         (MediaType->majortype == MEDIATYPE_Video &&
                          name.compare(QLatin1String("ffdshow Video Decoder"), Qt::CaseInsensitive) == 0))
                    Strings->Add(IndexedName(i, name) + QStringLiteral("\u00b0"), i);
            }
        } catch (const std::exception& E) {
            // A failure ends only this filter's check. Its message becomes an entry, and the loop
            // goes on with the next filter.
            Strings->Add(FailedProbe(QString::fromLocal8Bit(E.what()), i, name), i);
        }
    }
}

void TGlobal_streamingMEDIAObjectsManager::AddUncompressedVideoInOutFiltersToStrings(TZRL_SysDevEnum* DevEnum,
                                                                                  TZRL_NamedIndexList* Strings) {
    if (!DevEnum || !Strings)
        return;
    for (int32_t i = 0; i < DevEnum->CountFilters(); ++i) {
        const QString name = DevEnum->FilterName(i);
        const QString lower = name.toLower();
        // The choice rests on the name alone, so no element is made: "Video Converter" gets in
        // through "converter" whatever its pads can do.
        if (IsNotForbiddenFilter(name, false) &&
            (lower.contains(QLatin1String("deinterlace")) || lower.contains(QLatin1String("converter")) ||
             lower.contains(QLatin1String("ffdshow raw"))))
            Strings->Add(IndexedName(i, name), i);
    }
}

void TGlobal_streamingMEDIAObjectsManager::Update_AudioVideoCodecsByIndexList_MediaMajorTypeGUIDs_DSFilters() {
    // Cleared before the start of GStreamer is tested, so a failed start leaves an empty list and
    // not the entries of an earlier run.
    FFilterByIndexList_MediaMajorTypeGUIDs_DSFilters.Clear();
    if (!gst::InitializeGStreamer())
        return;
    TZRL_SysDevEnum& devEnum = DevEnum_DirectShowFilters();
    for (int32_t i = 0; i < devEnum.CountFilters(); ++i) {
        const QString name = devEnum.FilterName(i);
        if (!IsNotForbiddenFilter(name, false))
            continue;
        StreamingMediaBaseLog(QStringLiteral("Scanning filters[") + QString::number(i) + QStringLiteral("]: ") + name);
        gst::TElementPtr element;
        try {
            element = devEnum.GetBaseFilter(i);
        } catch (const std::exception& E) {
            // A filter that cannot be made is only logged and gets no entry, unlike one whose pads
            // fail further down.
            StreamingMediaBaseLog(
                QStringLiteral("TGlobal_streamingMEDIAObjectsManager.Update_AudioVideoCodecsByIndexList_MediaMajorTypeGUIDs_DSFilters exception: ") +
                QString::fromLocal8Bit(E.what()));
            continue;
        }
        if (!element)
            continue;
        try {
            for (const gst::TPadPtr& pad : gst::ElementPads(element)) {
                if (!pad->IsSource())
                    continue;
                // Offered audio first, then video: the first major type the
                // pad can give.
                const TGUID* found = nullptr;
                const QStringList structures = gst::PadQueryCapsStructures(pad);
                // The outer loop runs over the major types, so audio wins whatever the order of
                // the structures: a pad offering "video/x-raw" and then "audio/x-raw" is filed
                // under audio.
                for (const TGUID* major : {&MEDIATYPE_Audio, &MEDIATYPE_Video}) {
                    for (const QString& text : structures)
                        for (const QString& n : StructureNames(text))
                            if (!found && MajorFits(n, *major))
                                found = major;
                    if (found)
                        break;
                }
                if (found) {
                    // The entry's name is the GUID text of the major type and its index is the
                    // filter. The break keeps it to one entry a filter: the first output pad with
                    // a known major type decides.
                    FFilterByIndexList_MediaMajorTypeGUIDs_DSFilters.Add(GUIDToText(*found), i);
                    break;
                }
            }
        } catch (const std::exception& E) {
            // Here the entry's name is an error text instead of a GUID, so code that reads the
            // list must expect both.
            FFilterByIndexList_MediaMajorTypeGUIDs_DSFilters.Add(FailedProbe(QString::fromLocal8Bit(E.what()), i, name), i);
        }
    }
}

// Asks each pad of the wanted direction in two ways: whether it accepts the caps of the given
// type, then whether one of its own structures maps to a matching type. The first yes ends the
// search; an empty GUID or a zero FormatTag means that this part may be anything.
bool TGlobal_streamingMEDIAObjectsManager::FilterSupportsFormat(const gst::TElementPtr& aFilter, const TGUID& MediaType,
                                                               const TGUID& MediaSubType, uint32_t FormatTag, bool OutputPin) {
    if (!aFilter)
        return false;
    try {
        for (const gst::TPadPtr& pad : gst::ElementPads(aFilter)) {
            if (pad->IsSource() != OutputPin)
                continue;
            if (!IsEmptyGUID(MediaSubType)) {
                TZRL_MediaType t;
                t.majortype = MediaType;
                t.subtype = MediaSubType;
                const QString caps = MediaTypeToCaps(t);
                // A yes here is final and does not look at FormatTag; only the comparison with the
                // pad's own types below does.
                if (!caps.isEmpty() && gst::PadAcceptCaps(pad, caps))
                    return true;
            }
            // The pad's own types, one structure each.
            for (const QString& text : gst::PadQueryCapsStructures(pad)) {
                const std::vector<gst::TCapsStructure> parsed = gst::ParseCaps(text);
                TZRL_MediaType t;
                // A structure that has no media type counterpart cannot be compared and is passed
                // over.
                if (parsed.empty() || !CapsToMediaType(parsed.front(), t))
                    continue;
                if (!IsEmptyGUID(MediaType) && !(t.majortype == MediaType))
                    continue;
                if (!IsEmptyGUID(MediaSubType) && !(t.subtype == MediaSubType))
                    continue;
                if (FormatTag == 0)
                    return true;
                // For audio the tag must be equal: a FormatTag of 0x55 needs a block that starts
                // with 55 00. For other major types there is no tag to compare, and the presence
                // of a format block is enough.
                if (MediaType == MEDIATYPE_Audio) {
                    if (WaveFormatTag(t) == FormatTag)
                        return true;
                } else if (!t.pbFormat.isEmpty()) {
                    return true;
                }
            }
        }
    } catch (const std::exception&) {
        // A pad query that throws counts as not supported, so callers need no handler of their own
        // for it.
        return false;
    }
    return false;
}

} // namespace marlith
