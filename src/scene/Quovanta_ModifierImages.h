#pragma once

// The images of the modifier load commands, taken from the shared image
// cache: each command holds one reference to the cached image of its file;
// the modifier device of its address reads the bitmap. A reload of a
// changed file (or a forced one) reads the picture without the renderer's
// rendering lock; an unchanged file is left alone, and a picture in use is
// not read (the next request tries again).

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
    // was read; true with its name when it reloaded. False while the
    // picture is in use (held in its access area): nothing was read.
    bool Reload(TCustomCommand* User, bool Rebuild, QString& LoadedName);
    TZRL_Bitmap* Bitmap(TCustomCommand* User) const;

private:
    struct TEntry {
        TImageDatei* Image = nullptr;
        QString File;
        QDateTime Modified;
    };
    mutable std::mutex FLock;
    std::map<TCustomCommand*, TEntry> FEntries;
};

} // namespace marlith
