#pragma once

// The process-wide cache of the images that load-object and modifier-load
// commands show. Commands with equal bitmap properties share one cached
// image (file names compared without case); each user holds a reference,
// and an idle scan frees the images nobody references any more, a few
// milliseconds per idle pass.

#include "core/DataFile.h"
#include "render/devices/ZRL_Renderer_Types_Records.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace marlith {

class TZRL_Bitmap;

// One cached image: the image source and the data file that counts its
// users.
class TImageDatei final : public TDataFile {
public:
    explicit TImageDatei(TDataFileList* AOwner);
    ~TImageDatei() override;

    // The RGB file name of the image's properties.
    QString GetDataFileName() const override;
    TZRL_Bitmap* Image() const { return FImage.get(); }

private:
    std::unique_ptr<TZRL_Bitmap> FImage;
};

class TGlobalImageDateiManager final : public TDataFileList {
public:
    // Finds a file that is missing (the shared missing-file dialog by
    // default); true with FileName naming an existing file.
    using TFileFinder =
        std::function<bool(QString& FileName, bool SearchTheFile, bool AllowNETSearch)>;
    // The program's clock for the scan's time slices (milliseconds).
    using TClockMS = std::function<int64_t()>;

    TGlobalImageDateiManager();
    ~TGlobalImageDateiManager() override;

    // The cached image for Infos, made and loaded when none matches; nullptr
    // when Infos names no file or a file that neither the search nor the
    // operator finds (Infos then names what was found). A non-null
    // Reference is added to the image before the cache's lock is left, so
    // that a scan running beside the lookup never frees the image that is
    // being returned. Never call it while holding the command-list lock:
    // it may ask the operator.
    TImageDatei* Get_ImageDatei(TZRL_BitmapProperties& Infos, bool SearchTheFile, bool AllowNETSearch,
                                const void* Reference = nullptr);
    // A cached image of its own for Infos (an existing one of equal
    // properties is not taken), its picture read anew from its file;
    // Reference is added before the cache's lock is left. nullptr when
    // Infos names no file. The caller checks that its bitmap is ready.
    TImageDatei* New_ImageDatei(const TZRL_BitmapProperties& Infos, const void* Reference);
    // Starts a scan for unused images (not while the program starts up or
    // ends).
    void ForceFreeUnused_Images();
    // One slice of the scan: frees unreferenced images from the last to the
    // first, at least one per call, for at most 5 ms.
    void IdleAction(int64_t IdleTime);
    bool ScanRunning() const;
    bool IsSupportedFile(const QString& FileName) const override;
    void RequestUpdate_Images() {}

    int32_t ImageDateiCount() const { return GetDataFileCount(); }
    TImageDatei* ImageDatei(int32_t Index) const;

    void SetFileFinder(TFileFinder Finder) { FFileFinder = std::move(Finder); }
    void SetClock(TClockMS Clock) { FClockMS = std::move(Clock); }

    // The length of one scan slice.
    static constexpr int64_t ScanSliceMS = 5;

private:
    bool FindFile(QString& FileName, bool SearchTheFile, bool AllowNETSearch);
    int64_t NowMS() const;

    int32_t FIndexOfImageToReleaseIfPossible = -1;
    TFileFinder FFileFinder;
    TClockMS FClockMS;
};

// The program's image cache (nullptr before Initialize and after Finalize).
TGlobalImageDateiManager* GlobalImageDateiManager();
// Creates the program's cache when there is none; true when this call made
// it (the caller then finalises it).
bool Initialize_GlobalImageDateiManager();
void Finalize_GlobalImageDateiManager();

// Lets User's reference to Image go and clears Image. With the program's
// cache already gone (it freed its images with it) only Image is cleared.
void ReleaseImageDatei(TImageDatei*& Image, const void* User);

} // namespace marlith
