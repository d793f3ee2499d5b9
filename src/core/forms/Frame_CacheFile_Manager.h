#pragma once

#include <QWidget>

class QGroupBox;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QTreeView;

namespace marlith {

class TCachedFileAccessManager;

// Whether a project is open: cache entries may not be deleted then (files
// of the project may be in use). The project layer installs the answer;
// until then no project is open.
using TCacheFrameProjectOpenProc = bool (*)();
void SetCacheFrameProjectOpenHook(TCacheFrameProjectOpenProc Proc);

// The settings page of one file cache: its folder, its entries with their
// statistics, used and free space and the two limits.
class TFrame_CacheFileManager : public QWidget {
    Q_OBJECT
public:
    // List columns.
    enum { ColLastUsage, ColUpdated, ColNumAccess, ColSize, ColDescription, ColFile, ColSource, ColCount };

    explicit TFrame_CacheFileManager(QWidget* Parent = nullptr);

    // Shows a manager (nullptr disables the page); the same manager again
    // only with DoRefresh.
    void AssignManager(TCachedFileAccessManager* aCachedFileAccessManager, bool DoRefresh);
    // Widens the columns whose captions do not fit them.
    void FitColumnsToCaptions();
    TCachedFileAccessManager* Manager() const { return FCachedFileAccessManager; }

    void Edit_CacheLocationExit();
    void Button_CacheLocation_BrowseClick();
    void SpinEdit_MaxCacheSizeMBExit();
    void SpinEdit_KeepFreeOnLocationExit();
    void Button_UpdateCacheClick();
    void PopupMenu_FileListPopup();
    void DeleteSelectedItems();
    // A double click on a header: that column sorts, again toggles the direction.
    void HeaderDoubleClick(int Column);

    QLineEdit* Edit_CacheLocation = nullptr;
    QPushButton* Button_CacheLocation_Browse = nullptr;
    QGroupBox* GroupBox_CachedFiles = nullptr;
    QTreeView* VirtualStringTree_CachedFiles = nullptr;
    QSpinBox* SpinEdit_MaxCacheSizeMB = nullptr;
    QSpinBox* SpinEdit_KeepFreeOnLocation = nullptr;
    QLineEdit* LabeledEdit_CacheUsed = nullptr;
    QLineEdit* LabeledEdit_FreeOnLocation = nullptr;
    QPushButton* Button_UpdateCache = nullptr;
    QMenu* PopupMenu_FileList = nullptr;
    QAction* MI_DeleteselectedItems = nullptr;

private:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    TCachedFileAccessManager* FCachedFileAccessManager = nullptr;
    QStandardItemModel* FModel = nullptr;
    bool Update_Rekursion = false;
    int FSortColumn = ColLastUsage;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

} // namespace marlith
