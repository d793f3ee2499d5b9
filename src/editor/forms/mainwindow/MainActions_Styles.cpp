// Style, colour, help and project-history commands of the main window.

#include "editor/forms/mainwindow/MainActions_Styles.h"

#include "core/Globale_Definitionen_FileTypes.h"
#include "editor/forms/mainwindow/MainActions.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace marlith {

// Equal entries go first, before the list is trimmed, so reopening a known project costs no other
// entry its place: with 10 entries, one of them added again leaves 9, the loop is skipped and the
// append makes 10 again. The comparison is exact, so names that differ only in case count as two
// projects.
void TProjectHistory::Add(const QString& FileName) {
    if (FileName.isEmpty())
        return;
    FEntries.removeAll(FileName);
    while (FEntries.size() >= MaxEntries)
        FEntries.removeFirst();
    FEntries.append(FileName);
}

// Goes through Add, so the limit and the removal of equal entries hold here too: of 12 different
// names the first two drop out. Entries already present are not cleared beforehand.
void TProjectHistory::Load(const QStringList& Entries) {
    for (const QString& e : Entries)
        Add(e);
}

std::vector<TProjectHistory::TMenuEntry> TProjectHistory::MenuEntries() const {
    std::vector<TMenuEntry> out;
    // The signed index lets the loop end below 0; an empty history starts at -1 and gives no
    // entries.
    for (qsizetype i = FEntries.size() - 1; i >= 0; --i) {
        const QString& f = FEntries[i];
        // out.size() is read before the entry is added, so the newest project gets number 1.
        out.push_back({QString::number(out.size() + 1) + QStringLiteral("   ") + QFileInfo(f).fileName(), f});
    }
    return out;
}

void FillProjectHistoryMenu(QMenu* Menu, const TProjectHistory& History,
                            const std::function<void(const QString& FileName)>& Open) {
    if (!Menu)
        return;
    Menu->clear();
    for (const auto& e : History.MenuEntries()) {
        QAction* a = Menu->addAction(e.Caption);
        a->setStatusTip(e.FileName);
        a->setToolTip(e.FileName);
        const QString file = e.FileName;
        // The lambda keeps its own copies of Open and file, because the entries are gone by the
        // time of a click. Menu as context ends the connection when the menu is destroyed.
        QObject::connect(a, &QAction::triggered, Menu, [Open, file] {
            if (Open)
                Open(file);
        });
    }
}

bool IsHelpDocument(const QString& FileName) {
    static const QStringList endings = {QStringLiteral("html"), QStringLiteral("htm"), QStringLiteral("xhtml"),
                                        QStringLiteral("pdf"), QStringLiteral("txt")};
    const QFileInfo info(FileName);
    // isFile turns down folders and missing paths. suffix is the part after the last dot, so
    // "guide.v2.html" counts as html, while a file with execute permission is refused whatever its
    // ending.
    return info.isFile() && endings.contains(info.suffix(), Qt::CaseInsensitive) && !info.isExecutable();
}

void UpdateMenuChecksByHint(QMenu* Menu, const QString& Name) {
    if (!Menu)
        return;
    for (QAction* a : Menu->actions()) {
        if (a->menu()) {
            UpdateMenuChecksByHint(a->menu(), Name);
            continue;
        }
        if (a->isSeparator())
            continue;
        a->setCheckable(true);
        // Without the test for an empty Name, items that have no status tip would compare equal to
        // it and be checked.
        a->setChecked(!Name.isEmpty() && a->statusTip().compare(Name, Qt::CaseInsensitive) == 0);
    }
}

void TMainStyles::StyleMenuClick(const QString& StyleName) {
    if (Hooks.StyleChangeInProgress && Hooks.StyleChangeInProgress())
        return;
    const QString current = Hooks.ApplicationStyleName ? Hooks.ApplicationStyleName() : QString();
    // A click on the current style ends here and so leaves the active theme alone. Without the
    // ApplicationStyleName hook, current is empty and every non-empty name goes through.
    if (StyleName.isEmpty() || StyleName.compare(current, Qt::CaseInsensitive) == 0)
        return;
    if (Hooks.SetApplicationStyleName)
        Hooks.SetApplicationStyleName(StyleName);
    if (Hooks.ForceNeedsUpdateApplicationStyleName)
        Hooks.ForceNeedsUpdateApplicationStyleName(StyleName);
    // A theme is a style plus colours: with another style it no longer applies.
    if (Hooks.ActiveThemeNameReset)
        Hooks.ActiveThemeNameReset();
}

void TMainStyles::RefreshColors(bool ThemeChange) {
    if ((Hooks.ShutdownInProgress && Hooks.ShutdownInProgress()) || (Hooks.ProgramNotReady && Hooks.ProgramNotReady()))
        return;
    // Runs in the listed order, with the repaint last so that it follows the recalculated track
    // images; an empty hook is skipped without stopping the rest.
    for (const auto* step : {&Hooks.UpdateHighlightColor, &Hooks.ExplorerColorsChanged, &Hooks.RecalculateTrackImages,
                             &Hooks.RepaintTracks})
        if (*step)
            (*step)();
    if (ThemeChange && Hooks.ResetLocatorWindow)
        Hooks.ResetLocatorWindow();
}

void TMainStyles::Help() {
    const QString location = Hooks.HelpLocation ? Hooks.HelpLocation().trimmed() : QString();
    if (location.isEmpty()) {
        if (Hooks.RunOnlineDocumentation)
            Hooks.RunOnlineDocumentation();
        return;
    }
    // A path that does not exist ends silently; a folder passes this test and is refused with a
    // log line below.
    if (!QFileInfo::exists(location))
        return;
    if (!IsHelpDocument(location)) {
        if (Hooks.Log)
            Hooks.Log(QStringLiteral("Help: \"") + location +
                      QStringLiteral("\" is not a documentation file (HTML, PDF or text) -> not opened"));
        return;
    }
    if (Hooks.OpenDocument)
        Hooks.OpenDocument(location);
}

// AFileName is both input and result and stays unchanged when false is returned. Only the name
// without its folder is compared, so a project is found after a move; with equal names in several
// tabs the first one wins.
bool TMainStyles::GetFullProjectFileNameIfOpened(QString& AFileName) const {
    if (!IsProjectFile(AFileName, true) || !Hooks.OpenProjectFileNames)
        return false;
    const QString name = QFileInfo(AFileName).fileName();
    for (const QString& open : Hooks.OpenProjectFileNames()) {
        if (QFileInfo(open).fileName().compare(name, Qt::CaseInsensitive) == 0) {
            AFileName = open;
            return true;
        }
    }
    return false;
}

void TMainStyles::ApplicationActivated(bool Active) {
    ApplicationIsActive = Active;
    if (Hooks.Log)
        Hooks.Log(Active ? QStringLiteral("Message: Application activate...")
                         : QStringLiteral("Message: Application inactivate..."));
}

void TMainStyles::UpdateFiles() {
    // Only records the request; no file is touched here.
    Needs_AfterApplicationActivateProcessing = true;
    NextAfterApplicationActivateProcessingTime = 0;
}

void TMainStyles::ToggleBasicDragDropMode() {
    BasicDragDropMode = !BasicDragDropMode;
}

// The bound lambdas hold Styles by reference, so it must outlive the bindings.
void BindStyleActions(TMainActionRegistry& Actions, TMainStyles& Styles) {
    Actions.Bind(QStringLiteral("Action_Call_Help"), [&Styles] { Styles.Help(); });
    Actions.Bind(QStringLiteral("Action_Project_UpdateFiles"), [&Styles] { Styles.UpdateFiles(); });
    Actions.Bind(QStringLiteral("Action_Mode_Presenter"), [&Styles] { Styles.TogglePresenterMode(); });
    Actions.Bind(QStringLiteral("Action_Mode_PresenterModeAlwaysToggleESCF5"),
                 [&Styles] { Styles.TogglePresenterModeAlwaysToggleESCF5(); });
}

} // namespace marlith
