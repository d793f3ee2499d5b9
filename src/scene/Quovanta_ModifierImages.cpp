#include "scene/Quovanta_ModifierImages.h"

#include "render/objects/ZRL_Bitmap_Class.h"
#include "scene/Quovanta_ImageCache.h"

#include <QFileInfo>

namespace marlith {

TQuovantaModifierImages::TQuovantaModifierImages() = default;

TQuovantaModifierImages::~TQuovantaModifierImages() {
    std::lock_guard lock(FLock);
    for (auto& [user, entry] : FEntries)
        ReleaseImageDatei(entry.Image, user);
    FEntries.clear();
}

bool TQuovantaModifierImages::Acquire(TCustomCommand* User, const QString& FileName, QString& LoadedName) {
    Release(User);
    TGlobalImageDateiManager* cache = GlobalImageDateiManager();
    if (!cache || FileName.isEmpty())
        return false;
    TZRL_BitmapProperties infos;
    infos.RGBFileName = FileName;
    infos.ImageAlphaCalcMethod = acmImage;
    infos.Format = D3DFMT_A8R8G8B8;
    // The cache may ask the operator for a missing file: no lock is held.
    TImageDatei* image = cache->Get_ImageDatei(infos, true, false, User);
    if (!image)
        return false;
    LoadedName = infos.RGBFileName;
    std::lock_guard lock(FLock);
    FEntries[User] = {image, LoadedName, QFileInfo(LoadedName).lastModified()};
    return true;
}

void TQuovantaModifierImages::Release(TCustomCommand* User) {
    std::lock_guard lock(FLock);
    const auto at = FEntries.find(User);
    if (at == FEntries.end())
        return;
    ReleaseImageDatei(at->second.Image, User);
    FEntries.erase(at);
}

bool TQuovantaModifierImages::Reload(TCustomCommand* User, bool Rebuild, QString& LoadedName) {
    TZRL_Bitmap* bitmap = nullptr;
    QDateTime modified;
    {
        std::lock_guard lock(FLock);
        const auto at = FEntries.find(User);
        if (at == FEntries.end() || !at->second.Image)
            return false;
        modified = QFileInfo(at->second.File).lastModified();
        if (!Rebuild && modified == at->second.Modified)
            return false;
        bitmap = at->second.Image->Image();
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
    // A picture in use was not read: its file time is not taken, so the
    // next request tries again.
    if (refused)
        return false;
    std::lock_guard lock(FLock);
    if (const auto at = FEntries.find(User); at != FEntries.end() && at->second.Image)
        at->second.Modified = modified;
    return reloaded || Rebuild;
}

TZRL_Bitmap* TQuovantaModifierImages::Bitmap(TCustomCommand* User) const {
    std::lock_guard lock(FLock);
    const auto at = FEntries.find(User);
    return at != FEntries.end() && at->second.Image ? at->second.Image->Image() : nullptr;
}

} // namespace marlith
