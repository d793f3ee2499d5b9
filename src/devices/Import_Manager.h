#pragma once

// The import of the older ML1 product's lamp fade and flash curves into the
// program's curve files. "KTR.BLE" holds nine fade curves of 256 levels,
// "KTR.BLI" nine flash curves whose first 128 levels rise and whose last 128
// fall; both files are read only up to their first 2650 bytes. The curves
// become "Fade1".."Fade9", "FlashUp1".."FlashUp9" and
// "FlashDown1".."FlashDown9" in the destination folder, the names the
// slideshow import gives its lamp and flash commands.

#include "model/commands/Curve_Manager.h"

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
    // one is reported in a message box and writes no curve. The curves that
    // did not take their levels (not created, not writable, cancelled) are
    // named in one message box at the end.
    static void ImportFromFolders(const QString& SourcePath, const QString& DestPath);
};

} // namespace marlith

#include <bitset>
#include <optional>
#include <vector>

namespace marlith {

class TCommandListmanager;
class TCustomCommand;
class TMehrSpurProjekt;
class TSectionItemDatei;
struct TSpurControlClassInfo;

// The projector addresses of an ML1 show line: the text "1,3," names the
// 1-based addresses 1 and 3; a rest without a comma is ignored.
using TML1AddressSet = std::bitset<256>;
TML1AddressSet ML1AddressSet(QString Text);

// A music line's audio clip: the wave address, the start, the wave file and
// the play-from and play-to positions in the file. The clip class lives with
// the audio engine, which installs the maker; without it music lines make
// nothing. Answers the clip (selected) or nullptr.
using TML1WaveClipMaker = std::function<TCustomCommand*(TCommandListmanager* Manager, int32_t Address,
                                                         int64_t Start, const QString& WaveFile,
                                                         int64_t PlayFrom, int64_t PlayTo)>;
void SetML1WaveClipMaker(TML1WaveClipMaker Maker);

// What the slideshow import asks of the windows: the project settings'
// page "Clock" for the operator (the import goes on whatever the answer),
// and the wave track class. Without them no page shows and no wave track is
// added.
struct TML1DiaSchauHooks {
    std::function<void(TMehrSpurProjekt* Projekt)> TakeProjectSettings;
    const TSpurControlClassInfo* WaveTrackClass = nullptr;
};
void SetML1DiaSchauHooks(TML1DiaSchauHooks Hooks);

inline constexpr const char* ML1SlideshowImportErrorCaption = "Marlith1 slideshow import error";

// The commands of the show lines of an ML1 slideshow file, in file order, up
// to the first line whose command is 0 or below.
class TImportML1DiaSchau {
public:
    // Imports the show into the project as one undo step: three wave tracks
    // and one D-VEX track per projector address, then the lines. Always
    // false; nothing happens without a project or for a missing file. A
    // file that is no slideshow (unreadable, no projector, no show line) is
    // told in a message box and records no undo step.
    bool Import(TMehrSpurProjekt* MSProject, const QString& SourceFile);
    // Creates the commands of the lines for the projector addresses
    // 0..HighestAddress in Manager and groups them; the project length a
    // line asked for (the last one) comes back.
    std::optional<int64_t> ImportLines(TCommandListmanager* Manager, TSectionItemDatei& File, int32_t HighestAddress);

private:
    void LineCommands(TCommandListmanager* Manager, TSectionItemDatei& File, const QString& Section,
                      int32_t HighestAddress, TCustomCommand*& Last, std::optional<int64_t>& Length);
    std::bitset<256> FLampOn;
    std::bitset<256> FShutterClosed;
    // The shutter command of the show that closed each address's shutter
    // last (nullptr once opened again).
    std::array<TCustomCommand*, 256> FClosingShutter{};
    std::vector<TCustomCommand*> FRemembered;
};

} // namespace marlith
