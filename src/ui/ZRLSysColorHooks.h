#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <cstdint>

namespace marlith {

// The system colour indexes the program's colour values refer to.
enum : int {
    COLOR_SCROLLBAR = 0,
    COLOR_BACKGROUND = 1,
    COLOR_ACTIVECAPTION = 2,
    COLOR_INACTIVECAPTION = 3,
    COLOR_MENU = 4,
    COLOR_WINDOW = 5,
    COLOR_WINDOWFRAME = 6,
    COLOR_MENUTEXT = 7,
    COLOR_WINDOWTEXT = 8,
    COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10,
    COLOR_INACTIVEBORDER = 11,
    COLOR_APPWORKSPACE = 12,
    COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14,
    COLOR_BTNFACE = 15,
    COLOR_BTNSHADOW = 16,
    COLOR_GRAYTEXT = 17,
    COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19,
    COLOR_BTNHIGHLIGHT = 20,
    COLOR_3DDKSHADOW = 21,
    COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23,
    COLOR_INFOBK = 24,
    COLOR_HOTLIGHT = 26,
    COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28,
    COLOR_MENUHILIGHT = 29,
    COLOR_MENUBAR = 30,
};
inline constexpr int SystemColorCount = 31;
using TSystemColorTable = std::array<uint32_t, SystemColorCount>;

// A colour value that names a system colour.
constexpr uint32_t SystemColor(int Index) {
    return 0xFF000000u + uint32_t(Index);
}
constexpr bool IsSystemColor(uint32_t Color) {
    return (Color & 0xFF000000u) == 0xFF000000u;
}

// The colour (0x00BBGGRR) of a system colour: the platform's own colour
// while the system style is active, otherwise the active style's. 0 for an
// unknown index. Any thread.
uint32_t GetSysColor(int Index);
// Sets the colours the active style gives the system colours (the window
// library derives them from the style's palette). With SystemStyle the
// platform colours are set.
void SetStyleSysColors(const TSystemColorTable& Colors, bool SystemStyle);
void SetPlatformSysColors(const TSystemColorTable& Colors);
bool IsSystemStyleActive();

// Marks the redirection installed; false when it already was.
bool InstallSysColorHook();
bool SysColorHookInstalled();

// The core's ColorToRGBValue resolves system colours through GetSysColor
// once the window framework is installed.

// Whether Path is an existing directory (links followed).
bool DirectoryExistsFollowLink(const QString& Path);
// Creates Path with all missing parents; true when it exists afterwards.
bool ForceDirectoryPath(const QString& Path);
// The program's build date and time: "4.11.19  20:22".
QString GetCompilationDateStr();
// The same text for a given moment.
QString CompilationDateText(const QDate& Date, int Hour, int Minute);

} // namespace marlith
