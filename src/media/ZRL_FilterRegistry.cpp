/*
 * Lists the filters of a category, creates elements from the entries and translates stored Windows
 * filter identities to factory names. TZRL_SysDevEnum holds a snapshot of one category, which it
 * takes from a catalogue when a category is selected, and hands the chosen entry back to that
 * catalogue to create the element. The catalogue draws on the element registry, the device list or
 * the DVB provider, depending on the category. Filter indexes are positions in the sorted
 * snapshot, so they hold only until the next selection.
 */
#include "media/ZRL_FilterRegistry.h"

#include <QUuid>
#include <algorithm>

namespace marlith {

namespace filterregistry_detail {

// The namespace of the factories' class IDs; fixed, so stored IDs stay valid.
constexpr QUuid FactoryIdNamespace{0x5B1E0C7A, 0x3D52, 0x4F0B, 0x9A, 0x6E, 0x2C, 0x41, 0xD8, 0xE7, 0xF3, 0x90};

// A row's position in the table below is the category index used by the lookup functions, so
// inserting or moving a row changes the indexes of the rows after it.
struct TCategoryRow {
    const char* Name;
    TGUID Guid;
};

// Sorted by name, as the system lists them.
const TCategoryRow CategoryRows[] = {
    {"Audio Compressors", CLSID_AudioCompressorCategory},
    {"BDA Network Providers", KSCATEGORY_BDA_NETWORK_PROVIDER},
    {"BDA Receiver Components", KSCATEGORY_BDA_RECEIVER_COMPONENT},
    {"BDA Source Filters", KSCATEGORY_BDA_NETWORK_TUNER},
    {"BDA Transport Information Renderers", KSCATEGORY_BDA_TRANSPORT_INFORMATION},
    {"DirectShow Filters", CLSID_LegacyAmFilterCategory},
    {"Video Capture Sources", CLSID_VideoInputDeviceCategory},
    {"Video Compressors", CLSID_VideoCompressorCategory},
    {"WDM Streaming Crossbar Devices", AM_KSCATEGORY_CROSSBAR},
};

bool IsDVBCategory(const TGUID& C) {
    return C == KSCATEGORY_BDA_NETWORK_PROVIDER || C == KSCATEGORY_BDA_NETWORK_TUNER ||
           C == KSCATEGORY_BDA_RECEIVER_COMPONENT || C == KSCATEGORY_BDA_TRANSPORT_INFORMATION;
}

// Splitting allows whole-word tests independent of order: "Codec/Decoder/Video" gives "Codec",
// "Decoder" and "Video".
QStringList KlassParts(const QString& Klass) { return Klass.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

QString CaptureDeviceClass() { return QStringLiteral("Video/Source"); }

// Owns the DVB provider, which may be null; the DVB categories are then empty and Create returns
// nullptr for them.
class TGStreamerFilterCatalogue final : public TZRL_FilterCatalogue {
public:
    explicit TGStreamerFilterCatalogue(std::unique_ptr<TZRL_DVBProvider> DVB) : FDVB(std::move(DVB)) {}

    // Builds the list anew on each call. A category that matches no branch, such as the crossbar
    // one, gives an empty list.
    std::vector<TZRL_FilterEntry> Entries(const TGUID& Category) override {
        std::vector<TZRL_FilterEntry> out;
        if (IsDVBCategory(Category)) {
            if (FDVB)
                out = FDVB->Entries(Category);
        } else if (Category == CLSID_VideoInputDeviceCategory) {
            for (const gst::TDeviceInfo& d : gst::Devices(CaptureDeviceClass())) {
                TZRL_FilterEntry e;
                e.Name = d.DisplayName;
                e.Descr = d.DisplayName;
                e.Klass = d.DeviceClass;
                // The "device:" prefix keeps a device from getting the class ID of a factory with
                // the same name. FactoryName stays empty, because Create finds a device by its
                // display name.
                e.CLSID = FactoryClassID(QStringLiteral("device:") + d.DisplayName);
                out.push_back(e);
            }
        } else if (Category == CLSID_LegacyAmFilterCategory || Category == CLSID_VideoCompressorCategory ||
                   Category == CLSID_AudioCompressorCategory) {
            for (const gst::TElementFactoryInfo& f : gst::ElementFactories()) {
                const QStringList parts = KlassParts(f.Klass);
                // Both words must be present: "Codec/Encoder/Video" is listed as a video
                // compressor and "Codec/Encoder/Audio" is not. The general filter category skips
                // both tests and takes every factory.
                if (Category == CLSID_VideoCompressorCategory &&
                    !(parts.contains(QLatin1String("Encoder")) && parts.contains(QLatin1String("Video"))))
                    continue;
                if (Category == CLSID_AudioCompressorCategory &&
                    !(parts.contains(QLatin1String("Encoder")) && parts.contains(QLatin1String("Audio"))))
                    continue;
                TZRL_FilterEntry e;
                e.Name = f.Name;
                e.FactoryName = f.Name;
                e.Descr = f.LongName;
                e.Klass = f.Klass;
                e.CLSID = FactoryClassID(f.Name);
                e.UriSink = f.UriType == gst::TUriType::Sink;
                e.UriSource = f.UriType == gst::TUriType::Source;
                out.push_back(e);
            }
        }
        // Compares UTF-8 bytes rather than by locale, so the order is the same on every system
        // language; "Z" sorts before "a". Entries of equal name keep the order their source gave
        // them.
        std::stable_sort(out.begin(), out.end(), [](const TZRL_FilterEntry& A, const TZRL_FilterEntry& B) {
            return A.Name.toUtf8() < B.Name.toUtf8();
        });
        return out;
    }

    // Must get the category the entry was listed under, since that decides whether the provider,
    // the display name or the factory name is used.
    gst::TElementPtr Create(const TGUID& Category, const TZRL_FilterEntry& Entry) override {
        if (IsDVBCategory(Category))
            return FDVB ? FDVB->Create(Category, Entry) : nullptr;
        if (Category == CLSID_VideoInputDeviceCategory)
            return gst::CreateDeviceElement(CaptureDeviceClass(), Entry.Name);
        return gst::CreateElement(Entry.FactoryName);
    }

private:
    std::unique_ptr<TZRL_DVBProvider> FDVB;
};

// Windows filters that stored projects and settings name, and the element
// that takes each role here.
const TZRL_StoredFilterIdentity StoredIdentityRows[] = {
    {"AVI Splitter", "{1B544C20-FD0B-11CE-8C63-00AA0044B51E}", "avidemux", false},
    {"File Source (Async.)", "{E436EBB5-524F-11CE-9F53-0020AF0BA770}", "filesrc", false},
    {"File Source (URL)", "{E436EBB6-524F-11CE-9F53-0020AF0BA770}", "souphttpsrc", true},
    {"Wave Parser", "{D51BD5A1-7548-11CF-A520-0080C77EF58A}", "wavparse", false},
    {"MPEG-I Stream Splitter", "{336475D0-942A-11CE-A870-00AA002FEAB5}", "mpegpsdemux", true},
    {"MPEG-2 Demultiplexer", "{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}", "tsdemux", true},
    {"AVI Decompressor", "{CF49D4E0-1115-11CE-B03A-0020AF0BA770}", "decodebin", false},
    {"Color Space Converter", "{1643E180-90F5-11CE-97D5-00AA0055595A}", "videoconvert", false},
    {"MPEG Audio Decoder", "{4A2286E0-7BEF-11CE-9BD9-0000E202599C}", "mpg123audiodec", true},
    {"Infinite Pin Tee Filter", "{F8388A40-D5BB-11D0-BE5A-0080C706568E}", "tee", false},
    {"Smart Tee", "{CC58E280-8AA1-11D1-B3F1-00AA003761C5}", "tee", false},
    {"WMVideo Decoder DMO", "{82D353DF-90BD-4382-8BC2-3F6192B76E34}", "avdec_wmv3", true},
    {"WMAudio Decoder DMO", "{2EEB4ADF-4578-4D10-BCA7-BB955F56320A}", "avdec_wmav2", true},
    {"DivX Decoder Filter", nullptr, "avdec_mpeg4", true},
    {"NDI Source", nullptr, "ndisrc", true},
};

} // namespace filterregistry_detail

using namespace filterregistry_detail;

// The same name gives the same ID on every run and computer, which lets the ID be stored. The name
// is hashed as it stands, so a different letter case gives a different ID.
TGUID FactoryClassID(const QString& FactoryName) {
    const QUuid u = QUuid::createUuidV5(FactoryIdNamespace, FactoryName);
    return TextToTGUID(u.toString(QUuid::WithBraces));
}

int32_t FilterCategoryCount() { return int32_t(std::size(CategoryRows)); }

QString FilterCategoryName(int32_t Index) {
    return Index >= 0 && Index < FilterCategoryCount() ? QString::fromLatin1(CategoryRows[Index].Name) : QString();
}

TGUID FilterCategoryGUID(int32_t Index) {
    return Index >= 0 && Index < FilterCategoryCount() ? CategoryRows[Index].Guid : TGUID{};
}

// The inverse of FilterCategoryGUID: "Audio Compressors" is at 0 and "WDM Streaming Crossbar
// Devices" at 8.
int32_t FilterCategoryPosition(const TGUID& Category) {
    for (int32_t i = 0; i < FilterCategoryCount(); ++i)
        if (CategoryRows[i].Guid == Category)
            return i;
    return -1;
}

std::unique_ptr<TZRL_FilterCatalogue> CreateGStreamerFilterCatalogue(std::unique_ptr<TZRL_DVBProvider> DVB) {
    return std::make_unique<TGStreamerFilterCatalogue>(std::move(DVB));
}

// Reads no filters yet: CountFilters is 0 until a category is selected, even though CategoryCLSID
// already answers. The catalogue is held by reference and must outlive this object.
TZRL_SysDevEnum::TZRL_SysDevEnum(const TGUID& Category, TZRL_FilterCatalogue& Catalogue)
    : FCategory(Category), FCatalogue(Catalogue) {}

// Replaces the whole list, so indexes and Entry pointers obtained earlier no longer apply.
void TZRL_SysDevEnum::SelectGUIDCategory(const TGUID& Category) {
    FCategory = Category;
    FEntries = FCatalogue.Entries(Category);
}

// An index outside the category list leaves both the selected category and its entries as they
// were.
void TZRL_SysDevEnum::SelectIndexCategory(int32_t Index) {
    if (Index >= 0 && Index < FilterCategoryCount())
        SelectGUIDCategory(FilterCategoryGUID(Index));
}

QString TZRL_SysDevEnum::FilterName(int32_t Index) const { return ValidIndex(Index) ? FEntries[Index].Name : QString(); }

TGUID TZRL_SysDevEnum::FilterCLSID(int32_t Index) const { return ValidIndex(Index) ? FEntries[Index].CLSID : TGUID{}; }

// The pointer refers into the snapshot and is valid until the next selection.
const TZRL_FilterEntry* TZRL_SysDevEnum::Entry(int32_t Index) const {
    return ValidIndex(Index) ? &FEntries[Index] : nullptr;
}

// Uses the entry as it was at selection time; the element or device may have gone since, and the
// catalogue decides what comes back then.
gst::TElementPtr TZRL_SysDevEnum::GetBaseFilter(int32_t Index) {
    return ValidIndex(Index) ? FCatalogue.Create(FCategory, FEntries[Index]) : nullptr;
}

const std::vector<TZRL_StoredFilterIdentity>& StoredFilterIdentityTable() {
    static const std::vector<TZRL_StoredFilterIdentity> table(std::begin(StoredIdentityRows), std::end(StoredIdentityRows));
    return table;
}

// The first row matching by name or class ID wins, so an earlier row's class ID beats a later
// row's name: "Smart Tee" with the class ID of "AVI Splitter" gives "avidemux". A name that
// matches no row is returned unchanged, which lets names that are already factory names pass
// through.
QString FactoryNameForStoredIdentity(const QString& Name, const TGUID& CLSID) {
    for (const TZRL_StoredFilterIdentity& row : StoredIdentityRows) {
        if (Name.compare(QLatin1String(row.StoredName), Qt::CaseInsensitive) == 0)
            return QLatin1String(row.FactoryName);
        // Rows without a class ID match by name alone, and the empty default CLSID takes no part
        // in the comparison.
        if (row.StoredCLSID && !IsEmptyGUID(CLSID) && TextToTGUID(QLatin1String(row.StoredCLSID)) == CLSID)
            return QLatin1String(row.FactoryName);
    }
    return Name;
}

bool IsCreatableFromStoredName(const TZRL_FilterEntry& Entry) {
    if (Entry.UriSink)
        return false;
    const QStringList parts = KlassParts(Entry.Klass);
    // Refusals are tested before the allowed words, so a class holding both kinds, such as
    // "Source" together with "Sink", is refused.
    for (const char* refused : {"Sink", "Muxer", "Payloader", "Encoder"})
        if (parts.contains(QLatin1String(refused)))
            return false;
    for (const char* allowed : {"Source", "Demuxer", "Parser", "Decoder", "Converter", "Effect"})
        if (parts.contains(QLatin1String(allowed)))
            return true;
    // A class with none of the listed words, or an empty one, is refused as well.
    return false;
}

} // namespace marlith
