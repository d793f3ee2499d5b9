/*
 * Shares loaded images between users and frees them once they are unused. A lookup first settles
 * the file names without the lock, then searches the list, creates an image if none matches and
 * adds the caller's reference, all under one lock. Users give references back through
 * ReleaseImageDatei. ForceFreeUnused_Images only sets a start index; IdleAction walks it down to
 * -1 in short slices under the same lock. One process-wide instance is created and destroyed by
 * the Initialize and Finalize functions.
 */
#include "scene/Quovanta_ImageCache.h"

#include "core/FileNotFound_DLG.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/Global_StartupManager.h"
#include "core/HighPerformanceTimer.h"
#include "render/objects/ZRL_Bitmap_Class.h"

#include <QFileInfo>
#include <exception>

namespace marlith {

namespace {

std::unique_ptr<TGlobalImageDateiManager> TheImageCache;

void CacheLog(const QString& Text) {
    LogMessage(Text, true, QStringLiteral("quovanta image cache"), false);
}

bool StartingOrClosing() {
    return ApplicationInactive.load() || ApplicationTerminating.load();
}

} // namespace

// ---------------------------------------------------------------------------
// TImageDatei

TImageDatei::TImageDatei(TDataFileList* AOwner) : TDataFile(AOwner), FImage(std::make_unique<TZRL_Bitmap>()) {
    // Links the bitmap back to the data file that owns it.
    FImage->AssignedToDataFile = this;
}

TImageDatei::~TImageDatei() = default;

QString TImageDatei::GetDataFileName() const {
    return FImage->Properties().RGBFileName;
}

// ---------------------------------------------------------------------------
// TGlobalImageDateiManager

TGlobalImageDateiManager::TGlobalImageDateiManager() {
    // The base list creates its entries through this factory. The static casts to TImageDatei in
    // this class rely on it making nothing else.
    DataFileClass = [](TDataFileList* Owner) -> TDataFile* { return new TImageDatei(Owner); };
}

TGlobalImageDateiManager::~TGlobalImageDateiManager() {
    // Done in this destructor's body, while the members of this class still exist.
    FreeAllDataFiles();
}

bool TGlobalImageDateiManager::IsSupportedFile(const QString& FileName) const {
    return IsImageFile(FileName);
}

TImageDatei* TGlobalImageDateiManager::ImageDatei(int32_t Index) const {
    return static_cast<TImageDatei*>(GetDataFile(Index));
}

int64_t TGlobalImageDateiManager::NowMS() const {
    return FClockMS ? FClockMS() : ProgramClockMS();
}

// Tries the injected finder first, then the shared dialog. With neither, nothing is searched and
// the name only has to be an existing file.
bool TGlobalImageDateiManager::FindFile(QString& FileName, bool SearchTheFile, bool AllowNETSearch) {
    if (FFileFinder)
        return FFileFinder(FileName, SearchTheFile, AllowNETSearch);
    if (TFileNotFoundDLG* dialog = FileNotFoundDialog())
        return dialog->Execute(FileName, {}, false, SearchTheFile, SearchTheFile, true, AllowNETSearch);
    return QFileInfo(FileName).isFile();
}

TImageDatei* TGlobalImageDateiManager::Get_ImageDatei(TZRL_BitmapProperties& Infos, bool SearchTheFile,
                                                      bool AllowNETSearch, const void* Reference) {
    if (Infos.RGBFileName.isEmpty())
        return nullptr;
    // The files are looked for before the cache's lock is taken: the search
    // may ask the operator, and the scan must not wait for the answer.
    if (!FindFile(Infos.RGBFileName, SearchTheFile, AllowNETSearch))
        return nullptr;
    // The alpha file is searched for only when it is named and missing. If that search fails,
    // Infos may already hold the RGB name found above although the result is null.
    if (!Infos.AlphaFileName.isEmpty() && !QFileInfo(Infos.AlphaFileName).isFile() &&
        !FindFile(Infos.AlphaFileName, SearchTheFile, AllowNETSearch))
        return nullptr;
    // Held until return, so two callers with equal properties cannot both miss and create the
    // image twice.
    auto lock = LockAccess();
    TImageDatei* result = nullptr;
    for (int32_t i = 0, n = GetDataFileCount(); i < n && !result; ++i) {
        TImageDatei* image = ImageDatei(i);
        if (image && SameBitmapProperties(image->Image()->Properties(), Infos))
            result = image;
    }
    if (!result) {
        result = static_cast<TImageDatei*>(CreateDataFile());
        result->Image()->AssignImage(Infos);
    }
    // Without a Reference a new image has no user yet, and a scan may free it as soon as the lock
    // is left.
    if (Reference)
        result->AddReference(Reference);
    return result;
}

TImageDatei* TGlobalImageDateiManager::New_ImageDatei(const TZRL_BitmapProperties& Infos, const void* Reference) {
    if (Infos.RGBFileName.isEmpty())
        return nullptr;
    auto lock = LockAccess();
    auto* result = static_cast<TImageDatei*>(CreateDataFile());
    if (Reference)
        result->AddReference(Reference);
    // Made from the file, not from a cache file an image of equal
    // properties wrote before.
    result->Image()->SetNeedsToReBuild(true);
    result->Image()->AssignImage(Infos);
    return result;
}

void TGlobalImageDateiManager::ForceFreeUnused_Images() {
    if (StartingOrClosing())
        return;
    auto lock = LockAccess();
    // Asked again because the state may have changed while this thread waited for the lock.
    if (StartingOrClosing())
        return;
    // Ten images start the scan at index 9. An empty cache gives -1, which means no scan. A call
    // during a running scan starts it over from the end.
    FIndexOfImageToReleaseIfPossible = GetDataFileCount() - 1;
}

bool TGlobalImageDateiManager::ScanRunning() const {
    auto lock = LockAccess();
    return FIndexOfImageToReleaseIfPossible >= 0;
}

void TGlobalImageDateiManager::IdleAction(int64_t /*IdleTime*/) {
    if (StartingOrClosing())
        return;
    try {
        auto lock = LockAccess();
        if (FIndexOfImageToReleaseIfPossible < 0)
            return;
        // The list may have shrunk since the last slice: index 9 with six images left continues at
        // 5. An emptied list gives -1, and the scan ends without entering the loop.
        FIndexOfImageToReleaseIfPossible = std::min(FIndexOfImageToReleaseIfPossible, GetDataFileCount() - 1);
        CacheLog(QStringLiteral("Scanning for unused images (") + QString::number(FIndexOfImageToReleaseIfPossible) +
                 QStringLiteral(")..."));
        const int64_t deadline = NowMS() + ScanSliceMS;
        while (FIndexOfImageToReleaseIfPossible >= 0) {
            if (TImageDatei* image = ImageDatei(FIndexOfImageToReleaseIfPossible);
                image && image->ParentFileList()) {
                // A failure on one image is swallowed here, so the index still moves on and the
                // scan cannot stick at that image.
                try {
                    // Frees the image when nobody references it.
                    image->Release(nullptr);
                } catch (const std::exception&) {
                }
            }
            // Walking downwards keeps the remaining indices valid when the image just visited
            // leaves the list.
            --FIndexOfImageToReleaseIfPossible;
            // Tested after the image is handled, so each slice makes progress even if a single
            // release uses up the time.
            if (NowMS() >= deadline)
                break;
        }
        if (FIndexOfImageToReleaseIfPossible < 0)
            CacheLog(QStringLiteral("Scanning for unused images finished"));
    } catch (const std::exception& e) {
        CacheLog(QStringLiteral("TGlobalImageDateiManager.IdleAction exception: ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------
// The program's cache

TGlobalImageDateiManager* GlobalImageDateiManager() {
    return TheImageCache.get();
}

bool Initialize_GlobalImageDateiManager() {
    if (TheImageCache)
        return false;
    TheImageCache = std::make_unique<TGlobalImageDateiManager>();
    return true;
}

void Finalize_GlobalImageDateiManager() {
    TheImageCache.reset();
}

void ReleaseImageDatei(TImageDatei*& Image, const void* User) {
    TImageDatei* image = Image;
    // The caller's pointer is cleared before anything else, so it does not dangle even when
    // Release frees the image or throws.
    Image = nullptr;
    if (!image)
        return;
    // The program's cache frees its images when it goes: nothing is left
    // to release then.
    if (!TheImageCache)
        return;
    image->Release(User);
}

} // namespace marlith
