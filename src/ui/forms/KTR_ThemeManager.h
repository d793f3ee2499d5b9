#pragma once

// Named sets of appearance values: the window style, the display colours,
// the window-shadow switch and settings, the hint window's shadow and the
// transparency of dialogs and of the hint window. Four themes are built in;
// user themes are ".ini" files in the themes folder. The name of the active
// theme survives runs in "Application_Theme". Main thread only.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace marlith {

class TFormKTRBaseClass;
class TKTR_ThemeManager;

// What a theme reaches beyond the window framework: the main window, the
// hint window and the media manager's transparency settings. The defaults
// answer as if none of them existed.
class TThemeManagerHost {
public:
    virtual ~TThemeManagerHost();
    virtual bool MainWindowExists() const { return false; }
    virtual void Update_ApplicationThemeSubMenu() {}
    virtual void ForceNeedsUpdateApplicationStyleName(const QString& /*Name*/) {}
    virtual void UpdateDGIPFonts() {}
    virtual void InvalidateEditor() {}
    // nullptr while there is no hint window.
    virtual TFormKTRBaseClass* HintWindow() const { return nullptr; }
    virtual bool MediaManagerExists() const { return false; }
    virtual uint8_t Transparency_Dialogs() const { return 255; }
    virtual void SetTransparency_Dialogs(uint8_t /*Value*/) {}
    virtual uint8_t Transparency_HintWindow() const { return 255; }
    virtual void SetTransparency_HintWindow(uint8_t /*Value*/) {}
};

class TKTR_ThemeManager_Theme {
public:
    TKTR_ThemeManager_Theme(TKTR_ThemeManager* ParentManager, const QString& Name, bool Internal);
    QString Name() const { return FName; }
    // The file-name part of Value without its extension.
    void SetName(const QString& Value);
    bool Internal() const { return FInternal; }
    // The theme's file: themes folder + name + ".ini".
    QString FileName() const;
    bool LoadTheme();
    // False when the file could not be written; built-in and unnamed themes
    // write nothing and answer true.
    bool SaveTheme();

private:
    TKTR_ThemeManager* FParentManager;
    QString FName;
    bool FInternal;
};

class TKTR_ThemeManager {
public:
    // ThemesFolder empty: the program's themes folder.
    explicit TKTR_ThemeManager(TThemeManagerHost* Host = nullptr, const QString& ThemesFolder = QString());
    // Stores the active theme's name in "Application_Theme".
    ~TKTR_ThemeManager();
    TKTR_ThemeManager(const TKTR_ThemeManager&) = delete;
    TKTR_ThemeManager& operator=(const TKTR_ThemeManager&) = delete;

    QString ThemesFolder() const { return FThemesFolder; }
    TThemeManagerHost& Host() const { return *FHost; }

    // The built-in themes, then one per theme file of the themes folder.
    bool UpdateThemesList();
    void ApplyThemesToStrings(QStringList& Strings);
    QString GetTheme(int Index) const;
    int GetThemesCount() const { return static_cast<int>(FThemesList.size()); }

    bool ActivateTheme(const QString& ThemeName);
    bool SaveTheme(const QString& ThemeName);

    QString ActiveThemeName() const { return FActiveThemeName; }
    void SetActiveThemeName(const QString& Value);
    // Forgets the active theme (a single appearance value was changed by hand).
    void ActiveThemeNameReset();

    static QStringList BuiltInThemeNames();

private:
    TKTR_ThemeManager_Theme* Find(const QString& Name) const;
    void AddTheme(std::unique_ptr<TKTR_ThemeManager_Theme> Theme);

    std::unique_ptr<TThemeManagerHost> FDefaultHost;
    TThemeManagerHost* FHost;
    QString FThemesFolder;
    QString FActiveThemeName;
    std::vector<std::unique_ptr<TKTR_ThemeManager_Theme>> FThemesList;
};

// The program's one theme manager; nullptr outside its lifetime.
TKTR_ThemeManager* ThemeManager();
void CreateThemeManager(TThemeManagerHost* Host = nullptr);
void FreeThemeManager();

} // namespace marlith
