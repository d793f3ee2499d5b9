/*
 * Loads style sheets, chooses the active style and keeps the display colours and their stored
 * settings. ParseWindowStyle validates a file and takes name and palette from its leading comment;
 * TStyleManager keeps the results under names that are unique regardless of case and hands the
 * chosen one to an installed hook. InitializeApplicationStyles ties this together: user files
 * first, then the stored style with a fallback, then shadows and colours.
 * SaveApplicationStyleSettings writes the same keys back. The style name is guarded by a mutex,
 * whereas the colours are plain globals reached through pointers in a table.
 */
#include "ui/ApplicationStyles.h"

#include "ui/ShadowSettings.h"
#include "ui/UiSettings.h"
#include "ui/WindowFramework.h"
#include "ui/ZRLSysColorHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <mutex>

namespace marlith {

// These starting values are repeated as defaults in DisplayColorTable, which resetting and loading
// use; change both together.
uint32_t CmdColor_UnSelected = 0x808000;
uint32_t CmdColor_Selected_Normal = 0x0000FF;
uint32_t CmdColor_Selected_DurationZero = 0xFF00FF;
uint32_t clStreamingMedia_Duration = SystemColor(COLOR_HIGHLIGHT);
uint32_t clAudioGraphicData_Master = 0x808080;
uint32_t clAudioGraphicData_Channels = 0x808080;
uint32_t clFont_InTrack = SystemColor(COLOR_WINDOWTEXT);
uint32_t clFont_InHeaderPanel = SystemColor(COLOR_WINDOWTEXT);
uint32_t clFont_InTrackShadow = SystemColor(COLOR_BTNSHADOW);
uint32_t clFont_InHeaderPanelShadow = SystemColor(COLOR_BTNSHADOW);
uint32_t clFont_InHeaderPanelShadowSurround = clNone;
uint32_t clFont_InHeaderPanelSubtrack = SystemColor(COLOR_WINDOWTEXT);
uint32_t clFont_InHeaderPanelSubtrackHighlighted = 0xB2B200;
uint32_t clLocator = 0x808000;
uint32_t DefaultSubtrackHighlightColor = 0xB2B200;
uint8_t LocatorWindowAlpha = 255;

namespace {

QString StylesSection() {
    return QString::fromLatin1(GlobalSettingsSection);
}
// Callers that read from disk ask for one byte more than this, so an oversized file is recognised
// without being read whole.
constexpr qsizetype MaxStyleFileSize = 1024 * 1024;

// Guards StyleNameValue, which is reached through ApplicationStyleName and
// SetApplicationStyleName.
std::mutex StyleNameLock;
QString StyleNameValue = QString::fromLatin1(DefaultApplicationStyleName);
// While this is null, SetActiveStyle just records the name and applies nothing, so the hook has to
// be installed before the styles are initialized for the stored style to take effect.
std::atomic<TStyleApplyProc> StyleApplyHook{nullptr};

// Removes /* */ comments; false when one is not closed.
bool StyleStripComments(const QString& Text, QString& Out) {
    Out.clear();
    qsizetype i = 0;
    while (i < Text.size()) {
        if (Text[i] == QLatin1Char('/') && i + 1 < Text.size() && Text[i + 1] == QLatin1Char('*')) {
            const qsizetype end = Text.indexOf(QStringLiteral("*/"), i + 2);
            if (end < 0)
                return false;
            Out += QLatin1Char(' ');
            i = end + 2;
        } else {
            Out += Text[i++];
        }
    }
    return true;
}

// Every rule is "selector { declarations }" with no nesting.
bool StyleRulesBalanced(const QString& Text) {
    // depth is just 0 or 1: a second opening brace inside a rule, a brace without a selector and a
    // closing brace outside a rule are all rejected.
    int depth = 0;
    QString selector;
    for (QChar c : Text) {
        if (c == QLatin1Char('{')) {
            if (depth != 0 || selector.trimmed().isEmpty())
                return false;
            depth = 1;
        } else if (c == QLatin1Char('}')) {
            if (depth != 1)
                return false;
            depth = 0;
            selector.clear();
        } else if (depth == 0) {
            selector += c;
        }
    }
    // Text left over after the last rule fails as well: "QLabel { } QFrame" ends at depth 0 but
    // with a selector that has no body.
    return depth == 0 && selector.trimmed().isEmpty();
}

} // namespace

// Ties each settings key to its variable and default, and serves resetting, loading and saving
// alike, so a colour added here takes part in all three. The key is the stored name; renaming it
// loses the user's saved value.
const std::vector<TDisplayColorEntry>& DisplayColorTable() {
    static const std::vector<TDisplayColorEntry> table = {
        {"CmdColor_UnSelected", &CmdColor_UnSelected, 0x808000},
        {"CmdColor_Selected_Normal", &CmdColor_Selected_Normal, 0x0000FF},
        {"CmdColor_Selected_DurationZero", &CmdColor_Selected_DurationZero, 0xFF00FF},
        {"clStreamingMedia_Duration", &clStreamingMedia_Duration, SystemColor(COLOR_HIGHLIGHT)},
        {"clAudioGraphicData_Master", &clAudioGraphicData_Master, 0x808080},
        {"clAudioGraphicData_Channels", &clAudioGraphicData_Channels, 0x808080},
        {"clFont_InTrack", &clFont_InTrack, SystemColor(COLOR_WINDOWTEXT)},
        {"clFont_InHeaderPanel", &clFont_InHeaderPanel, SystemColor(COLOR_WINDOWTEXT)},
        {"clFont_InTrackShadow", &clFont_InTrackShadow, SystemColor(COLOR_BTNSHADOW)},
        {"clFont_InHeaderPanelShadow", &clFont_InHeaderPanelShadow, SystemColor(COLOR_BTNSHADOW)},
        {"clFont_InHeaderPanelShadowSurround", &clFont_InHeaderPanelShadowSurround, clNone},
        {"clFont_InHeaderPanelSubtrack", &clFont_InHeaderPanelSubtrack, SystemColor(COLOR_WINDOWTEXT)},
        // Its default is the current DefaultSubtrackHighlightColor (see Read).
        {"clFont_InHeaderPanelSubtrackHighlighted", &clFont_InHeaderPanelSubtrackHighlighted, 0xB2B200},
        {"clLocator", &clLocator, 0x808000},
    };
    return table;
}

void ResetDisplayColors() {
    for (const TDisplayColorEntry& e : DisplayColorTable())
        *e.Value = e.Default;
    // Has to follow the loop, which has just written the table's fixed default into this colour;
    // the live default takes precedence.
    clFont_InHeaderPanelSubtrackHighlighted = DefaultSubtrackHighlightColor;
}

// Returns a copy made under the lock, so the caller can go on using it while another thread sets a
// new name.
QString ApplicationStyleName() {
    std::lock_guard guard(StyleNameLock);
    return StyleNameValue;
}

// Changes the remembered name, which is what gets saved; it does not apply a style. SetActiveStyle
// does that.
void SetApplicationStyleName(const QString& Name) {
    std::lock_guard guard(StyleNameLock);
    StyleNameValue = Name;
}

// Style is written on success alone, so a failed parse leaves the caller's object as it was. Error
// may be null; otherwise it receives the reason for a failure.
bool ParseWindowStyle(const QByteArray& Data, const QString& FileName, TWindowStyle& Style, QString* Error) {
    auto fail = [Error](const QString& Why) {
        if (Error)
            *Error = Why;
        return false;
    };
    if (Data.size() > MaxStyleFileSize)
        return fail(QStringLiteral("file too large"));
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Assigning to a QString makes the decoder do its work here; with auto the conversion would be
    // postponed and hasError below would be asked too early.
    const QString text = decoder.decode(Data);
    if (decoder.hasError())
        return fail(QStringLiteral("not UTF-8 text"));
    // The checks run on a copy without comments, while the style keeps the full text, whose
    // comments hold the header.
    QString rules;
    if (!StyleStripComments(text, rules))
        return fail(QStringLiteral("unterminated comment"));
    if (rules.trimmed().isEmpty())
        return fail(QStringLiteral("no rules"));
    if (!StyleRulesBalanced(rules))
        return fail(QStringLiteral("unbalanced rule"));

    TWindowStyle s;
    s.FileName = FileName;
    s.StyleSheet = text;
    // The name used when the header gives none: "dark.blue.qss" yields "dark.blue".
    s.Name = QFileInfo(FileName).completeBaseName();
    const qsizetype open = text.indexOf(QStringLiteral("/*"));
    if (open >= 0 && text.left(open).trimmed().isEmpty()) {
        const QString header = text.mid(open + 2, text.indexOf(QStringLiteral("*/"), open) - open - 2);
        static const QRegularExpression nameRe(QStringLiteral(R"(^\s*Style:\s*(.+?)\s*$)"),
                                               QRegularExpression::MultilineOption);
        static const QRegularExpression paletteRe(QStringLiteral(R"(^\s*Palette:\s*(.+?)\s*$)"),
                                                  QRegularExpression::MultilineOption);
        const auto nameMatch = nameRe.match(header);
        if (nameMatch.hasMatch())
            s.Name = nameMatch.captured(1);
        const auto paletteMatch = paletteRe.match(header);
        if (paletteMatch.hasMatch()) {
            static const QRegularExpression entryRe(
                QStringLiteral(R"(^\s*([A-Za-z]+)\s*=\s*#([0-9A-Fa-f]{6})\s*$)"));
            // "Window=#202020; Text=#FFFFFF;" gives two entries; the blank piece a trailing
            // semicolon can leave is skipped. A single malformed entry rejects the whole file.
            for (const QString& entry :
                 paletteMatch.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                if (entry.trimmed().isEmpty())
                    continue;
                const auto m = entryRe.match(entry);
                if (!m.hasMatch())
                    return fail(QStringLiteral("bad palette entry: ") + entry.trimmed());
                // The pattern admits exactly six hex digits, so the conversion cannot fail:
                // #FF8000 becomes 0xFF8000. Keys are stored in lower case, and a repeated key is
                // kept as a further entry.
                s.Palette.emplace_back(m.captured(1).toLower(), m.captured(2).toUInt(nullptr, 16));
            }
        }
    }
    // A file called just ".qss" has an empty base name and gets here unless its header supplies a
    // name.
    if (s.Name.trimmed().isEmpty())
        return fail(QStringLiteral("no style name"));
    Style = std::move(s);
    return true;
}

void SetStyleApplyHook(TStyleApplyProc Hook) {
    StyleApplyHook.store(Hook);
}

// The built-in styles are registered during construction, so they are present before a user file
// can be added.
TStyleManager::TStyleManager() {
    RegisterBuiltInStyles();
}

void TStyleManager::RegisterBuiltInStyles() {
    TWindowStyle system;
    system.Name = QString::fromLatin1(SystemStyleName);
    system.BuiltIn = true;
    RegisterStyle(system);
    const QDir resources(QStringLiteral(":/styles"));
    // Sorted by name for a fixed order, which decides the outcome when two resources carry the
    // same style name: the later one replaces the earlier. A resource that cannot be read or
    // parsed is skipped.
    for (const QFileInfo& fi : resources.entryInfoList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name)) {
        QFile f(fi.filePath());
        TWindowStyle style;
        if (f.open(QIODevice::ReadOnly) && ParseWindowStyle(f.readAll(), fi.filePath(), style)) {
            // Set after parsing, because a successful parse replaces the whole style object.
            style.BuiltIn = true;
            RegisterStyle(style);
        }
    }
}

// Returns a pointer into FStyles, or null for an unknown name. Do not hold it across
// RegisterStyle, which may overwrite that entry or extend the list.
const TWindowStyle* TStyleManager::FindStyle(const QString& Name) const {
    for (const TWindowStyle& s : FStyles)
        if (s.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool TStyleManager::IsStyleRegistered(const QString& Name) const {
    return FindStyle(Name) != nullptr;
}

QStringList TStyleManager::StyleNames() const {
    QStringList names;
    for (const TWindowStyle& s : FStyles)
        names.append(s.Name);
    // Sorts the returned copy without regard to case; FStyles keeps its order of registration.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

// A style whose name differs at most in case is replaced in place, which keeps names unique and
// lets FindStyle stop at the first match. Callers that must not replace a style check
// IsStyleRegistered first.
void TStyleManager::RegisterStyle(const TWindowStyle& Style) {
    for (TWindowStyle& s : FStyles)
        if (s.Name.compare(Style.Name, Qt::CaseInsensitive) == 0) {
            s = Style;
            return;
        }
    FStyles.push_back(Style);
}

// Reads and parses without registering; Error receives either the file error or the parser's
// reason.
bool TStyleManager::LoadFromFile(const QString& FileName, TWindowStyle& Style, QString& Error) {
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Error = f.errorString();
        return false;
    }
    return ParseWindowStyle(f.read(MaxStyleFileSize + 1), FileName, Style, &Error);
}

bool TStyleManager::SetActiveStyle(const QString& Name, QString& Error) {
    const TWindowStyle* style = FindStyle(Name);
    if (!style) {
        Error = QStringLiteral("Style '") + Name + QStringLiteral("' not found");
        return false;
    }
    // The pointer is loaded once, so a hook changed meanwhile cannot become null between the test
    // and the call. If the hook refuses, the previous active name stays and Error is left to the
    // hook.
    if (TStyleApplyProc hook = StyleApplyHook.load()) {
        if (!hook(*style, Error))
            return false;
    }
    // Records the registered spelling, not the one passed in: asking for "DARK" when "Dark" is
    // registered stores "Dark".
    FActiveStyleName = style->Name;
    return true;
}

TStyleManager& StyleManager() {
    static TStyleManager manager;
    return manager;
}

// The user styles must be registered before the stored name is looked up, since that name may
// belong to one of them.
void InitializeApplicationStyles(const QString& StylesFolder) {
    WindowManagerLog(QStringLiteral("Initializing Styles..."));
    TStyleManager& manager = StyleManager();

    const QDir folder(StylesFolder);
    // An empty path would make QDir search the current directory, so it is answered with an empty
    // list instead.
    const QFileInfoList files =
        StylesFolder.isEmpty()
            ? QFileInfoList()
            : folder.entryInfoList({QStringLiteral("*.qss")}, QDir::Files | QDir::Readable, QDir::Name);
    WindowManagerLog(QStringLiteral("Styles... found ") + QString::number(files.size()) +
                     QStringLiteral(" user styles in: ") + StylesFolder + QStringLiteral("..."));
    int i = 0;
    for (const QFileInfo& fi : files) {
        ++i;
        const QString file = fi.absoluteFilePath();
        const QString prefix =
            QStringLiteral("Styles... checking style ") + QString::number(i) + QStringLiteral(": (");
        WindowManagerLog(prefix + file + QStringLiteral(")..."));
        TWindowStyle style;
        QString error;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            WindowManagerLog(QStringLiteral("Styles... TStyleManager.LoadFromFile(") + file +
                             QStringLiteral(") exception: ") + f.errorString());
            continue;
        }
        if (!ParseWindowStyle(f.read(MaxStyleFileSize + 1), file, style, &error)) {
            WindowManagerLog(prefix + fi.fileName() + QStringLiteral(")...INVALID -> ignoring"));
            continue;
        }
        WindowManagerLog(prefix + style.Name + QStringLiteral(")...VALID"));
        // The first style to claim a name keeps it, so a user file cannot replace a built-in
        // style. If a.qss and b.qss both name themselves Night, a.qss wins through the sort order.
        if (manager.IsStyleRegistered(style.Name)) {
            WindowManagerLog(prefix + style.Name +
                             QStringLiteral(")...VALID but already installed -> ignoring"));
            continue;
        }
        WindowManagerLog(QStringLiteral("Styles... loading style(") + file + QStringLiteral(")..."));
        manager.RegisterStyle(style);
        WindowManagerLog(QStringLiteral("Styles... loading style(") + file + QStringLiteral(")...DONE"));
    }

    TUiSettingsStore& settings = UiSettings();
    const QString name = settings.ReadString(StylesSection(), QStringLiteral("Application_Style"),
                                             QString::fromLatin1(DefaultApplicationStyleName));
    // Set before the style is tried; if applying it fails, the name is corrected below. When the
    // stored style is already active, the hook is not called again.
    SetApplicationStyleName(name);
    if (name.compare(manager.ActiveStyleName(), Qt::CaseInsensitive) != 0) {
        WindowManagerLog(QStringLiteral("Styles... setting style: ") + name + QStringLiteral("..."));
        QString error;
        if (!manager.SetActiveStyle(name, error)) {
            WindowManagerLog(QStringLiteral("Styles... setting style: ") + name +
                             QStringLiteral(" failed: ") + error);
            // A stored style that is gone or cannot be applied gives the
            // default style, and the name in force is the one applied.
            const QString fallback = QString::fromLatin1(DefaultApplicationStyleName);
            // The default is tried if it differs from the name that has just failed; otherwise the
            // same attempt would be repeated.
            if (fallback.compare(name, Qt::CaseInsensitive) != 0 && manager.SetActiveStyle(fallback, error))
                WindowManagerLog(QStringLiteral("Styles... setting style: ") + name +
                                 QStringLiteral(" failed -> default style ") + fallback + QStringLiteral(" set"));
            // If the fallback fails too, the name of the style still active is taken, or the
            // default name when none has been activated. This is also what the next save stores.
            SetApplicationStyleName(manager.ActiveStyleName().isEmpty() ? fallback : manager.ActiveStyleName());
        }
        WindowManagerLog(QStringLiteral("Styles... setting style: ") + name + QStringLiteral("...DONE"));
    }

    TKTRFormShadowSettings shadow = GlobalShadowSettings();
    ReadShadowSettings(StylesSection(), QStringLiteral("Global_Shadow_"), shadow);
    SetGlobalShadowSettings(shadow);

    // The table's default is used for a missing key, except for the highlighted subtrack font,
    // whose default follows DefaultSubtrackHighlightColor. Settings hold signed integers, and the
    // casts keep the bits both ways: 0xFF000000 is stored as -16777216 and comes back unchanged.
    for (const TDisplayColorEntry& e : DisplayColorTable()) {
        const uint32_t def =
            e.Value == &clFont_InHeaderPanelSubtrackHighlighted ? DefaultSubtrackHighlightColor : e.Default;
        *e.Value = uint32_t(settings.ReadInteger(StylesSection(), QString::fromLatin1(e.Key), int(def)));
    }
    // The alpha is neither read from nor written to the settings, so each initialization returns
    // it to opaque.
    LocatorWindowAlpha = 255;
    WindowManagerLog(QStringLiteral("Initializing Styles...DONE"));
}

// Counterpart of the loading code: section, keys and the shadow prefix have to match it, or the
// values will not be found at the next start.
void SaveApplicationStyleSettings() {
    TUiSettingsStore& settings = UiSettings();
    settings.WriteString(StylesSection(), QStringLiteral("Application_Style"), ApplicationStyleName());
    WriteShadowSettings(StylesSection(), QStringLiteral("Global_Shadow_"), GlobalShadowSettings());
    // Colours still at their default are written too, so a default changed later has no effect on
    // settings already saved.
    for (const TDisplayColorEntry& e : DisplayColorTable())
        settings.WriteInteger(StylesSection(), QString::fromLatin1(e.Key), int(*e.Value));
}

} // namespace marlith
