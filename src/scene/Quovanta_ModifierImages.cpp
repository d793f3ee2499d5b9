#include "scene/Quovanta_ModifierImages.h"

#include "render/devices/ZRL_D3D_Renderer.h"
#include "render/objects/ZRL_Bitmap_Class.h"
#include "scene/Quovanta_ImageCache.h"

#include <QFileInfo>

namespace marlith {

namespace {

// A reload waits this long for the frame to let go of the images.
constexpr int64_t RenderingLockTimeOutMS = 10000;

} // namespace

TQuovantaModifierImages::TQuovantaModifierImages(std::function<TZRL_D3D_Renderer*()> Renderer)
    : FRenderer(std::move(Renderer)) {}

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
    {
        std::lock_guard lock(FLock);
        const auto at = FEntries.find(User);
        if (at == FEntries.end() || !at->second.Image)
            return false;
        const QDateTime modified = QFileInfo(at->second.File).lastModified();
        if (!Rebuild && modified == at->second.Modified)
            return false;
        at->second.Modified = modified;
        bitmap = at->second.Image->Image();
        LoadedName = at->second.File;
    }
    if (!bitmap)
        return false;
    TZRL_D3D_Renderer* renderer = FRenderer ? FRenderer() : nullptr;
    if (renderer) {
        if (!renderer->EnterCriticalSection_Rendering(RenderingLockTimeOutMS))
            return false;
        ++FRenderingLocksTaken;
    }
    if (Rebuild)
        bitmap->SetNeedsToReBuild(true);
    const bool reloaded = bitmap->Reload();
    if (renderer)
        renderer->LeaveCriticalSection_Rendering();
    return reloaded || Rebuild;
}

TZRL_Bitmap* TQuovantaModifierImages::Bitmap(TCustomCommand* User) const {
    std::lock_guard lock(FLock);
    const auto at = FEntries.find(User);
    return at != FEntries.end() && at->second.Image ? at->second.Image->Image() : nullptr;
}

} // namespace marlith
