/*
 * Holds the global settings as one INI object in memory behind a single re-entrant lock and serves
 * typed reads and writes from it. The object is made by the first access that needs it, in
 * GlobalSettingsOpenLocked, which also stamps the program version and sets the clock rate. The
 * short read and write functions work through TGlobalSettingsGuard, while TGlobalSettingsAccess
 * hands the locked object to the caller. Changes stay in memory until GlobalSettings_Close writes
 * them, and its questions to the operator are asked without the lock.
 */
#include "core/Global_Settings.h"

#include "core/Global_Log.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/HighPerformanceTimer.h"
#include "core/MessageBox.h"
#include "core/ZRLIniFile.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

namespace marlith {

// Set when an opening finds no file and not cleared again here, so it stays true after the close
// has written one.
std::atomic<bool> SettingsFileMissing{false};

namespace {

struct TGlobalSettingsState {
    // Re-entrant because calls nest on one thread: a GlobalSettings_ function called while a
    // TGlobalSettingsAccess lives takes it again.
    std::recursive_mutex Lock;
    // Null means closed, and the next guard or access object opens the file again. Owned here and
    // deleted only with Lock held.
    TZRLIniFile* IniFile = nullptr; // guarded by Lock
    // Survives the close; an opening call that finds no object works it out anew.
    QString FileName;               // guarded by Lock
    // The file existed but could not be read: the run started with
    // defaults, and the file is replaced only when the operator agrees.
    bool ReadFailed = false; // guarded by Lock
    // Atomic because it is read without Lock. It is 0 until the file is first opened and keeps its
    // value after the close.
    std::atomic<int> PreviousSoftwareVersion{0};
};

TGlobalSettingsState& GlobalSettingsState() {
    static TGlobalSettingsState State;
    return State;
}

QString GlobalSettingsMainSection() {
    return QLatin1String(GlobalSettingsSection);
}

// Uses the ordinary write function, which opens the settings when they are closed. Both ways of
// closing therefore remove this hook before they free the object.
void GlobalSettingsPersistClockRate(double Rate) {
    GlobalSettings_WriteFloat(GlobalSettingsMainSection(), QStringLiteral("RealtimeClockSpeedRate"), Rate);
}

// Tries the text as it stands, then with every comma turned into a point: if "1,5" is refused,
// "1.5" is tried and gives 1.5. Text refused both ways gives Default.
double GlobalSettingsReadFloat(const TZRLIniFile& Ini, const QString& Section, const QString& Key,
                               double Default) {
    const QString text = Ini.ReadString(Section, Key, QString());
    double value = 0;
    if (TZRLIniFile::TextToFloat(text, value))
        return value;
    // Files written where "," was the decimal separator.
    QString comma = text;
    comma.replace(QLatin1Char(','), QLatin1Char('.'));
    if (TZRLIniFile::TextToFloat(comma, value))
        return value;
    // Gets the text as stored, not the copy with the commas replaced.
    TZRLIniFile::LogIfNotFinite(Section, Key, text);
    return Default;
}

// Runs with the settings lock held.
void GlobalSettingsOpenLocked(TGlobalSettingsState& St, bool CreateIniFile) {
    // Keeps the version stamp and the clock setting to once per opening. A nested call made below,
    // once the object exists, also ends here.
    if (St.IniFile)
        return;
    St.FileName = Path_Configuration() + QLatin1Char('/') + ProgramFileTitle() + QStringLiteral(".INI");
    if (!QFileInfo::exists(St.FileName))
        SettingsFileMissing.store(true);
    // Only the name and the first-start flag are settled by now. As no object was made, a later
    // call with CreateIniFile set runs through all of this again.
    if (!CreateIniFile)
        return;
    try {
        St.IniFile = new TZRLIniFile(St.FileName);
    } catch (const std::exception& e) {
        // The program starts all the same, with default settings; the file
        // stays as it is. Told once the caller's locks are let go.
        GlobalLog(QStringLiteral("GlobalSettings_Open: ") + QString::fromUtf8(e.what()) +
                  QStringLiteral(" -> default settings are used"));
        St.IniFile = new TZRLIniFile(St.FileName, TZRLIniFile::TReplaceContent{});
        // Makes GlobalSettings_Close ask before it replaces the file; cleared when the object is
        // freed.
        St.ReadFailed = true;
        KTRMessageBoxWithoutLocks(
            QStringLiteral("The settings file could not be read:\r\n") + St.FileName + QStringLiteral("\r\n") +
                QString::fromUtf8(e.what()) +
                QStringLiteral("\r\n\r\nThe program runs with default settings. The file is left as it is; "
                               "when the program ends it asks before the file is replaced."),
            QStringLiteral("Settings not read"), MB_OK | MB_ICONWARNING, DefaultMessageBoxTimeOutMS, true);
    }

    TZRLIniFile& ini = *St.IniFile;
    const QString section = GlobalSettingsMainSection();
    // Has to be read before the next line overwrites it: a file holding 520 leaves 520 here and
    // 530 in the settings object.
    St.PreviousSoftwareVersion.store(ini.ReadInteger(section, QStringLiteral("Software-Version"), 0));
    ini.WriteInteger(section, QStringLiteral("Software-Version"), ProgramSoftwareVersion);

    SetMasterClockSpeedRatePersistHook(&GlobalSettingsPersistClockRate);
    const double current = GetMasterClockSpeedRate();
    // The running rate is the default, so a file without the key leaves the clock as it is. A
    // stored 1.5 is applied, while 0, -1, NaN and infinity are logged and not used.
    const double rate =
        GlobalSettingsReadFloat(ini, section, QStringLiteral("RealtimeClockSpeedRate"), current);
    // A clock that stands still or runs backwards would stop every time-out.
    if (std::isfinite(rate) && rate > 0)
        SetMasterClockSpeedRate(rate);
    else
        GlobalLog(QStringLiteral("GlobalSettings_Open: RealtimeClockSpeedRate ") +
                  TZRLIniFile::FloatToText(rate) + QStringLiteral(" ignored"));
}

// Takes the settings lock and opens the file for the caller.
class TGlobalSettingsGuard {
public:
    // FLock takes the lock before the body opens the file and gives it back if the opening throws.
    // After the constructor the object exists, which Ini relies on.
    TGlobalSettingsGuard() : FState(GlobalSettingsState()), FLock(FState.Lock) {
        GlobalSettingsOpenLocked(FState, true);
    }
    TZRLIniFile& Ini() const { return *FState.IniFile; }

private:
    // Must stay declared before FLock: members are initialised in the order of declaration, and
    // FLock needs FState.
    TGlobalSettingsState& FState;
    std::lock_guard<std::recursive_mutex> FLock;
};

} // namespace

void GlobalSettings_Open(bool CreateIniFile) {
    TGlobalSettingsState& st = GlobalSettingsState();
    std::lock_guard lock(st.Lock);
    GlobalSettingsOpenLocked(st, CreateIniFile);
}

namespace {

// Frees the settings object; Keep: what it holds is not written.
void GlobalSettingsFree(TGlobalSettingsState& St, bool Keep) {
    // The callers have just shown a box without the lock, so another thread may have closed the
    // settings meanwhile; hence the null check below.
    std::lock_guard lock(St.Lock);
    if (!St.IniFile)
        return;
    // Goes first: a clock change after the delete would otherwise reach GlobalSettings_WriteFloat
    // and open the file again.
    SetMasterClockSpeedRatePersistHook(nullptr);
    if (Keep)
        St.IniFile->DiscardChanges();
    delete St.IniFile;
    St.IniFile = nullptr;
    St.ReadFailed = false;
}

} // namespace

// Works in two stages: a question if the file was unreadable at the start, then a loop that writes
// until it succeeds or the operator gives up. Without an open object it returns silently.
void GlobalSettings_Close() {
    TGlobalSettingsState& st = GlobalSettingsState();
    bool readFailed = false;
    QString fileName;
    {
        std::lock_guard lock(st.Lock);
        // With nothing changed there is nothing to replace the file with, so no question is asked
        // and the loop below just frees the object.
        readFailed = st.IniFile && st.ReadFailed && st.IniFile->Modified();
        fileName = st.FileName;
    }
    // A file that could not be read is the operator's: it is replaced by the
    // defaults and this run's changes only when they say so.
    if (readFailed &&
        KTRMessageBox(QStringLiteral("The settings file could not be read when the program started:\r\n") + fileName +
                          QStringLiteral("\r\n\r\nReplace it with the settings of this run?"),
                      QStringLiteral("Replace the settings file?"),
                      MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2 | MessageBoxSafeAnswer(IDNO)) != IDYES) {
        GlobalLog(QStringLiteral("GlobalSettings_Close: the settings file that could not be read is kept: ") +
                  fileName);
        GlobalSettingsFree(st, true);
        return;
    }
    for (;;) {
        {
            // Locked afresh for each try, so changes that other threads make while the box is open
            // are part of the retry.
            std::lock_guard lock(st.Lock);
            if (!st.IniFile)
                return;
            // UpdateFile replaces the file in one step: a failed write leaves
            // the old file whole, and the values stay in memory for a retry.
            if (!st.IniFile->Modified() || st.IniFile->UpdateFile()) {
                // Reached with nothing to write or after a successful write. Freeing under the
                // same lock keeps another thread from adding a change between the write and the
                // delete.
                SetMasterClockSpeedRatePersistHook(nullptr);
                delete st.IniFile;
                st.IniFile = nullptr;
                st.ReadFailed = false;
                return;
            }
            fileName = st.FileName;
        }
        // Asked without the settings lock, which the box's own window reads
        // through. Nobody there to answer: the run's changes are given up.
        const int answer = KTRMessageBox(
            QStringLiteral("The settings could not be written to:\r\n") + fileName +
                QStringLiteral("\r\n\r\nThe file keeps its earlier content. Make room on the drive or allow "
                               "writing there, then retry; cancel ends without this run's changes."),
            QStringLiteral("Saving the settings failed"),
            MB_RETRYCANCEL | MB_ICONERROR | MessageBoxSafeAnswer(IDCANCEL));
        if (answer == IDRETRY)
            continue;
        GlobalLog(QStringLiteral("GlobalSettings_Close: the changed settings were not written to ") + fileName);
        GlobalSettingsFree(st, true);
        return;
    }
}

// Does not read the file, but while the settings are closed it looks for it and so may set
// SettingsFileMissing.
QString GlobalSettings_FileName() {
    TGlobalSettingsState& st = GlobalSettingsState();
    std::lock_guard lock(st.Lock);
    GlobalSettingsOpenLocked(st, false);
    return st.FileName;
}

int GlobalSettings_PreviousSoftwareVersion() {
    return GlobalSettingsState().PreviousSoftwareVersion.load();
}

// Locks by hand because the lock has to outlast this constructor; the destructor unlocks. Both
// must run on the same thread, as a recursive mutex demands.
TGlobalSettingsAccess::TGlobalSettingsAccess() {
    TGlobalSettingsState& st = GlobalSettingsState();
    st.Lock.lock();
    GlobalSettingsOpenLocked(st, true);
    FIniFile = st.IniFile;
}

TGlobalSettingsAccess::~TGlobalSettingsAccess() {
    GlobalSettingsState().Lock.unlock();
}

// The object is built directly in the caller's place, which is why it can be returned although
// copying is deleted: one lock, one unlock.
TGlobalSettingsAccess GlobalSettings_GetIniFile() {
    return TGlobalSettingsAccess();
}

// The guard is let go only after the return value is complete. The other short functions below
// follow the same pattern.
bool GlobalSettings_ReadBool(const QString& Section, const QString& Key, bool Default) {
    TGlobalSettingsGuard g;
    return g.Ini().ReadBool(Section, Key, Default);
}

void GlobalSettings_WriteBool(const QString& Section, const QString& Key, bool Value) {
    TGlobalSettingsGuard g;
    g.Ini().WriteBool(Section, Key, Value);
}

int GlobalSettings_ReadInteger(const QString& Section, const QString& Key, int Default) {
    TGlobalSettingsGuard g;
    return g.Ini().ReadInteger(Section, Key, Default);
}

void GlobalSettings_WriteInteger(const QString& Section, const QString& Key, int Value) {
    TGlobalSettingsGuard g;
    g.Ini().WriteInteger(Section, Key, Value);
}

QString GlobalSettings_ReadString(const QString& Section, const QString& Key, const QString& Default) {
    TGlobalSettingsGuard g;
    return g.Ini().ReadString(Section, Key, Default);
}

void GlobalSettings_WriteString(const QString& Section, const QString& Key, const QString& Value) {
    TGlobalSettingsGuard g;
    g.Ini().WriteString(Section, Key, Value);
}

double GlobalSettings_ReadFloat(const QString& Section, const QString& Key, double Default) {
    TGlobalSettingsGuard g;
    return GlobalSettingsReadFloat(g.Ini(), Section, Key, Default);
}

void GlobalSettings_WriteFloat(const QString& Section, const QString& Key, double Value) {
    TGlobalSettingsGuard g;
    g.Ini().WriteFloat(Section, Key, Value);
}

namespace {

// Right or bottom side of a rectangle from its start and extent, in 64 bits
// and limited to what the stored 32-bit value can hold.
int GlobalSettingsRectEnd(int Start, int Extent) {
    // Start 10 and extent 100 give 110; INT_MAX - 5 and 10 give INT_MAX instead of overflowing.
    return int(std::clamp<int64_t>(int64_t(Start) + Extent, INT_MIN, INT_MAX));
}

// The width (or height) between two stored sides, limited so that the
// rectangle built from it keeps every side and extent within 32 bits.
int GlobalSettingsRectExtent(int Start, int End) {
    // The extra 1 leaves room for QRect, which keeps its right side as left + width - 1. For Start
    // -10 the lowest extent is INT_MIN + 11, which puts that side exactly on INT_MIN.
    const int64_t lowest = std::max<int64_t>(int64_t(INT_MIN) + 1, int64_t(INT_MIN) + 1 - Start);
    const int64_t highest = std::min<int64_t>(INT_MAX, int64_t(INT_MAX) - Start);
    // Sides 100 and 400 give 300; reversed, they give -300 and stay negative. Sides -10 and
    // INT_MAX are INT_MAX + 10 apart and are cut to INT_MAX.
    return int(std::clamp<int64_t>(int64_t(End) - Start, lowest, highest));
}

} // namespace

// One guard spans the four writes, so no other thread can read a rectangle that is half old and
// half new.
void GlobalSettings_WriteRect(const QString& Section, const QString& Prefix, const QRect& Rect) {
    TGlobalSettingsGuard g;
    TZRLIniFile& ini = g.Ini();
    ini.WriteInteger(Section, Prefix + QStringLiteral("_Left"), Rect.x());
    ini.WriteInteger(Section, Prefix + QStringLiteral("_Top"), Rect.y());
    ini.WriteInteger(Section, Prefix + QStringLiteral("_Right"), GlobalSettingsRectEnd(Rect.x(), Rect.width()));
    ini.WriteInteger(Section, Prefix + QStringLiteral("_Bottom"), GlobalSettingsRectEnd(Rect.y(), Rect.height()));
}

void GlobalSettings_ReadRect(const QString& Section, const QString& Prefix, QRect& Rect) {
    TGlobalSettingsGuard g;
    const TZRLIniFile& ini = g.Ini();
    const int left = ini.ReadInteger(Section, Prefix + QStringLiteral("_Left"), Rect.x());
    const int top = ini.ReadInteger(Section, Prefix + QStringLiteral("_Top"), Rect.y());
    // The default is the old side, not the stored left plus the old width: with Rect at x 10 and
    // width 100, a stored left of 50 and no right side give 110 and so a width of 60.
    const int right = ini.ReadInteger(Section, Prefix + QStringLiteral("_Right"), GlobalSettingsRectEnd(Rect.x(), Rect.width()));
    const int bottom =
        ini.ReadInteger(Section, Prefix + QStringLiteral("_Bottom"), GlobalSettingsRectEnd(Rect.y(), Rect.height()));
    Rect = QRect(left, top, GlobalSettingsRectExtent(left, right), GlobalSettingsRectExtent(top, bottom));
}

void GlobalSettings_WriteFont(const QString& Section, const QString& Prefix,
                              const TGlobalSettingsFont& Font) {
    TGlobalSettingsGuard g;
    TZRLIniFile& ini = g.Ini();
    ini.WriteString(Section, Prefix + QStringLiteral("FontName"), Font.Name);
    ini.WriteInteger(Section, Prefix + QStringLiteral("FontCharSet"), Font.CharSet);
    ini.WriteInteger(Section, Prefix + QStringLiteral("FontColor"), Font.Color);
    ini.WriteInteger(Section, Prefix + QStringLiteral("FontHeight"), Font.Height);
    ini.WriteInteger(Section, Prefix + QStringLiteral("FontPitch"), Font.Pitch);
    ini.WriteInteger(Section, Prefix + QStringLiteral("FontSize"), Font.Size);
    ini.WriteBool(Section, Prefix + QStringLiteral("FontStyleBold"), Font.Bold);
    ini.WriteBool(Section, Prefix + QStringLiteral("FontStyleItalic"), Font.Italic);
    ini.WriteBool(Section, Prefix + QStringLiteral("FontStyleUnderline"), Font.Underline);
    ini.WriteBool(Section, Prefix + QStringLiteral("FontStyleStrikeOut"), Font.StrikeOut);
}

void GlobalSettings_ReadFont(const QString& Section, const QString& Prefix, TGlobalSettingsFont& Font) {
    TGlobalSettingsGuard g;
    const TZRLIniFile& ini = g.Ini();
    Font.Name = ini.ReadString(Section, Prefix + QStringLiteral("FontName"), Font.Name);
    Font.CharSet = ini.ReadInteger(Section, Prefix + QStringLiteral("FontCharSet"), Font.CharSet);
    Font.Color = ini.ReadInteger(Section, Prefix + QStringLiteral("FontColor"), Font.Color);
    Font.Height = ini.ReadInteger(Section, Prefix + QStringLiteral("FontHeight"), Font.Height);
    Font.Pitch = ini.ReadInteger(Section, Prefix + QStringLiteral("FontPitch"), Font.Pitch);
    Font.Size = ini.ReadInteger(Section, Prefix + QStringLiteral("FontSize"), Font.Size);
    // In 64 bits and limited, so that extreme stored sizes cannot overflow.
    const int64_t pixels = std::llround(double(Font.Size) * 96.0 / 72.0);
    // Size 9 gives 12 pixels and a height of -12; size 10 gives 13.33, rounded to -13. This
    // replaces the height read above. The lower limit is -INT_MAX because its negation still fits
    // an int.
    Font.Height = int(-std::clamp<int64_t>(pixels, -int64_t(INT_MAX), INT_MAX));
    Font.Bold = ini.ReadBool(Section, Prefix + QStringLiteral("FontStyleBold"), Font.Bold);
    Font.Italic = ini.ReadBool(Section, Prefix + QStringLiteral("FontStyleItalic"), Font.Italic);
    Font.Underline = ini.ReadBool(Section, Prefix + QStringLiteral("FontStyleUnderline"), Font.Underline);
    Font.StrikeOut = ini.ReadBool(Section, Prefix + QStringLiteral("FontStyleStrikeOut"), Font.StrikeOut);
}

bool GlobalSettings_StoredWindowArrangementUsable() {
    TGlobalSettingsGuard g;
    const TZRLIniFile& ini = g.Ini();
    const QString section = GlobalSettingsMainSection();
    if (ini.ReadInteger(section, QStringLiteral("Windowmanager-Version"), 0) >= WindowManagerVersion)
        return true;
    // Asked only when the first key is missing or too low. A missing "Version" reads as 0 and
    // counts as not usable.
    const int version = ini.ReadInteger(section, QStringLiteral("Version"), 0);
    return version != 0 && version >= WindowManagerVersion;
}

} // namespace marlith
