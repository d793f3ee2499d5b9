/*
 * Holds the project's list of texture and surface reservations, stores it in section files and
 * works out how much memory it describes. An item's Number, Size, IsVideoConverter and FormatType
 * are the stored data; its Desc is derived from them and from the renderer's chosen formats.
 * UpdateList derives the Desc of the items and then sorts by it, and loading or adding items does
 * not do this. The list's lock is re-entrant because its methods call one another while holding
 * it, as LoadValues does with ClearList and NewElement. Items have no lock of their own.
 */
#include "render/devices/ZRL_ReservedTextureOrSurfaceList.h"

#include "core/Datei_SectionItem.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/MessageBox.h"
#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/devices/ZRL_Renderer_Types_Formats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace marlith {

namespace {

const QString ReservedListSection = QStringLiteral("ReservedTextureOrSurfaceList");
// The item's index is appended to this name, so the first item is stored in
// "ReservedTextureOrSurfaceListItem0".
const QString ReservedListItemSection = QStringLiteral("ReservedTextureOrSurfaceListItem");

void ReservedListLog(const QString& Text) {
    GlobalLog(QStringLiteral("Reserved textures or surfaces: ") + Text);
}

bool ReservedListHas(uint32_t Flags, uint32_t Bit) {
    return (Flags & Bit) != 0;
}

// The sort order of UpdateList as a strict ordering (each rule applied both
// ways, so that the sort never sees a contradiction).
bool ReservedListComesFirst(const TZRLReservedTextureOrSurfaceListItem& A,
                            const TZRLReservedTextureOrSurfaceListItem& B) {
    // The first property that differs decides and later ones are not looked at. UpdateDescFrom
    // gives width and height the same value, so the height decides only for a Desc that was filled
    // in some other way.
    if (A.Desc.Width != B.Desc.Width)
        return A.Desc.Width > B.Desc.Width;
    if (A.Desc.Height != B.Desc.Height)
        return A.Desc.Height > B.Desc.Height;
    const bool aRT = ReservedListHas(A.Desc.Usage, D3DUSAGE_RENDERTARGET);
    const bool bRT = ReservedListHas(B.Desc.Usage, D3DUSAGE_RENDERTARGET);
    // When just one of the two is a render target, aRT is true exactly if that one is A, so it can
    // be returned as the answer. The two tests below work the same way.
    if (aRT != bRT)
        return aRT;
    const bool aDyn = ReservedListHas(A.Desc.Usage, D3DUSAGE_DYNAMIC);
    const bool bDyn = ReservedListHas(B.Desc.Usage, D3DUSAGE_DYNAMIC);
    if (aDyn != bDyn)
        return aDyn;
    const bool aTex = A.Desc.Type == D3DRTYPE_TEXTURE;
    const bool bTex = B.Desc.Type == D3DRTYPE_TEXTURE;
    if (aTex != bTex)
        return aTex;
    // Equal items must give false in both directions; std::sort requires a strict ordering and has
    // undefined behaviour with a comparison that answers true for equals.
    return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Item

TZRLReservedTextureOrSurfaceListItem::TZRLReservedTextureOrSurfaceListItem(TZRLReservedTextureOrSurfaceList* List)
    : FList(List) {}

// Without a renderer a default-constructed choice stands in, so the sizes and the pool are still
// filled in.
void TZRLReservedTextureOrSurfaceListItem::UpdateDesc() {
    if (const TZRL_RendererRef renderer = RendererInstance())
        UpdateDescFrom(renderer->FFormats);
    else
        UpdateDescFrom(TZRL_TextureFormatChoice{});
}

void TZRLReservedTextureOrSurfaceListItem::UpdateDescFrom(const TZRL_TextureFormatChoice& Formats) {
    Desc.Pool = D3DPOOL_DEFAULT;
    // A negative Size becomes 0 first; cast directly, -1 would turn into a width of 4294967295.
    Desc.Width = uint32_t(std::max(Size, 0));
    Desc.Height = uint32_t(std::max(Size, 0));
    Desc.MultiSampleType = D3DMULTISAMPLE_NONE;
    Desc.MultiSampleQuality = 0;
    // A video-converter item takes both format and resource type from the renderer and ignores
    // FormatType. Its Usage of 0 sorts it behind render targets of the same size.
    if (IsVideoConverter) {
        Desc.Format = Formats.FormatVideoConverter;
        Desc.Type = Formats.ResTypeVideoConverter;
        Desc.Usage = 0;
        return;
    }
    Desc.Type = D3DRTYPE_TEXTURE;
    Desc.Usage = D3DUSAGE_RENDERTARGET;
    // The switch has no default, so Desc.Format keeps its previous value for a FormatType outside
    // the four; LoadValues lets no such value in.
    switch (FormatType) {
    case pftARGB:
        Desc.Format = Formats.TextureFormat_ARGB;
        break;
    case pftRGB:
        Desc.Format = Formats.TextureFormat_RGB;
        break;
    case pftBump:
        Desc.Format = Formats.TextureFormat_BumpMapping;
        break;
    case pftBumpLuminance:
        Desc.Format = Formats.TextureFormat_BumpMappingLuminance;
        break;
    }
}

// Derives Desc anew on each call, so the result follows the present fields and formats. For Number
// 2, Size 1024 and a format of 4 bytes per pixel it is 2 x 4 x 1024 x 1024 = 8388608.
int64_t TZRLReservedTextureOrSurfaceListItem::GetByteSize64() {
    UpdateDesc();
    // Multiplied as double because 32-bit integers would overflow: the largest stored item, 65536
    // times 32768 x 32768, has 2 to the power of 46 pixels.
    const double bytes =
        double(Number) * double(D3DFormatBytesPerPixel(Desc.Format)) * double(Desc.Width) * double(Desc.Height);
    // Round to nearest, halves to even (the default rounding mode).
    const double rounded = std::nearbyint(bytes);
    // Written as a negated comparison so that NaN also ends here, along with a negative Number.
    if (!(rounded >= 0))
        return 0;
    // The largest 64-bit integer becomes 2 to the power of 63 as a double, one more than the type
    // holds, so equality must saturate too; casting that value would be undefined.
    if (rounded >= double(std::numeric_limits<int64_t>::max()))
        return std::numeric_limits<int64_t>::max();
    return int64_t(rounded);
}

int32_t TZRLReservedTextureOrSurfaceListItem::GetByteSize() {
    // One item of 32768 x 32768 at 4 bytes per pixel has 4294967296 bytes and is reported as
    // 2147483647.
    return int32_t(std::min<int64_t>(GetByteSize64(), std::numeric_limits<int32_t>::max()));
}

QString TZRLReservedTextureOrSurfaceListItem::GetDescription() {
    // This call has to come before Desc.Format is read below, as it is what refreshes Desc. The
    // division cuts off, so 8388608 bytes show as 8.192 KB and 1023 bytes as 0 KB.
    const int64_t kb = GetByteSize64() / 1024;
    return QStringLiteral("VMEM: ") + IntToDottedStr(kb) + QStringLiteral(" KB  ") + QStringLiteral("Format: ") +
           D3DFormatToStr(Desc.Format);
}

// Size and the owning list are not among the copied values; the list's CopyDataFrom assigns Size
// itself afterwards.
void TZRLReservedTextureOrSurfaceListItem::CopyDataFrom(const TZRLReservedTextureOrSurfaceListItem* Source) {
    if (!Source)
        return;
    Desc = Source->Desc;
    IsVideoConverter = Source->IsVideoConverter;
    Number = Source->Number;
    FormatType = Source->FormatType;
}

// ---------------------------------------------------------------------------
// List

TZRLReservedTextureOrSurfaceList::TZRLReservedTextureOrSurfaceList() = default;

TZRLReservedTextureOrSurfaceList::~TZRLReservedTextureOrSurfaceList() {
    ClearList();
}

// The item goes to the end with its default values, neither derived nor sorted in until UpdateList
// runs. The returned pointer survives growth and sorting of the list, since the vector moves only
// the owning pointers; it ends with the item's removal, with ClearList, and with LoadValues or
// CopyDataFrom into this list.
TZRLReservedTextureOrSurfaceListItem* TZRLReservedTextureOrSurfaceList::NewElement() {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FItems.push_back(std::make_unique<TZRLReservedTextureOrSurfaceListItem>(this));
    return FItems.back().get();
}

void TZRLReservedTextureOrSurfaceList::AddElement(std::unique_ptr<TZRLReservedTextureOrSurfaceListItem> Item) {
    if (!Item)
        return;
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // Set before the move, which leaves Item empty.
    Item->FList = this;
    FItems.push_back(std::move(Item));
}

// Destroys the item and moves the later ones down by one index; an index outside the list changes
// nothing.
void TZRLReservedTextureOrSurfaceList::RemoveElement(int32_t Index) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (Index < 0 || Index >= int32_t(FItems.size()))
        return;
    FItems.erase(FItems.begin() + Index);
}

void TZRLReservedTextureOrSurfaceList::ClearList() {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    FItems.clear();
}

// The index is a position in the present order, so it may mean another item after UpdateList has
// sorted. The list keeps ownership.
TZRLReservedTextureOrSurfaceListItem* TZRLReservedTextureOrSurfaceList::GetItem(int32_t Index) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (Index < 0 || Index >= int32_t(FItems.size()))
        return nullptr;
    return FItems[size_t(Index)].get();
}

int32_t TZRLReservedTextureOrSurfaceList::GetItemCount() {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return int32_t(FItems.size());
}

D3DFORMAT TZRLReservedTextureOrSurfaceList::Video_ForcedFormat() {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FVideo_ForcedFormat;
}

D3DRESOURCETYPE TZRLReservedTextureOrSurfaceList::Video_ForcedType() {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return FVideo_ForcedType;
}

void TZRLReservedTextureOrSurfaceList::SetVideo_ForcedFormat(D3DFORMAT Value) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // Setting the same value again neither sorts nor raises the update count.
    if (Value == FVideo_ForcedFormat)
        return;
    FVideo_ForcedFormat = Value;
    // Takes the lock a second time on the same thread, which the recursive mutex permits. The
    // forced value itself does not enter the derivation; UpdateDesc reads the renderer's formats.
    UpdateList();
}

void TZRLReservedTextureOrSurfaceList::SetVideo_ForcedType(D3DRESOURCETYPE Value) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (Value == FVideo_ForcedType)
        return;
    FVideo_ForcedType = Value;
    UpdateList();
}

// Answers from the renderer alone and touches no member of the list, so it needs no lock.
D3DFORMAT TZRLReservedTextureOrSurfaceList::Video_UsedFormat() const {
    const TZRL_RendererRef renderer = RendererInstance();
    return renderer ? renderer->FFormats.FormatVideoConverter : D3DFMT_UNKNOWN;
}

D3DRESOURCETYPE TZRLReservedTextureOrSurfaceList::GetVideo_UsedType() const {
    const TZRL_RendererRef renderer = RendererInstance();
    return renderer ? renderer->FFormats.ResTypeVideoConverter : D3DRESOURCETYPE(0);
}

// Deriving has to precede sorting, because the order is taken from Desc and not from the stored
// fields.
void TZRLReservedTextureOrSurfaceList::UpdateList() {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    for (auto& item : FItems)
        item->UpdateDesc();
    SortItems();
}

void TZRLReservedTextureOrSurfaceList::UpdateListFrom(const TZRL_TextureFormatChoice& Formats) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    for (auto& item : FItems)
        item->UpdateDescFrom(Formats);
    SortItems();
}

// Takes no lock itself, so the caller must hold it. Items that compare equal may end up in either
// order, as std::sort is not stable.
void TZRLReservedTextureOrSurfaceList::SortItems() {
    std::sort(FItems.begin(), FItems.end(),
              [](const std::unique_ptr<TZRLReservedTextureOrSurfaceListItem>& A,
                 const std::unique_ptr<TZRLReservedTextureOrSurfaceListItem>& B) {
                  return ReservedListComesFirst(*A, *B);
              });
    // Counts each sort, whether UpdateList or UpdateListFrom asked for it, even when the order
    // stayed the same.
    ++FUpdateCount;
}

// Loaded items keep the file's order, with Desc not yet derived; UpdateList must follow where Desc
// or the sort order matters.
void TZRLReservedTextureOrSurfaceList::LoadValues(TSectionItemDatei& ProjektDatei) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // Emptying first means that the two setters below, which call UpdateList, find no old items to
    // derive and sort.
    ClearList();
    SetVideo_ForcedFormat(D3DFORMAT(ProjektDatei.ReadInteger(ReservedListSection, QStringLiteral("Video_ForcedFormat"), 0)));
    SetVideo_ForcedType(
        D3DRESOURCETYPE(ProjektDatei.ReadInteger(ReservedListSection, QStringLiteral("Video_ForcedType"), 0)));
    const int64_t count = ProjektDatei.ReadInteger(ReservedListSection, QStringLiteral("ItemCount"), 0);
    // Tested before the loop, so that a huge count creates nothing. The forced format and type
    // read above stay in force. A negative count passes this test and then runs the loop zero
    // times.
    if (count > ReservedTextureOrSurfaceListMaxItems) {
        ReservedListLog(QStringLiteral("the list asks for ") + QString::number(count) +
                        QStringLiteral(" items, more than ") + QString::number(ReservedTextureOrSurfaceListMaxItems) +
                        QStringLiteral("; the list is not loaded"));
        return;
    }
    for (int64_t i = 0; i < count; ++i) {
        const QString section = ReservedListItemSection + QString::number(i);
        // An item section without keys yields Number 0, Size 1024 and the first format kind; these
        // are within the limits, so the item is kept.
        const int64_t number = ProjektDatei.ReadInteger(section, QStringLiteral("Number"), 0);
        const int64_t size = ProjektDatei.ReadInteger(section, QStringLiteral("Size"), 1024);
        const bool isVideo = ProjektDatei.ReadBoolean(section, QStringLiteral("IsVideoConverter"), false, -1, -1);
        const int64_t formatType = ProjektDatei.ReadInteger(section, QStringLiteral("FormatType"), 0);
        // Tested while still 64 bits wide: narrowed first, 4294967297 would become 1 and pass.
        if (number < 0 || number > ReservedTextureOrSurfaceMaxNumber || size < 1 ||
            size > ReservedTextureOrSurfaceMaxSize || formatType < pftARGB || formatType > pftBumpLuminance) {
            ReservedListLog(QStringLiteral("item ") + QString::number(i) + QStringLiteral(" left out (Number ") +
                            QString::number(number) + QStringLiteral(", Size ") + QString::number(size) +
                            QStringLiteral(", FormatType ") + QString::number(formatType) + QStringLiteral(")"));
            // The following items move up in the list, so after a gap their index no longer
            // matches the number of their section.
            continue;
        }
        TZRLReservedTextureOrSurfaceListItem* item = NewElement();
        item->Number = int32_t(number);
        item->Size = int32_t(size);
        item->IsVideoConverter = isVideo;
        item->FormatType = TZRLPixelFormatType(formatType);
    }
}

void TZRLReservedTextureOrSurfaceList::SaveValues(TSectionItemDatei& ProjektDatei) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    ProjektDatei.WriteInteger(ReservedListSection, QStringLiteral("Video_ForcedFormat"), int64_t(FVideo_ForcedFormat));
    ProjektDatei.WriteInteger(ReservedListSection, QStringLiteral("Video_ForcedType"), int64_t(FVideo_ForcedType));
    ProjektDatei.WriteInteger(ReservedListSection, QStringLiteral("ItemCount"), int64_t(FItems.size()));
    // Items are numbered by their present position, so a sort since loading changes the order in
    // the file. Desc is not written, as it can be derived again.
    for (size_t i = 0; i < FItems.size(); ++i) {
        const QString section = ReservedListItemSection + QString::number(i);
        const TZRLReservedTextureOrSurfaceListItem& item = *FItems[i];
        ProjektDatei.WriteInteger(section, QStringLiteral("Number"), item.Number);
        ProjektDatei.WriteInteger(section, QStringLiteral("Size"), item.Size);
        ProjektDatei.WriteBoolean(section, QStringLiteral("IsVideoConverter"), item.IsVideoConverter);
        ProjektDatei.WriteInteger(section, QStringLiteral("FormatType"), int64_t(item.FormatType));
    }
}

bool TZRLReservedTextureOrSurfaceList::LoadFromFile(const QString& FileName) {
    TSectionItemDatei file;
    file.SetDateiName(FileName);
    file.SetMode(pdmReading);
    // SetMode is followed by a look at the mode actually reached, which is how a file that could
    // not be opened shows itself.
    if (file.Mode() != pdmReading) {
        ReservedListLog(QStringLiteral("cannot read ") + FileName);
        return false;
    }
    LoadValues(file);
    file.SetMode(pdmIdle);
    // True also when LoadValues refused the list for its count or left items out; these cases are
    // told in the log only.
    return true;
}

bool TZRLReservedTextureOrSurfaceList::SaveToFile(const QString& FileName) {
    TSectionItemDatei file;
    file.SetDateiName(FileName);
    file.SetMode(pdmWriting);
    if (file.Mode() != pdmWriting) {
        ReservedListLog(QStringLiteral("cannot write ") + FileName);
        // Told as a list whose file cannot be replaced is told.
        KTRMessageBoxWithoutLocks(QStringLiteral("Saving failed for: ") + QStringLiteral("\r\n") + FileName,
                                  QStringLiteral("Program error"), MB_OK);
        return false;
    }
    SaveValues(file);
    // Leaving the writing mode comes before LastSaveSucceeded is asked, so the answer covers the
    // finished save. A failure found at that point is logged without a message box.
    file.SetMode(pdmIdle);
    if (!file.LastSaveSucceeded()) {
        ReservedListLog(QStringLiteral("writing ") + FileName + QStringLiteral(" failed"));
        return false;
    }
    return true;
}

void TZRLReservedTextureOrSurfaceList::CopyDataFrom(TZRLReservedTextureOrSurfaceList* Source) {
    // Without this test the ClearList below would empty the very list that is to be copied.
    if (Source == this)
        return;
    if (!Source) {
        ClearList();
        return;
    }
    // Both locks at once, so that two lists copying from each other cannot
    // wait for one another.
    std::scoped_lock lock(FLock, Source->FLock);
    ClearList();
    for (const auto& src : Source->FItems) {
        // New items are made instead of sharing the source's, so each list owns its own and they
        // carry this list as their owner. The source's order is kept.
        TZRLReservedTextureOrSurfaceListItem* item = NewElement();
        item->CopyDataFrom(src.get());
        item->Number = src->Number;
        // This is the one stored field that the item's CopyDataFrom leaves alone.
        item->Size = src->Size;
        item->IsVideoConverter = src->IsVideoConverter;
        item->FormatType = src->FormatType;
    }
}

// Position matters: the same items in another order count as different, so a sorted list can
// differ from its unsorted copy. A null Source gives false even for an empty list.
bool TZRLReservedTextureOrSurfaceList::SameDataAs(TZRLReservedTextureOrSurfaceList* Source) {
    if (!Source)
        return false;
    if (Source == this)
        return true;
    std::scoped_lock lock(FLock, Source->FLock);
    if (FItems.size() != Source->FItems.size())
        return false;
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TZRLReservedTextureOrSurfaceListItem& a = *FItems[i];
        const TZRLReservedTextureOrSurfaceListItem& b = *Source->FItems[i];
        if (a.Number != b.Number || a.Size != b.Size || a.IsVideoConverter != b.IsVideoConverter ||
            a.FormatType != b.FormatType)
            return false;
    }
    return true;
}

uint64_t TZRLReservedTextureOrSurfaceList::GetTotalBytes64() {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    uint64_t total = 0;
    for (auto& item : FItems) {
        // The cast keeps the value because GetByteSize64 does not return less than 0.
        const uint64_t bytes = uint64_t(item->GetByteSize64());
        // Compares with the room left instead of adding first, since an unsigned sum would wrap.
        // With 10 bytes of room, an item of 11 gives the maximum and one of 10 still adds exactly.
        total = bytes > std::numeric_limits<uint64_t>::max() - total ? std::numeric_limits<uint64_t>::max()
                                                                      : total + bytes;
    }
    return total;
}

uint32_t TZRLReservedTextureOrSurfaceList::GetTotalBytes() {
    // A total of 5 GiB, 5368709120 bytes, is returned as 4294967295.
    return uint32_t(std::min<uint64_t>(GetTotalBytes64(), std::numeric_limits<uint32_t>::max()));
}

} // namespace marlith
