#pragma once

// The images of the modifier load commands, taken from the shared image
// cache: each command holds one reference to the cached image of its file;
// the modifier device of its address reads the bitmap. A reload of a
// changed file (or a forced one) happens under the renderer's rendering
// lock; an unchanged file is left alone without taking it.

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <mutex>

namespace marlith {

class TCustomCommand;
class TImageDatei;
class TZRL_Bitmap;
class TZRL_D3D_Renderer;

class TQuovantaModifierImages {
public:
    // The renderer whose lock a reload takes (nullptr: none to wait for).
    explicit TQuovantaModifierImages(std::function<TZRL_D3D_Renderer*()> Renderer);
    ~TQuovantaModifierImages();
    TQuovantaModifierImages(const TQuovantaModifierImages&) = delete;
    TQuovantaModifierImages& operator=(const TQuovantaModifierImages&) = delete;

    // User takes the cached image of FileName (giving back the one it held);
    // false when the cache has none.
    bool Acquire(TCustomCommand* User, const QString& FileName, QString& LoadedName);
    void Release(TCustomCommand* User);
    // Reloads User's image when Rebuild or when its file changed since it
    // was read; true with its name when it reloaded.
    bool Reload(TCustomCommand* User, bool Rebuild, QString& LoadedName);
    TZRL_Bitmap* Bitmap(TCustomCommand* User) const;
    // How often a reload took the renderer's rendering lock.
    int32_t RenderingLocksTaken() const { return FRenderingLocksTaken; }

private:
    struct TEntry {
        TImageDatei* Image = nullptr;
        QString File;
        QDateTime Modified;
    };
    std::function<TZRL_D3D_Renderer*()> FRenderer;
    mutable std::mutex FLock;
    std::map<TCustomCommand*, TEntry> FEntries;
    int32_t FRenderingLocksTaken = 0;
};

} // namespace marlith
