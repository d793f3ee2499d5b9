#include "scene/Quovanta_ModifierImages.h"

#include "render/objects/ZRL_Bitmap_Class.h"
#include "scene/Quovanta_ImageCache.h"

#include <QFileInfo>

namespace marlith {

namespace {

// The bitmap properties of a modifier picture of that file.
TZRL_BitmapProperties ModifierBitmapProperties(const QString& FileName) {
    TZRL_BitmapProperties infos;
    infos.RGBFileName = FileName;
    infos.ImageAlphaCalcMethod = acmImage;
    infos.Format = D3DFMT_A8R8G8B8;
    return infos;
}

} // namespace

TQuovantaModifierImages::TQuovantaModifierImages() = default;

TQuovantaModifierImages::~TQuovantaModifierImages() {
    std::lock_guard lock(FLock);
    for (auto& [user, entry] : FEntries) {
        ReleaseImageDatei(entry.Image, user);
        ReleaseImageDatei(entry.Previous, user);
    }
    FEntries.clear();
}

void TQuovantaModifierImages::ReleaseUnusedPrevious() {
    for (auto& [user, entry] : FEntries)
        if (entry.Previous && (!entry.Previous->Image() || entry.Previous->Image()->ThreadsInside() == 0))
            ReleaseImageDatei(entry.Previous, user);
}

bool TQuovantaModifierImages::Acquire(TCustomCommand* User, const QString& FileName, QString& LoadedName) {
    Release(User);
    TGlobalImageDateiManager* cache = GlobalImageDateiManager();
    if (!cache || FileName.isEmpty())
        return false;
    TZRL_BitmapProperties infos = ModifierBitmapProperties(FileName);
    // The cache may ask the operator for a missing file: no lock is held.
    TImageDatei* image = cache->Get_ImageDatei(infos, true, false, User);
    if (!image)
        return false;
    LoadedName = infos.RGBFileName;
    std::lock_guard lock(FLock);
    ReleaseUnusedPrevious();
    FEntries[User] = {image, nullptr, LoadedName, QFileInfo(LoadedName).lastModified()};
    return true;
}

void TQuovantaModifierImages::Release(TCustomCommand* User) {
    std::lock_guard lock(FLock);
    ReleaseUnusedPrevious();
    const auto at = FEntries.find(User);
    if (at == FEntries.end())
        return;
    ReleaseImageDatei(at->second.Image, User);
    ReleaseImageDatei(at->second.Previous, User);
    FEntries.erase(at);
}

bool TQuovantaModifierImages::Reload(TCustomCommand* User, bool Rebuild, QString& LoadedName) {
    TImageDatei* image = nullptr;
    TZRL_Bitmap* bitmap = nullptr;
    QDateTime modified;
    {
        std::lock_guard lock(FLock);
        ReleaseUnusedPrevious();
        const auto at = FEntries.find(User);
        if (at == FEntries.end() || !at->second.Image)
            return false;
        modified = QFileInfo(at->second.File).lastModified();
        if (!Rebuild && modified == at->second.Modified)
            return false;
        image = at->second.Image;
        bitmap = image->Image();
        LoadedName = at->second.File;
    }
    if (!bitmap)
        return false;
    // The picture is read, and its cache file written, without the
    // renderer's rendering lock, so the output draws on meanwhile. The
    // bitmap swaps its data under its own lock and refuses while any holder
    // is inside its access area; the frame reads a modifier image's pixels
    // only through such a hold, so it never sees one half reloaded.
    if (Rebuild)
        bitmap->SetNeedsToReBuild(true);
    bool refused = false;
    const bool reloaded = bitmap->Reload(refused);
    if (refused)
        return TakeFreshImage(User, image, LoadedName, modified);
    std::lock_guard lock(FLock);
    if (const auto at = FEntries.find(User); at != FEntries.end() && at->second.Image)
        at->second.Modified = modified;
    return reloaded || Rebuild;
}

bool TQuovantaModifierImages::TakeFreshImage(TCustomCommand* User, TImageDatei* Image, const QString& File,
                                             const QDateTime& Modified) {
    // The picture is in use (on screen): the bitmap the output holds is not
    // changed under it. The file is read into an image of User's own,
    // without the rendering lock; the device takes it at its next update
    // and the output swaps to it at a frame. While the image it replaced
    // last is still in use, the next request tries again.
    {
        std::lock_guard lock(FLock);
        const auto at = FEntries.find(User);
        if (at == FEntries.end() || at->second.Image != Image || at->second.Previous)
            return false;
    }
    TGlobalImageDateiManager* cache = GlobalImageDateiManager();
    TImageDatei* fresh = cache ? cache->New_ImageDatei(ModifierBitmapProperties(File), User) : nullptr;
    // Not readable now: the old picture stays, and its file time is not
    // taken, so the next request tries again.
    if (fresh && (!fresh->Image() || !fresh->Image()->Ready()))
        ReleaseImageDatei(fresh, User);
    if (!fresh)
        return false;
    std::lock_guard lock(FLock);
    const auto at = FEntries.find(User);
    // User let go of the image or took another one meanwhile.
    if (at == FEntries.end() || at->second.Image != Image || at->second.Previous) {
        ReleaseImageDatei(fresh, User);
        return false;
    }
    at->second.Previous = Image;
    at->second.Image = fresh;
    at->second.Modified = Modified;
    return true;
}

TZRL_Bitmap* TQuovantaModifierImages::Bitmap(TCustomCommand* User) const {
    std::lock_guard lock(FLock);
    const auto at = FEntries.find(User);
    return at != FEntries.end() && at->second.Image ? at->second.Image->Image() : nullptr;
}

} // namespace marlith
