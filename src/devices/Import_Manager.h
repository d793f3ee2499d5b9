#pragma once

// The import of the older ML1 product's lamp fade and flash curves into the
// program's curve files. "KTR.BLE" holds nine fade curves of 256 levels,
// "KTR.BLI" nine flash curves whose first 128 levels rise and whose last 128
// fall; both files are read only up to their first 2650 bytes. The curves
// become "Fade1".."Fade9", "FlashUp1".."FlashUp9" and
// "FlashDown1".."FlashDown9" in the destination folder, the names the
// slideshow import gives its lamp and flash commands.

#include "model/Curve_Manager.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

namespace marlith {

inline constexpr int ML1CurveFileSize = 2650;
inline constexpr int ML1CurveBlocksOffset = 326;
inline constexpr int ML1CurveBlockSize = 256;
inline constexpr int ML1CurveCount = 9;
inline constexpr const char* ML1CurveImportErrorCaption = "Marlith1 Curve import error";

using TML1CurveFileBuffer = std::array<uint8_t, ML1CurveFileSize>;

// A level byte (0 = off, 255 = full) as a curve value: rising and fade
// curves run up with the level, falling curves down from full scale.
constexpr int32_t ML1RisingCurveValue(uint8_t Level) { return int32_t(Level) << 23; }
constexpr int32_t ML1FallingCurveValue(uint8_t Level) { return CurveValueOne - (int32_t(Level) << 23); }

enum class TML1CurveFileRead { Ok, NotFound, Short };

// Reads the first 2650 bytes of an ML1 curve file; Short for a file that
// holds fewer (the buffer is then not to be used).
TML1CurveFileRead ReadML1CurveFile(const QString& FileName, TML1CurveFileBuffer& Buffer);

// What the import asks of the windows: the folder dialog (answers false on
// Cancel; both folders end in a separator). Without it nothing is imported.
struct TML1CurveImportHooks {
    std::function<bool(QString& SourcePath, QString& DestPath)> SelectFolders;
};
void SetML1CurveImportHooks(TML1CurveImportHooks Hooks);

class TImportML1Curves {
public:
    // Asks for the folders and converts both files; always true.
    bool Import();
    // Converts the files of SourcePath into curves in DestPath (both ending
    // in a separator). Each file is handled on its own: a missing or short
    // one is reported in a message box and writes no curve.
    static void ImportFromFolders(const QString& SourcePath, const QString& DestPath);
};

} // namespace marlith
