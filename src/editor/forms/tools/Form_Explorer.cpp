/*
 * Implements a file explorer window: favourites and folder trees on the left, a file list in
 * several view styles with an optional preview on the right, and a file type filter. Most user
 * actions only store a wish, such as NextDestination or a "Needs" flag, and IdleAction carries it
 * out on its next pass. The first idle pass also runs FinishInitialization, which restores the
 * saved state. SetViewPath is the single place that changes the shown folder, and it keeps both
 * file views, the path field, the history and the folder tree in step. A file to be selected waits
 * in NextFile until the model reports its folder as loaded. FormWillBeClosed saves the settings
 * before it takes the controls out of use.
 */
#include "editor/forms/tools/Form_Explorer.h"

#include "core/GlobalRegistry_Manager.h"
#include "core/Global_Log.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/Globale_Definitionen_Namespace.h"
#include "core/Globale_Definitionen_Texts.h"
#include "core/HighPerformanceTimer.h"
#include "ui/WindowFramework.h"
#include "ui/ZRLSysColorHooks.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeDatabase>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace marlith {

namespace {

// Guards the installed procedure, which SetExplorerThumbnailProc can replace while the file
// model's worker thread is asking for icons.
std::mutex ThumbnailProcLock;
// Returns a reference to the stored procedure, so callers must hold ThumbnailProcLock for as long
// as they use it.
TExplorerThumbnailProc& ThumbnailProc() {
    static TExplorerThumbnailProc proc;
    return proc;
}

// Returns a copy, so the procedure runs after the lock is released. A slow thumbnail then blocks
// no one who installs another procedure, and the copy stays valid if the original is replaced
// meanwhile.
TExplorerThumbnailProc CurrentThumbnailProc() {
    std::lock_guard<std::mutex> lock(ThumbnailProcLock);
    return ThumbnailProc();
}

// The file view's pictures: the installed thumbnails, else the type icon.
class TExplorerIconProvider final : public QFileIconProvider {
public:
    // Atomic because ApplyIconSize writes it from the window's side while the model's worker
    // thread reads it in icon().
    std::atomic<int> Size{64};
    QIcon icon(const QFileInfo& Info) const override {
        // Folders skip the thumbnail procedure. A null picture from it falls through to the
        // ordinary type icon.
        if (Info.isFile())
            if (const TExplorerThumbnailProc proc = CurrentThumbnailProc()) {
                const QIcon picture = proc(Info, Size.load());
                if (!picture.isNull())
                    return picture;
            }
        return QFileIconProvider::icon(Info);
    }
    using QFileIconProvider::icon;
};

QString Section() {
    return QLatin1String(TFormExplorer::SettingsSection);
}

// Text as part of a wildcard pattern: its wildcard characters stand for
// themselves.
QString LiteralPattern(const QString& Text) {
    QString pattern;
    for (const QChar c : Text) {
        // Each wildcard character becomes a set of one character: "a*b" turns into "a[*]b" and
        // matches only a real star.
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('['))
            pattern += QLatin1Char('[') + c + QLatin1Char(']');
        else
            pattern += c;
    }
    return pattern;
}

// The patterns of the names that contain Search and match the type pattern
// "*" + Ending (or any name for "*"): Search before the ending, Search
// running into the ending, or Search inside the ending.
QStringList SearchPatterns(const QString& Search, const QString& TypePattern) {
    const QString search = LiteralPattern(Search);
    // For "*", or a pattern that does not start with a star, the result only asks for the search
    // text anywhere in the name.
    if (TypePattern == QLatin1String("*") || !TypePattern.startsWith(QLatin1Char('*')))
        return {QLatin1Char('*') + search + QLatin1Char('*')};
    const QString ending = TypePattern.mid(1);
    QStringList patterns{QLatin1Char('*') + search + QLatin1Char('*') + ending};
    // Finds overlaps between the end of the search text and the start of the ending. With "g.m"
    // and ".mp3", k = 2 matches ".m", and the rest "p3" is appended to give "*g.mp3". The first
    // pattern, "*g.m*.mp3", would miss a file named "song.mp3".
    for (qsizetype k = 1; k <= std::min(Search.size(), ending.size()); ++k)
        if (Search.right(k).compare(ending.left(k), Qt::CaseInsensitive) == 0)
            patterns << QLatin1Char('*') + search + ending.mid(k);
    // The search text lies wholly inside the ending, as "mp" does in ".mp3", so every file of that
    // type qualifies.
    if (ending.contains(Search, Qt::CaseInsensitive))
        patterns << TypePattern;
    return patterns;
}

// A folder without its trailing "/" (the root stays "/").
QString NoTrailingSlash(QString Folder) {
    // Stopping at one character keeps the root folder from becoming an empty string.
    while (Folder.size() > 1 && Folder.endsWith(QLatin1Char('/')))
        Folder.chop(1);
    return Folder;
}

QToolButton* SpeedButton(const QString& Name, const QString& Caption, QWidget* Parent,
                         bool Checkable = true) {
    auto* b = new QToolButton(Parent);
    b->setObjectName(Name);
    b->setText(Caption);
    b->setCheckable(Checkable);
    b->setAutoRaise(true);
    return b;
}

QSlider* TrackBar(const QString& Name, int Min, int Max, int Step, int Value, QWidget* Parent) {
    auto* s = new QSlider(Qt::Horizontal, Parent);
    s->setObjectName(Name);
    s->setRange(Min, Max);
    s->setSingleStep(Step);
    s->setPageStep(Step);
    s->setValue(Value);
    return s;
}

// The icon of a file type: the desktop's icon of a file named "dummy" with
// the type's ending.
QIcon FileTypeIcon(const QString& Ending) {
    // Shared by all calls, so the MIME database object is made once. MatchExtension goes by the
    // name alone, so no file "dummy" has to exist.
    static QMimeDatabase mimes;
    const QMimeType mime =
        mimes.mimeTypeForFile(QStringLiteral("dummy") + Ending, QMimeDatabase::MatchExtension);
    return QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
}

// Item data role that holds a filter node's index in FFileTypes. It is the only link from a node
// back to its type, so the order of FFileTypes must not change while the tree stands.
constexpr int RowRole = Qt::UserRole + 1;

} // namespace

// Takes effect with the next request for a picture. Icons that the model already holds are not
// renewed here.
void SetExplorerThumbnailProc(TExplorerThumbnailProc Proc) {
    std::lock_guard<std::mutex> lock(ThumbnailProcLock);
    ThumbnailProc() = std::move(Proc);
}

// ----- creation -----

TFormExplorer::TFormExplorer(QWidget* Owner) : TFormKTRToolsWindow(QStringLiteral("FormExplorer"), Owner) {
    LogExplorer(QStringLiteral("Creating Explorer..."));
    setWindowTitle(QStringLiteral("KTR-Explorer"));
    NeedsAdjustIconSizeSettings = false;
    NeedsUpdateFilterList = false;
    FInitialized = false;
    FFileTypes = KnownFileTypes();
    // Each type's filter flag is stored under its ending as the key. Containers and types without
    // an ending have no key and keep the flag from KnownFileTypes.
    for (TFileTypeDescr& row : FFileTypes)
        if (!row.Attributes.Contains(ftaIsContainer) && !row.Ending.isEmpty())
            row.InExplorerFilterlist =
                GlobalSettings_ReadBool(Section(), row.Ending, row.InExplorerFilterlist);
    BuildControls();
    LogExplorer(QStringLiteral("Creating Explorer OK"));
}

TFormExplorer::~TFormExplorer() {
    // The models' worker threads use the icon provider: they go first.
    QFileIconProvider* provider =
        FileModel ? static_cast<QFileIconProvider*>(FileModel->iconProvider()) : nullptr;
    // The views go before the model they show, and the model before the provider its worker thread
    // calls. FileModel was created without a parent and does not own its provider, so both need an
    // explicit delete. The provider pointer had to be read while the model still existed.
    delete FileReportView;
    delete FileListView;
    delete FileModel;
    FileListView = nullptr;
    FileReportView = nullptr;
    FileModel = nullptr;
    delete provider;
}

void TFormExplorer::LogExplorer(const QString& Text) {
    LogMessage(Text, true, QStringLiteral("KTR Explorer"), false);
}

// Creates all widgets and models, gives them their start values and connects most of the signals
// at the end, so that the start values set off no reactions. No folder is shown and no setting is
// read yet; that waits for FinishInitialization.
void TFormExplorer::BuildControls() {
    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setWidgetResizable(true);
    ScrollBox->setFrameShape(QFrame::NoFrame);
    setCentralWidget(ScrollBox);
    Panel_Explorer = new QWidget;
    Panel_Explorer->setObjectName(QStringLiteral("Panel_Explorer"));
    Panel_Explorer->setMinimumSize(425, 200);
    ScrollBox->setWidget(Panel_Explorer);
    auto* all = new QVBoxLayout(Panel_Explorer);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);

    // The top bar: history and breadcrumb bar.
    auto* top = new QWidget(Panel_Explorer);
    top->setFixedHeight(24);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    History = new QComboBox(top);
    History->setObjectName(QStringLiteral("HistoryPane"));
    History->setMinimumContentsLength(12);
    BreadcrumbBar = new QLineEdit(top);
    BreadcrumbBar->setObjectName(QStringLiteral("BreadcrumbBar"));
    topLayout->addWidget(History);
    topLayout->addWidget(BreadcrumbBar, 1);
    all->addWidget(top);

    Splitter_Left = new QSplitter(Qt::Horizontal, Panel_Explorer);
    Splitter_Left->setObjectName(QStringLiteral("Splitter_Left"));
    all->addWidget(Splitter_Left, 1);

    // Left: favourites and location, filter, view style.
    Panel_Left = new QWidget(Splitter_Left);
    Panel_Left->setObjectName(QStringLiteral("Panel_Left"));
    auto* leftLayout = new QVBoxLayout(Panel_Left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    PageControl_Left = new QTabWidget(Panel_Left);
    PageControl_Left->setObjectName(QStringLiteral("PageControl_Left"));
    leftLayout->addWidget(PageControl_Left);

    auto* favouritesPage = new QWidget;
    auto* favouritesLayout = new QVBoxLayout(favouritesPage);
    favouritesLayout->setContentsMargins(0, 0, 0, 0);
    Splitter_Favorites = new QSplitter(Qt::Vertical, favouritesPage);
    Splitter_Favorites->setObjectName(QStringLiteral("Splitter_Favorites"));
    favouritesLayout->addWidget(Splitter_Favorites);
    FavoritesModel = new QFileSystemModel(this);
    FavoritesModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    FavoritesTreeView = new QTreeView(Splitter_Favorites);
    FavoritesTreeView->setObjectName(QStringLiteral("FolderTree_Favorites"));
    FavoritesTreeView->setModel(FavoritesModel);
    FavoritesTreeView->setHeaderHidden(true);
    // Column 0 holds the name; size, type and date are hidden to leave a plain tree.
    for (int c = 1; c < FavoritesModel->columnCount(); ++c)
        FavoritesTreeView->hideColumn(c);
    auto* locationBox = new QWidget(Splitter_Favorites);
    auto* locationLayout = new QVBoxLayout(locationBox);
    locationLayout->setContentsMargins(0, 0, 0, 0);
    locationLayout->setSpacing(0);
    auto* locationLabel = new QLabel(QStringLiteral("Location:"), locationBox);
    locationLabel->setContentsMargins(8, 0, 0, 0);
    locationLayout->addWidget(locationLabel);
    FolderModel = new QFileSystemModel(this);
    FolderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // The location tree reads each folder once and does not watch it: it
    // holds every ancestor of every folder shown (/ and /tmp among them), and
    // watching those re-read a busy folder and looked up its files' icons on
    // each change, for a tree that lists folders only. The file list keeps
    // watching the folder it shows.
    FolderModel->setOption(QFileSystemModel::DontWatchForChanges);
    // The tree starts at the file system root, so SetViewPath can find an index for folders
    // anywhere below it.
    FolderModel->setRootPath(QStringLiteral("/"));
    LocationTreeView = new QTreeView(locationBox);
    LocationTreeView->setObjectName(QStringLiteral("FolderTree_Directory"));
    LocationTreeView->setModel(FolderModel);
    LocationTreeView->setHeaderHidden(true);
    for (int c = 1; c < FolderModel->columnCount(); ++c)
        LocationTreeView->hideColumn(c);
    locationLayout->addWidget(LocationTreeView);
    PageControl_Left->addTab(favouritesPage, QStringLiteral("Favorites"));

    VT_Filter = new QTreeWidget;
    VT_Filter->setObjectName(QStringLiteral("VT_Filter"));
    VT_Filter->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Ending"),
                                QStringLiteral("Linked to"), QStringLiteral("Content")});
    PageControl_Left->addTab(VT_Filter, QStringLiteral("Filter"));

    auto* viewstylePage = new QWidget;
    auto* viewstyleLayout = new QVBoxLayout(viewstylePage);
    TrackBar_ThumbSpacingX = TrackBar(QStringLiteral("TrackBar_ThumbSpacingX"), 0, 100, 1, 20, viewstylePage);
    TrackBar_ThumbSpacingY = TrackBar(QStringLiteral("TrackBar_ThumbSpacingY"), 0, 100, 1, 20, viewstylePage);
    TrackBar_ThumbInfoHeight =
        TrackBar(QStringLiteral("TrackBar_ThumbInfoHeight"), 1, 3, 1, 3, viewstylePage);
    // The slider is hidden, but its value still counts: ApplyIconSize multiplies the text height
    // by it, and it is saved and restored like the others.
    TrackBar_ThumbInfoHeight->hide();
    viewstyleLayout->addWidget(new QLabel(QStringLiteral("Thumbnail spacing X:"), viewstylePage));
    viewstyleLayout->addWidget(TrackBar_ThumbSpacingX);
    viewstyleLayout->addWidget(new QLabel(QStringLiteral("Thumbnail spacing Y:"), viewstylePage));
    viewstyleLayout->addWidget(TrackBar_ThumbSpacingY);
    viewstyleLayout->addWidget(TrackBar_ThumbInfoHeight);
    viewstyleLayout->addStretch(1);
    PageControl_Left->addTab(viewstylePage, QStringLiteral("Viewstyle"));

    // Right: settings bar, file view with preview, status bar.
    auto* right = new QWidget(Splitter_Left);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    auto* bar = new QWidget(right);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 0, 2, 0);
    TrackBar_ThumbSize = TrackBar(QStringLiteral("TrackBar_ThumbSize"), 16, 256, 16, 64, bar);
    TrackBar_ThumbSize->setTickInterval(16);
    SpeedButton_ShowFolders =
        SpeedButton(QStringLiteral("SpeedButton_ShowFolders"), QStringLiteral("Folders"), bar);
    SpeedButton_ShowFolders->setChecked(true);
    SpeedButton_ShowAllFiles =
        SpeedButton(QStringLiteral("SpeedButton_ShowAllFiles"), QStringLiteral("All"), bar);
    SpeedButton_ShowTabs = SpeedButton(QStringLiteral("SpeedButton_ShowTabs"), QStringLiteral("<--"), bar);
    SpeedButton_Viewstyle_Thumbnails =
        SpeedButton(QStringLiteral("SpeedButton_Viewstyle_Thumbnails"), QStringLiteral("T"), bar);
    SpeedButton_Viewstyle_Report =
        SpeedButton(QStringLiteral("SpeedButton_Viewstyle_Report"), QStringLiteral("R"), bar);
    SpeedButton_Viewstyle_List =
        SpeedButton(QStringLiteral("SpeedButton_Viewstyle_List"), QStringLiteral("L"), bar);
    SpeedButton_Viewstyle_Icons =
        SpeedButton(QStringLiteral("SpeedButton_Viewstyle_Icons"), QStringLiteral("I"), bar);
    SpeedButton_Viewstyle_Preview =
        SpeedButton(QStringLiteral("SpeedButton_Viewstyle_Preview"), QStringLiteral("P"), bar);
    auto* styles = new QButtonGroup(this);
    // Exactly one of the four view styles is on at a time. The preview button stays out of the
    // group because it combines with each of them.
    styles->setExclusive(true);
    for (QToolButton* b : {SpeedButton_Viewstyle_Thumbnails, SpeedButton_Viewstyle_Report,
                           SpeedButton_Viewstyle_List, SpeedButton_Viewstyle_Icons})
        styles->addButton(b);
    SpeedButton_Viewstyle_Thumbnails->setChecked(true);
    barLayout->addWidget(TrackBar_ThumbSize, 1);
    for (QToolButton* b :
         {SpeedButton_ShowFolders, SpeedButton_ShowAllFiles, SpeedButton_ShowTabs,
          SpeedButton_Viewstyle_Thumbnails, SpeedButton_Viewstyle_Report, SpeedButton_Viewstyle_List,
          SpeedButton_Viewstyle_Icons, SpeedButton_Viewstyle_Preview})
        barLayout->addWidget(b);
    Edit_Search = new QLineEdit(bar);
    Edit_Search->setObjectName(QStringLiteral("Edit_Search"));
    Edit_Search->setPlaceholderText(QStringLiteral("Search"));
    Edit_Search->setClearButtonEnabled(true);
    Edit_Search->setToolTip(QStringLiteral("Lists only the files whose name contains this text"));
    Edit_Search->setMinimumWidth(80);
    Edit_Search->setMaximumWidth(160);
    // The search text filters on every change of the text, without waiting for the idle pass that
    // the filter buttons rely on.
    connect(Edit_Search, &QLineEdit::textChanged, this, [this] { UpdateFilterlist(); });
    barLayout->addWidget(Edit_Search, 1);
    rightLayout->addWidget(bar);

    Splitter_Preview = new QSplitter(Qt::Horizontal, right);
    Splitter_Preview->setObjectName(QStringLiteral("Splitter_Preview"));
    rightLayout->addWidget(Splitter_Preview, 1);
    auto* provider = new TExplorerIconProvider;
    // Created without a parent on purpose of order: the destructor has to delete it before the
    // icon provider.
    FileModel = new QFileSystemModel;
    FileModel->setIconProvider(provider);
    // The model refuses renaming, deleting and dropping, so the views can only show files and hand
    // them out.
    FileModel->setReadOnly(true);
    // Files that do not match the filter are hidden; by default the model would list them greyed
    // out.
    FileModel->setNameFilterDisables(false);
    ViewStack = new QStackedWidget(Splitter_Preview);
    FileListView = new QListView;
    FileListView->setObjectName(QStringLiteral("ShellListView"));
    FileReportView = new QTreeView;
    FileReportView->setObjectName(QStringLiteral("ShellReportView"));
    FileReportView->setRootIsDecorated(false);
    FileReportView->setItemsExpandable(false);
    FileListView->setModel(FileModel);
    FileReportView->setModel(FileModel);
    // Both views share one selection, so it survives a change of view style and the rest of the
    // code can ask FileListView alone. This must follow the two setModel calls, because setModel
    // gives a view a new selection model.
    FileReportView->setSelectionModel(FileListView->selectionModel());
    for (QAbstractItemView* v : std::initializer_list<QAbstractItemView*>{FileListView, FileReportView}) {
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Files leave the explorer as a list of file URLs.
        v->setDragEnabled(true);
        v->setDragDropMode(QAbstractItemView::DragOnly);
        ViewStack->addWidget(v);
    }
    FileListView->setUniformItemSizes(true);
    FileListView->setResizeMode(QListView::Adjust);
    FileListView->setMovement(QListView::Static);
    PreviewArea = new QLabel(Splitter_Preview);
    PreviewArea->setObjectName(QStringLiteral("PreviewArea"));
    PreviewArea->setAlignment(Qt::AlignCenter);
    PreviewArea->setWordWrap(true);
    PreviewArea->setMinimumWidth(80);
    PreviewArea->hide();

    auto* status = new QWidget(right);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(4, 0, 4, 0);
    StatusPanel0 = new QLabel(status);
    StatusPanel0->setMinimumWidth(60);
    StatusPanel1 = new QLabel(status);
    statusLayout->addWidget(StatusPanel0);
    statusLayout->addWidget(StatusPanel1, 1);
    rightLayout->addWidget(status);
    Splitter_Left->setStretchFactor(1, 1);

    // Reactions.
    connect(FileModel, &QFileSystemModel::directoryLoaded, this, [this](const QString& Folder) {
        // The model can report other folders than the one shown, for instance one that was left
        // while still loading. Only the shown folder may use up NextFile.
        if (NoTrailingSlash(Folder) == ViewPath())
            Populated(Folder);
    });
    // Reacts to clicked, so setting the button from the stored settings does not request a filter
    // update. FinishInitialization calls UpdateFilterlist itself.
    connect(SpeedButton_ShowFolders, &QToolButton::clicked, this, [this] {
        if (isVisible())
            NeedsUpdateFilterList = true;
    });
    connect(SpeedButton_ShowAllFiles, &QToolButton::clicked, this, [this] {
        if (isVisible())
            NeedsUpdateFilterList = true;
    });
    // A change of style emits this twice, once for the button going off and once for the one going
    // on. Only the second is acted on.
    connect(styles, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool Checked) {
        if (Checked)
            ApplyViewStyle();
    });
    connect(SpeedButton_Viewstyle_Preview, &QToolButton::toggled, this, [this] { ApplyViewStyle(); });
    connect(TrackBar_ThumbSize, &QSlider::valueChanged, this, [this](int Value) {
        // The bar moves in steps of 16.
        const int stepped = std::clamp((Value + 8) / 16 * 16, 16, 256);
        // Rounds to the nearest multiple of 16: 70 gives 64 and 72 gives 80. Setting the rounded
        // value calls this handler again, and that inner call, with nothing left to round, sets
        // the flag.
        if (stepped != Value) {
            TrackBar_ThumbSize->setValue(stepped);
            return;
        }
        NeedsAdjustIconSizeSettings = true;
    });
    for (QSlider* s : {TrackBar_ThumbSpacingX, TrackBar_ThumbSpacingY})
        connect(s, &QSlider::valueChanged, this, [this] { NeedsAdjustIconSizeSettings = true; });
    connect(VT_Filter, &QTreeWidget::itemChanged, this, &TFormExplorer::FilterTreeChanged);
    connect(FavoritesTreeView, &QTreeView::clicked, this, [this] { FavoritesClicked(); });
    connect(LocationTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { LocationChanged(); });
    // Keeps the split as a share of the height, so it can be restored at another window size. A
    // total of 0 says nothing about the share and is ignored.
    connect(Splitter_Favorites, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = Splitter_Favorites->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        if (total > 0)
            FolderTree_Directory_HeightFactor = std::clamp(double(sizes.value(0)) / total, 0.0, 1.0);
    });
    // activated comes only from the user, so AddToHistory can change the current entry without
    // starting a navigation. The "/" put at the end tells IdleAction that the path is a folder.
    connect(History, &QComboBox::activated, this, [this](int Index) {
        const QString folder = History->itemText(Index);
        if (!folder.isEmpty())
            OpenLocation(NoTrailingSlash(folder) + QLatin1Char('/'));
    });
    connect(BreadcrumbBar, &QLineEdit::returnPressed, this, [this] {
        // A folder gets a trailing "/"; anything else is passed on as a file path, so its parent
        // folder is opened and the file selected there.
        const QString path = BreadcrumbBar->text().trimmed();
        if (!path.isEmpty())
            OpenLocation(QFileInfo(path).isDir() ? NoTrailingSlash(path) + QLatin1Char('/') : path);
    });
    // With the preview open, the picture follows the current file at once. Otherwise the status
    // waits for the periodic update in IdleAction.
    connect(FileListView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (PreviewArea->isVisible())
            UpdateStatus();
    });
}

// ----- settings -----

void TFormExplorer::RestoreSettings() {
    // Applies the stored layout and view style. Stored numbers are limited to usable ranges where
    // they size or index something directly; the sliders limit theirs through their own range.
    const QString s = Section();
    const QSignalBlocker blockTabs(SpeedButton_ShowTabs);
    QList<int> sizes = Splitter_Left->sizes();
    const int leftWidth =
        std::max(10, GlobalSettings_ReadInteger(s, QStringLiteral("Panel_Left_Width"), 200));
    // The right side gets what the left leaves over: of 800 pixels with a stored width of 200 it
    // gets 600, and never less than 1.
    Splitter_Left->setSizes({leftWidth, std::max(1, sizes.value(0) + sizes.value(1) - leftWidth)});
    // The stored page index is kept within the existing tabs, so an outdated or damaged value
    // still selects a page.
    PageControl_Left->setCurrentIndex(
        std::clamp(GlobalSettings_ReadInteger(s, QStringLiteral("PageControl_Left_ActivePageIndex"), 0), 0,
                   PageControl_Left->count() - 1));
    SpeedButton_ShowTabs->setChecked(
        GlobalSettings_ReadBool(s, QStringLiteral("SpeedButton_ShowTabs_Down"), false));
    FolderTree_Directory_HeightFactor = std::clamp(
        GlobalSettings_ReadFloat(s, QStringLiteral("FolderTree_Directory_HeightFactor"), 0.5), 0.0, 1.0);
    {
        // The favourites take their share of the page, at least one pixel.
        const int height = std::max(2, Splitter_Favorites->height());
        // With a height of 401 and a factor of 0.5 the favourites get 200 pixels and the location
        // tree 201.
        const int top = std::max(1, int(height * FolderTree_Directory_HeightFactor));
        Splitter_Favorites->setSizes({top, std::max(1, height - top)});
    }
    FPreviewAreaWidth = GlobalSettings_ReadInteger(s, QStringLiteral("PreviewArea_Width"), FPreviewAreaWidth);
    const struct {
        QToolButton* Button;
        const char* Key;
    } styles[] = {{SpeedButton_Viewstyle_Report, "SpeedButton_Viewstyle_Report_Down"},
                  {SpeedButton_Viewstyle_Thumbnails, "SpeedButton_Viewstyle_Thumbnails_Down"},
                  {SpeedButton_Viewstyle_Icons, "SpeedButton_Viewstyle_Icons_Down"},
                  {SpeedButton_Viewstyle_List, "SpeedButton_Viewstyle_List_Down"},
                  {SpeedButton_Viewstyle_Preview, "SpeedButton_Viewstyle_Preview_Down"}};
    // A stored false does not switch a view style off, as the exclusive group needs one button on.
    // If several styles are stored as true, the last one in the table wins. Only the independent
    // preview button is unchecked explicitly.
    for (const auto& st : styles)
        if (GlobalSettings_ReadBool(s, QLatin1String(st.Key), st.Button->isChecked()))
            st.Button->setChecked(true);
        else if (st.Button == SpeedButton_Viewstyle_Preview)
            st.Button->setChecked(false);
    // Called directly because the button signals fire only on a change. If the stored style is
    // already the checked one, nothing else would apply it.
    ApplyViewStyle();
    // The current value serves as the default. An odd stored size is rounded to a multiple of 16
    // by the slider's own handler.
    TrackBar_ThumbSize->setValue(
        GlobalSettings_ReadInteger(s, QStringLiteral("Thumb_Size"), TrackBar_ThumbSize->value()));
    TrackBar_ThumbSpacingX->setValue(
        GlobalSettings_ReadInteger(s, QStringLiteral("Thumb_Spacing_X"), TrackBar_ThumbSpacingX->value()));
    TrackBar_ThumbSpacingY->setValue(
        GlobalSettings_ReadInteger(s, QStringLiteral("Thumb_Spacing_Y"), TrackBar_ThumbSpacingY->value()));
    TrackBar_ThumbInfoHeight->setValue(
        GlobalSettings_ReadInteger(s, QStringLiteral("ThumbInfoHeight"), TrackBar_ThumbInfoHeight->value()));
    ApplyIconSize();
}

// Writes the counterpart of what three places read: the constructor reads the type flags,
// FinishInitialization the two filter buttons and the last locations, and RestoreSettings the
// rest. A key changed here must be changed there too.
void TFormExplorer::SaveSettings() {
    const QString s = Section();
    for (const TFileTypeDescr& row : FFileTypes)
        if (!row.Attributes.Contains(ftaIsContainer) && !row.Ending.isEmpty())
            GlobalSettings_WriteBool(s, row.Ending, row.InExplorerFilterlist);
    GlobalSettings_WriteBool(s, QStringLiteral("SpeedButton_ShowTabs_Down"),
                             SpeedButton_ShowTabs->isChecked());
    GlobalSettings_WriteInteger(s, QStringLiteral("Panel_Left_Width"),
                                Panel_Left->isHidden() ? Splitter_Left->sizes().value(0)
                                                       : Panel_Left->width());
    GlobalSettings_WriteInteger(s, QStringLiteral("PageControl_Left_ActivePageIndex"),
                                PageControl_Left->currentIndex());
    GlobalSettings_WriteFloat(s, QStringLiteral("FolderTree_Directory_HeightFactor"),
                              FolderTree_Directory_HeightFactor);
    GlobalSettings_WriteInteger(s, QStringLiteral("PreviewArea_Width"), FPreviewAreaWidth);
    GlobalSettings_WriteBool(s, QStringLiteral("SpeedButton_Viewstyle_Report_Down"),
                             SpeedButton_Viewstyle_Report->isChecked());
    GlobalSettings_WriteBool(s, QStringLiteral("SpeedButton_Viewstyle_Thumbnails_Down"),
                             SpeedButton_Viewstyle_Thumbnails->isChecked());
    GlobalSettings_WriteBool(s, QStringLiteral("SpeedButton_Viewstyle_Icons_Down"),
                             SpeedButton_Viewstyle_Icons->isChecked());
    GlobalSettings_WriteBool(s, QStringLiteral("SpeedButton_Viewstyle_List_Down"),
                             SpeedButton_Viewstyle_List->isChecked());
    GlobalSettings_WriteBool(s, QStringLiteral("SpeedButton_Viewstyle_Preview_Down"),
                             SpeedButton_Viewstyle_Preview->isChecked());
    GlobalSettings_WriteInteger(s, QStringLiteral("Thumb_Size"), TrackBar_ThumbSize->value());
    GlobalSettings_WriteInteger(s, QStringLiteral("Thumb_Spacing_X"), TrackBar_ThumbSpacingX->value());
    GlobalSettings_WriteInteger(s, QStringLiteral("Thumb_Spacing_Y"), TrackBar_ThumbSpacingY->value());
    GlobalSettings_WriteInteger(s, QStringLiteral("ThumbInfoHeight"), TrackBar_ThumbInfoHeight->value());
    GlobalSettings_WriteBool(s, QStringLiteral("SpeedButton_ShowAllFiles_Down"),
                             SpeedButton_ShowAllFiles->isChecked());
    GlobalSettings_WriteBool(s, QStringLiteral("SpeedButton_ShowFolders_Down"),
                             SpeedButton_ShowFolders->isChecked());
    // ViewPath is empty if no folder was ever shown. On reading, FinishInitialization checks the
    // path with isDir before using it.
    GlobalSettings_WriteString(s, QStringLiteral("ActualLocation"), ViewPath());
    const QModelIndex favourite = FavoritesTreeView->currentIndex();
    GlobalSettings_WriteString(s, QStringLiteral("ActualFavorite"),
                               favourite.isValid() ? FavoritesModel->filePath(favourite) : QString());
}

// ----- initialisation -----

void TFormExplorer::FinishInitialization() {
    // Runs once, from the first idle pass that gets this far, and brings the window into its saved
    // state. The steps build on each other: filter before folder, favourites folders before the
    // favourites model.
    if (FInitialized)
        return;
    // Set before the work, so a step that throws is logged once and not repeated on every idle
    // pass.
    FInitialized = true;
    const QString s = Section();
    try {
        LogExplorer(QStringLiteral("Initializing Explorer..."));
        EnsureGlobalRegistryManager();
        // Both filter buttons are restored before UpdateFilterlist below reads them.
        SpeedButton_ShowAllFiles->setChecked(GlobalSettings_ReadBool(
            s, QStringLiteral("SpeedButton_ShowAllFiles_Down"), SpeedButton_ShowAllFiles->isChecked()));
        SpeedButton_ShowFolders->setChecked(GlobalSettings_ReadBool(
            s, QStringLiteral("SpeedButton_ShowFolders_Down"), SpeedButton_ShowFolders->isChecked()));
        BuildFilterTree();
        NextDestination.clear();
        NextFile.clear();
        // The filter is in place before a folder is shown, so the first listing is already
        // filtered.
        UpdateFilterlist();
        RestoreSettings();

        FPathForFavorites = Path_ConfigurationRoot() + QStringLiteral("/Favorites/");
        LogExplorer(QStringLiteral("Scanning for installed projects..."));
        // Creates the favourites folders and links first, so that the model below has an existing
        // folder to take as its root.
        CheckForInstalledShows();
        LogExplorer(QStringLiteral("Settings Favorites base-path..."));
        FavoritesModel->setRootPath(FPathForFavorites);
        FavoritesTreeView->setRootIndex(FavoritesModel->index(NoTrailingSlash(FPathForFavorites)));

        const QString projects = FavoritesFolder(QStringLiteral("Projects"));
        // Favourite and location each have their own try block, so trouble with one does not
        // prevent restoring the other or the steps after it.
        try {
            const QString favourite =
                GlobalSettings_ReadString(s, QStringLiteral("ActualFavorite"), projects);
            if (QFileInfo(favourite).isDir()) {
                LogExplorer(QStringLiteral("Restoring Favorites [") + favourite + QStringLiteral("]..."));
                FavoritesTreeView->setCurrentIndex(FavoritesModel->index(NoTrailingSlash(favourite)));
            }
        } catch (const std::exception& E) {
            LogExplorer(QStringLiteral("Error restoring Favorites: ") + QString::fromUtf8(E.what()));
        }
        try {
            const QString location = GlobalSettings_ReadString(s, QStringLiteral("ActualLocation"), projects);
            // A folder deleted since the last run is skipped here; SetViewPath would throw for it.
            if (QFileInfo(location).isDir()) {
                LogExplorer(QStringLiteral("Restoring Location [") + location + QStringLiteral("]..."));
                SetViewPath(location);
            }
        } catch (const std::exception& E) {
            LogExplorer(QStringLiteral("Error restoring location: ") + QString::fromUtf8(E.what()));
        }
        // The history starts with the restored folder alone, whatever was collected while
        // restoring.
        History->clear();
        if (!ViewPath().isEmpty())
            AddToHistory(ViewPath());
        LogExplorer(QStringLiteral("Restoring history..."));
        LogExplorer(QStringLiteral("Initializing Explorer OK"));
    } catch (const std::exception& E) {
        LogExplorer(QStringLiteral("TFormExplorer.FinishInitialization exception: ") +
                    QString::fromUtf8(E.what()));
    }
}

void TFormExplorer::BuildFilterTree() {
    // Without blocking, every check state set below would reach FilterTreeChanged, which would
    // write half-built group states back to the type flags.
    const QSignalBlocker block(VT_Filter);
    VT_Filter->clear();
    TGlobalRegistryManager* registry = GlobalRegistryManager();
    // The open groups: their node, the level of their children and the
    // checked and unchecked children counted since the level rose.
    struct TOpen {
        QTreeWidgetItem* Node;
        int Level;
        int Checked = 0;
        int Unchecked = 0;
    };
    // A stack of the groups still open, innermost last. FFileTypes is a flat list whose Treelevel
    // gives the nesting, so a group's end shows only when a row of a lower level follows.
    std::vector<TOpen> open;
    auto count = [&open](Qt::CheckState State) {
        if (open.empty())
            return;
        // A partially checked group adds to both counters, which makes the group above it
        // partially checked as well.
        if (State != Qt::Unchecked)
            ++open.back().Checked;
        if (State != Qt::Checked)
            ++open.back().Unchecked;
    };
    // Takes the innermost group off the stack, derives its state from its children and reports
    // that state to the group around it. The group must be popped before count is called, or it
    // would count itself.
    auto close = [&] {
        TOpen group = open.back();
        open.pop_back();
        const Qt::CheckState state = group.Checked > 0 && group.Unchecked > 0 ? Qt::PartiallyChecked
                                     : group.Checked > 0                      ? Qt::Checked
                                                                              : Qt::Unchecked;
        group.Node->setCheckState(0, state);
        count(state);
    };
    QTreeWidgetItem* previous = nullptr;
    int previousLevel = 0;
    for (int i = 0; i < FFileTypes.size(); ++i) {
        const TFileTypeDescr& row = FFileTypes[i];
        // A deeper level makes the previous row the parent. For the levels 0, 1, 1, 2, 1, 0 the
        // first row opens a group at the second row, the third row opens one at the fourth, and
        // the last two rows close them again.
        if (previous && row.Treelevel > previousLevel)
            open.push_back({previous, row.Treelevel});
        while (!open.empty() && row.Treelevel < open.back().Level)
            close();
        auto* node = open.empty() ? new QTreeWidgetItem(VT_Filter) : new QTreeWidgetItem(open.back().Node);
        node->setData(0, RowRole, i);
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        node->setText(0, row.Descr);
        node->setText(1, row.Ending);
        if (!row.Ending.isEmpty())
            node->setIcon(0, FileTypeIcon(row.Ending));
        if (registry && TGlobalRegistryManager::IsLinkableFileType(row)) {
            // The call leaves its result in two members of the registry manager, so they must be
            // read before the next row's call overwrites them.
            registry->IsLinkedToApplication(row);
            node->setText(2, registry->IsLinkedToApplication_ReadStringValue);
            node->setText(3, registry->IsLinkedToApplication_ReadStringValue_OutReaded);
        }
        if (row.Attributes.Contains(ftaIsContainer)) {
            // A group takes part in the counting only when it is closed. The unchecked state is a
            // start value that stays if the group has no children.
            node->setFlags(node->flags() | Qt::ItemIsAutoTristate);
            node->setCheckState(0, Qt::Unchecked);
        } else {
            const Qt::CheckState state = row.InExplorerFilterlist ? Qt::Checked : Qt::Unchecked;
            node->setCheckState(0, state);
            count(state);
        }
        previous = node;
        previousLevel = row.Treelevel;
    }
    // Groups still open at the end of the list get their state here, from the inside out.
    while (!open.empty())
        close();
    VT_Filter->resizeColumnToContents(0);
}

// Copies the check marks of the changed branch into the type flags, which are what filtering and
// saving use. The new filter itself is applied by the next idle pass.
void TFormExplorer::FilterTreeChanged(QTreeWidgetItem* Item, int Column) {
    if (FInFilterChange || Column != 0 || !Item)
        return;
    FInFilterChange = true;
    // A group's check changes its children: the whole branch is read back.
    std::vector<QTreeWidgetItem*> work{Item};
    // Walks the branch with a list of its own in place of recursion. Containers are skipped as
    // rows, having no flag of their own, but their children are visited.
    while (!work.empty()) {
        QTreeWidgetItem* node = work.back();
        work.pop_back();
        const int row = node->data(0, RowRole).toInt();
        if (row >= 0 && row < FFileTypes.size() && !FFileTypes[row].Attributes.Contains(ftaIsContainer))
            FFileTypes[row].InExplorerFilterlist = node->checkState(0) == Qt::Checked;
        for (int c = 0; c < node->childCount(); ++c)
            work.push_back(node->child(c));
    }
    if (isVisible())
        NeedsUpdateFilterList = true;
    FInFilterChange = false;
}

// Setting the check state makes the tree emit itemChanged, so FilterTreeChanged updates the flag
// and requests the new filter.
void TFormExplorer::SetFileTypeInFilter(int Row, bool Checked) {
    for (QTreeWidgetItemIterator it(VT_Filter); *it; ++it)
        if ((*it)->data(0, RowRole).toInt() == Row) {
            (*it)->setCheckState(0, Checked ? Qt::Checked : Qt::Unchecked);
            return;
        }
    // Before the tree is built the flag is set directly.
    if (Row >= 0 && Row < FFileTypes.size())
        FFileTypes[Row].InExplorerFilterlist = Checked;
}

// Turns the type flags, the two buttons and the search text into the model's name filters. It
// always rebuilds everything, so it can be called at any time after BuildControls.
void TFormExplorer::UpdateFilterlist() {
    FActiveFilterList.clear();
    FActiveFilterStringList.clear();
    const bool folders = SpeedButton_ShowFolders->isChecked();
    if (folders) {
        // With folders shown, link files are listed as well, whatever the checked types are.
        FActiveFilterList = QStringLiteral("*.lnk;");
        FActiveFilterStringList.insert(QStringLiteral(".lnk"));
    }
    for (const TFileTypeDescr& row : FFileTypes)
        if (row.InExplorerFilterlist && !row.Ending.isEmpty()) {
            const QString ending = row.Ending.toLower();
            // With folders on and .mp3 and .wav checked, the text becomes "*.lnk;*.mp3;*.wav;".
            // The empty part after the last semicolon is skipped when it is split.
            FActiveFilterList += QLatin1Char('*') + ending + QLatin1Char(';');
            FActiveFilterStringList.insert(ending);
        }
    const bool all = SpeedButton_ShowAllFiles->isChecked();
    QStringList patterns;
    if (all)
        patterns << QStringLiteral("*");
    else
        for (const QString& p : FActiveFilterList.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            patterns << p;
    // The search text narrows the patterns to the names that contain it.
    if (const QString search = Edit_Search ? Edit_Search->text().trimmed() : QString(); !search.isEmpty()) {
        QStringList narrowed;
        // One type pattern can yield several search patterns, and different types can yield the
        // same one, so duplicates are dropped afterwards.
        for (const QString& p : patterns)
            narrowed << SearchPatterns(search, p);
        narrowed.removeDuplicates();
        patterns = narrowed;
    }
    // Nothing matches an empty list: no type checked lists no file.
    if (patterns.isEmpty())
        patterns << QStringLiteral("*.\x01");
    QDir::Filters filters = QDir::Files | QDir::System;
    // AllDirs exempts folders from the name filters, so they stay listed whatever the type and
    // search filters say.
    if (folders)
        filters |= QDir::AllDirs | QDir::NoDotAndDotDot;
    FileModel->setFilter(filters);
    FileModel->setNameFilters(patterns);
}

QStringList TFormExplorer::ActiveFilterEndings() const {
    QStringList list(FActiveFilterStringList.begin(), FActiveFilterStringList.end());
    // Sorting makes the result independent of the order in which the endings are stored.
    list.sort();
    return list;
}

// ----- favourites -----

void TFormExplorer::CheckForInstalledShows() {
    // The target folders must exist before links are put into them.
    for (const char* sub : {"Projects", "Macros", "Images", "Sounds", "Tools"})
        ForceDirectoryPath(FavoritesFolder(QLatin1String(sub)));
    auto link = [this](const QString& Path, const QString& Folder) {
        // Unset paths and paths that do not exist get no favourite.
        if (Path.isEmpty() || !QFileInfo::exists(Path))
            return;
        std::unique_ptr<TNamespace> item = TNamespace::CreateFromFileName(Path);
        if (item && !item->OffLine())
            AddToFavorites(*item, Folder);
    };
    auto linkSpecial = [this](QStandardPaths::StandardLocation Location, const QString& Folder) {
        std::unique_ptr<TNamespace> item = TNamespace::CreateFromSpecialNameSpace(Location);
        if (item && !item->OffLine())
            AddToFavorites(*item, Folder);
    };
    // An empty folder argument, as used further down, puts the link at the top level of the
    // favourites.
    link(Path_Projects(), FavoritesFolder(QStringLiteral("Projects")));
    link(Path_Macros(), FavoritesFolder(QStringLiteral("Macros")));
    link(Path_MacrosClipboard(), FavoritesFolder(QStringLiteral("Macros")));
    link(Path_Images(), FavoritesFolder(QStringLiteral("Images")));
    for (const QString& p : {Path_Screenshots(), Path_Logs(), Path_Configuration(), Path_Export()})
        link(p, QString());
    linkSpecial(QStandardPaths::PicturesLocation, FavoritesFolder(QStringLiteral("Images")));
    linkSpecial(QStandardPaths::DocumentsLocation, QString());
    ForceDirectoryPath(FPathForFavorites);
    ForceDirectoryPath(FavoritesFolder(QStringLiteral("Macros")));
}

void TFormExplorer::AddToFavorites(TNamespace& Item, const QString& Folder) {
    // Errors are caught for each item, so one link that cannot be made does not keep the others
    // from being added.
    try {
        const QString folder = Folder.isEmpty() ? FPathForFavorites : Folder;
        // A link made at an earlier start stays as it is.
        const QFileInfo existing(QDir(folder).filePath(QFileInfo(Item.NameForParsing()).fileName()));
        // isSymLink is asked as well because exists() follows the link and returns false if its
        // target is gone. Such a link still occupies the name.
        if (existing.isSymLink() || existing.exists())
            return;
        Item.AddLinkTo(folder);
    } catch (const std::exception& E) {
        LogExplorer(QStringLiteral("TFormExplorer.AddToFavorites exception: ") + QString::fromUtf8(E.what()));
    }
}

void TFormExplorer::FavoritesClicked() {
    const QModelIndex index = FavoritesTreeView->currentIndex();
    // Only a click that leaves the focus on the tree navigates.
    if (!FavoritesTreeView->hasFocus() || !index.isValid())
        return;
    const QFileInfo item(FavoritesModel->filePath(index));
    // Favourites are links, so the explorer opens their target. A plain entry opens itself.
    QString destination = item.isSymLink() ? item.symLinkTarget() : item.absoluteFilePath();
    const QFileInfo target(destination);
    if (target.isDir())
        destination = NoTrailingSlash(destination) + QLatin1Char('/');
    // Only noted here; IdleAction opens it, with the same trailing "/" rule for folders as in
    // OpenLocation.
    NextDestination = destination;
}

void TFormExplorer::LocationChanged() {
    const QModelIndex index = LocationTreeView->currentIndex();
    if (!index.isValid())
        return;
    const QString folder = FolderModel->filePath(index);
    // Unlike the other ways to navigate, a choice in this tree changes the folder at once. The
    // comparison spares a reload when the folder is already shown.
    if (folder != ViewPath())
        SetViewPath(folder);
    FavoritesTreeView->clearSelection();
    // Marks the matching favourite if the favourites model has an entry for this folder. Setting
    // it does not navigate, as the favourites react to clicks only.
    const QModelIndex favourite = FavoritesModel->index(folder);
    if (favourite.isValid())
        FavoritesTreeView->setCurrentIndex(favourite);
}

// ----- navigation -----

void TFormExplorer::OpenLocation(const QString& aLocation) {
    // Only the latest request is kept: a second call before the next idle pass replaces the first.
    // A path ending in "/" is opened as a folder, any other as a file to select in its parent
    // folder.
    NextDestination = aLocation;
}

QString TFormExplorer::ViewPath() const {
    // A file system model without a root path reports ".", which is passed on as an empty string
    // meaning that no folder is shown.
    return FileModel->rootPath() == QLatin1String(".") ? QString() : NoTrailingSlash(FileModel->rootPath());
}

void TFormExplorer::SetViewPath(const QString& Folder) {
    const QString folder = NoTrailingSlash(QDir::cleanPath(Folder));
    // Checked before anything is changed, so after the exception the old folder is still shown
    // completely. IdleAction and FinishInitialization catch and log it.
    if (!QFileInfo(folder).isDir())
        throw std::runtime_error(("no folder " + folder).toStdString());
    // Loading goes on in the background. The rows may still be missing when this returns, which is
    // why selecting a file waits for Populated.
    const QModelIndex root = FileModel->setRootPath(folder);
    FileListView->setRootIndex(root);
    FileReportView->setRootIndex(root);
    BreadcrumbBar->setText(folder);
    AddToHistory(folder);
    const QModelIndex location = FolderModel->index(folder);
    if (location.isValid() && LocationTreeView->currentIndex() != location) {
        // Blocked because the change would otherwise call LocationChanged, which could navigate
        // again and move the mark in the favourites.
        const QSignalBlocker block(LocationTreeView->selectionModel());
        LocationTreeView->setCurrentIndex(location);
        LocationTreeView->scrollTo(location);
    }
}

void TFormExplorer::LeaveFolderThatWent() {
    const QString shown = ViewPath();
    if (shown.isEmpty() || QFileInfo(shown).isDir())
        return;
    // Removed or renamed behind the explorer's back: the model would go on
    // listing what the folder held. The nearest folder above it that is
    // still there is shown instead (a renamed folder appears in it under
    // its new name).
    QString folder = shown;
    // Climbs until a folder exists: with /a/b/c shown and b removed, it passes /a/b and ends at
    // /a. If a path is its own parent, there is nowhere left to go and the view stays as it is.
    while (!QFileInfo(folder).isDir()) {
        const QString up = QFileInfo(folder).path();
        if (up.isEmpty() || up == folder)
            return;
        folder = up;
    }
    LogExplorer(QStringLiteral("Folder gone [") + shown + QStringLiteral("] -> showing [") + folder +
                QLatin1Char(']'));
    // A file still waiting to be selected belonged to the old navigation and must not be looked
    // for in the new folder.
    NextFile.clear();
    FileListView->selectionModel()->clearSelection();
    SetViewPath(folder);
}

void TFormExplorer::Populated(const QString& Folder) {
    // The selection is made before the signal, so receivers of FolderListed already see it.
    // NextFile is cleared even if the file was not found, so it cannot take effect in a later
    // folder.
    if (!NextFile.isEmpty()) {
        SelectFileInView(NextFile);
        NextFile.clear();
    }
    Q_EMIT FolderListed(NoTrailingSlash(Folder));
}

// Looks for the full path among the rows listed now, ignoring case. A file hidden by the filter is
// not found, and the selection then stays as it was.
void TFormExplorer::SelectFileInView(const QString& File) {
    const QModelIndex root = FileListView->rootIndex();
    for (int r = 0; r < FileModel->rowCount(root); ++r) {
        const QModelIndex index = FileModel->index(r, 0, root);
        if (FileModel->filePath(index).compare(File, Qt::CaseInsensitive) == 0) {
            // Rows selects all columns of the entry, which selectedRows needs to report it in
            // SelectedFiles and UpdateStatus.
            FileListView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                       QItemSelectionModel::Rows);
            // The selection is shared, but each view scrolls on its own, so the visible one is
            // moved.
            FileView()->scrollTo(index);
            return;
        }
    }
}

// Keeps the newest folder on top without duplicates. With A, B, C in the list, adding C gives C,
// A, B, and beyond 30 entries the oldest drop out.
void TFormExplorer::AddToHistory(const QString& Folder) {
    const int at = History->findText(Folder);
    if (at == 0)
        return;
    if (at > 0)
        History->removeItem(at);
    History->insertItem(0, Folder);
    while (History->count() > 30)
        History->removeItem(History->count() - 1);
    History->setCurrentIndex(0);
}

QStringList TFormExplorer::ListedNames() const {
    QStringList names;
    const QModelIndex root = FileListView->rootIndex();
    for (int r = 0; r < FileModel->rowCount(root); ++r)
        names << FileModel->fileName(FileModel->index(r, 0, root));
    names.sort();
    return names;
}

QStringList TFormExplorer::SelectedFiles() const {
    QStringList files;
    for (const QModelIndex& i : FileListView->selectionModel()->selectedRows())
        files << FileModel->filePath(i);
    return files;
}

// ----- view style -----

QAbstractItemView* TFormExplorer::FileView() const {
    return FViewStyle == TExplorerViewStyle::Report ? static_cast<QAbstractItemView*>(FileReportView)
                                                    : static_cast<QAbstractItemView*>(FileListView);
}

QToolButton* TFormExplorer::ButtonViewStyle(TExplorerViewStyle Style) const {
    switch (Style) {
    case TExplorerViewStyle::Report:
        return SpeedButton_Viewstyle_Report;
    case TExplorerViewStyle::List:
        return SpeedButton_Viewstyle_List;
    case TExplorerViewStyle::Icons:
        return SpeedButton_Viewstyle_Icons;
    case TExplorerViewStyle::Thumbnails:
        break;
    }
    return SpeedButton_Viewstyle_Thumbnails;
}

bool TFormExplorer::PreviewShown() const {
    // Asks for the preview's own hidden flag. isVisible would also be false while the whole window
    // is hidden.
    return !PreviewArea->isHidden();
}

void TFormExplorer::ApplyViewStyle() {
    // Reads the style from the buttons, so they must be set before the call. With none of the
    // three others checked, the style is Thumbnails.
    if (SpeedButton_Viewstyle_Report->isChecked())
        FViewStyle = TExplorerViewStyle::Report;
    else if (SpeedButton_Viewstyle_List->isChecked())
        FViewStyle = TExplorerViewStyle::List;
    else if (SpeedButton_Viewstyle_Icons->isChecked())
        FViewStyle = TExplorerViewStyle::Icons;
    else
        FViewStyle = TExplorerViewStyle::Thumbnails;
    ViewStack->setCurrentWidget(FileView());
    ApplyIconSize();
    const bool preview = SpeedButton_Viewstyle_Preview->isChecked();
    // The preview is touched only when its state differs from the button. The first call always
    // goes through, because the area starts hidden and would otherwise never get its enabled state
    // set.
    if (!FPreviewApplied || PreviewArea->isHidden() == preview) {
        FPreviewApplied = true;
        PreviewArea->setVisible(preview);
        PreviewArea->setEnabled(preview);
        if (preview)
            UpdateStatus();
    }
}

void TFormExplorer::ApplyIconSize() {
    // A list view's mode sets its own movement and drag; ours stay.
    const auto keepDrag = qScopeGuard([this] {
        // Runs when the function ends, after the switch has set the view mode, since setViewMode
        // resets these properties.
        FileListView->setMovement(QListView::Static);
        FileListView->setDragEnabled(true);
        FileListView->setDragDropMode(QAbstractItemView::DragOnly);
    });
    const int thumb = TrackBar_ThumbSize->value();
    // Tells the provider the size for pictures requested from now on.
    if (auto* provider = dynamic_cast<TExplorerIconProvider*>(FileModel->iconProvider()))
        provider->Size.store(thumb);
    switch (FViewStyle) {
    case TExplorerViewStyle::Thumbnails: {
        FileListView->setViewMode(QListView::IconMode);
        FileListView->setIconSize(QSize(thumb, thumb));
        const int text = FileListView->fontMetrics().height() * TrackBar_ThumbInfoHeight->value();
        // A cell holds the picture, the text lines and the spacing. With a thumb of 64, spacings
        // of 20, 3 lines and a font height of 15 it is 84 wide and 64 + 45 + 20 = 129 high.
        FileListView->setGridSize(
            QSize(thumb + TrackBar_ThumbSpacingX->value(), thumb + text + TrackBar_ThumbSpacingY->value()));
        break;
    }
    case TExplorerViewStyle::Icons:
        FileListView->setViewMode(QListView::IconMode);
        FileListView->setIconSize(QSize(32, 32));
        FileListView->setGridSize(QSize(96, 72));
        break;
    case TExplorerViewStyle::List:
        FileListView->setViewMode(QListView::ListMode);
        FileListView->setIconSize(QSize(16, 16));
        // An empty size switches the grid off, so the rows no longer use the cells of the icon
        // styles.
        FileListView->setGridSize(QSize());
        break;
    case TExplorerViewStyle::Report:
        FileReportView->setIconSize(QSize(16, 16));
        break;
    }
}

// ----- idle -----

QWidget* TFormExplorer::LeftPages() const {
    return Panel_Left;
}

QString TFormExplorer::StatusText(int Panel) const {
    return Panel == 0 ? StatusPanel0->text() : StatusPanel1->text();
}

void TFormExplorer::UpdateStatus() {
    const QModelIndexList selected = FileListView->selectionModel()->selectedRows();
    StatusPanel0->setText(QString::number(selected.size()));
    const QModelIndex current = FileListView->selectionModel()->currentIndex();
    // The current item can outlive the selection, for example after clearSelection, so both are
    // needed before a name is shown.
    const bool any = current.isValid() && !selected.isEmpty();
    StatusPanel1->setText(any ? FileModel->fileName(current) : QStringLiteral("nothing selected..."));
    if (PreviewArea->isVisible()) {
        if (any) {
            const QFileInfo info(FileModel->filePath(current));
            QIcon picture;
            if (const TExplorerThumbnailProc proc = CurrentThumbnailProc(); proc && info.isFile())
                picture = proc(info, 256);
            if (picture.isNull())
                picture = FileModel->fileIcon(current);
            // Leaves a margin of 8 and stays between 16 and 248: a width of 80 gives 72, and a
            // width of 300 gives 248.
            const int side = std::max(16, std::min(PreviewArea->width(), 256) - 8);
            PreviewArea->setPixmap(picture.pixmap(side, side));
            PreviewArea->setToolTip(info.fileName());
        } else {
            PreviewArea->clear();
        }
    }
}

// The window's periodic worker. It finishes the initialization, then carries out in order the
// waiting navigation, the left panel's state, the icon sizes and the filter, and refreshes the
// status at intervals.
void TFormExplorer::IdleAction(int64_t IdleTime) {
    // FInIdleAction keeps a nested call from starting the same work again while a pass is still
    // running.
    if (ProgramNotReady() || IsBusy() || FInIdleAction)
        return;
    FInIdleAction = true;
    try {
        TFormKTRToolsWindow::IdleAction(IdleTime);
        Panel_Explorer->setMinimumSize(425, 200);
        FinishInitialization();
        if (isVisible() && FInitialized) {
            if (!NextDestination.isEmpty()) {
                // Copied and cleared first, so a destination that fails is tried once and not on
                // every pass.
                const QString destination = NextDestination;
                NextDestination.clear();
                try {
                    // For "/shows/a.txt" the folder /shows is opened and a.txt selected. For
                    // "/shows/" the stored text matches no file, because the model's paths carry
                    // no trailing slash, so nothing is selected.
                    NextFile = destination;
                    FileListView->selectionModel()->clearSelection();
                    const QString folder = destination.endsWith(QLatin1Char('/'))
                                               ? NoTrailingSlash(destination)
                                               : QFileInfo(destination).absolutePath();
                    // The folder is already listed, so no loading report would come to trigger
                    // Populated. The file is selected directly.
                    if (ViewPath().compare(folder, Qt::CaseInsensitive) == 0) {
                        SelectFileInView(NextFile);
                        NextFile.clear();
                    } else {
                        // NextFile stays set here; Populated uses it when the folder has been
                        // loaded.
                        SetViewPath(folder);
                    }
                } catch (const std::exception& E) {
                    NextFile.clear();
                    LogExplorer(QStringLiteral("Error setting location[") + destination +
                                QStringLiteral("]: ") + QString::fromUtf8(E.what()));
                }
            }
            if (SpeedButton_ShowTabs->isChecked()) {
                if (!Panel_Left->isHidden())
                    Panel_Left->hide();
                SpeedButton_ShowTabs->setText(QStringLiteral("-->"));
            } else {
                SpeedButton_ShowTabs->setText(QStringLiteral("<--"));
                if (Panel_Left->isHidden()) {
                    Panel_Left->show();
                    QList<int> sizes = Splitter_Left->sizes();
                    const int total = sizes.value(0) + sizes.value(1);
                    // Brings the panel back at least 30 wide and leaves 20 for the right side: in
                    // an explorer 425 wide, a size of 0 becomes 30 and one of 500 becomes 405.
                    const int width =
                        std::clamp(sizes.value(0), 30, std::max(30, Panel_Explorer->width() - 20));
                    Splitter_Left->setSizes({width, std::max(1, total - width)});
                } else if (Splitter_Left->sizes().value(0) < 30) {
                    // The panel is shown but was pushed below 30 pixels, so it is widened to stay
                    // reachable.
                    QList<int> sizes = Splitter_Left->sizes();
                    const int total = sizes.value(0) + sizes.value(1);
                    Splitter_Left->setSizes({30, std::max(1, total - 30)});
                }
            }
            // Moving a slider sets the flag many times, yet the layout is redone once per pass.
            // The flag is cleared before the work, so a change made meanwhile is not lost.
            if (NeedsAdjustIconSizeSettings) {
                NeedsAdjustIconSizeSettings = false;
                ApplyIconSize();
            }
            if (NeedsUpdateFilterList) {
                NeedsUpdateFilterList = false;
                UpdateFilterlist();
            }
            if (IdleTime >= NextIdleAction) {
                // The checks below look at the disk and redraw the preview, so they run at most
                // once per 250 counts of IdleTime.
                NextIdleAction = IdleTime + 250;
                LeaveFolderThatWent();
                UpdateStatus();
                // Brings the buttons back in line with what is really shown. Nothing happens if
                // they already agree.
                ButtonViewStyle(FViewStyle)->setChecked(true);
                SpeedButton_Viewstyle_Preview->setChecked(!PreviewArea->isHidden());
            }
        }
    } catch (const std::exception& E) {
        LogExplorer(QStringLiteral("TFormExplorer.IdleAction exception: ") + QString::fromUtf8(E.what()));
    }
    // Reached after a caught exception too, as the handler does not return. If the flag stayed
    // set, no idle pass would run again.
    FInIdleAction = false;
}

void TFormExplorer::FormWillBeClosed() {
    // Closing can be announced more than once, but settings are saved and controls shut down only
    // the first time.
    if (FormWillBeClosedCalled())
        return;
    TFormKTRToolsWindow::FormWillBeClosed();
    // Must come before the controls are hidden below, since it reads their widths and states.
    // Without a finished start, the controls hold defaults that would overwrite the stored
    // settings.
    if (FInitialized)
        SaveSettings();
    {
        // Clearing the tree must not reach FilterTreeChanged.
        const QSignalBlocker block(VT_Filter);
        VT_Filter->clear();
    }
    FActiveFilterStringList.clear();
    // The model may still be loading a folder; its report must not call Populated on a window that
    // is being closed.
    disconnect(FileModel, nullptr, this, nullptr);
    for (QWidget* w :
         std::initializer_list<QWidget*>{PreviewArea, FavoritesTreeView, LocationTreeView, ViewStack}) {
        w->setEnabled(false);
        w->hide();
    }
}

} // namespace marlith

#include "moc_Form_Explorer.cpp"
