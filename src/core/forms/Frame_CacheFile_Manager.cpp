#include "core/forms/Frame_CacheFile_Manager.h"

#include "core/CachedFile_Manager.h"
#include "core/Global_Log.h"
#include "core/MessageBox.h"
#include "core/ProgramHooks.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <atomic>

namespace marlith {

namespace cache_frame_detail {

std::atomic<TCacheFrameProjectOpenProc> ProjectOpenProc{nullptr};
const THookProbe ProjectOpenProcHook("TFrame_CacheFileManager", "ProjectOpenHook",
                                     [] { return ProjectOpenProc.load() != nullptr; });

void FrameLog(const QString& Text) {
    CallLogHook(Text, true, QStringLiteral("KTR Cache-file manager"), false);
}

QString DateText(const QDateTime& Time) {
    return Time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// Cells carry what they sort by: dates as dates, numbers as numbers and
// texts ignoring case.
constexpr int SortRole = Qt::UserRole;
constexpr int FileNameRole = Qt::UserRole + 1;

// Dates and texts sort newest / last first in ascending order, numbers
// smallest first.
class TCacheCell final : public QStandardItem {
public:
    TCacheCell(const QString& Text, bool Negate) : QStandardItem(Text), FNegate(Negate) {}
    bool operator<(const QStandardItem& Other) const override {
        const QPartialOrdering order = QVariant::compare(data(SortRole), Other.data(SortRole));
        return FNegate ? order == QPartialOrdering::Greater : order == QPartialOrdering::Less;
    }

private:
    bool FNegate;
};

QStandardItem* Cell(const QString& Text, const QVariant& SortValue, bool Right = false) {
    auto* item = new TCacheCell(Text, !Right);
    item->setEditable(false);
    item->setData(SortValue, SortRole);
    if (Right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace cache_frame_detail

using namespace cache_frame_detail;

void SetCacheFrameProjectOpenHook(TCacheFrameProjectOpenProc Proc) {
    ProjectOpenProc.store(Proc);
}

TFrame_CacheFileManager::TFrame_CacheFileManager(QWidget* Parent) : QWidget(Parent) {
    auto* layout = new QVBoxLayout(this);

    auto* locationBox = new QGroupBox(tr("Cache location"), this);
    locationBox->setObjectName(QStringLiteral("GroupBox_Caching_ExplorerViewer"));
    auto* locationLayout = new QHBoxLayout(locationBox);
    Edit_CacheLocation = new QLineEdit(locationBox);
    Edit_CacheLocation->setToolTip(tr("Enter the new location for files to cache"));
    Edit_CacheLocation->installEventFilter(this);
    Button_CacheLocation_Browse = new QPushButton(QStringLiteral("..."), locationBox);
    Button_CacheLocation_Browse->setToolTip(tr("Browse to the new location"));
    locationLayout->addWidget(Edit_CacheLocation, 1);
    locationLayout->addWidget(Button_CacheLocation_Browse);
    layout->addWidget(locationBox);

    GroupBox_CachedFiles = new QGroupBox(tr("Cached files"), this);
    auto* filesLayout = new QVBoxLayout(GroupBox_CachedFiles);
    VirtualStringTree_CachedFiles = new QTreeView(GroupBox_CachedFiles);
    VirtualStringTree_CachedFiles->setRootIsDecorated(false);
    VirtualStringTree_CachedFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VirtualStringTree_CachedFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    VirtualStringTree_CachedFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    FModel = new QStandardItemModel(0, ColCount, this);
    FModel->setSortRole(SortRole);
    const struct {
        const char* Caption;
        const char* Hint;
        int Width;
    } columns[ColCount] = {
        {"Last usage",
         "When was this file accessed the last time (Oldest entries are deleted first if cache becomes too big)", 120},
        {"Updated", "When was the cache-file created/updated the last time", 120},
        {"Num access", "How often this file was accessed", 40},
        {"Size", "Size of the cache-file (Not the source-file)", 70},
        {"Description", "Name of the cache-file", 120},
        {"File", "", 300},
        {"Source", "The source file, which is cached", 300},
    };
    for (int c = 0; c < ColCount; ++c) {
        auto* header = new QStandardItem(tr(columns[c].Caption));
        header->setToolTip(tr(columns[c].Hint));
        if (c == ColNumAccess || c == ColSize)
            header->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        FModel->setHorizontalHeaderItem(c, header);
    }
    VirtualStringTree_CachedFiles->setModel(FModel);
    for (int c = 0; c < ColCount; ++c)
        VirtualStringTree_CachedFiles->setColumnWidth(c, columns[c].Width);
    filesLayout->addWidget(VirtualStringTree_CachedFiles);
    layout->addWidget(GroupBox_CachedFiles, 1);

    auto* settingsBox = new QGroupBox(this);
    settingsBox->setObjectName(QStringLiteral("GroupBox_CacheSettings"));
    auto* grid = new QGridLayout(settingsBox);
    auto* maxLabel = new QLabel(tr("Maximum (MB)"), settingsBox);
    maxLabel->setToolTip(tr("Set the maximum size of this cache"));
    SpinEdit_MaxCacheSizeMB = new QSpinBox(settingsBox);
    SpinEdit_MaxCacheSizeMB->setRange(0, 0x7FFFFFFF);
    SpinEdit_MaxCacheSizeMB->setToolTip(tr("Set the maximum cache-size"));
    auto* freeLabel = new QLabel(tr("Keep free (MB)"), settingsBox);
    freeLabel->setToolTip(tr("Set the maximum size of this cache"));
    SpinEdit_KeepFreeOnLocation = new QSpinBox(settingsBox);
    SpinEdit_KeepFreeOnLocation->setRange(0, 0x7FFFFFFF);
    SpinEdit_KeepFreeOnLocation->setToolTip(tr("Set the size of free space to keep on location"));
    LabeledEdit_CacheUsed = new QLineEdit(settingsBox);
    LabeledEdit_CacheUsed->setReadOnly(true);
    LabeledEdit_FreeOnLocation = new QLineEdit(settingsBox);
    LabeledEdit_FreeOnLocation->setReadOnly(true);
    Button_UpdateCache = new QPushButton(tr("Update"), settingsBox);
    Button_UpdateCache->setToolTip(tr("Update all cache-entrys"));
    grid->addWidget(maxLabel, 0, 0);
    grid->addWidget(SpinEdit_MaxCacheSizeMB, 0, 1);
    grid->addWidget(freeLabel, 1, 0);
    grid->addWidget(SpinEdit_KeepFreeOnLocation, 1, 1);
    grid->addWidget(new QLabel(tr("Used cache:"), settingsBox), 0, 2);
    grid->addWidget(LabeledEdit_CacheUsed, 0, 3);
    grid->addWidget(new QLabel(tr("Free space:"), settingsBox), 1, 2);
    grid->addWidget(LabeledEdit_FreeOnLocation, 1, 3);
    grid->addWidget(Button_UpdateCache, 0, 4, 2, 1);
    layout->addWidget(settingsBox);

    PopupMenu_FileList = new QMenu(this);
    MI_DeleteselectedItems = PopupMenu_FileList->addAction(tr("Delete"));
    MI_DeleteselectedItems->setToolTip(tr("Delete selected files"));

    connect(Edit_CacheLocation, &QLineEdit::editingFinished, this, [this] { Edit_CacheLocationExit(); });
    connect(Button_CacheLocation_Browse, &QPushButton::clicked, this, [this] { Button_CacheLocation_BrowseClick(); });
    connect(SpinEdit_MaxCacheSizeMB, &QSpinBox::editingFinished, this, [this] { SpinEdit_MaxCacheSizeMBExit(); });
    connect(SpinEdit_KeepFreeOnLocation, &QSpinBox::editingFinished, this,
            [this] { SpinEdit_KeepFreeOnLocationExit(); });
    connect(Button_UpdateCache, &QPushButton::clicked, this, [this] { Button_UpdateCacheClick(); });
    connect(MI_DeleteselectedItems, &QAction::triggered, this, [this] { DeleteSelectedItems(); });
    connect(VirtualStringTree_CachedFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        PopupMenu_FileListPopup();
        PopupMenu_FileList->popup(VirtualStringTree_CachedFiles->viewport()->mapToGlobal(Pos));
    });
    connect(VirtualStringTree_CachedFiles->header(), &QHeaderView::sectionDoubleClicked, this,
            [this](int Column) { HeaderDoubleClick(Column); });
    setEnabled(false);
}

bool TFrame_CacheFileManager::eventFilter(QObject* Watched, QEvent* Event) {
    // Enter in the location field takes the location at once; editingFinished
    // comes too, but finds the location unchanged then.
    if (Watched == Edit_CacheLocation && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            Edit_CacheLocationExit();
    }
    return QWidget::eventFilter(Watched, Event);
}

void TFrame_CacheFileManager::AssignManager(TCachedFileAccessManager* aCachedFileAccessManager, bool DoRefresh) {
    if (aCachedFileAccessManager == FCachedFileAccessManager && !DoRefresh && aCachedFileAccessManager)
        return;
    FileCheckCounter.fetch_add(1);
    VirtualStringTree_CachedFiles->setUpdatesEnabled(false);
    Edit_CacheLocation->clear();
    FModel->removeRows(0, FModel->rowCount());
    FCachedFileAccessManager = aCachedFileAccessManager;
    TCachedFileAccessManager* m = FCachedFileAccessManager;
    if (m) {
        setEnabled(true);
        Edit_CacheLocation->setText(m->CacheLocation());
        // Loader threads may add entries meanwhile: the walk holds the lock.
        m->Enter_Access_CS();
        const int count = m->GetFileInfosCount();
        for (int i = 0; i < count; ++i) {
            TCachedFileInfos* e = m->GetFileInfos_ByIndex(i);
            if (!e)
                continue;
            const bool cached = e->File_IsCachedFile();
            QList<QStandardItem*> row;
            row << Cell(DateText(e->LastAccess()), e->LastAccess())
                << Cell(DateText(e->LastUpdate()), e->LastUpdate())
                << Cell(QString::number(e->NumAccess()), e->NumAccess(), true)
                << Cell(QString::number(e->File_Size() / 1024) + QStringLiteral(" KB"), qlonglong(e->File_Size()), true)
                << Cell(e->Description().isEmpty() ? tr("File infos") : e->Description(), e->Description().toLower())
                << Cell(cached ? e->FileNameWithoutPath() : QStringLiteral("-"), e->FileNameWithoutPath().toLower())
                << Cell(cached ? e->SourceFileName() : e->FileName(), e->SourceFileName().toLower());
            row[0]->setData(e->FileName(), FileNameRole);
            FModel->appendRow(row);
            if (i % 10 == 0 || i == count - 1)
                FrameLog(QStringLiteral("Reading cache-list: ") + m->CacheFilePrefix() + QStringLiteral(" (") +
                         QString::number(i + 1) + QStringLiteral(" of ") + QString::number(count) +
                         QStringLiteral(" entries)"));
        }
        m->Leave_Access_CS();
        FrameLog(QStringLiteral("Reading cache-list OK"));
        FModel->sort(FSortColumn, FSortOrder);
    } else {
        setEnabled(false);
    }
    VirtualStringTree_CachedFiles->setUpdatesEnabled(true);
    FileCheckCounter.fetch_sub(1);
    if (m) {
        GroupBox_CachedFiles->setTitle(tr("Cached files (%1)").arg(FModel->rowCount()));
        LabeledEdit_FreeOnLocation->setText(m->FreeSpace_LocationInfo());
        LabeledEdit_FreeOnLocation->setToolTip(m->FreeSpace_AllDrivesInfo());
        LabeledEdit_CacheUsed->setText(BytesToInfoStr(m->CachedBytes_Total()));
        SpinEdit_MaxCacheSizeMB->setValue(int(std::min<uint64_t>(m->MaxMBytesToStore(), 0x7FFFFFFF)));
        SpinEdit_KeepFreeOnLocation->setValue(int(std::min<uint64_t>(m->MinMBytesToKeepFree(), 0x7FFFFFFF)));
    } else {
        GroupBox_CachedFiles->setTitle(tr("Cached files"));
        LabeledEdit_FreeOnLocation->clear();
        LabeledEdit_CacheUsed->clear();
    }
}

void TFrame_CacheFileManager::Edit_CacheLocationExit() {
    TCachedFileAccessManager* m = FCachedFileAccessManager;
    if (!m)
        return;
    QString text = Edit_CacheLocation->text().trimmed();
    const int slash = text.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? text.left(slash + 1) : text;
    const QString current = m->CacheLocation();
    const QFileInfo info(QDir::cleanPath(folder));
    const bool usable =
        !folder.isEmpty() && (info.isDir() || (QFileInfo(info.absolutePath()).isDir() && QDir().mkdir(folder)));
    if (QString::compare(folder, current, Qt::CaseInsensitive) == 0 || !usable) {
        Edit_CacheLocation->setText(current);
        return;
    }
    m->SetCacheLocation(folder);
    AssignManager(m, true);
}

void TFrame_CacheFileManager::Button_CacheLocation_BrowseClick() {
    if (!FCachedFileAccessManager)
        return;
    const QString chosen =
        QFileDialog::getExistingDirectory(this, tr("Cache location"), Edit_CacheLocation->text());
    if (chosen.isEmpty())
        return;
    Edit_CacheLocation->setText(chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/'));
    Edit_CacheLocationExit();
}

void TFrame_CacheFileManager::SpinEdit_MaxCacheSizeMBExit() {
    if (FCachedFileAccessManager)
        FCachedFileAccessManager->SetMaxMBytesToStore(uint64_t(SpinEdit_MaxCacheSizeMB->value()));
}

void TFrame_CacheFileManager::SpinEdit_KeepFreeOnLocationExit() {
    if (FCachedFileAccessManager)
        FCachedFileAccessManager->SetMinMBytesToKeepFree(uint64_t(SpinEdit_KeepFreeOnLocation->value()));
}

void TFrame_CacheFileManager::Button_UpdateCacheClick() {
    if (Update_Rekursion || !FCachedFileAccessManager)
        return;
    Update_Rekursion = true;
    FCachedFileAccessManager->Update(false);
    AssignManager(FCachedFileAccessManager, true);
    Update_Rekursion = false;
}

void TFrame_CacheFileManager::PopupMenu_FileListPopup() {
    const TCacheFrameProjectOpenProc projectOpen = ProjectOpenProc.load();
    const bool selected = VirtualStringTree_CachedFiles->selectionModel() &&
                          !VirtualStringTree_CachedFiles->selectionModel()->selectedRows().isEmpty();
    MI_DeleteselectedItems->setEnabled(selected && !(projectOpen && projectOpen()));
}

void TFrame_CacheFileManager::DeleteSelectedItems() {
    TCachedFileAccessManager* m = FCachedFileAccessManager;
    if (Update_Rekursion || !m)
        return;
    PopupMenu_FileListPopup();
    if (!MI_DeleteselectedItems->isEnabled())
        return;
    if (KTRMessageBox(tr("Really delete all selected cache-files from HD and cache-list?"), tr("Confirm delete"),
                      MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    Update_Rekursion = true;
    FileCheckCounter.fetch_add(1);
    // The rows name their entries by file name; the entries are looked up
    // again under the lock, so that entries removed meanwhile are skipped.
    QStringList names;
    for (const QModelIndex& index : VirtualStringTree_CachedFiles->selectionModel()->selectedRows(0))
        names << index.data(FileNameRole).toString();
    m->Enter_Access_CS();
    for (const QString& name : names) {
        for (int i = 0; i < m->GetFileInfosCount(); ++i) {
            TCachedFileInfos* e = m->GetFileInfos_ByIndex(i);
            if (e && e->FileName() == name) {
                FrameLog(QStringLiteral("Deleting cache-entry: ") + e->FileNameWithoutPath());
                m->DeleteFileInfos(e, i);
                break;
            }
        }
    }
    m->Leave_Access_CS();
    AssignManager(m, true);
    FileCheckCounter.fetch_sub(1);
    Update_Rekursion = false;
}

void TFrame_CacheFileManager::HeaderDoubleClick(int Column) {
    if (Column < 0 || Column >= ColCount)
        return;
    if (Column == FSortColumn)
        FSortOrder = FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        FSortColumn = Column;
    FModel->sort(FSortColumn, FSortOrder);
    VirtualStringTree_CachedFiles->header()->setSortIndicator(FSortColumn, FSortOrder);
    VirtualStringTree_CachedFiles->header()->setSortIndicatorShown(true);
}

} // namespace marlith
