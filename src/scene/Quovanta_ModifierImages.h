#pragma once

// The images of the modifier load commands, taken from the shared image
// cache: each command holds one reference to the cached image of its file;
// the modifier device of its address reads the bitmap. A reload of a
// changed file (or a forced one) reads the picture without the renderer's
// rendering lock; an unchanged file is left alone. A picture in use (on
// screen) is not read into the bitmap the output holds: the file is read
// into a cached image of the command's own, which the device takes at its
// next update, so the output shows the old picture until the new one is
// ready and swaps at a frame; the old image is let go once nobody is inside
// its bitmap any more.

#include <QDateTime>
#include <QString>
#include <map>
#include <mutex>

namespace marlith {

class TCustomCommand;
class TImageDatei;
class TZRL_Bitmap;

class TQuovantaModifierImages {
public:
    TQuovantaModifierImages();
    ~TQuovantaModifierImages();
    TQuovantaModifierImages(const TQuovantaModifierImages&) = delete;
    TQuovantaModifierImages& operator=(const TQuovantaModifierImages&) = delete;

    // User takes the cached image of FileName (giving back the one it held);
    // false when the cache has none.
    bool Acquire(TCustomCommand* User, const QString& FileName, QString& LoadedName);
    void Release(TCustomCommand* User);
    // Reloads User's image when Rebuild or when its file changed since it
    // was read; true with its name when it reloaded (into an image of its
    // own when the old one was in use). False when nothing changed.
    bool Reload(TCustomCommand* User, bool Rebuild, QString& LoadedName);
    TZRL_Bitmap* Bitmap(TCustomCommand* User) const;

private:
    struct TEntry {
        TImageDatei* Image = nullptr;
        // The image the output showed when Image replaced it: held until no
        // thread is inside its bitmap any more.
        TImageDatei* Previous = nullptr;
        QString File;
        QDateTime Modified;
    };
    // Lets go of the previous images nobody is inside any more (FLock held).
    void ReleaseUnusedPrevious();
    // Reads User's picture into an image of its own that replaces Image (in
    // use); false when it could not be read or User holds Image no more.
    bool TakeFreshImage(TCustomCommand* User, TImageDatei* Image, const QString& File, const QDateTime& Modified);
    mutable std::mutex FLock;
    std::map<TCustomCommand*, TEntry> FEntries;
};

} // namespace marlith
