#pragma once

// The file explorer: a dockable tool window in which the operator browses
// the file system for projects, media and the program's other files. A
// favourites tree of links to the program's user folders, a location tree
// of the computer's folders, a file view with four view styles and an
// optional preview, a history of visited folders, and a filter page with
// the program's file types. Files are dragged from the view as a list of
// file URLs; the receiving windows take them as dropped files.

#include "core/Globale_Definitionen_FileTypes.h"
#include "ui/forms/Form_KTR_ToolsWindow.h"

#include <QIcon>
#include <QSet>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class QAbstractItemView;
class QComboBox;
class QFileInfo;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QSlider;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace marlith {

class TNamespace;

// The picture the file view and the preview show for a file at a size. The
// program's image thumbnails plug in here; without one every file shows its
// plain type icon. Called on the file model's worker thread as well as on
// the main thread: it must be safe to call from any thread.
using TExplorerThumbnailProc = std::function<QIcon(const QFileInfo& File, int Size)>;
void SetExplorerThumbnailProc(TExplorerThumbnailProc Proc);

enum class TExplorerViewStyle { Thumbnails, Report, List, Icons };

class TFormExplorer : public TFormKTRToolsWindow {
    Q_OBJECT
public:
    explicit TFormExplorer(QWidget* Owner = nullptr);
    ~TFormExplorer() override;

    // Queues a file or a folder ("/a/b/") to be shown; the next idle pass
    // shows its folder and selects the file.
    void OpenLocation(const QString& aLocation);
    // The one-time initialisation (settings, filter tree, favourites).
    void FinishInitialization();
    bool Initialized() const { return FInitialized; }
    void IdleAction(int64_t IdleTime) override;
    void FormWillBeClosed() override;
    void BeginUpdate() {}
    void EndUpdate() {}
    void WindowsColorsChanged() {}

    // Rebuilds the view's filter from the "All" and "Folders" buttons and
    // the checked file types.
    void UpdateFilterlist();
    // Creates the favourites folders and links to the program's user folders.
    void CheckForInstalledShows();
    // A link to Item in Folder (the favourites root when empty).
    void AddToFavorites(TNamespace& Item, const QString& Folder);

    QString PathForFavorites() const { return FPathForFavorites; }
    QString FavoritesFolder(const QString& Sub) const { return FPathForFavorites + Sub + QLatin1Char('/'); }
    // The view's filter text ("*.lnk;*.wav;") and the lower-case endings.
    QString ActiveFilterList() const { return FActiveFilterList; }
    QStringList ActiveFilterEndings() const;
    // The folder the file view shows ("" before the first navigation).
    QString ViewPath() const;
    // The file types as the explorer keeps them (InExplorerFilterlist is its own).
    const TFileTypeDescrArray& FileTypes() const { return FFileTypes; }
    void SetFileTypeInFilter(int Row, bool Checked);
    // The names the file view lists now (the model may still be loading).
    QStringList ListedNames() const;
    QStringList SelectedFiles() const;
    TExplorerViewStyle ViewStyle() const { return FViewStyle; }
    bool PreviewShown() const;

    // The controls (the window's parts, for the window and its tests).
    QTreeWidget* FilterTree() const { return VT_Filter; }
    QAbstractItemView* FileView() const;
    QTreeView* FavoritesTree() const { return FavoritesTreeView; }
    QTreeView* LocationTree() const { return LocationTreeView; }
    QToolButton* ButtonFolders() const { return SpeedButton_ShowFolders; }
    QToolButton* ButtonAll() const { return SpeedButton_ShowAllFiles; }
    QToolButton* ButtonShowTabs() const { return SpeedButton_ShowTabs; }
    QToolButton* ButtonViewStyle(TExplorerViewStyle Style) const;
    QToolButton* ButtonPreview() const { return SpeedButton_Viewstyle_Preview; }
    QSlider* ThumbSize() const { return TrackBar_ThumbSize; }
    // The search box: the view lists only the files whose name contains
    // its text (case-blind), among those the type filter lets through.
    QLineEdit* SearchBox() const { return Edit_Search; }
    QWidget* LeftPages() const;
    QString StatusText(int Panel) const;

    static constexpr const char* SettingsSection = "Explorer_ToolWindow";

Q_SIGNALS:
    // The file view finished listing a folder.
    void FolderListed(const QString& Folder);

private:
    void BuildControls();
    void BuildFilterTree();
    void RestoreSettings();
    void SaveSettings();
    void SetViewPath(const QString& Folder);
    // Shows the nearest existing folder above the shown one when that one
    // is no longer there.
    void LeaveFolderThatWent();
    void Populated(const QString& Folder);
    void SelectFileInView(const QString& File);
    void ApplyViewStyle();
    void ApplyIconSize();
    void FilterTreeChanged(QTreeWidgetItem* Item, int Column);
    void FavoritesClicked();
    void LocationChanged();
    void AddToHistory(const QString& Folder);
    void UpdateStatus();
    void LogExplorer(const QString& Text);

    // Controls.
    QScrollArea* ScrollBox = nullptr;
    QWidget* Panel_Explorer = nullptr;
    QComboBox* History = nullptr;
    QLineEdit* BreadcrumbBar = nullptr;
    QWidget* Panel_Left = nullptr;
    QTabWidget* PageControl_Left = nullptr;
    QSplitter* Splitter_Left = nullptr;
    QSplitter* Splitter_Favorites = nullptr;
    QTreeView* FavoritesTreeView = nullptr;
    QTreeView* LocationTreeView = nullptr;
    QTreeWidget* VT_Filter = nullptr;
    QSlider* TrackBar_ThumbSpacingX = nullptr;
    QSlider* TrackBar_ThumbSpacingY = nullptr;
    QSlider* TrackBar_ThumbInfoHeight = nullptr;
    QSlider* TrackBar_ThumbSize = nullptr;
    QToolButton* SpeedButton_ShowFolders = nullptr;
    QToolButton* SpeedButton_ShowAllFiles = nullptr;
    QToolButton* SpeedButton_ShowTabs = nullptr;
    QToolButton* SpeedButton_Viewstyle_Thumbnails = nullptr;
    QToolButton* SpeedButton_Viewstyle_Report = nullptr;
    QToolButton* SpeedButton_Viewstyle_List = nullptr;
    QToolButton* SpeedButton_Viewstyle_Icons = nullptr;
    QToolButton* SpeedButton_Viewstyle_Preview = nullptr;
    QLineEdit* Edit_Search = nullptr;
    QSplitter* Splitter_Preview = nullptr;
    QStackedWidget* ViewStack = nullptr;
    QListView* FileListView = nullptr;
    QTreeView* FileReportView = nullptr;
    QLabel* PreviewArea = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QFileSystemModel* FileModel = nullptr;
    QFileSystemModel* FolderModel = nullptr;
    QFileSystemModel* FavoritesModel = nullptr;

    // State.
    int64_t NextIdleAction = 0;
    bool NeedsAdjustIconSizeSettings = false;
    bool NeedsUpdateFilterList = false;
    bool FInIdleAction = false;
    bool FInFilterChange = false;
    bool FInitialized = false;
    bool FPreviewApplied = false;
    QSet<QString> FActiveFilterStringList;
    QString FActiveFilterList;
    double FolderTree_Directory_HeightFactor = 0.5;
    int FPreviewAreaWidth = 0;
    QString NextFile;
    QString NextDestination;
    QString FPathForFavorites;
    TFileTypeDescrArray FFileTypes;
    TExplorerViewStyle FViewStyle = TExplorerViewStyle::Thumbnails;
};

} // namespace marlith
