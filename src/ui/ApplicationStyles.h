#pragma once

#include "core/ColorValues.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

namespace marlith {

// The display colours of the timeline: 32-bit values 0x00BBGGRR, system
// colours as 0xFF000000 + index (resolve them with ColorToRGBValue). Plain
// globals, read and written on the main thread.
extern uint32_t CmdColor_UnSelected;
extern uint32_t CmdColor_Selected_Normal;
extern uint32_t CmdColor_Selected_DurationZero;
extern uint32_t clStreamingMedia_Duration;
extern uint32_t clAudioGraphicData_Master;
extern uint32_t clAudioGraphicData_Channels;
extern uint32_t clFont_InTrack;
extern uint32_t clFont_InHeaderPanel;
extern uint32_t clFont_InTrackShadow;
extern uint32_t clFont_InHeaderPanelShadow;
extern uint32_t clFont_InHeaderPanelShadowSurround;
extern uint32_t clFont_InHeaderPanelSubtrack;
extern uint32_t clFont_InHeaderPanelSubtrackHighlighted;
extern uint32_t clLocator;
// Default of the highlighted sub-track caption colour.
extern uint32_t DefaultSubtrackHighlightColor;
// Opacity of the locator window.
extern uint8_t LocatorWindowAlpha;

// One display colour: its key in "Global Settings", its variable, its default.
struct TDisplayColorEntry {
    const char* Key;
    uint32_t* Value;
    uint32_t Default;
};
// The display colours in the order they are saved.
const std::vector<TDisplayColorEntry>& DisplayColorTable();
// Sets every display colour to its default.
void ResetDisplayColors();

// The name of the active window style; "Carbon" until the settings say
// otherwise.
QString ApplicationStyleName();
void SetApplicationStyleName(const QString& Name);

// The name of the style that leaves the platform's own look.
inline constexpr const char* SystemStyleName = "Windows";
inline constexpr const char* DefaultApplicationStyleName = "Carbon";

// One window style: a Qt style sheet with its name and the palette that
// goes with it (role name, colour 0xRRGGBB).
struct TWindowStyle {
    QString Name;
    QString StyleSheet;
    QString FileName;
    bool BuiltIn = false;
    std::vector<std::pair<QString, uint32_t>> Palette;
};

// Checks a style file's text and fills Style. A style file is a Qt style
// sheet; its first comment may name it ("Style: <name>") and give its
// palette ("Palette: window=#2b2b2b; text=#d0d0d0; ..."); without a name the
// file's base name is used. Invalid: empty, not UTF-8, larger than 1 MiB,
// unbalanced braces or comments, a rule without selector, a bad palette entry.
bool ParseWindowStyle(const QByteArray& Data, const QString& FileName, TWindowStyle& Style,
                      QString* Error = nullptr);

// Applies a style to the running application; installed by the window
// library. Returns false with a reason when it cannot.
using TStyleApplyProc = bool (*)(const TWindowStyle& Style, QString& Error);
void SetStyleApplyHook(TStyleApplyProc Hook);

// The known window styles: the built-in ones (the system style and the
// style sheets compiled in under ":/styles") and the user styles loaded
// from files.
class TStyleManager {
public:
    TStyleManager();
    bool IsStyleRegistered(const QString& Name) const;
    const TWindowStyle* FindStyle(const QString& Name) const;
    // Sorted without letter case.
    QStringList StyleNames() const;
    void RegisterStyle(const TWindowStyle& Style);
    // Loads a style file; false with Error when it is not valid.
    bool LoadFromFile(const QString& FileName, TWindowStyle& Style, QString& Error);

    QString ActiveStyleName() const { return FActiveStyleName; }
    // Makes Name the active style through the apply hook; false with Error
    // when the style is unknown or cannot be applied (the active style stays).
    bool SetActiveStyle(const QString& Name, QString& Error);

    // Registers the built-in styles (again); done by the constructor.
    void RegisterBuiltInStyles();

private:
    std::vector<TWindowStyle> FStyles;
    QString FActiveStyleName;
};
TStyleManager& StyleManager();

// The style start-up before the main window exists: loads the user styles
// ("*.qss" in StylesFolder), activates the style named in the settings and
// reads the shadow values and display colours.
void InitializeApplicationStyles(const QString& StylesFolder);
// Writes the style name, shadow values and display colours to "Global Settings".
void SaveApplicationStyleSettings();

} // namespace marlith
