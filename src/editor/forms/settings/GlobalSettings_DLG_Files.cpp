// The file pages: links of the program's file types, the search path and
// the file caches with the drives on which waveform overviews are made.

#include "core/CachedFile_Manager.h"
#include "core/GlobalRegistry_Manager.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "core/SearchPath_Manager.h"
#include "core/forms/Frame_CacheFile_Manager.h"
#include "editor/forms/settings/GlobalSettings_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace marlith {

namespace {

// The row of the file-type table an item stands for.
constexpr int FileTypeRowRole = Qt::UserRole + 1;

// True for containers as well as for single endings. BuildFileTypeTree gives all of these a check
// box, while LinkableFileRow picks the ones that are passed to the registry.
bool LinkableRow(const TFileTypeDescr& Row) {
    return Row.Attributes.Contains(ftaIsLinkable);
}

// A container only groups other rows, so its own check box never leads to a link; the rows below
// it are linked one by one.
bool LinkableFileRow(const TFileTypeDescr& Row) {
    return LinkableRow(Row) && !Row.Attributes.Contains(ftaIsContainer);
}

// The drives check list as the media manager fills and reads it.
class TDrivesCheckList final : public TMediaCheckList {
public:
    explicit TDrivesCheckList(QListWidget* List) : fList(List) {}
    // Rebuilds the list from nothing, one unchecked item per line. Each item belongs to fList from
    // its construction on, so setting its flags and check state already sends itemChanged. The
    // caller has to hold FDrivesFilling meanwhile, as ShowDrivesList does.
    void SetLines(const QStringList& Lines) override {
        fList->clear();
        for (const QString& line : Lines) {
            auto* item = new QListWidgetItem(line, fList);
            // ItemIsSelectable is left out on purpose of these flags: a drive can be ticked but
            // not highlighted.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    int Count() const override { return fList->count(); }
    // Index has to lie in 0..Count()-1, because QListWidget::item returns null outside that range
    // and the result is used directly. The same holds for SetChecked.
    bool Checked(int Index) const override { return fList->item(Index)->checkState() == Qt::Checked; }
    void SetChecked(int Index, bool Value) override {
        fList->item(Index)->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
    }

private:
    // Borrowed from the dialog, not owned; the adapter itself lives on the stack for one pass over
    // the list.
    QListWidget* fList;
};

// Name and Frame become the object names of the tab page and of the frame on it, Caption is the
// text on the tab.
struct TCachePage {
    const char* Name;
    const char* Caption;
    const char* Frame;
};
// The position in this table is the page's number everywhere: the tab index, the index into
// Frame_CacheFileManager, the argument of the CacheManager hook and the index of the refresh flag
// in ShowCachePage. A new or moved row needs all four to follow.
constexpr TCachePage CachePages[] = {
    {"TabSheet_Caching_CacheFiles_ExplorerViewer", "File informations",
     "Frame_CacheFileManager_FileInformations"},
    {"TabSheet_Caching_CacheFiles_ScreenTextures", "Screen textures", "Frame_CacheFiles_ScreenTextures"},
    {"TabSheet_Caching_AudioGraphicData", "Audio graphicdata",
     "Frame_CacheFileManager_AudioGraphicDataFiles"},
};

} // namespace

// Creates the controls and their connections, without contents: LoadFilePages, ShowCachePage and
// ShowDrivesList fill them later. It is meant to run once, since each call puts new layouts and
// controls on the same tab sheets.
void TForm_GlobalSettingsDLG::BuildFilePages() {
    // "Associations"
    auto* group = new QGroupBox(QStringLiteral(" Select file-types to associate"), TabSheet_FileAssociations);
    (new QVBoxLayout(TabSheet_FileAssociations))->addWidget(group);
    VirtualStringTree_LinkedFileTypes = new QTreeWidget(group);
    VirtualStringTree_LinkedFileTypes->setObjectName(QStringLiteral("VirtualStringTree_LinkedFileTypes"));
    VirtualStringTree_LinkedFileTypes->setHeaderLabels({QStringLiteral("Description"),
                                                        QStringLiteral("Ending"), QStringLiteral("Linked to"),
                                                        QStringLiteral("Content")});
    VirtualStringTree_LinkedFileTypes->setColumnWidth(0, 200);
    (new QVBoxLayout(group))->addWidget(VirtualStringTree_LinkedFileTypes);
    // A click on a group makes Qt set the check state of its checkable children, and each child
    // then sends its own itemChanged. So a group needs no loop here: every ending below it arrives
    // as a separate item.
    connect(VirtualStringTree_LinkedFileTypes, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* Item, int Col) {
                // Only the operator's clicks link, not the tree's build.
                if (Col != 0 || FFileTypeRekursion || !isVisible())
                    return;
                // Raised while the click is worked on, so that changes made to the tree by the two
                // calls below don't enter this handler again.
                FFileTypeRekursion = true;
                // Called before ApplyFileTypeLink, while the table of known types still holds the
                // state from before the click.
                FileTypeAboutToChange(Item->data(0, FileTypeRowRole).toInt());
                ApplyFileTypeLink(Item);
                FFileTypeRekursion = false;
            });

    // "Search-path"
    auto* pathLayout = new QVBoxLayout(TabSheet_SearchPath);
    pathLayout->addWidget(
        new QLabel(QStringLiteral("List of directorys in which to search for files:"), TabSheet_SearchPath));
    Memo_SearchPath = new QPlainTextEdit(TabSheet_SearchPath);
    Memo_SearchPath->setObjectName(QStringLiteral("Memo_SearchPath"));
    pathLayout->addWidget(Memo_SearchPath, 1);
    Button_AddPath = new QPushButton(QStringLiteral("Add directory..."), TabSheet_SearchPath);
    Button_AddPath->setObjectName(QStringLiteral("Button_AddPath"));
    pathLayout->addWidget(Button_AddPath, 0, Qt::AlignLeft);
    // The operator picks any file and its folder is what counts. The dialog starts in the folder
    // used last, or in the projects folder as long as none has been used. Cancelling returns an
    // empty name and changes neither the memo nor the remembered folder.
    connect(Button_AddPath, &QPushButton::clicked, this, [this] {
        QString start = FLastSearchPathFolder;
        if (start.isEmpty() && FDialog->Hooks().ProjectsFolder)
            start = FDialog->Hooks().ProjectsFolder();
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("Select any directory to add to search-path"),
                                         start, QStringLiteral("Any file (*)"));
        if (!file.isEmpty()) {
            FLastSearchPathFolder = QFileInfo(file).absolutePath();
            AddSearchPathOfFile(file);
        }
    });

    // "Caching"
    PageControl_Caching = new QTabWidget(TabSheet_FileCaching);
    PageControl_Caching->setObjectName(QStringLiteral("PageControl_Caching"));
    (new QVBoxLayout(TabSheet_FileCaching))->addWidget(PageControl_Caching);
    // The cache pages are added first, so that their tab indexes 0 to 2 equal their indexes in
    // CachePages.
    for (size_t i = 0; i < std::size(CachePages); ++i) {
        QWidget* page =
            AddPage(PageControl_Caching, CachePages[i].Name, QLatin1String(CachePages[i].Caption));
        auto* frame = new TFrame_CacheFileManager(page);
        frame->setObjectName(QLatin1String(CachePages[i].Frame));
        (new QVBoxLayout(page))->addWidget(frame);
        Frame_CacheFileManager[i] = frame;
    }
    // Only the first frame gets this addition. It is appended to the existing tool tip, so it
    // belongs here, where it runs once, and not in ShowCachePage, which would lengthen the text on
    // each visit.
    if (auto* model = qobject_cast<QStandardItemModel*>(
            Frame_CacheFileManager[0]->VirtualStringTree_CachedFiles->model()))
        if (QStandardItem* h = model->horizontalHeaderItem(TFrame_CacheFileManager::ColDescription))
            h->setToolTip(h->toolTip() + QStringLiteral(" / image size"));
    // Connected after the loop, when all frames exist, because ShowCachePage reads
    // Frame_CacheFileManager and adding the first tab already changes the current index.
    connect(PageControl_Caching, &QTabWidget::currentChanged, this, [this] { ShowCachePage(); });
    // Opening the caching sheet from another main page leaves the inner tab index as it was, so
    // the connection above stays silent and the visible cache has to be shown from here.
    connect(PageControl_GlobalSettings, &QTabWidget::currentChanged, this, [this] {
        if (ActiveMainPage() == TabSheet_FileCaching)
            ShowCachePage();
    });

    // This tab stands behind the cache pages with index 3. ShowCachePage finds no row for it in
    // CachePages and returns.
    QWidget* sources = AddPage(PageControl_Caching, "TabSheet_Caching_AudioGraphicDataSources",
                               QStringLiteral("Audio graphicdata Sources"));
    auto* sourcesLayout = new QVBoxLayout(sources);
    auto* drives =
        new QGroupBox(QStringLiteral("Auto create audio graphic data for checked drives"), sources);
    drives->setToolTip(
        QStringLiteral("If a used audio-file ist stored an a selected drive, automatically start to "
                       "create audi graphic data for it..."));
    sourcesLayout->addWidget(drives);
    auto* drivesLayout = new QVBoxLayout(drives);
    CheckListBox_AudioGraphicDataSources = new QListWidget(drives);
    CheckListBox_AudioGraphicDataSources->setObjectName(
        QStringLiteral("CheckListBox_AudioGraphicDataSources"));
    drivesLayout->addWidget(CheckListBox_AudioGraphicDataSources, 1);
    auto* row = new QHBoxLayout;
    Button_AudioGraphicDataSources_ScanDrives = new QPushButton(QStringLiteral("Update drives list"), drives);
    Button_AudioGraphicDataSources_ScanDrives->setObjectName(
        QStringLiteral("Button_AudioGraphicDataSources_ScanDrives"));
    Button_AudioGraphicDataSources_Default = new QPushButton(QStringLiteral("Default"), drives);
    Button_AudioGraphicDataSources_Default->setObjectName(
        QStringLiteral("Button_AudioGraphicDataSources_Default"));
    row->addWidget(Button_AudioGraphicDataSources_ScanDrives);
    row->addWidget(Button_AudioGraphicDataSources_Default);
    row->addStretch(1);
    drivesLayout->addLayout(row);
    // A tick acts at once. ImmediateChanged runs before the ticks are handed over, so it still
    // meets the media manager's old drive choice.
    connect(CheckListBox_AudioGraphicDataSources, &QListWidget::itemChanged, this, [this] {
        if (!FDrivesFilling) {
            ImmediateChanged(igDrives);
            CheckListBox_AudioGraphicDataSourcesClickCheck();
        }
    });
    // Ticks are handed to the manager as they are made, so rebuilding the list after the scan
    // shows the manager's state and drops no pending input.
    connect(Button_AudioGraphicDataSources_ScanDrives, &QPushButton::clicked, this, [this] {
        if (TGlobalMediaManager* m = FDialog->MediaManager())
            m->DrivesList_Update();
        ShowDrivesList();
    });
    // The same order as for a tick: ImmediateChanged first, then the manager is altered, and the
    // list is drawn again from its new state.
    connect(Button_AudioGraphicDataSources_Default, &QPushButton::clicked, this, [this] {
        ImmediateChanged(igDrives);
        if (TGlobalMediaManager* m = FDialog->MediaManager())
            m->AudioGraphicData_AllowedDrive_SetToDefault();
        ShowDrivesList();
    });
}

// Fills the pages from their owners. Without a search path manager the memo is emptied and, like
// its button, disabled.
void TForm_GlobalSettingsDLG::LoadFilePages(bool Showing) {
    // Building the tree asks the registry about every linkable ending, so a call with Showing set
    // keeps the existing tree.
    if (!Showing)
        BuildFileTypeTree();
    TSearchPathManager* path = FDialog->SearchPath();
    Memo_SearchPath->setPlainText(path ? path->SearchPath() : QString());
    Memo_SearchPath->setEnabled(path != nullptr);
    Button_AddPath->setEnabled(path != nullptr);
    // While the dialog is hidden or another page is open, the caches are left alone; the tab
    // connections load them when the page is opened.
    if (isVisible() && ActiveMainPage() == TabSheet_FileCaching)
        ShowCachePage();
}

// Turns the flat table into a tree by its Treelevel. With levels 0, 1, 1, 0 the first row becomes
// a top item, the next two its children, and the last one closes that group and is a top item
// again. The guard stays up throughout, as each text and check state set here sends itemChanged.
void TForm_GlobalSettingsDLG::BuildFileTypeTree() {
    FFileTypeRekursion = true;
    QTreeWidget& tree = *VirtualStringTree_LinkedFileTypes;
    tree.clear();
    TGlobalRegistryManager* registry = FDialog->Registry();
    const TFileTypeDescrArray& rows = KnownFileTypes();
    QTreeWidgetItem* parent = nullptr;
    QTreeWidgetItem* last = nullptr;
    int level = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const TFileTypeDescr& row = rows[i];
        // A deeper row opens a group below the row just added. The table has to rise one level at
        // a time, since the loop below goes up one parent for each level dropped.
        if (row.Treelevel > level && last) {
            parent = last;
            level = row.Treelevel;
        }
        // A group closes one level per drop; the check state of a group
        // follows its children (checked, unchecked or mixed).
        while (row.Treelevel < level && parent) {
            parent = parent->parent();
            --level;
        }
        level = row.Treelevel;
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
        // The row number ties the item to KnownFileTypes; the click handler and ApplyFileTypeLink
        // rely on it, so the table's order must not change while the tree stands.
        item->setData(0, FileTypeRowRole, i);
        item->setText(0, row.Descr);
        item->setText(1, row.Ending);
        if (LinkableRow(row)) {
            Qt::ItemFlags flags = item->flags() | Qt::ItemIsUserCheckable;
            if (row.Attributes.Contains(ftaIsContainer))
                flags |= Qt::ItemIsAutoTristate;
            item->setFlags(flags);
            // Setting a state is what makes Qt draw the box at all; rows that can't be linked get
            // none.
            item->setCheckState(0, Qt::Unchecked);
        }
        if (LinkableFileRow(row) && registry) {
            // This call has to come before the two texts below: it leaves what it read in the
            // registry object's fields, where the next row's call replaces it.
            const bool linked = registry->IsLinkedToApplication(row);
            item->setCheckState(0, linked ? Qt::Checked : Qt::Unchecked);
            item->setText(2, registry->IsLinkedToApplication_ReadStringValue);
            item->setText(3, registry->IsLinkedToApplication_ReadStringValue_OutReaded);
        }
        last = item;
    }
    tree.expandAll();
    FFileTypeRekursion = false;
}

// Stores the item's tick in the table and passes that row to the registry. Containers and rows
// that can't be linked only raise the flag at the end. Without a registry the table is still
// updated.
void TForm_GlobalSettingsDLG::ApplyFileTypeLink(QTreeWidgetItem* Item) {
    const int index = Item->data(0, FileTypeRowRole).toInt();
    const TFileTypeDescrArray& rows = KnownFileTypes();
    if (index >= 0 && index < rows.size() && LinkableFileRow(rows[index])) {
        SetKnownFileTypeLinked(index, Item->checkState(0) == Qt::Checked);
        if (TGlobalRegistryManager* registry = FDialog->Registry())
            registry->LinkToApplication(KnownFileTypes()[index]);
    }
    FNeeds_Update_Associations = true;
}

// Only the memo changes here; the search path manager receives the new line with the rest of the
// text in ApplyFilePages.
void TForm_GlobalSettingsDLG::AddSearchPathOfFile(const QString& FileName) {
    Memo_SearchPath->appendPlainText(SearchPathLineOfFile(FileName));
}

// Hands over the search path each time, the file types only after a change. A search path that
// can't be saved is reported, and the associations are still carried out.
void TForm_GlobalSettingsDLG::ApplyFilePages() {
    TSearchPathManager* path = FDialog->SearchPath();
    if (path && !path->SetSearchPath(Memo_SearchPath->toPlainText()))
        TellSearchPathNotSaved();
    if (FNeeds_Update_Associations) {
        FFileTypeRekursion = true;
        // Links every row anew, not just the clicked ones, so the registry matches the whole tree
        // afterwards.
        for (QTreeWidgetItemIterator it(VirtualStringTree_LinkedFileTypes); *it; ++it)
            ApplyFileTypeLink(*it);
        FFileTypeRekursion = false;
        if (TGlobalRegistryManager* registry = FDialog->Registry())
            registry->LinkToApplication_Marlith2_CompatibleFileTypes(false);
        // Must follow the loop, because each ApplyFileTypeLink sets this flag again.
        FNeeds_Update_Associations = false;
    }
}

// Brings the visible cache page up to date. It may be called for any tab: no current tab (-1) and
// the drives tab (3) fall outside the table and do nothing.
void TForm_GlobalSettingsDLG::ShowCachePage() {
    const int page = PageControl_Caching->currentIndex();
    if (page < 0 || page >= int(std::size(CachePages)))
        return;
    TFrame_CacheFileManager* frame = Frame_CacheFileManager[size_t(page)];
    // In the order of CachePages: thumbnails for page 0, textures for page 1, audio graphic data
    // for page 2.
    bool* refresh[] = {&FDialog->Refresh_CachedThumbnails, &FDialog->Refresh_CachedTextures,
                       &FDialog->Refresh_AudioGraphiData};
    if (auto* model = qobject_cast<QStandardItemModel*>(frame->VirtualStringTree_CachedFiles->model())) {
        if (page < 2)
            if (QStandardItem* h = model->horizontalHeaderItem(TFrame_CacheFileManager::ColSize))
                h->setText(QStringLiteral("Size (source)"));
        if (page == 0)
            frame->VirtualStringTree_CachedFiles->setColumnWidth(TFrame_CacheFileManager::ColFile, 30);
        frame->FitColumnsToCaptions();
    }
    const TGlobalSettingsDialogHooks& h = FDialog->Hooks();
    // The flag tells the frame whether its files changed since the last visit. It is cleared right
    // after, so returning to an unchanged page passes false. Without the hook the frame gets no
    // manager.
    frame->AssignManager(h.CacheManager ? h.CacheManager(page) : nullptr, *refresh[page]);
    *refresh[page] = false;
}

// Shows the manager's drives and ticks. FDrivesFilling covers the whole fill, as otherwise the
// first itemChanged would write a half-built list back into the manager. Without a manager the
// list is empty.
void TForm_GlobalSettingsDLG::ShowDrivesList() {
    FDrivesFilling = true;
    TDrivesCheckList list(CheckListBox_AudioGraphicDataSources);
    if (TGlobalMediaManager* m = FDialog->MediaManager())
        m->AudioGraphicData_DrivesListToCheckListBox(&list);
    else
        CheckListBox_AudioGraphicDataSources->clear();
    FDrivesFilling = false;
}

// Hands over the ticks of the whole list, not just the changed one, so the list has to be
// completely filled when this runs.
void TForm_GlobalSettingsDLG::CheckListBox_AudioGraphicDataSourcesClickCheck() {
    TDrivesCheckList list(CheckListBox_AudioGraphicDataSources);
    if (TGlobalMediaManager* m = FDialog->MediaManager())
        m->AudioGraphicData_CheckListBoxToDrivesList(&list);
}

} // namespace marlith
