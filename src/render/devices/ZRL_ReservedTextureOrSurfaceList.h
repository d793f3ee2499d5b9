#pragma once

// The per-project description of video memory to reserve at start: a list of
// items, each saying how many square textures or video-converter surfaces of
// which size and pixel-format kind to reserve. The list is stored in the
// project (section "ReservedTextureOrSurfaceList") and in stand-alone list
// files, edited in the project settings and handed to the renderer, whose
// reservation allocates nothing; byte sizes and descriptions serve the
// editor's display.
//
// Every operation holds the list's lock (re-entrant for one thread), so the
// editor and the renderer may use the list from different places.

#include "render/devices/ZRL_D3D_Renderer_FormatChoice.h"
#include "render/devices/ZRL_D3D_ResourceManager.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace marlith {

class TSectionItemDatei;
class TZRLReservedTextureOrSurfaceList;

// Which of the renderer's texture formats an item uses (stored 0 to 3).
enum TZRLPixelFormatType : uint8_t { pftARGB, pftRGB, pftBump, pftBumpLuminance };

// Limits a stored list must keep; a file beyond them is refused (and
// logged) instead of being turned into that many items.
inline constexpr int64_t ReservedTextureOrSurfaceListMaxItems = 65536;
inline constexpr int64_t ReservedTextureOrSurfaceMaxNumber = 65536;
inline constexpr int64_t ReservedTextureOrSurfaceMaxSize = 32768;

class TZRLReservedTextureOrSurfaceListItem {
public:
    explicit TZRLReservedTextureOrSurfaceListItem(TZRLReservedTextureOrSurfaceList* List);

    TZRLReservedTextureOrSurfaceList* FList = nullptr;
    int32_t Number = 0;  // how many resources of this kind
    int32_t Size = 1024; // width and height in pixels
    bool IsVideoConverter = false;
    TZRLPixelFormatType FormatType = pftARGB;
    D3DSURFACE_DESC Desc; // derived by UpdateDesc

    // Derives Desc from the formats the renderer chose (format 0 without a
    // renderer or before its initialisation).
    void UpdateDesc();
    void UpdateDescFrom(const TZRL_TextureFormatChoice& Formats);
    // Number x bytes per pixel x Size x Size after UpdateDesc, rounded to
    // the nearest integer (halves to even). Computed in 64 bits;
    // GetByteSize saturates at the largest 32-bit value.
    int64_t GetByteSize64();
    int32_t GetByteSize();
    // "VMEM: " + kilobytes with "." every three digits + " KB  Format: " +
    // the format's name.
    QString GetDescription();
    // Copies Desc, IsVideoConverter, Number and FormatType (nothing for nil).
    void CopyDataFrom(const TZRLReservedTextureOrSurfaceListItem* Source);
};

class TZRLReservedTextureOrSurfaceList {
public:
    TZRLReservedTextureOrSurfaceList();
    ~TZRLReservedTextureOrSurfaceList();
    TZRLReservedTextureOrSurfaceList(const TZRLReservedTextureOrSurfaceList&) = delete;
    TZRLReservedTextureOrSurfaceList& operator=(const TZRLReservedTextureOrSurfaceList&) = delete;

    TZRLReservedTextureOrSurfaceListItem* NewElement();
    // Takes ownership of Item (nil is ignored).
    void AddElement(std::unique_ptr<TZRLReservedTextureOrSurfaceListItem> Item);
    void RemoveElement(int32_t Index);
    void ClearList();
    // Nil outside the list.
    TZRLReservedTextureOrSurfaceListItem* GetItem(int32_t Index);
    TZRLReservedTextureOrSurfaceListItem* GetItemPTR(int32_t Index) { return GetItem(Index); }
    int32_t GetItemCount();
    int32_t ItemCount() { return GetItemCount(); }

    D3DFORMAT Video_ForcedFormat();
    D3DRESOURCETYPE Video_ForcedType();
    // Store the value and re-sort the list when it changed.
    void SetVideo_ForcedFormat(D3DFORMAT Value);
    void SetVideo_ForcedType(D3DRESOURCETYPE Value);
    // The renderer's video-converter format and resource type (0 without a
    // renderer).
    D3DFORMAT Video_UsedFormat() const;
    D3DRESOURCETYPE GetVideo_UsedType() const;

    // UpdateDesc of every item, then the sort: wider first, then higher,
    // then render targets, then dynamic resources, then textures.
    void UpdateList();
    // With the formats given instead of the renderer's.
    void UpdateListFrom(const TZRL_TextureFormatChoice& Formats);

    // The list's keys in ProjektDatei (the project file or a stand-alone
    // list file). LoadValues empties the list first; a file asking for more
    // items than the limit is refused (logged, the list stays empty) and
    // items with values beyond the limits are left out (logged).
    void LoadValues(TSectionItemDatei& ProjektDatei);
    void SaveValues(TSectionItemDatei& ProjektDatei);
    // Stand-alone list files: false when the file could not be read or
    // written.
    bool LoadFromFile(const QString& FileName);
    bool SaveToFile(const QString& FileName);

    // Makes this list a copy of Source (emptied for nil).
    void CopyDataFrom(TZRLReservedTextureOrSurfaceList* Source);
    // Same count and, index by index, the same Number, Size,
    // IsVideoConverter and FormatType (descriptions are not compared).
    bool SameDataAs(TZRLReservedTextureOrSurfaceList* Source);
    // Sum of the items' byte sizes, in 64 bits; GetTotalBytes saturates at
    // the largest 32-bit unsigned value.
    uint64_t GetTotalBytes64();
    uint32_t GetTotalBytes();

    // How often UpdateList ran (the editor refreshes on a change).
    int64_t UpdateCount() const { return FUpdateCount; }

private:
    void SortItems();

    std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TZRLReservedTextureOrSurfaceListItem>> FItems;
    D3DFORMAT FVideo_ForcedFormat = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE FVideo_ForcedType = 0;
    int64_t FUpdateCount = 0;
};

} // namespace marlith
