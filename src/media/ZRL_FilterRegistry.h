#pragma once

// The installed filters by category. A filter is a GStreamer element factory
// (or a device): its friendly name is the factory name, its descriptive name
// the factory's long name, its class ID a name-based UUID of the factory name
// and its filter index its position in the category's list sorted by name.
// The categories keep the identities and names stored files carry:
//   filters            every element factory
//   video compressors  video encoders;  audio compressors  audio encoders
//   capture sources    the device monitor's "Video/Source" devices
//   crossbars          none on this platform
//   the four DVB roles from a provider (none unless one is installed)
// Stored Windows filter identities (name or class ID) are mapped to factory
// names through one table.

#include "media/ZRL_streamingMEDIA_Types.h"
#include "platform/gst/GstPlatform.h"

#include <QString>
#include <memory>
#include <vector>

namespace marlith {

struct TZRL_FilterEntry {
    QString Name;        // friendly name
    TGUID CLSID;
    QString Descr;       // descriptive name
    QString Klass;       // the factory's class ("Codec/Demuxer"); empty for devices
    QString FactoryName; // empty for devices
    bool UriSink = false;
    bool UriSource = false; // reads what a URI names (a file or network source)
};

// The class ID of a factory: a version-5 UUID of its name.
TGUID FactoryClassID(const QString& FactoryName);

// The system's category list: fixed positions, names and identities.
int32_t FilterCategoryCount();
QString FilterCategoryName(int32_t Index);
TGUID FilterCategoryGUID(int32_t Index);
// -1 when the identity is not in the list.
int32_t FilterCategoryPosition(const TGUID& Category);

// The DVB roles: network providers, tuners, receiver components and
// transport information renderers.
class TZRL_DVBProvider {
public:
    virtual ~TZRL_DVBProvider() = default;
    virtual std::vector<TZRL_FilterEntry> Entries(const TGUID& Category) = 0;
    virtual gst::TElementPtr Create(const TGUID& Category, const TZRL_FilterEntry& Entry) = 0;
};

// Where the entries of each category come from.
class TZRL_FilterCatalogue {
public:
    virtual ~TZRL_FilterCatalogue() = default;
    // The entries of a category sorted by name.
    virtual std::vector<TZRL_FilterEntry> Entries(const TGUID& Category) = 0;
    virtual gst::TElementPtr Create(const TGUID& Category, const TZRL_FilterEntry& Entry) = 0;
};

// The GStreamer registry and device monitor, with the DVB roles from the
// provider (none when it is nullptr).
std::unique_ptr<TZRL_FilterCatalogue> CreateGStreamerFilterCatalogue(std::unique_ptr<TZRL_DVBProvider> DVB);

// One category's filters, re-read on request.
class TZRL_SysDevEnum {
public:
    TZRL_SysDevEnum(const TGUID& Category, TZRL_FilterCatalogue& Catalogue);

    // Re-reads the filters of the category.
    void SelectGUIDCategory(const TGUID& Category);
    const TGUID& CategoryCLSID() const { return FCategory; }

    int32_t CountFilters() const { return int32_t(FEntries.size()); }
    bool ValidIndex(int32_t Index) const { return Index >= 0 && Index < CountFilters(); }
    // Empty or the empty GUID outside the list.
    QString FilterName(int32_t Index) const;
    TGUID FilterCLSID(int32_t Index) const;
    const TZRL_FilterEntry* Entry(int32_t Index) const;
    // nullptr outside the list or when the filter cannot be made.
    gst::TElementPtr GetBaseFilter(int32_t Index);

    // The category list and the selected position in it.
    int32_t CountCategories() const { return FilterCategoryCount(); }
    QString CategoryName(int32_t Index) const { return FilterCategoryName(Index); }
    TGUID CategoryGUID(int32_t Index) const { return FilterCategoryGUID(Index); }
    void SelectIndexCategory(int32_t Index);
    int32_t SelectedCategory() const { return FilterCategoryPosition(FCategory); }

private:
    TGUID FCategory;
    TZRL_FilterCatalogue& FCatalogue;
    std::vector<TZRL_FilterEntry> FEntries;
};

// One row of the stored-identity table.
struct TZRL_StoredFilterIdentity {
    const char* StoredName;
    const char* StoredCLSID; // "{...}" or nullptr
    const char* FactoryName;
    bool Optional;           // the element comes from a plugin set that may be missing
};
const std::vector<TZRL_StoredFilterIdentity>& StoredFilterIdentityTable();
// The factory name a stored identity stands for: the table's target for the
// name (ignoring case) or the class ID; otherwise the name as it is.
QString FactoryNameForStoredIdentity(const QString& Name, const TGUID& CLSID = TGUID{});

// Whether an element of that class may be created from a stored name: a
// source, demuxer, parser, decoder, converter or effect, never a sink or an
// element that writes or sends.
bool IsCreatableFromStoredName(const TZRL_FilterEntry& Entry);

} // namespace marlith
