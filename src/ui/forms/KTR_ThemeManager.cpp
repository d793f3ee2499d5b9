/*
 * Lists, loads and saves the display themes: a fixed built-in set plus the INI files of one
 * folder. A theme object holds little more than its name; the settings themselves live in global
 * variables and in the host, so loading overwrites them and saving writes down whatever is
 * current. The manager owns the theme objects, and a successful LoadTheme reports back through
 * SetActiveThemeName. The active name is read from the global settings on construction and written
 * back on destruction. Menu and editor updates go through the host and only when a main window
 * exists.
 */
#include "ui/forms/KTR_ThemeManager.h"

#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/ZRLIniFile.h"
#include "ui/ApplicationStyles.h"
#include "ui/ShadowSettings.h"
#include "ui/forms/Form_KTRBaseClass.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace marlith {

namespace {

// Section inside a theme file. The active theme's name is kept elsewhere, in the global settings
// under ThemeKeyActive.
const char* const ThemeSection = "Global Settings";
const char* const ThemeKeyActive = "Application_Theme";

struct TBuiltInTheme {
    const char* Name;
    const char* Style;
    uint32_t CmdColorUnSelected;
};
// The leading ">" sorts these names ahead of any theme whose name starts with a letter.
const TBuiltInTheme BuiltInThemes[] = {
    {"> KTR Glow", "Glow", 0x808000},
    {"> KTR Carbon (default)", "Carbon", 0x808000},
    {"> KTR Amakrits", "Amakrits", 0x808000},
    {"> KTR Charcoal Dark Slate", "Charcoal Dark Slate", 0xC0C0C0},
};

QString ThemeBaseName(const QString& Value)
{
    // Drops the folder and the last extension, so "Night.ini" and "themes/Night.ini" both become
    // "Night".
    return QFileInfo(Value).completeBaseName();
}

uint8_t ThemeByte(int Value)
{
    // Limits before narrowing: 300 from a hand-edited file becomes 255, where a bare cast would
    // wrap it to 44.
    return static_cast<uint8_t>(std::clamp(Value, 0, 255));
}

// The one instance behind ThemeManager(); null before CreateThemeManager and after
// FreeThemeManager.
TKTR_ThemeManager* TheThemeManager = nullptr;

} // namespace

TThemeManagerHost::~TThemeManagerHost() = default;

// ---------------------------------------------------------------------------

TKTR_ThemeManager_Theme::TKTR_ThemeManager_Theme(TKTR_ThemeManager* ParentManager, const QString& Name,
                                                 bool Internal)
    : FParentManager(ParentManager)
    , FInternal(Internal)
{
    // Built-in names are kept letter for letter, since LoadTheme looks them up in BuiltInThemes;
    // other names are cut down to a base name.
    if (Internal)
        FName = Name;
    else
        SetName(Name);
}

void TKTR_ThemeManager_Theme::SetName(const QString& Value)
{
    FName = ThemeBaseName(Value);
}

QString TKTR_ThemeManager_Theme::FileName() const
{
    // The folder is asked of the manager on each call, and the name carries no path, so the file
    // lies directly in the themes folder.
    return QDir(FParentManager->ThemesFolder()).filePath(ThemeBaseName(FName) + QStringLiteral(".ini"));
}

bool TKTR_ThemeManager_Theme::LoadTheme()
{
    TThemeManagerHost& Host = FParentManager->Host();
    bool Result = false;
    try {
        if (FInternal) {
            // A built-in theme has no file: it puts everything back to fixed values first and then
            // applies the style and color of its table row.
            ResetDisplayColors();
            LocatorWindowAlpha = 255;
            SetShowKTRFormWindowShadows(true);
            SetGlobalShadowSettings(TKTRFormShadowSettings{});
            // The hint window can be absent; its shadow settings are then skipped and the load
            // still succeeds.
            if (TFormKTRBaseClass* Hint = Host.HintWindow()) {
                Hint->SetShowWindowShadow(true);
                // Changes a copy and hands it back, so fields not named here keep their current
                // values.
                TKTRFormShadowSettings Local = Hint->Local_Shadow_Settings();
                Local.Alpha = 100;
                Local.Rounding = 16;
                Local.Width = 8;
                Hint->SetLocal_Shadow_Settings(Local);
            }
            if (Host.MediaManagerExists()) {
                Host.SetTransparency_Dialogs(255);
                Host.SetTransparency_HintWindow(255);
            }
            for (const TBuiltInTheme& T : BuiltInThemes) {
                if (FName.compare(QLatin1String(T.Name), Qt::CaseInsensitive) == 0) {
                    const QString Style = QString::fromLatin1(T.Style);
                    // The style is set, and the host told to refresh, only when it really differs;
                    // letter case does not count.
                    if (ApplicationStyleName().compare(Style, Qt::CaseInsensitive) != 0) {
                        SetApplicationStyleName(Style);
                        Host.ForceNeedsUpdateApplicationStyleName(Style);
                    }
                    CmdColor_UnSelected = T.CmdColorUnSelected;
                }
            }
            CmdColor_Selected_Normal = 0x0000FF;
            CmdColor_Selected_DurationZero = 0xFF00FF;
            Result = true;
        } else if (FileExistsFollowLink(FileName())) {
            TZRLIniFile Ini(FileName());
            const QString Section = QLatin1String(ThemeSection);
            // A missing style key falls back to the style in use, so such a file leaves the style
            // alone.
            const QString Style = Ini.ReadString(Section, QStringLiteral("Application_Style"), ApplicationStyleName());
            if (ApplicationStyleName().compare(Style, Qt::CaseInsensitive) != 0) {
                SetApplicationStyleName(Style);
                Host.ForceNeedsUpdateApplicationStyleName(Style);
            }
            for (const TDisplayColorEntry& E : DisplayColorTable()) {
                // Missing colors fall back to fixed defaults, not to the current colors, so
                // nothing of the theme before shines through. One key has a default of its own for
                // files.
                const uint32_t Default = QLatin1String(E.Key) == QLatin1String("clFont_InHeaderPanelSubtrackHighlighted")
                                             ? DefaultSubtrackHighlightColor
                                             : E.Default;
                *E.Value = static_cast<uint32_t>(
                    Ini.ReadInteger(Section, QLatin1String(E.Key), static_cast<int>(Default)));
            }
            SetShowKTRFormWindowShadows(
                Ini.ReadBool(Section, QStringLiteral("Global_Shadow_Enabled"), ShowKTRFormWindowShadows()));
            // Shadow and transparency keys work the other way round from the colors: a missing one
            // keeps the current value.
            TKTRFormShadowSettings Global = GlobalShadowSettings();
            Global.Alpha = ThemeByte(Ini.ReadInteger(Section, QStringLiteral("Global_Shadow_Alpha"), Global.Alpha));
            Global.Rounding =
                ThemeByte(Ini.ReadInteger(Section, QStringLiteral("Global_Shadow_Rounding"), Global.Rounding));
            Global.Width = ThemeByte(Ini.ReadInteger(Section, QStringLiteral("Global_Shadow_Width"), Global.Width));
            SetGlobalShadowSettings(Global);
            if (TFormKTRBaseClass* Hint = Host.HintWindow()) {
                Hint->SetShowWindowShadow(
                    Ini.ReadBool(Section, QStringLiteral("HintWindow_Shadow_Enabled"), Hint->ShowWindowShadow()));
                TKTRFormShadowSettings Local = Hint->Local_Shadow_Settings();
                Local.Alpha = ThemeByte(Ini.ReadInteger(Section, QStringLiteral("HintWindow_Shadow_Alpha"), Local.Alpha));
                Local.Rounding =
                    ThemeByte(Ini.ReadInteger(Section, QStringLiteral("HintWindow_Shadow_Rounding"), Local.Rounding));
                Local.Width = ThemeByte(Ini.ReadInteger(Section, QStringLiteral("HintWindow_Shadow_Width"), Local.Width));
                Hint->SetLocal_Shadow_Settings(Local);
            }
            if (Host.MediaManagerExists()) {
                Host.SetTransparency_Dialogs(ThemeByte(
                    Ini.ReadInteger(Section, QStringLiteral("Transparency_Dialogs"), Host.Transparency_Dialogs())));
                Host.SetTransparency_HintWindow(ThemeByte(Ini.ReadInteger(
                    Section, QStringLiteral("Transparency_HintWindow"), Host.Transparency_HintWindow())));
            }
            Result = true;
        } else {
            GlobalLog(QStringLiteral("TKTR_ThemeManager_Theme.LoadTheme(") + FName + QStringLiteral("): the theme file ")
                      + FileName() + QStringLiteral(" does not exist"));
        }
    } catch (const std::exception& E) {
        // Settings applied before the exception stay applied; only the result tells that the load
        // failed.
        GlobalLog(QStringLiteral("TKTR_ThemeManager_Theme.LoadTheme(") + FName + QStringLiteral(") exception: ")
                  + QString::fromUtf8(E.what()));
        Result = false;
    }
    // Runs after a failed load too, because part of the shadow settings may already have changed.
    AdaptAllFormShadows();
    if (Host.MainWindowExists()) {
        Host.UpdateDGIPFonts();
        // The name becomes active only after a successful load, with or without a main window;
        // just the font and editor refresh depend on one.
        if (Result)
            FParentManager->SetActiveThemeName(FName);
        Host.InvalidateEditor();
    } else if (Result) {
        FParentManager->SetActiveThemeName(FName);
    }
    return Result;
}

bool TKTR_ThemeManager_Theme::SaveTheme()
{
    // Built-in themes have nothing to write, so this counts as success, and
    // TKTR_ThemeManager::SaveTheme then makes the theme the active one.
    if (FInternal || FName.isEmpty())
        return true;
    TThemeManagerHost& Host = FParentManager->Host();
    TZRLIniFile Ini(FileName());
    const QString Section = QLatin1String(ThemeSection);
    Ini.WriteString(Section, QStringLiteral("Application_Style"), ApplicationStyleName());
    // Writes the colors now in effect, whichever theme they came from; that is how saving under a
    // new name captures the current look.
    for (const TDisplayColorEntry& E : DisplayColorTable())
        Ini.WriteInteger(Section, QLatin1String(E.Key), static_cast<int>(*E.Value));
    Ini.WriteBool(Section, QStringLiteral("Global_Shadow_Enabled"), ShowKTRFormWindowShadows());
    const TKTRFormShadowSettings Global = GlobalShadowSettings();
    Ini.WriteInteger(Section, QStringLiteral("Global_Shadow_Alpha"), Global.Alpha);
    Ini.WriteInteger(Section, QStringLiteral("Global_Shadow_Rounding"), Global.Rounding);
    Ini.WriteInteger(Section, QStringLiteral("Global_Shadow_Width"), Global.Width);
    if (TFormKTRBaseClass* Hint = Host.HintWindow()) {
        const TKTRFormShadowSettings Local = Hint->Local_Shadow_Settings();
        Ini.WriteBool(Section, QStringLiteral("HintWindow_Shadow_Enabled"), Hint->ShowWindowShadow());
        Ini.WriteInteger(Section, QStringLiteral("HintWindow_Shadow_Alpha"), Local.Alpha);
        Ini.WriteInteger(Section, QStringLiteral("HintWindow_Shadow_Rounding"), Local.Rounding);
        Ini.WriteInteger(Section, QStringLiteral("HintWindow_Shadow_Width"), Local.Width);
    }
    if (Host.MediaManagerExists()) {
        Ini.WriteInteger(Section, QStringLiteral("Transparency_Dialogs"), Host.Transparency_Dialogs());
        Ini.WriteInteger(Section, QStringLiteral("Transparency_HintWindow"), Host.Transparency_HintWindow());
    }
    // Written now (atomically, through a temporary file) so that a failed
    // write is reported instead of being lost in the destructor.
    return Ini.UpdateFile();
}

// ---------------------------------------------------------------------------

TKTR_ThemeManager::TKTR_ThemeManager(TThemeManagerHost* Host, const QString& ThemesFolder)
    : FDefaultHost(Host ? nullptr : std::make_unique<TThemeManagerHost>())
    , FHost(Host ? Host : FDefaultHost.get())
    , FThemesFolder(ThemesFolder.isEmpty() ? Path_Themes() : ThemesFolder)
{
    // Restores the name only; no theme is loaded until ActivateTheme is called.
    FActiveThemeName =
        GlobalSettings_ReadString(QLatin1String(GlobalSettingsSection), QLatin1String(ThemeKeyActive), QString());
    // Comes last because it uses the folder and may already call the host to update its menu.
    UpdateThemesList();
}

TKTR_ThemeManager::~TKTR_ThemeManager()
{
    // Stores the name as it stands, so an empty one, left by a failed activation or a reset, is
    // stored as empty.
    GlobalSettings_WriteString(QLatin1String(GlobalSettingsSection), QLatin1String(ThemeKeyActive), FActiveThemeName);
}

QStringList TKTR_ThemeManager::BuiltInThemeNames()
{
    QStringList Names;
    for (const TBuiltInTheme& T : BuiltInThemes)
        Names << QString::fromLatin1(T.Name);
    return Names;
}

TKTR_ThemeManager_Theme* TKTR_ThemeManager::Find(const QString& Name) const
{
    // Ignores letter case. The pointer stays owned by the list and is good only until the next
    // UpdateThemesList.
    for (const auto& T : FThemesList)
        if (T->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return T.get();
    return nullptr;
}

void TKTR_ThemeManager::AddTheme(std::unique_ptr<TKTR_ThemeManager_Theme> Theme)
{
    // The first theme of a name wins and the newcomer is destroyed. Built-in themes are added
    // first, so a file of the same name does not replace one.
    if (Find(Theme->Name()))
        return;
    // Sorted without letter case.
    auto Pos = std::upper_bound(FThemesList.begin(), FThemesList.end(), Theme->Name(),
                                [](const QString& Name, const std::unique_ptr<TKTR_ThemeManager_Theme>& T) {
                                    return Name.compare(T->Name(), Qt::CaseInsensitive) < 0;
                                });
    FThemesList.insert(Pos, std::move(Theme));
}

bool TKTR_ThemeManager::UpdateThemesList()
{
    // Destroys all theme objects; any pointer taken from Find before is dead after this.
    FThemesList.clear();
    for (const TBuiltInTheme& T : BuiltInThemes)
        AddTheme(std::make_unique<TKTR_ThemeManager_Theme>(this, QString::fromLatin1(T.Name), true));
    // Only the themes folder itself: loading reads from there, so a file in
    // a subfolder would be listed but could never load.
    const QDir Folder(FThemesFolder);
    const QFileInfoList Files =
        Folder.entryInfoList(QStringList{QStringLiteral("*.ini")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& F : Files)
        if (F.suffix().compare(QLatin1String("ini"), Qt::CaseInsensitive) == 0)
            AddTheme(std::make_unique<TKTR_ThemeManager_Theme>(this, F.fileName(), false));
    if (FHost->MainWindowExists())
        FHost->Update_ApplicationThemeSubMenu();
    return true;
}

void TKTR_ThemeManager::ApplyThemesToStrings(QStringList& Strings)
{
    // Scans the folder afresh, so afterwards the positions in Strings match the indexes GetTheme
    // takes.
    UpdateThemesList();
    Strings.clear();
    for (const auto& T : FThemesList)
        Strings << T->Name();
}

QString TKTR_ThemeManager::GetTheme(int Index) const
{
    // An index out of range gives an empty name, which ActivateTheme refuses.
    if (Index < 0 || Index >= GetThemesCount())
        return QString();
    return FThemesList[static_cast<size_t>(Index)]->Name();
}

bool TKTR_ThemeManager::ActivateTheme(const QString& ThemeName)
{
    // An empty name is refused before anything changes, so the current theme stays active.
    if (ThemeName.isEmpty())
        return false;
    try {
        const bool HadTheme = !FActiveThemeName.isEmpty();
        // Cleared before loading so that SetActiveThemeName sees a change even when the same theme
        // is activated again, and the menu is updated. An unknown name therefore also ends with no
        // active theme.
        FActiveThemeName.clear();
        TKTR_ThemeManager_Theme* Theme = Find(ThemeName);
        const bool Loaded = Theme ? Theme->LoadTheme() : false;
        // A theme that did not load leaves none active: the menu no longer
        // checks the one before.
        if (!Loaded && HadTheme && FHost->MainWindowExists())
            FHost->Update_ApplicationThemeSubMenu();
        return Loaded;
    } catch (const std::exception& E) {
        GlobalLog(QStringLiteral("TKTR_ThemeManager.ActivateTheme(") + ThemeName + QStringLiteral(") exception: ")
                  + QString::fromUtf8(E.what()));
        return false;
    }
}

bool TKTR_ThemeManager::SaveTheme(const QString& ThemeName)
{
    if (ThemeName.isEmpty())
        return false;
    const QString Name = ThemeBaseName(ThemeName);
    // Input such as "themes/" or ".ini" has no base name left and is refused.
    if (Name.isEmpty())
        return false;
    try {
        bool Saved = false;
        if (TKTR_ThemeManager_Theme* Theme = Find(Name)) {
            Saved = Theme->SaveTheme();
        } else {
            auto NewTheme = std::make_unique<TKTR_ThemeManager_Theme>(this, Name, false);
            // Written first and listed only on success, so a failed save leaves no entry without a
            // file.
            Saved = NewTheme->SaveTheme();
            if (Saved)
                AddTheme(std::move(NewTheme));
        }
        if (!Saved) {
            GlobalLog(QStringLiteral("TKTR_ThemeManager.SaveTheme(") + ThemeName
                      + QStringLiteral(") exception: the theme file could not be written"));
            return false;
        }
        // Takes the spelling of the list: saving "NIGHT" over a listed "Night" makes "Night"
        // active. The field is set directly, so the menu update below also runs when the name did
        // not change, as the list may have a new entry.
        FActiveThemeName = Find(Name) ? Find(Name)->Name() : Name;
        if (FHost->MainWindowExists())
            FHost->Update_ApplicationThemeSubMenu();
        return true;
    } catch (const std::exception& E) {
        GlobalLog(QStringLiteral("TKTR_ThemeManager.SaveTheme(") + ThemeName + QStringLiteral(") exception: ")
                  + QString::fromUtf8(E.what()));
        return false;
    }
}

void TKTR_ThemeManager::SetActiveThemeName(const QString& Value)
{
    // A name that differs only in letter case counts as the same and causes no menu update.
    if (FActiveThemeName.compare(Value, Qt::CaseInsensitive) == 0)
        return;
    FActiveThemeName = Value;
    if (FHost->MainWindowExists())
        FHost->Update_ApplicationThemeSubMenu();
}

void TKTR_ThemeManager::ActiveThemeNameReset()
{
    if (FActiveThemeName.isEmpty())
        return;
    FActiveThemeName.clear();
    if (FHost->MainWindowExists())
        FHost->Update_ApplicationThemeSubMenu();
}

TKTR_ThemeManager* ThemeManager()
{
    return TheThemeManager;
}

void CreateThemeManager(TThemeManagerHost* Host)
{
    // A second call changes nothing, and its Host is ignored. While the constructor runs,
    // ThemeManager() still returns null, also for the host calls made from there. A Host passed in
    // is not owned and must outlive the manager; null makes the manager create its own.
    if (!TheThemeManager)
        TheThemeManager = new TKTR_ThemeManager(Host);
}

void FreeThemeManager()
{
    // The destructor writes the active name, so this has to run while the global settings can
    // still be written. Clearing the pointer lets CreateThemeManager build a new manager later.
    delete TheThemeManager;
    TheThemeManager = nullptr;
}

} // namespace marlith
