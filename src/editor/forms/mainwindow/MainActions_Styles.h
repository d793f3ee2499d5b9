#pragma once

// The main window's commands that lead elsewhere: the style menu and its
// check marks, the colour refresh, help, the project history, the project
// lookup for moved projects, "Update files", the drag-and-drop and presenter
// switches and the application-activation log line. Main thread only.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QMenu;

namespace marlith {

class TMainActionRegistry;

// The recently opened projects, oldest first, at most 10.
class TProjectHistory {
public:
    static constexpr int MaxEntries = 10;
    // Removes every equal entry, drops the oldest while 10 or more remain
    // and appends FileName as the newest. Empty names are ignored.
    void Add(const QString& FileName);
    // Loads stored entries (oldest first; empty ones dropped).
    void Load(const QStringList& Entries);
    const QStringList& Entries() const { return FEntries; }

    struct TMenuEntry {
        QString Caption; // "1   name.ext", 1 = newest
        QString FileName;
    };
    // Newest first.
    std::vector<TMenuEntry> MenuEntries() const;

private:
    QStringList FEntries;
};

// Rebuilds Menu from History (newest first); each item opens its file.
void FillProjectHistoryMenu(QMenu* Menu, const TProjectHistory& History,
                            const std::function<void(const QString& FileName)>& Open);

// The kind of file the help location may name: documentation only.
bool IsHelpDocument(const QString& FileName);

struct TStylesHooks {
    std::function<QString()> ApplicationStyleName;
    std::function<void(const QString&)> SetApplicationStyleName;
    std::function<bool()> StyleChangeInProgress;
    std::function<void(const QString&)> ForceNeedsUpdateApplicationStyleName;
    std::function<void()> ActiveThemeNameReset;
    // The help location from the key store ("" when not configured).
    std::function<QString()> HelpLocation;
    // Opens a local file or an address with the desktop's handler.
    std::function<void(const QString& FileOrUrl)> OpenDocument;
    std::function<void()> RunOnlineDocumentation;
    // Colour refresh.
    std::function<bool()> ShutdownInProgress;
    std::function<bool()> ProgramNotReady;
    std::function<void()> UpdateHighlightColor;
    std::function<void()> ExplorerColorsChanged;
    std::function<void()> RecalculateTrackImages;
    std::function<void()> RepaintTracks;
    std::function<void()> ResetLocatorWindow;
    // The full file names of the open project tabs, in tab order.
    std::function<QStringList()> OpenProjectFileNames;
    std::function<void(const QString&)> Log;
};

class TMainStyles {
public:
    TStylesHooks Hooks;

    // A style menu item with hint StyleName was clicked.
    void StyleMenuClick(const QString& StyleName);
    void RefreshColors(bool ThemeChange);
    // Opens the configured documentation, the online one without any; a
    // location that is not a documentation file is refused and logged.
    void Help();
    // AFileName becomes the full name of the open project with the same
    // file name; true when there is one.
    bool GetFullProjectFileNameIfOpened(QString& AFileName) const;
    // The operating system's activation change.
    void ApplicationActivated(bool Active);

    void UpdateFiles();
    void ToggleBasicDragDropMode();
    void TogglePresenterMode() { PresenterMode = !PresenterMode; }
    void TogglePresenterModeAlwaysToggleESCF5() { PresenterModeAlwaysToggleESCF5 = !PresenterModeAlwaysToggleESCF5; }

    bool PresenterMode = false;
    bool PresenterModeAlwaysToggleESCF5 = false;
    // Qt has one drop path; the mode is a stored choice only.
    bool BasicDragDropMode = false;
    bool ApplicationIsActive = false;
    bool Needs_AfterApplicationActivateProcessing = false;
    int64_t NextAfterApplicationActivateProcessingTime = -1;
    TProjectHistory History;
};

// Checks every item of Menu (submenus included) whose hint (status tip)
// equals Name, case-insensitive; an empty Name checks none.
void UpdateMenuChecksByHint(QMenu* Menu, const QString& Name);

void BindStyleActions(TMainActionRegistry& Actions, TMainStyles& Styles);

} // namespace marlith
