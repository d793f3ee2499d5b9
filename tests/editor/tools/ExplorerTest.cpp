// The file explorer on folders the tests make, offscreen: the filter built
// from the program's file types, listing, navigation, reaction to changes in
// the folder, the drag data of the selected files, the favourites and the
// settings kept over a restart.

#include "core/Global_Settings.h"
#include "core/Global_StartupManager.h"
#include "core/Globale_Definitionen.h"
#include "core/HighPerformanceTimer.h"
#include "core/ZRLIniFile.h"
#include "editor/forms/tools/Form_Explorer.h"
#include "editor/tools/ToolWindowTestSupport.h"
#include "support/TestEnv.h"
#include "ui/WindowFramework.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMimeData>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

using namespace marlith;
using marlith::editortest::TProgramStateGuard;

namespace {

// The assertion ends this function alone, not the test that called it. The file is closed when f
// goes out of scope, so its byte is written before the caller goes on.
void Touch(const QString& Name) {
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << Name.toStdString();
    f.write("x");
}

// Compares the ending exactly, including case, and skips container rows, which stand for groups.
// The result is -1 if no row fits, so callers check it before using it as an index.
int RowOfEnding(const TFileTypeDescrArray& Types, const QString& Ending) {
    for (int i = 0; i < Types.size(); ++i)
        if (Types[i].Ending == Ending && !Types[i].Attributes.Contains(ftaIsContainer))
            return i;
    return -1;
}

// The ending of an image row as the table spells it (upper case).
QString PngEnding(const TFileTypeDescrArray& Types) {
    // Returns the table's own spelling, because RowOfEnding and CheckOnly compare with case. An
    // empty string means that the table has no such row.
    for (const TFileTypeDescr& r : Types)
        if (r.Ending.compare(QLatin1String(".png"), Qt::CaseInsensitive) == 0)
            return r.Ending;
    return QString();
}

// Each test gets its own folder and an explorer opened on it. State is declared first, so it is
// built before the other members and destroyed after them.
struct TExplorerFixture : ::testing::Test {
    TProgramStateGuard State;
    // QTemporaryDir replaces the X characters to get a unique name and deletes the folder with its
    // content when the fixture goes.
    QTemporaryDir Dir{marlith::test::TestHome() + QStringLiteral("/explorer-XXXXXX")};
    std::unique_ptr<TFormExplorer> Explorer;
    QString Folder;

    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Folder = Dir.path();
        Touch(Folder + QStringLiteral("/a.wav"));
        Touch(Folder + QStringLiteral("/B.PNG"));
        Touch(Folder + QStringLiteral("/c.txt"));
        QDir(Folder).mkdir(QStringLiteral("sub"));
        Touch(Folder + QStringLiteral("/sub/inner.wav"));
        // Has to be written before the explorer is made, since this setting is where it takes its
        // first folder from.
        GlobalSettings_WriteString(QLatin1String(TFormExplorer::SettingsSection),
                                   QStringLiteral("ActualLocation"), Folder);
        Explorer = MakeExplorer();
    }
    void TearDown() override {
        // Closing comes before the section is erased, because closing stores the settings and
        // would write them again. The check covers a SetUp that ended early without an explorer.
        if (Explorer)
            Explorer->FormWillBeClosed();
        Explorer.reset();
        // The next test starts from the table's own flags.
        GlobalSettings_GetIniFile()->EraseSection(QLatin1String(TFormExplorer::SettingsSection));
    }
    static std::unique_ptr<TFormExplorer> MakeExplorer() {
        auto e = std::make_unique<TFormExplorer>();
        e->resize(900, 600);
        e->show();
        return e;
    }
    // Hands in a time one second ahead, so that work that waits for an interval is due. Calls in
    // quick succession still lie close together in that time, which is why one test jumps much
    // further.
    void Idle(TFormExplorer& E) { E.IdleAction(ProgramClockMS() + 1000); }
    // Runs idle passes until Done holds (the file model lists on a thread).
    bool IdleUntil(TFormExplorer& E, const std::function<bool()>& Done) {
        // qWaitFor handles events between the tries, and the model's listing arrives through them.
        // Each try runs an idle pass before it asks Done, and after five seconds the result is
        // false.
        return QTest::qWaitFor(
            [&] {
                Idle(E);
                return Done();
            },
            5000);
    }
    // Compares the full list with its order, so a surplus name fails as well. The names come with
    // capitals first: B.PNG before a.wav.
    bool Lists(const QStringList& Names) {
        return IdleUntil(*Explorer, [&] { return Explorer->ListedNames() == Names; });
    }
    // Only the first row of each given ending checked.
    void CheckOnly(QStringList Endings) {
        // Endings is a copy that removeOne uses up: the first row with ".wav" is checked and takes
        // it out, so a second row with the same ending is unchecked.
        const TFileTypeDescrArray& types = Explorer->FileTypes();
        for (int i = 0; i < types.size(); ++i)
            if (!types[i].Attributes.Contains(ftaIsContainer))
                Explorer->SetFileTypeInFilter(i, Endings.removeOne(types[i].Ending));
        Idle(*Explorer);
    }
};

} // namespace

TEST_F(TExplorerFixture, FilterTextFollowsTheCheckedTypesInTableOrderAndTheButtons) {
    // The set-up is done in an idle pass, not in the constructor, so tests run one before they
    // look at the window.
    Idle(*Explorer);
    ASSERT_TRUE(Explorer->Initialized());
    const TFileTypeDescrArray& types = Explorer->FileTypes();
    const QString png = PngEnding(types);
    ASSERT_FALSE(png.isEmpty());
    const int wavRow = RowOfEnding(types, QStringLiteral(".wav"));
    const int pngRow = RowOfEnding(types, png);
    ASSERT_GE(wavRow, 0);
    ASSERT_GE(pngRow, 0);
    CheckOnly({QStringLiteral(".wav"), png});
    // The expected text follows the rows of the table, whatever order they have there. The
    // patterns are in lower case although the table spells the image ending in capitals.
    const QString inOrder = wavRow < pngRow ? QStringLiteral("*.wav;*.png;") : QStringLiteral("*.png;*.wav;");

    struct TCase {
        bool Folders;
        bool All;
        QString Filter;
        QStringList Listed;
    };
    // The folder button puts "*.lnk;" in front and lets "sub" through. The button for all files
    // adds c.txt to the list but leaves the filter text as it is.
    for (const TCase& c :
         {TCase{false, false, inOrder, {"B.PNG", "a.wav"}},
          TCase{true, false, QStringLiteral("*.lnk;") + inOrder, {"B.PNG", "a.wav", "sub"}},
          TCase{false, true, inOrder, {"B.PNG", "a.wav", "c.txt"}},
          TCase{true, true, QStringLiteral("*.lnk;") + inOrder, {"B.PNG", "a.wav", "c.txt", "sub"}}}) {
        // A click toggles, and the state carries over from the case before, so it is made just
        // where the button differs from what the case wants.
        if (Explorer->ButtonFolders()->isChecked() != c.Folders)
            Explorer->ButtonFolders()->click();
        if (Explorer->ButtonAll()->isChecked() != c.All)
            Explorer->ButtonAll()->click();
        Idle(*Explorer);
        EXPECT_EQ(Explorer->ActiveFilterList(), c.Filter) << c.Folders << c.All;
        EXPECT_TRUE(Lists(c.Listed)) << Explorer->ListedNames().join(QLatin1Char(',')).toStdString();
    }
    EXPECT_TRUE(Explorer->ActiveFilterEndings().contains(QStringLiteral(".png")));
}

TEST_F(TExplorerFixture, AGroupWithCheckedAndUncheckedTypesShowsTheMixedStateAndChecksAllItsTypes) {
    // Before the tree is built: one image type off.
    const TFileTypeDescrArray& types = Explorer->FileTypes();
    const int pngRow = RowOfEnding(types, PngEnding(types));
    ASSERT_GE(pngRow, 0);
    Explorer->SetFileTypeInFilter(pngRow, false);
    Idle(*Explorer);

    QTreeWidgetItem* png = nullptr;
    // The items carry their row of the file type table under this role, which ties an item to its
    // type without comparing texts.
    for (QTreeWidgetItemIterator it(Explorer->FilterTree()); *it; ++it)
        if ((*it)->data(0, Qt::UserRole + 1).toInt() == pngRow)
            png = *it;
    ASSERT_NE(png, nullptr);
    QTreeWidgetItem* group = png->parent();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(png->checkState(0), Qt::Unchecked);
    // One type of the group is off and others are still on, hence neither checked nor unchecked.
    EXPECT_EQ(group->checkState(0), Qt::PartiallyChecked);
    EXPECT_EQ(png->text(1), types[pngRow].Ending);

    // Checking the group checks every type of it.
    group->setCheckState(0, Qt::Checked);
    // The flag in the table follows the check mark at once; the filter text is rebuilt in the idle
    // pass after it.
    EXPECT_TRUE(Explorer->FileTypes()[pngRow].InExplorerFilterlist);
    Idle(*Explorer);
    EXPECT_TRUE(Explorer->ActiveFilterList().contains(QStringLiteral("*.png;")));
}

TEST_F(TExplorerFixture, NavigatesToAFileAndSelectsItOnceListedAndAtOnceInTheShownFolder) {
    Idle(*Explorer);
    CheckOnly({QStringLiteral(".wav"), PngEnding(Explorer->FileTypes())});
    // The later steps return to this folder, so the test first waits until the start folder is
    // really shown.
    ASSERT_TRUE(IdleUntil(*Explorer, [&] { return Explorer->ViewPath() == Folder; }));

    // The file lies in a folder not listed yet, so it cannot be selected at once. The request has
    // to survive until the listing is there, which the wait below allows for.
    Explorer->OpenLocation(Folder + QStringLiteral("/sub/inner.wav"));
    EXPECT_TRUE(IdleUntil(*Explorer, [&] {
        return Explorer->SelectedFiles() == QStringList{Folder + QStringLiteral("/sub/inner.wav")};
    }));
    EXPECT_EQ(Explorer->ViewPath(), Folder + QStringLiteral("/sub"));

    // Back in the folder; a file of the folder shown is selected without
    // listing it again.
    Explorer->OpenLocation(Folder + QLatin1Char('/'));
    ASSERT_TRUE(Lists({"B.PNG", "a.wav", "sub"}));
    // Created after the folder has been listed, so its count starts at zero and a new listing
    // would raise it.
    QSignalSpy listed(Explorer.get(), &TFormExplorer::FolderListed);
    Explorer->OpenLocation(Folder + QStringLiteral("/B.png"));
    Idle(*Explorer);
    // Asked for as "B.png" and found as "B.PNG": the search ignores case and the result has the
    // spelling on disk.
    EXPECT_EQ(Explorer->SelectedFiles(), QStringList{Folder + QStringLiteral("/B.PNG")});
    EXPECT_EQ(listed.count(), 0);
    // The status bar follows at the next quarter second.
    Explorer->IdleAction(ProgramClockMS() + 100000);
    // The first field holds the number of selected files, the second the name of the one selected.
    EXPECT_EQ(Explorer->StatusText(0), QStringLiteral("1"));
    EXPECT_EQ(Explorer->StatusText(1), QStringLiteral("B.PNG"));

    // A folder that does not exist: the view stays where it is.
    Explorer->OpenLocation(Folder + QStringLiteral("/gone/x.wav"));
    Idle(*Explorer);
    EXPECT_EQ(Explorer->ViewPath(), Folder);
}

TEST_F(TExplorerFixture, ListsFilesThatAppearAndForgetsThoseThatGo) {
    Idle(*Explorer);
    CheckOnly({QStringLiteral(".wav"), PngEnding(Explorer->FileTypes())});
    // Without folders "sub" drops out, so the lists below hold files alone.
    if (Explorer->ButtonFolders()->isChecked())
        Explorer->ButtonFolders()->click();
    ASSERT_TRUE(Lists({"B.PNG", "a.wav"}));
    // The ending in capitals has to pass the filter "*.wav", while new.doc must stay out. Nothing
    // asks for a refresh, the explorer has to notice the change itself.
    Touch(Folder + QStringLiteral("/new.WAV"));
    Touch(Folder + QStringLiteral("/new.doc"));
    EXPECT_TRUE(Lists({"B.PNG", "a.wav", "new.WAV"}));
    ASSERT_TRUE(QFile::remove(Folder + QStringLiteral("/a.wav")));
    EXPECT_TRUE(Lists({"B.PNG", "new.WAV"}));
}

TEST_F(TExplorerFixture, TheDragDataOfTheSelectedFilesCarriesTheirNames) {
    Idle(*Explorer);
    CheckOnly({QStringLiteral(".wav"), PngEnding(Explorer->FileTypes())});
    ASSERT_TRUE(Lists({"B.PNG", "a.wav", "sub"}));
    QAbstractItemView* view = Explorer->FileView();
    EXPECT_TRUE(view->dragEnabled());
    view->selectAll();
    QModelIndexList rows;
    // The selection has one index for every column of a row. Keeping column 0 gives each file
    // once.
    for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
        if (i.column() == 0)
            rows << i;
    // mimeData returns a new object that belongs to the caller, so it is held here and freed at
    // the end.
    std::unique_ptr<QMimeData> data(view->model()->mimeData(rows));
    ASSERT_TRUE(data);
    QStringList names;
    for (const QUrl& u : data->urls())
        names << u.toLocalFile();
    // Sorted so that the comparison does not depend on the order of selection. The folder "sub" is
    // dragged along with the files.
    names.sort();
    EXPECT_EQ(names, (QStringList{Folder + QStringLiteral("/B.PNG"), Folder + QStringLiteral("/a.wav"),
                                  Folder + QStringLiteral("/sub")}));
}

TEST_F(TExplorerFixture, FavouritesHoldLinksToTheUserFoldersMadeOnce) {
    // The link targets must exist before the first idle pass sets up the favourites. mkpath also
    // succeeds if they are there already.
    QDir().mkpath(Path_Projects());
    QDir().mkpath(Path_Macros());
    Idle(*Explorer);
    const QString favourites = Explorer->PathForFavorites();
    for (const char* sub : {"Projects", "Macros", "Images", "Sounds", "Tools"})
        EXPECT_TRUE(QFileInfo(favourites + QLatin1String(sub)).isDir()) << sub;
    const QFileInfo projects(Explorer->FavoritesFolder(QStringLiteral("Projects")) +
                             QFileInfo(Path_Projects()).fileName());
    ASSERT_TRUE(projects.isSymLink());
    EXPECT_EQ(projects.symLinkTarget(), QFileInfo(Path_Projects()).absoluteFilePath());

    // A second start keeps the links and makes no new ones.
    const QStringList before = QDir(favourites + QStringLiteral("Macros"))
                                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    Explorer->FormWillBeClosed();
    // The new explorer is built before the assignment destroys the old one, so both exist for a
    // moment. The old one must therefore be closed first.
    Explorer = MakeExplorer();
    Idle(*Explorer);
    EXPECT_EQ(QDir(favourites + QStringLiteral("Macros"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              before);
}

TEST_F(TExplorerFixture, SettingsAreKeptOverARestart) {
    Idle(*Explorer);
    const TFileTypeDescrArray& types = Explorer->FileTypes();
    const int pngRow = RowOfEnding(types, PngEnding(types));
    ASSERT_GE(pngRow, 0);
    Explorer->SetFileTypeInFilter(pngRow, false);
    Explorer->ButtonViewStyle(TExplorerViewStyle::Report)->click();
    Explorer->ButtonPreview()->click();
    Explorer->ButtonShowTabs()->click();
    Explorer->ThumbSize()->setValue(128);
    // The slash at the end names the folder itself, not a file in it. The test waits for the view
    // to get there before closing, as the location shown is what the restart must bring back.
    Explorer->OpenLocation(Folder + QStringLiteral("/sub/"));
    ASSERT_TRUE(
        IdleUntil(*Explorer, [&] { return Explorer->ViewPath() == Folder + QStringLiteral("/sub"); }));
    EXPECT_TRUE(Explorer->LeftPages()->isHidden());
    EXPECT_EQ(Explorer->ButtonShowTabs()->text(), QStringLiteral("-->"));
    // Closing stands for the end of the program here; what the next explorer shows can then come
    // from the stored settings alone.
    Explorer->FormWillBeClosed();

    Explorer = MakeExplorer();
    Idle(*Explorer);
    EXPECT_EQ(Explorer->ViewPath(), Folder + QStringLiteral("/sub"));
    // Fetched again from the new explorer, because types refers to the table of the one that is
    // gone. The row number still holds for it.
    EXPECT_FALSE(Explorer->FileTypes()[pngRow].InExplorerFilterlist);
    EXPECT_FALSE(Explorer->ActiveFilterList().contains(QStringLiteral("*.png;")));
    EXPECT_TRUE(Explorer->ActiveFilterList().contains(QStringLiteral("*.wav;")));
    EXPECT_EQ(Explorer->ViewStyle(), TExplorerViewStyle::Report);
    EXPECT_TRUE(Explorer->PreviewShown());
    EXPECT_EQ(Explorer->ThumbSize()->value(), 128);
    EXPECT_TRUE(Explorer->ButtonShowTabs()->isChecked());
    EXPECT_TRUE(Explorer->LeftPages()->isHidden());

    // Released, the left pages come back.
    Explorer->ButtonShowTabs()->click();
    Idle(*Explorer);
    EXPECT_FALSE(Explorer->LeftPages()->isHidden());
    EXPECT_EQ(Explorer->ButtonShowTabs()->text(), QStringLiteral("<--"));
}

TEST_F(TExplorerFixture, FilesShowTheInstalledThumbnailsAndThePlainIconWithout) {
    // Atomic because the procedure may be called on the thread on which the file model gathers its
    // data, while the test reads the counts on its own.
    std::atomic<int> calls{0};
    std::atomic<int> lastSize{0};
    QPixmap red(8, 8);
    red.fill(Qt::red);
    const QIcon thumbnail(red);
    // An empty icon means that there is no thumbnail for this file, and the explorer then shows
    // its plain icon. The lambda refers to local variables, so it must not stay installed after
    // the test.
    SetExplorerThumbnailProc([&](const QFileInfo& File, int Size) {
        if (File.suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0)
            return QIcon();
        ++calls;
        lastSize = Size;
        return thumbnail;
    });
    // Removes the procedure on every way out, including a failed ASSERT. Declared after the
    // variables that the lambda uses, it is destroyed before them.
    struct TRemove {
        ~TRemove() { SetExplorerThumbnailProc(nullptr); }
    } remove;
    // Set before the first idle pass, so the thumbnails are requested in this size from the start
    // and lastSize is 96.
    Explorer->ThumbSize()->setValue(96);
    Idle(*Explorer);
    CheckOnly({QStringLiteral(".wav"), PngEnding(Explorer->FileTypes())});
    ASSERT_TRUE(Lists({"B.PNG", "a.wav", "sub"}));
    auto* model = qobject_cast<QFileSystemModel*>(Explorer->FileView()->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex png = model->index(Folder + QStringLiteral("/B.PNG"));
    const QModelIndex wav = model->index(Folder + QStringLiteral("/a.wav"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.load() > 0; }, 5000));
    EXPECT_EQ(lastSize.load(), 96);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The pixel at 4,4 lies in the middle of the 8 by 8 icon. The model may still give the
            // plain icon at first, so the colour is polled until the thumbnail has taken its
            // place.
            return model->data(png, Qt::DecorationRole)
                       .value<QIcon>()
                       .pixmap(8, 8)
                       .toImage()
                       .pixelColor(4, 4) == Qt::red;
        },
        5000));
    EXPECT_NE(model->data(wav, Qt::DecorationRole).value<QIcon>().pixmap(8, 8).toImage().pixelColor(4, 4),
              QColor(Qt::red));
}
