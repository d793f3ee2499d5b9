#pragma once

#include "core/Globale_Typen.h"

#include <QRect>
#include <QString>
#include <atomic>

namespace marlith {

class TZRLIniFile;

// The program's version number, stored as "Software-Version".
inline constexpr int ProgramSoftwareVersion = 530;
// The main section of the global settings file.
inline constexpr const char* GlobalSettingsSection = "Global Settings";

// True when the global settings file did not exist when the program first
// looked for it (first start with this configuration folder).
extern std::atomic<bool> SettingsFileMissing;

// The global settings file: "<configuration folder>/<program file title>.INI",
// held in memory and written when it is closed at shutdown. Every function
// below takes the settings lock (re-entrant) for its whole work, so any
// thread may read or write settings; the first access opens the file.

// Determines the file name and the first-start flag; with CreateIniFile also
// reads the file. Opening stores the program's version as "Software-Version"
// and sets the program clock's rate from "RealtimeClockSpeedRate"; from then
// on a changed clock rate is stored there. A settings file that exists but
// cannot be read is told (once the event loop runs) and the program goes on
// with default settings; the file is replaced at the close only when the
// operator agrees.
void GlobalSettings_Open(bool CreateIniFile);
// Writes the file and frees the object (at shutdown). A write that fails
// (disk full, no write access) leaves the old file whole and is told with
// the choice to retry; given up (or unanswered) the object is freed without
// it. A file that could not be read is replaced only after the operator's
// yes (unanswered: kept). A later access opens the file again.
void GlobalSettings_Close();
QString GlobalSettings_FileName();
// "Software-Version" as found in the file when it was opened (0: none).
int GlobalSettings_PreviousSoftwareVersion();

// The settings object for callers that read or write many keys themselves;
// the settings lock is held for as long as the access object lives.
class [[nodiscard]] TGlobalSettingsAccess {
public:
    ~TGlobalSettingsAccess();
    TGlobalSettingsAccess(const TGlobalSettingsAccess&) = delete;
    TGlobalSettingsAccess& operator=(const TGlobalSettingsAccess&) = delete;

    TZRLIniFile* operator->() const { return FIniFile; }
    TZRLIniFile& operator*() const { return *FIniFile; }

private:
    friend TGlobalSettingsAccess GlobalSettings_GetIniFile();
    TGlobalSettingsAccess();
    TZRLIniFile* FIniFile = nullptr;
};
TGlobalSettingsAccess GlobalSettings_GetIniFile();

bool GlobalSettings_ReadBool(const QString& Section, const QString& Key, bool Default);
void GlobalSettings_WriteBool(const QString& Section, const QString& Key, bool Value);
int GlobalSettings_ReadInteger(const QString& Section, const QString& Key, int Default);
void GlobalSettings_WriteInteger(const QString& Section, const QString& Key, int Value);
QString GlobalSettings_ReadString(const QString& Section, const QString& Key, const QString& Default);
void GlobalSettings_WriteString(const QString& Section, const QString& Key, const QString& Value);
// Reads "." as decimal separator and, failing that, ",".
double GlobalSettings_ReadFloat(const QString& Section, const QString& Key, double Default);
void GlobalSettings_WriteFloat(const QString& Section, const QString& Key, double Value);

// Prefix + "_Left", "_Top", "_Right", "_Bottom"; Right and Bottom lie just
// outside the rectangle (left + width, top + height).
void GlobalSettings_WriteRect(const QString& Section, const QString& Prefix, const QRect& Rect);
// Each side defaults to the side of Rect.
void GlobalSettings_ReadRect(const QString& Section, const QString& Prefix, QRect& Rect);

// A font as stored: Prefix + "FontName", "FontCharSet", "FontColor",
// "FontHeight", "FontPitch", "FontSize", "FontStyleBold", "FontStyleItalic",
// "FontStyleUnderline", "FontStyleStrikeOut".
using TGlobalSettingsFont = TFontRecord;
void GlobalSettings_WriteFont(const QString& Section, const QString& Prefix, const TGlobalSettingsFont& Font);
// Each key defaults to the font's current value. The size decides: the
// height follows it (at 96 pixels per inch).
void GlobalSettings_ReadFont(const QString& Section, const QString& Prefix, TGlobalSettingsFont& Font);

// Whether the window arrangement stored by an earlier run can be restored:
// "Windowmanager-Version" is at least WindowManagerVersion, or else "Version"
// is. Otherwise the standard layout is arranged.
bool GlobalSettings_StoredWindowArrangementUsable();

} // namespace marlith
