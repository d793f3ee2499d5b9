/*
 * Matches a stored filter configuration against the devices and GStreamer elements present now,
 * and turns pad caps into list entries, media types and capability blocks. Each caps structure is
 * converted on its own, by StructureToMediaType for the format and by the CapsTo... functions for
 * its ranges. The list functions store raw pad or caps indices as entry objects, and the lookups
 * use such indices on a freshly queried pad, so both sides must count alike. For a preferred
 * format, DS_GetConfigurationStreamCaps supplies the limits, DS_FitConfigurationToStreamCaps
 * clamps the configuration to them, and DS_ApplyConfigurationToMediaType writes the result into
 * the format bytes.
 */
#include "media/ZRL_streamingMEDIA_PinHelpers.h"

#include "core/Globale_Definitionen_Designtime.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_MediaTypeCaps.h"
#include "media/ZRL_streamingMEDIA_Base.h"

#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

namespace marlith {

namespace pinhelpers_detail {

bool SameTextCI(const QString& A, const QString& B) { return QString::compare(A, B, Qt::CaseInsensitive) == 0; }

// Must run before the real entries are added, because a list that already holds something is left
// as it is. A list that is filled in several calls therefore gets the entry once.
void AddNoneIfEmpty(TZRL_NamedIndexList* L, const char* Text) {
    if (L && L->Count() == 0)
        L->Add(QLatin1String(Text), -1);
}

// Source pads are the outputs in GStreamer, sink pads the inputs. The element's pad order is kept,
// so front() is the first pad of the wanted direction.
std::vector<gst::TPadPtr> PadsOf(const gst::TElementPtr& E, bool OutputPin) {
    std::vector<gst::TPadPtr> out;
    for (const gst::TPadPtr& p : gst::ElementPads(E))
        if (p->IsSource() == OutputPin)
            out.push_back(p);
    return out;
}

// The capabilities of a pad: one caps structure each.
QStringList PadCapabilities(const gst::TPadPtr& Pad) { return Pad ? gst::PadQueryCapsStructures(Pad) : QStringList(); }

// Converts the first structure of the text only, so callers pass one structure at a time. Text
// that yields no structure leaves MediaType unchanged.
bool StructureToMediaType(const QString& Caps, TZRL_MediaType& MediaType) {
    const std::vector<gst::TCapsStructure> parsed = gst::ParseCaps(Caps);
    return !parsed.empty() && CapsToMediaType(parsed.front(), MediaType);
}

// Frame rate to 100-ns units, rounded to nearest: 30 fps gives 333333 and 25 fps gives 400000. A
// rate of zero or less gives 0 instead of a division by zero.
int64_t IntervalOf(double Fps) { return Fps > 0 ? int64_t(10000000.0 / Fps + 0.5) : 0; }

// The pin index counts the pads of both directions together, as DS_AddConfigurationPinsToStrings
// stores it, so it must not be applied to the result of PadsOf. An unset configuration or an index
// past the last pad gives nullptr, which PadCapabilities turns into an empty list.
gst::TPadPtr ConfiguredVideoOutPad(TZRL_SysDevEnum* DevEnum, TZRL_DShowFilterConfiguration* C, gst::TElementPtr& Element) {
    if (!DevEnum || !C || C->FilterIndex() < 0 || C->FilterName().isEmpty() || C->PinIndex_PreferredVideoOut() < 0)
        return nullptr;
    Element = DevEnum->GetBaseFilter(C->FilterIndex());
    const std::vector<gst::TPadPtr> pads = gst::ElementPads(Element);
    const int32_t p = C->PinIndex_PreferredVideoOut();
    return p < int32_t(pads.size()) ? pads[size_t(p)] : nullptr;
}

// Dividing 100-ns units by 10000 gives whole milliseconds, with the fraction cut off: 5 to 30 fps
// is 333333..2000000 and reads ", I: 33..200ms".
QString IntervalText(const TZRL_VideoStreamConfigCaps& V) {
    return QStringLiteral(", I: ") + QString::number(V.MinFrameInterval / 10000) + QStringLiteral("..") +
           QString::number(V.MaxFrameInterval / 10000) + QStringLiteral("ms");
}

} // namespace pinhelpers_detail

using namespace pinhelpers_detail;

// Caps is reset only once the structure is known to be video or image, so a false result leaves
// the caller's block unchanged. Cropping and output limits both come from the same width and
// height ranges.
bool CapsToVideoStreamConfigCaps(const QString& StructureCaps, TZRL_VideoStreamConfigCaps& Caps) {
    const std::vector<gst::TCapsStructure> parsed = gst::ParseCaps(StructureCaps);
    if (parsed.empty() || !(parsed.front().Name.startsWith(QLatin1String("video/")) || parsed.front().Name.startsWith(QLatin1String("image/"))))
        return false;
    Caps = {};
    int minW = 0, maxW = 0, stepW = 0, minH = 0, maxH = 0, stepH = 0;
    gst::CapsIntRange(StructureCaps, QStringLiteral("width"), minW, maxW, stepW);
    gst::CapsIntRange(StructureCaps, QStringLiteral("height"), minH, maxH, stepH);
    Caps.InputSize = {maxW, maxH};
    Caps.MinCroppingSize = Caps.MinOutputSize = {minW, minH};
    Caps.MaxCroppingSize = Caps.MaxOutputSize = {maxW, maxH};
    Caps.CropGranularityX = Caps.OutputGranularityX = stepW;
    Caps.CropGranularityY = Caps.OutputGranularityY = stepH;
    double minFps = 0, maxFps = 0;
    if (gst::CapsFractionRange(StructureCaps, QStringLiteral("framerate"), minFps, maxFps)) {
        // Rate and interval are reciprocal, so the highest rate gives the shortest interval. With
        // 15 to 30 fps the limits become 333333 and 666667. Without a framerate field both stay 0.
        Caps.MinFrameInterval = IntervalOf(maxFps);
        // A lowest rate of 0 sets no longest interval. The 32-bit maximum stands for that, because
        // it still fits the configuration's 32-bit frame time when DS_FitConfigurationToStreamCaps
        // casts it.
        Caps.MaxFrameInterval = minFps > 0 ? IntervalOf(minFps) : std::numeric_limits<int32_t>::max();
    }
    return true;
}

bool CapsToAudioStreamConfigCaps(const QString& StructureCaps, TZRL_AudioStreamConfigCaps& Caps) {
    const std::vector<gst::TCapsStructure> parsed = gst::ParseCaps(StructureCaps);
    if (parsed.empty() || !parsed.front().Name.startsWith(QLatin1String("audio/")))
        return false;
    Caps = {};
    gst::CapsIntRange(StructureCaps, QStringLiteral("channels"), Caps.MinimumChannels, Caps.MaximumChannels, Caps.ChannelsGranularity);
    gst::CapsIntRange(StructureCaps, QStringLiteral("rate"), Caps.MinimumSampleFrequency, Caps.MaximumSampleFrequency,
                      Caps.SampleFrequencyGranularity);
    TZRL_MediaType t;
    // Bytes 14 and 15 of a WAVEFORMATEX hold wBitsPerSample, hence the minimum of 16 bytes. If the
    // conversion fails or the block is shorter, the bit depths stay 0 and the function still
    // succeeds.
    if (StructureToMediaType(StructureCaps, t) && t.pbFormat.size() >= 16)
        Caps.MinimumBitsPerSample = Caps.MaximumBitsPerSample = qFromLittleEndian<uint16_t>(t.pbFormat.constData() + 14);
    return true;
}

// Tries the stored index first and searches the whole category list only if that entry does not
// fit. A hit selects the category in DevEnum and refreshes the stored CLSID, and after a search
// the index too. Without a hit, neither the configuration nor the selection changes.
bool DS_SelectConfigurationCategory(TZRL_SysDevEnum* DevEnum, TZRL_DShowFilterConfiguration* C) {
    if (!DevEnum || !C || C->CategoryName().isEmpty())
        return false;
    const QString name = C->CategoryName();
    const TGUID clsid = C->CategoryCLSID();
    const int32_t index = C->CategoryIndex();
    if (index >= 0 && index < DevEnum->CountCategories()) {
        const QString here = DevEnum->CategoryName(index);
        // At the stored index one agreement is enough: the name without regard to case, a
        // non-empty CLSID, or the first ten characters of the stored name found anywhere in the
        // current one. The last test is case-sensitive and lets a name with a changed ending still
        // match.
        if (SameTextCI(here, name) || (!IsEmptyGUID(clsid) && clsid == DevEnum->CategoryGUID(index)) ||
            here.contains(name.left(10))) {
            C->SetCategoryCLSID(DevEnum->CategoryGUID(index));
            DevEnum->SelectIndexCategory(index);
            return true;
        }
    }
    // Pass 0 goes through all categories by CLSID before pass 1 compares names, so an identity
    // match wins over an earlier entry that merely has the same name. An empty CLSID identifies
    // nothing, so its pass is skipped.
    for (int32_t pass = 0; pass < 2; ++pass) {
        if (pass == 0 && IsEmptyGUID(clsid))
            continue;
        for (int32_t i = 0; i < DevEnum->CountCategories(); ++i) {
            const bool hit = pass == 0 ? DevEnum->CategoryGUID(i) == clsid : SameTextCI(DevEnum->CategoryName(i), name);
            if (hit) {
                C->SetCategoryCLSID(DevEnum->CategoryGUID(i));
                C->SetCategoryIndex(i);
                DevEnum->SelectIndexCategory(i);
                return true;
            }
        }
    }
    return false;
}

void DS_AddDevEnumFiltersToStrings(TZRL_SysDevEnum* DevEnum, TZRL_NamedIndexList* Strings) {
    if (!DevEnum || !Strings)
        return;
    std::map<QString, int32_t> seen;
    for (int32_t i = 0; i < DevEnum->CountFilters(); ++i) {
        const QString name = DevEnum->FilterName(i);
        // Counts names without regard to case, so "Cam", "cam", "Cam" are listed as "0.  Cam", "1.
        // cam (Dup 1)" and "2.  Cam (Dup 2)". The entry's object stays the plain filter index.
        const int32_t n = ++seen[name.toCaseFolded()];
        Strings->Add(QString::number(i) + QStringLiteral(".  ") + name +
                         (n >= 2 ? QStringLiteral(" (Dup ") + QString::number(n - 1) + QLatin1Char(')') : QString()),
                     i);
    }
}

// The stored index is kept only if both CLSID and name still agree with the filter there.
// Otherwise the first filter of that name is taken, whatever its CLSID, and its index is written
// back. If none is found the result is -1 and the stored index stays.
int32_t DS_FindConfigurationFilterIndex(TZRL_SysDevEnum* DevEnum, TZRL_DShowFilterConfiguration* C) {
    if (!DevEnum || !C || C->FilterName().isEmpty())
        return -1;
    const int32_t index = C->FilterIndex();
    if (index >= 0 && index < DevEnum->CountFilters() && DevEnum->FilterCLSID(index) == C->FilterCLSID() &&
        SameTextCI(DevEnum->FilterName(index), C->FilterName()))
        return index;
    for (int32_t i = 0; i < DevEnum->CountFilters(); ++i)
        if (SameTextCI(DevEnum->FilterName(i), C->FilterName())) {
            C->SetFilterIndex(i);
            return i;
        }
    return -1;
}

void DS_AddConfigurationPinsToStrings(TZRL_SysDevEnum* DevEnum, TZRL_DShowFilterConfiguration* C, TZRL_NamedIndexList* InPins,
                                      TZRL_NamedIndexList* OutPins, const TGUID* Majortype) {
    if (!DevEnum || !C || !InPins || !OutPins)
        return;
    // The "none" entries come before the element lookup, so both lists offer a choice even when
    // the element cannot be obtained.
    AddNoneIfEmpty(InPins, "None (-1)");
    AddNoneIfEmpty(OutPins, "None (-1)");
    gst::TElementPtr e = DevEnum->GetBaseFilter(C->FilterIndex());
    if (!e)
        return;
    const std::vector<gst::TPadPtr> pads = gst::ElementPads(e);
    for (size_t p = 0; p < pads.size(); ++p) {
        const QStringList types = PadCapabilities(pads[p]);
        bool take = !Majortype || types.isEmpty();
        if (!take) {
            TZRL_MediaType t;
            // Only the first structure decides. A pad whose first structure cannot be converted is
            // left out when a major type is asked for.
            take = StructureToMediaType(types.front(), t) && t.majortype == *Majortype;
        }
        // The object is the position among all pads, not within one direction. If pad 0 is a sink
        // and pad 1 a source, the first output entry carries 1.
        if (take)
            (pads[p]->IsSource() ? OutPins : InPins)->Add(pads[p]->Name().left(128), int32_t(p));
    }
}

// Both outputs are cleared first, so they are empty after every failure. E_INVALIDARG covers a
// missing filter, a direction without pads and an index out of range; E_FAIL means the structure
// exists but has no media type.
HRESULT DS_GetPinStreamCaps(const gst::TElementPtr& Filter, bool OutputPin, int32_t Index, TZRL_MediaType& MediaType,
                            QString& StructureCaps) {
    MediaType = {};
    StructureCaps.clear();
    if (!Filter || Index < 0)
        return E_INVALIDARG;
    const std::vector<gst::TPadPtr> pads = PadsOf(Filter, OutputPin);
    if (pads.empty())
        return E_INVALIDARG;
    const QStringList caps = PadCapabilities(pads.front());
    if (Index >= caps.size())
        return E_INVALIDARG;
    if (!StructureToMediaType(caps[Index], MediaType)) {
        MediaType = {};
        return E_FAIL;
    }
    StructureCaps = caps[Index];
    return S_OK;
}

bool DS_AddPinStreamCapsBitratesToStrings(const gst::TElementPtr& Filter, TZRL_NamedIndexList* Strings, bool OutputPin) {
    if (!Filter || !Strings)
        return false;
    AddNoneIfEmpty(Strings, "- None -");
    bool result = false;
    for (const gst::TPadPtr& pad : PadsOf(Filter, OutputPin)) {
        const QStringList caps = PadCapabilities(pad);
        for (int32_t j = 0; j < caps.size(); ++j) {
            TZRL_MediaType t;
            if (!StructureToMediaType(caps[j], t))
                continue;
            // Set as soon as a structure converts, so the result can be true although no line was
            // added, as happens for formats without a wave header.
            result = true;
            TZRL_MediaInfoTypePointers p;
            if (GetMediaInfoTypePointers(&t, p) && p.FWaveFormatEx)
                Strings->Add(MediaTypeToStr(t, true) + QStringLiteral(" @") +
                                 IntToDottedStr8(qFromLittleEndian<uint32_t>(p.FWaveFormatEx + 8)) + QStringLiteral("bps"),
                             j);
        }
    }
    return result;
}

bool DS_AddPinStreamCapsRangesToStrings(const gst::TElementPtr& Filter, TZRL_NamedIndexList* Strings, bool OutputPin, bool Audio) {
    if (!Filter || !Strings)
        return false;
    AddNoneIfEmpty(Strings, "None");
    const std::vector<gst::TPadPtr> pads = PadsOf(Filter, OutputPin);
    if (pads.empty())
        return false;
    bool result = false;
    const QStringList caps = PadCapabilities(pads.front());
    for (int32_t j = 0; j < caps.size(); ++j) {
        TZRL_MediaType t;
        if (!StructureToMediaType(caps[j], t))
            continue;
        QString text = MediaTypeToStr(t, true);
        TZRL_VideoStreamConfigCaps v;
        TZRL_AudioStreamConfigCaps a;
        // The range is shown only where there is a choice; equal limits add nothing to the format
        // text. Audio selects which kind of range is looked at.
        if (!Audio && CapsToVideoStreamConfigCaps(caps[j], v) && v.MinFrameInterval != v.MaxFrameInterval)
            text += IntervalText(v);
        else if (Audio && CapsToAudioStreamConfigCaps(caps[j], a) && a.MinimumSampleFrequency != a.MaximumSampleFrequency)
            text += QStringLiteral(", F: ") + QString::number(a.MinimumSampleFrequency) + QStringLiteral("..") +
                    QString::number(a.MaximumSampleFrequency) + QStringLiteral("Hz");
        // j is the raw caps index, so skipped structures leave gaps: if 0 and 2 convert, the
        // objects are 0 and 2. DS_GetPinStreamCaps reads the same first pad and accepts these
        // values as Index.
        Strings->Add(text, j);
        result = true;
    }
    return result;
}

void DS_AddConfigurationStreamCapsToStrings(TZRL_SysDevEnum* DevEnum, TZRL_DShowFilterConfiguration* C, TZRL_NamedIndexList* Strings) {
    if (!Strings)
        return;
    gst::TElementPtr element;
    const gst::TPadPtr pad = ConfiguredVideoOutPad(DevEnum, C, element);
    // Repeats the conditions of ConfiguredVideoOutPad to tell two cases apart. An incomplete
    // configuration leaves the list untouched, while a complete one whose pad is not found still
    // gets the "none" entry.
    if (!DevEnum || !C || C->FilterIndex() < 0 || C->FilterName().isEmpty() || C->PinIndex_PreferredVideoOut() < 0)
        return;
    AddNoneIfEmpty(Strings, "None (-1)");
    const QStringList caps = PadCapabilities(pad);
    for (int32_t i = 0; i < caps.size(); ++i) {
        TZRL_MediaType t;
        TZRL_VideoStreamConfigCaps v;
        if (StructureToMediaType(caps[i], t) && CapsToVideoStreamConfigCaps(caps[i], v))
            Strings->Add(MediaTypeToStr(t, true) + IntervalText(v), i);
    }
}

// The preferred format index counts raw caps structures, like the objects set by
// DS_AddConfigurationStreamCapsToStrings. Work is done on local copies, so Caps and MediaType
// change only on success.
bool DS_GetConfigurationStreamCaps(TZRL_SysDevEnum* DevEnum, TZRL_DShowFilterConfiguration* C, TZRL_VideoStreamConfigCaps& Caps,
                                   TZRL_MediaType& MediaType) {
    if (!C || C->MediaFormatIndex_PreferredVideoOut() < 0)
        return false;
    gst::TElementPtr element;
    const gst::TPadPtr pad = ConfiguredVideoOutPad(DevEnum, C, element);
    const QStringList caps = PadCapabilities(pad);
    const int32_t i = C->MediaFormatIndex_PreferredVideoOut();
    if (i >= caps.size())
        return false;
    TZRL_MediaType t;
    TZRL_VideoStreamConfigCaps v;
    if (!StructureToMediaType(caps[i], t) || !CapsToVideoStreamConfigCaps(caps[i], v))
        return false;
    Caps = v;
    MediaType = t;
    return true;
}

void DS_FitConfigurationToStreamCaps(TZRL_DShowFilterConfiguration* C, const TZRL_VideoStreamConfigCaps& Caps) {
    if (!C)
        return;
    // Rounds down to the step, then limits: 645 with step 16 and range 160..1920 becomes 640.
    // Zero, negative or too large values become Max. The Min test comes last, so Min wins if the
    // limits contradict each other. A limit is taken as it is, without rounding again.
    const auto fit = [](int32_t Value, int32_t Granularity, int32_t Min, int32_t Max) {
        if (Granularity > 0)
            Value = (Value / Granularity) * Granularity;
        if (Value <= 0 || Value > Max)
            Value = Max;
        if (Value < Min)
            Value = Min;
        return Value;
    };
    C->BeginUpdate();
    C->SetMediaFormatPreferredVideoOut_SourceX(
        fit(C->MediaFormatPreferredVideoOut_SourceX(), Caps.CropGranularityX, Caps.MinCroppingSize.cx, Caps.MaxCroppingSize.cx));
    C->SetMediaFormatPreferredVideoOut_SourceY(
        fit(C->MediaFormatPreferredVideoOut_SourceY(), Caps.CropGranularityY, Caps.MinCroppingSize.cy, Caps.MaxCroppingSize.cy));
    C->SetMediaFormatPreferredVideoOut_DestX(
        fit(C->MediaFormatPreferredVideoOut_DestX(), Caps.OutputGranularityX, Caps.MinOutputSize.cx, Caps.MaxOutputSize.cx));
    C->SetMediaFormatPreferredVideoOut_DestY(
        fit(C->MediaFormatPreferredVideoOut_DestY(), Caps.OutputGranularityY, Caps.MinOutputSize.cy, Caps.MaxOutputSize.cy));
    // The 64-bit intervals in the 32-bit field.
    int32_t frame = C->MediaFormatPreferredVideoOut_Frametime();
    // Caps without a framerate have both limits at 0, which brings the frame time to 0.
    // DS_ApplyConfigurationToMediaType then leaves the frame time in the media type alone.
    if (frame < int32_t(Caps.MinFrameInterval))
        frame = int32_t(Caps.MinFrameInterval);
    if (frame > int32_t(Caps.MaxFrameInterval))
        frame = int32_t(Caps.MaxFrameInterval);
    C->SetMediaFormatPreferredVideoOut_Frametime(frame);
    C->EndUpdate();
}

bool DS_ApplyConfigurationToMediaType(TZRL_DShowFilterConfiguration* C, TZRL_MediaType* MediaType) {
    TZRL_MediaInfoTypePointers p;
    if (!C || !MediaType || !GetMediaInfoTypePointers(MediaType, p))
        return false;
    // The parsed pointers are turned into offsets before data() is called, because non-const
    // access may detach a shared Qt buffer and move the bytes. Writing through the old pointers
    // could then miss this media type. An offset of -1 marks a header that is not present.
    const uint8_t* base = reinterpret_cast<const uint8_t*>(MediaType->pbFormat.constData());
    const auto offsetOf = [base](const uint8_t* P) { return P ? P - base : -1; };
    const std::ptrdiff_t vih = offsetOf(p.FVideoInfoHeader), vih2 = offsetOf(p.FVideoInfoHeader2), bmi = offsetOf(p.FbmiHeader);
    uint8_t* data = reinterpret_cast<uint8_t*>(MediaType->pbFormat.data());
    // Writes a RECT as left, top, right, bottom. With the origin at 0, right and bottom equal
    // width and height.
    const auto rect = [data](std::ptrdiff_t At, int32_t W, int32_t H) {
        qToLittleEndian<int32_t>(0, data + At);
        qToLittleEndian<int32_t>(0, data + At + 4);
        qToLittleEndian<int32_t>(W, data + At + 8);
        qToLittleEndian<int32_t>(H, data + At + 12);
    };
    bool result = false;
    const int32_t sx = C->MediaFormatPreferredVideoOut_SourceX(), sy = C->MediaFormatPreferredVideoOut_SourceY();
    const int32_t dx = C->MediaFormatPreferredVideoOut_DestX(), dy = C->MediaFormatPreferredVideoOut_DestY();
    if (sx >= 1 && sy >= 1)
        for (const std::ptrdiff_t h : {vih, vih2})
            if (h >= 0) {
                rect(h, sx, sy);
                result = true;
            }
    if (dx > 0 && dy > 0) {
        for (const std::ptrdiff_t h : {vih, vih2})
            if (h >= 0) {
                // VIDEOINFOHEADER and VIDEOINFOHEADER2 begin alike: source rectangle at 0, target
                // rectangle at 16, AvgTimePerFrame at 40. The same offsets therefore serve both.
                rect(h + 16, dx, dy);
                result = true;
            }
        if (bmi >= 0) {
            qToLittleEndian<int32_t>(dx, data + bmi + 4);
            qToLittleEndian<int32_t>(dy, data + bmi + 8);
            const uint16_t bits = qFromLittleEndian<uint16_t>(data + bmi + 14);
            const uint32_t compression = qFromLittleEndian<uint32_t>(data + bmi + 16);
            // RGB rows are padded to 32 bits; packed and planar YUV are not.
            const int64_t size = compression == 0 || compression == 3 ? int64_t((dx * bits + 31) / 32 * 4) * std::abs(dy)
                                                                      : int64_t(dx) * std::abs(dy) * bits / 8;
            qToLittleEndian<uint32_t>(uint32_t(size), data + bmi + 20);
            result = true;
        }
    }
    const int32_t frame = C->MediaFormatPreferredVideoOut_Frametime();
    if (frame > 0)
        for (const std::ptrdiff_t h : {vih, vih2})
            if (h >= 0) {
                qToLittleEndian<int64_t>(frame, data + h + 40);
                result = true;
            }
    return result;
}

} // namespace marlith
