// The program started in this process, the main window's smaller features as
// the operator meets them: the log names the windows in the order they are
// made; the bottom bar shows the waveform-overview builder at work and its
// button pauses it; the page shown without a project carries its two lines;
// the explorer's search box narrows the listed files and pictures show their
// cached thumbnails; the curve editor's "Import Marlith1 curves" writes the
// curves of the older product's files.

#include "app/ProgramForms.h"
#include "audio/WaveCommands.h"
#include "audio/forms/WaveSpurControl.h"
#include "audio/WaveMixer.h"
#include "audio/ZRL_AudioGraphicDataStreamReader.h"
#include "core/Global_Log.h"
#include "core/forms/Form_FileNotFoundDLG.h"
#include "devices/Import_Manager.h"
#include "devices/forms/ImportML1Curves_DLG.h"
#include "editor/forms/tools/Form_Explorer.h"
#include "editors/forms/Form_CurveEditor.h"
#include "model/commands/Curve_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "render/objects/CachedFileInfos_Manager.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/Quovanta_SpurControl.h"
#include "support/BoxRecorder.h"
#include "support/MediaClips.h"
#include "ProgramAtStartFixture.h"
#include "support/ProgramFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <QToolButton>

#include <gtest/gtest.h>

namespace marlith {
namespace programmainwindowfeatures {

using test::TProgramAtStartTest;
using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

class TProgramMainWindowFeaturesTest : public test::TProgramTest {
protected:
    static int RunCurveImport(TFormCurveEditor& Editor, const QString& Source, const QString& Dest);
    // The program's explorer once it has set itself up.
    void ReadyExplorer(TFormExplorer*& Explorer) {
        Explorer = Harness.Program().Forms()->FormExplorer;
        ASSERT_NE(Explorer, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Explorer->Initialized(); }, 10000));
    }
    // The middle pixel of the thumbnail the explorer's view shows for Path.
    static QColor ThumbnailMiddle(const QFileSystemModel& Model, const QString& Path) {
        const QIcon icon = qvariant_cast<QIcon>(Model.data(Model.index(Path), Qt::DecorationRole));
        return icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32).pixelColor(32, 32);
    }
};

// The "Created ..." lines of the log's last start, in their order.
QStringList CreatedWindows() {
    const QString log = Get_Log();
    QStringList created;
    const qsizetype to = log.lastIndexOf(QStringLiteral("Creating forms...OK"));
    if (to <= 0)
        return created;
    const qsizetype from = log.lastIndexOf(QStringLiteral("Creating forms..."), to - 1);
    if (from < 0)
        return created;
    for (const QString& line : log.mid(from, to - from).split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(QStringLiteral("Created "));
        if (at >= 0)
            created << line.mid(at + 8).trimmed();
    }
    return created;
}

// The windows the program makes, logged in their order of creation: the main
// editor window first, the output window's place left out.
TEST_F(TProgramAtStartTest, TheLogNamesTheWindowsInTheirOrderOfCreation) {
    ASSERT_TRUE(TProgramHarness::RunUntil([] { return !CreatedWindows().isEmpty(); }, 10000))
        << "no \"Created\" lines between \"Creating forms...\" and \"Creating forms...OK\" in "
        << Get_Log().left(3000).toStdString();
    const QStringList expected = {
        QStringLiteral("KTR Marlith 2"),   QStringLiteral("Log"),           QStringLiteral("WAVE-Editor"),
        QStringLiteral("Curve-Editor"),    QStringLiteral("Media-Player"),  QStringLiteral("Control-track commander"),
        QStringLiteral("KTR-Explorer"),    QStringLiteral("KTR-NET Adapter"), QStringLiteral("KTR-NET Server"),
        QStringLiteral("KTR-NET Client"),  QStringLiteral("Tools"),         QString() /* the hint window */,
        QStringLiteral("TCP/IP Server"),   QStringLiteral("TCP/IP Client"), QStringLiteral("KTR-Capture server"),
        QStringLiteral("PJLink Client"),
        QStringLiteral("KTR-Web Server"),
    };
    EXPECT_EQ(CreatedWindows(), expected);
}

// One row of the fixture of the main window's action texts.
struct TActionTexts {
    QString Name, Caption, Hint, Keys; // "-": not checked
};

std::vector<TActionTexts> ActionTextsFixture() {
    std::vector<TActionTexts> rows;
    QFile f(QStringLiteral(MARLITH_FIXTURES_DIR "/app/MainActionTexts.tsv"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f4 = line.split(QLatin1Char('\t'));
        if (f4.size() == 4)
            rows.push_back({f4[0], f4[1], f4[2], f4[3]});
        else
            ADD_FAILURE() << "malformed fixture line: " << line.toStdString();
    }
    return rows;
}

// The keys of a fixture field ("F5;Esc") as the actions hold them.
QList<QKeySequence> Keys(const QString& Text) {
    QList<QKeySequence> keys;
    for (const QString& k : Text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        keys << QKeySequence::fromString(k.trimmed(), QKeySequence::PortableText);
    return keys;
}

QString KeysText(const QList<QKeySequence>& Keys) {
    QStringList texts;
    for (const QKeySequence& k : Keys)
        texts << k.toString(QKeySequence::PortableText);
    return texts.join(QLatin1Char(';'));
}

// A caption as the menu shows it: without its accelerator marks.
QString MenuText(QString Caption) {
    Caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    Caption.remove(QLatin1Char('&'));
    return Caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// The captions, hints and keys of the running main window's actions (after
// the window manager and the other parts gave theirs) equal the fixture.
TEST_F(TProgramAtStartTest, TheActionsCarryTheirCaptionsHintsAndKeys) {
    const std::vector<TActionTexts> rows = ActionTextsFixture();
    ASSERT_FALSE(rows.empty()) << "no fixture";
    for (const TActionTexts& row : rows) {
        SCOPED_TRACE(row.Name.toStdString());
        QAction* action = Main->Actions().Action(row.Name);
        ASSERT_NE(action, nullptr) << "no action";
        if (row.Caption != QLatin1String("-")) {
            EXPECT_EQ(MenuText(action->text()), MenuText(row.Caption));
        }
        // A hint may carry more lines below its first (the state, the keys).
        if (row.Hint != QLatin1String("-")) {
            EXPECT_EQ(QString(action->statusTip()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                          .section(QLatin1Char('\n'), 0, int(row.Hint.count(QLatin1Char('\n')))),
                      row.Hint);
        }
        if (row.Keys != QLatin1String("-")) {
            EXPECT_EQ(KeysText(action->shortcuts()), KeysText(Keys(row.Keys)));
        }
    }
}

// Without a project the page in place of the project tabs says what the
// program is and how to reach its menu.
TEST_F(TProgramAtStartTest, ThePageWithoutAProjectShowsItsTwoLines) {
    auto* page = Main->findChild<QWidget*>(QStringLiteral("TabSheet_NoProjectLoaded"));
    ASSERT_NE(page, nullptr);
    auto* version = page->findChild<QLabel*>(QStringLiteral("Label_VersionInfo"));
    auto* popup = page->findChild<QLabel*>(QStringLiteral("Label_PopupMenuInfo"));
    ASSERT_NE(version, nullptr);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(version->text().contains(QStringLiteral("Version: ")));
    EXPECT_EQ(popup->text(), QStringLiteral("Right-click to open popup-menu..."));
    Main->show();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return popup->isVisible(); }, 5000));
    // Both lines are readable: neither is cut by the page or by the other.
    EXPECT_GE(popup->width(), popup->sizeHint().width());
    EXPECT_FALSE(popup->geometry().intersects(version->geometry()));
}

// Three sources queued to the program's waveform-overview builder: the bar
// shows 3 open jobs and its progress moving; the panel's pause button holds
// the builds until it is released, then all three finish and the panel goes.
TEST_F(TProgramMainWindowFeaturesTest, TheBottomBarShowsTheOverviewBuildsAndItsButtonPausesThem) {
    TWaveMixer* mixer = Harness.Program().WaveMixer();
    ASSERT_NE(mixer, nullptr);
    TZRL_AudioGraphicDataStreamReaderManager* builder = mixer->AudioGraphicDataManager();
    ASSERT_NE(builder, nullptr);
    const QString folder = ShowFolder(QStringLiteral("overviews"));
    QStringList sources;
    for (int i = 1; i <= 3; ++i) {
        const QString file = folder + QStringLiteral("/tone%1.wav").arg(i);
        test::TAudioClipRecipe recipe;
        recipe.Channels = 2;
        recipe.Seconds = 240;
        QString error;
        ASSERT_TRUE(test::MakeAudioClip(file, recipe, &error)) << error.toStdString();
        sources << file;
    }
    QWidget* panel = Main->Panel_AudioGraphicData_Infos;
    QToolButton* pause = Main->SpeedButton_AGD_Pause;
    QProgressBar* bar = Main->ProgressBar_AGD_Progress;
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(pause, nullptr);
    ASSERT_NE(bar, nullptr);
    Main->show();
    EXPECT_TRUE(panel->isHidden()) << "the panel shows while the builder is idle";

    // Paused by the operator from the start: the builds wait in the queue.
    pause->click();
    EXPECT_TRUE(builder->Pause());
    std::vector<TAudioGraphicDataReaderRef> refs(3);
    for (int i = 0; i < 3; ++i) {
        builder->AddOrUpdateAudioGraphicDataStream(refs[size_t(i)], sources[i], nullptr, 0);
        refs[size_t(i)]->ForceCreateAudioGraphicData(true);
    }
    const auto built = [&] {
        int n = 0;
        for (const TAudioGraphicDataReaderRef& ref : refs)
            n += ref->DataAvailable() && ref->DataReady() ? 1 : 0;
        return n;
    };
    // Three files to do; four jobs when the builder took the first one
    // between its queueing and its marking for building: it is then queued
    // again behind the job that holds it.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const QString jobs = Main->Label_AGD_Infos->text();
            return panel->isVisible() && (jobs == QLatin1String("3") || jobs == QLatin1String("4")) &&
                   panel->toolTip().startsWith(QStringLiteral("Paused by user: "));
        },
        20000))
        << "label \"" << Main->Label_AGD_Infos->text().toStdString() << "\", hint \""
        << panel->toolTip().toStdString() << "\"";
    EXPECT_TRUE(bar->property("Paused").toBool());
    // (A job the builder took before it was marked for building ended at
    // once, unbuilt, and was queued again: only what ends from now counts.)
    const int64_t doneBefore = builder->BuildsDone();
    TProgramHarness::RunFor(1500);
    EXPECT_EQ(builder->BuildsDone(), doneBefore) << "a build went on while paused";

    // Released: the bar moves.
    pause->click();
    EXPECT_FALSE(builder->Pause());
    int first = -1;
    bool moved = false;
    TProgramHarness::RunUntil(
        [&] {
            if (bar->value() > 0 && first < 0)
                first = bar->value();
            moved = first >= 0 && bar->value() != first;
            return moved || built() == 3;
        },
        60000);
    // On a fast machine the three builds may all end between two looks at
    // the bar: then it went from start to end unseen.
    EXPECT_TRUE(moved || built() == 3) << "the progress bar never moved and the builds did not end";
    EXPECT_FALSE(bar->property("Paused").toBool());

    // Paused again while a build runs: it holds.
    pause->click();
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return builder->Info_ActualInfoStr().startsWith(QStringLiteral("Paused by user: ")) || built() == 3; },
        10000));
    if (built() < 3) {
        const int64_t held = builder->BuildsDone();
        TProgramHarness::RunFor(1500);
        EXPECT_EQ(builder->BuildsDone(), held) << "a build went on while paused";
    }
    pause->click();
    // Each build counts as done just after its overview is ready.
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] { return built() == 3 && builder->BuildsDone() >= doneBefore + 3; }, 120000))
        << built() << " of 3 built, " << builder->BuildsDone() - doneBefore << " builds done";
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return panel->isHidden(); }, 10000)) << "the panel stays after the builds";
    EXPECT_TRUE(Main->Label_AGD_Infos->text().isEmpty());
    for (TAudioGraphicDataReaderRef& ref : refs)
        builder->ReleaseAudioGraphicDataStream(ref, nullptr);
}

// A picture of one colour, Width x Height.
bool WritePng(const QString& File, int Width, int Height, QColor Colour) {
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Colour);
    return image.save(File, "PNG");
}

// Brings the explorer as the operator does (its key, F6), shows Folder in it
// and waits until it lists Names.
bool ShowInExplorer(TFormMehrspurEditor* Main, TFormExplorer* Explorer, const QString& Folder,
                    const QStringList& Names) {
    if (!Explorer->isVisible()) {
        Main->show();
        QAction* activate = Main->Actions().Action(QStringLiteral("Action_ShortCut_ActivateExplorer"));
        if (!activate || !TProgramHarness::RunUntil([&] { return activate->isEnabled(); }, 5000))
            return false;
        activate->trigger();
        if (!TProgramHarness::RunUntil([&] { return Explorer->isVisible(); }, 5000))
            return false;
    }
    Explorer->OpenLocation(Folder + QLatin1Char('/'));
    return TProgramHarness::RunUntil(
        [&] {
            const QStringList listed = Explorer->ListedNames();
            for (const QString& n : Names)
                if (!listed.contains(n))
                    return false;
            return true;
        },
        15000);
}

// The search box keeps the names that contain its text in any case, among
// the files the type filter lets through.
TEST_F(TProgramMainWindowFeaturesTest, TheExplorersSearchBoxKeepsTheNamesContainingItsText) {
    TFormExplorer* explorer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ReadyExplorer(explorer));
    const QString folder = ShowFolder(QStringLiteral("search"));
    ASSERT_TRUE(WritePng(folder + QStringLiteral("/ab.png"), 8, 8, Qt::red));
    ASSERT_TRUE(WritePng(folder + QStringLiteral("/c.png"), 8, 8, Qt::red));
    test::TAudioClipRecipe recipe;
    recipe.Seconds = 1;
    ASSERT_TRUE(test::MakeAudioClip(folder + QStringLiteral("/xAB.wav"), recipe));
    ASSERT_TRUE(ShowInExplorer(Main, explorer, folder, {QStringLiteral("ab.png"), QStringLiteral("c.png"), QStringLiteral("xAB.wav")}))
        << explorer->ListedNames().join(QLatin1Char(',')).toStdString();
    QLineEdit* search = explorer->SearchBox();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(search->isVisible());

    struct TCase {
        const char* Text;
        QStringList Listed;
    };
    const TCase cases[] = {
        {"ab", {QStringLiteral("ab.png"), QStringLiteral("xAB.wav")}},
        {"AB.p", {QStringLiteral("ab.png")}},     // running into the ending
        {"png", {QStringLiteral("ab.png"), QStringLiteral("c.png")}}, // inside the ending
        {"b.w", {QStringLiteral("xAB.wav")}},
        {"*", {}}, // a wildcard character stands for itself
        {"", {QStringLiteral("ab.png"), QStringLiteral("c.png"), QStringLiteral("xAB.wav")}},
    };
    for (const TCase& c : cases) {
        search->setText(QLatin1String(c.Text));
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return explorer->ListedNames() == c.Listed; }, 10000))
            << "search \"" << c.Text << "\" lists " << explorer->ListedNames().join(QLatin1Char(',')).toStdString();
    }
    // The type filter still applies: without the wave type the search keeps
    // only the picture.
    search->setText(QStringLiteral("ab"));
    for (int row = 0; row < int(explorer->FileTypes().size()); ++row)
        if (explorer->FileTypes()[row].Ending.compare(QLatin1String(".wav"), Qt::CaseInsensitive) == 0)
            explorer->SetFileTypeInFilter(row, false);
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return explorer->ListedNames() == QStringList{QStringLiteral("ab.png")}; }, 10000))
        << explorer->ListedNames().join(QLatin1Char(',')).toStdString();
}

// A folder removed or renamed while the explorer shows it: the explorer
// goes to the nearest folder above it that is still there and lists that
// folder's files, never the computer's root or the files that went.
TEST_F(TProgramMainWindowFeaturesTest, TheExplorerLeavesAShownFolderThatIsRemovedOrRenamed) {
    TFormExplorer* explorer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ReadyExplorer(explorer));
    struct TCase {
        const char* Name;
        bool Rename;
    };
    const TCase cases[] = {{"Removed", false}, {"Renamed", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString parent = ShowFolder(QStringLiteral("gone-folders/") + QLatin1String(c.Name));
        const QString shown = parent + QStringLiteral("/shown/deeper");
        ASSERT_TRUE(QDir().mkpath(shown));
        ASSERT_TRUE(WritePng(shown + QStringLiteral("/inside.png"), 8, 8, Qt::red));
        ASSERT_TRUE(WritePng(parent + QStringLiteral("/beside.png"), 8, 8, Qt::red));
        ASSERT_TRUE(ShowInExplorer(Main, explorer, shown, {QStringLiteral("inside.png")}))
            << explorer->ListedNames().join(QLatin1Char(',')).toStdString();
        if (c.Rename)
            ASSERT_TRUE(QDir().rename(parent + QStringLiteral("/shown"), parent + QStringLiteral("/moved")));
        else
            ASSERT_TRUE(QDir(parent + QStringLiteral("/shown")).removeRecursively());
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] {
                return explorer->ViewPath() == parent &&
                       explorer->ListedNames().contains(QStringLiteral("beside.png"));
            },
            10000))
            << explorer->ViewPath().toStdString() << ": " << explorer->ListedNames().join(QLatin1Char(',')).toStdString();
        EXPECT_FALSE(explorer->ListedNames().contains(QStringLiteral("inside.png")));
    }
}

// A generated picture shows its thumbnail, made by the program's thumbnail
// cache, in the explorer's view.
TEST_F(TProgramMainWindowFeaturesTest, APictureShowsItsCachedThumbnailInTheExplorer) {
    TFormExplorer* explorer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ReadyExplorer(explorer));
    ASSERT_NE(ThumbnailsManager, nullptr);
    const QString folder = ShowFolder(QStringLiteral("thumbs"));
    const QString picture = folder + QStringLiteral("/red.png");
    ASSERT_TRUE(WritePng(picture, 200, 100, QColor(220, 20, 20)));
    ASSERT_TRUE(ShowInExplorer(Main, explorer, folder, {QStringLiteral("red.png")}));

    auto* model = qobject_cast<QFileSystemModel*>(explorer->FileView()->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex index = model->index(picture);
    ASSERT_TRUE(index.isValid());
    QIcon icon;
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [&] {
            icon = qvariant_cast<QIcon>(model->data(index, Qt::DecorationRole));
            return !icon.isNull();
        },
        10000));
    // Painted as the view paints it, once the thumbnail (fetched off the
    // main thread) has arrived: the picture's red in the middle, the box
    // around a wide picture left clear.
    QImage drawn;
    TProgramHarness::RunUntil(
        [&] {
            drawn = icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32);
            return drawn.pixelColor(32, 32).red() > 180;
        },
        10000);
    const QColor middle = drawn.pixelColor(32, 32);
    EXPECT_GT(middle.red(), 180);
    EXPECT_LT(middle.green(), 60);
    EXPECT_EQ(drawn.pixelColor(32, 2).alpha(), 0);
    // The thumbnail came from the cache, which now holds it.
    TCachedFileInfosWithThumb* entry = ThumbnailsManager->GetFileInfosWithThumb(picture);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Width(), 200);
    EXPECT_EQ(entry->Height(), 100);
    EXPECT_GE(entry->ThumbnailIndex(), 0);
}

// A picture saved over after its thumbnail was cached (another size, a
// later time, the same name): the explorer shows the new picture, and the
// cache holds the new picture's size.
TEST_F(TProgramMainWindowFeaturesTest, APictureWrittenOverShowsItsNewThumbnail) {
    TFormExplorer* explorer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ReadyExplorer(explorer));
    ASSERT_NE(ThumbnailsManager, nullptr);
    const QString folder = ShowFolder(QStringLiteral("rewritten-thumbs"));
    const QString picture = folder + QStringLiteral("/stage.png");
    ASSERT_TRUE(WritePng(picture, 200, 100, QColor(220, 20, 20)));
    ASSERT_TRUE(ShowInExplorer(Main, explorer, folder, {QStringLiteral("stage.png")}));
    auto* model = qobject_cast<QFileSystemModel*>(explorer->FileView()->model());
    ASSERT_NE(model, nullptr);
    // The middle of the thumbnail the explorer shows now.
    auto shown = [&] { return ThumbnailMiddle(*model, picture); };
    QColor middle;
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return (middle = shown()).red() > 180; }, 10000))
        << middle.name().toStdString();

    // Saved as picture editors save: written beside, then put in its place.
    const QString beside = folder + QStringLiteral("/stage.new.png");
    ASSERT_TRUE(WritePng(beside, 100, 160, QColor(20, 20, 220)));
    ASSERT_EQ(std::rename(QFile::encodeName(beside).constData(), QFile::encodeName(picture).constData()), 0);
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return (middle = shown()).blue() > 180 && middle.red() < 60; }, 10000))
        << "the explorer shows the old picture: " << middle.name().toStdString();
    ThumbnailsManager->Enter_Access_CS();
    TCachedFileInfosWithThumb* entry = ThumbnailsManager->GetFileInfosWithThumb(picture);
    const QSize size = entry ? QSize(entry->Width(), entry->Height()) : QSize();
    ThumbnailsManager->Leave_Access_CS();
    EXPECT_EQ(size, QSize(100, 160));
}

// A folder of more pictures than the thumbnail cache keeps in memory: the
// cache's lists stay within their bound, and each picture in the explorer
// still shows its own thumbnail.
TEST_F(TProgramMainWindowFeaturesTest, MorePicturesThanTheCacheKeepsInMemoryEachShowTheirOwn) {
    TFormExplorer* explorer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ReadyExplorer(explorer));
    ASSERT_NE(ThumbnailsManager, nullptr);
    const int32_t bound = ThumbnailsManager->MaxThumbnailsInLists();
    const auto restore = qScopeGuard([bound] { ThumbnailsManager->SetMaxThumbnailsInLists(bound); });
    ThumbnailsManager->SetMaxThumbnailsInLists(3);
    const QString folder = ShowFolder(QStringLiteral("many-thumbs"));
    const QColor colours[] = {QColor(220, 20, 20), QColor(20, 200, 20), QColor(20, 20, 220), QColor(220, 220, 20),
                              QColor(220, 20, 220)};
    QStringList names;
    for (int i = 0; i < 5; ++i) {
        names << QStringLiteral("p%1.png").arg(i);
        ASSERT_TRUE(WritePng(folder + QLatin1Char('/') + names.back(), 40, 40, colours[i]));
    }
    ASSERT_TRUE(ShowInExplorer(Main, explorer, folder, names));
    auto* model = qobject_cast<QFileSystemModel*>(explorer->FileView()->model());
    ASSERT_NE(model, nullptr);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const QString path = folder + QLatin1Char('/') + names[i];
        ASSERT_TRUE(model->index(path).isValid());
        QColor middle;
        EXPECT_TRUE(TProgramHarness::RunUntil(
            [&] {
                middle = ThumbnailMiddle(*model, path);
                return std::abs(middle.red() - colours[i].red()) + std::abs(middle.green() - colours[i].green()) +
                           std::abs(middle.blue() - colours[i].blue()) <=
                       60;
            },
            10000))
            << middle.name().toStdString();
        EXPECT_LE(ThumbnailsManager->ImageList_LargeThumbnails().Count(), 3);
    }
}

// A picture whose reading does not return (a huge file, one on a medium
// that stalls): the explorer reads it off the main thread, so the window
// goes on working meanwhile (its search narrows the list), a damaged
// picture beside it does no harm, and the thumbnail shows once the reading
// is done.
namespace {
struct THeldReading {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Entered = false;
    bool OnMainThread = false;
    bool Released = false;
    // The held reading has returned.
    bool Left = false;
};
THeldReading HeldReading;

bool HoldThumbnailReading(TCachedFileInfosWithThumb* Entry) {
    if (!Entry || !Entry->FileName().endsWith(QStringLiteral("held.png")))
        return true;
    std::unique_lock lock(HeldReading.Lock);
    HeldReading.Entered = true;
    HeldReading.OnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    HeldReading.Changed.notify_all();
    // Bounded, and not at all on the main thread: a reading held there
    // fails the test instead of hanging it.
    HeldReading.Changed.wait_for(lock, std::chrono::seconds(30),
                                 [] { return HeldReading.Released || HeldReading.OnMainThread; });
    HeldReading.Left = true;
    HeldReading.Changed.notify_all();
    return true;
}
} // namespace

TEST_F(TProgramMainWindowFeaturesTest, AThumbnailWhoseReadingHangsKeepsTheExplorerWorking) {
    TFormExplorer* explorer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ReadyExplorer(explorer));
    ASSERT_NE(ThumbnailsManager, nullptr);
    const QString folder = ShowFolder(QStringLiteral("held-thumbs"));
    const QString held = folder + QStringLiteral("/held.png");
    ASSERT_TRUE(WritePng(held, 120, 120, QColor(20, 20, 220)));
    {
        QFile broken(folder + QStringLiteral("/broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, '\xff'));
    }
    {
        std::lock_guard lock(HeldReading.Lock);
        HeldReading.Entered = HeldReading.OnMainThread = HeldReading.Released = HeldReading.Left = false;
    }
    ThumbnailsManager->SetOnFillEnhancedFileInfos(&HoldThumbnailReading);
    const auto release = qScopeGuard([] {
        {
            std::lock_guard lock(HeldReading.Lock);
            HeldReading.Released = true;
        }
        HeldReading.Changed.notify_all();
    });
    const auto unhook = qScopeGuard([] { ThumbnailsManager->SetOnFillEnhancedFileInfos(nullptr); });
    ASSERT_TRUE(ShowInExplorer(Main, explorer, folder, {QStringLiteral("held.png"), QStringLiteral("broken.png")}));
    auto entered = [] {
        std::lock_guard lock(HeldReading.Lock);
        return HeldReading.Entered;
    };
    ASSERT_TRUE(TProgramHarness::RunUntil(entered, 10000)) << "the picture's thumbnail was never asked for";
    {
        std::lock_guard lock(HeldReading.Lock);
        EXPECT_FALSE(HeldReading.OnMainThread) << "the picture was read on the main thread";
    }
    // While the reading is held, the window answers the operator.
    QLineEdit* search = explorer->SearchBox();
    ASSERT_NE(search, nullptr);
    search->setText(QStringLiteral("broken"));
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] { return explorer->ListedNames() == QStringList{QStringLiteral("broken.png")}; }, 10000))
        << explorer->ListedNames().join(QLatin1Char(',')).toStdString();
    search->clear();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return explorer->ListedNames().contains(QStringLiteral("held.png")); },
                                          10000));
    {
        std::lock_guard lock(HeldReading.Lock);
        EXPECT_FALSE(HeldReading.Released);
        HeldReading.Released = true;
    }
    HeldReading.Changed.notify_all();
    auto* model = qobject_cast<QFileSystemModel*>(explorer->FileView()->model());
    ASSERT_NE(model, nullptr);
    const QModelIndex index = model->index(held);
    ASSERT_TRUE(index.isValid());
    QColor middle;
    EXPECT_TRUE(TProgramHarness::RunUntil(
        [&] {
            const QIcon icon = qvariant_cast<QIcon>(model->data(index, Qt::DecorationRole));
            middle = icon.pixmap(64, 64).toImage().convertToFormat(QImage::Format_ARGB32).pixelColor(32, 32);
            return middle.blue() > 180 && middle.red() < 60;
        },
        10000))
        << "the thumbnail did not arrive: " << middle.name().toStdString();
}

// The program closed while a thumbnail's reading does not return: the close
// waits a bounded time and ends with the reading still held; the cache that
// reading is in is not freed under it, and the reading finishes afterwards.
TEST_F(TProgramMainWindowFeaturesTest, TheProgramEndsWhileAThumbnailsReadingHangs) {
    TFormExplorer* explorer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ReadyExplorer(explorer));
    TCachedFileInfosWithThumbsManager* cache = ThumbnailsManager;
    ASSERT_NE(cache, nullptr);
    const QString folder = ShowFolder(QStringLiteral("held-at-end"));
    ASSERT_TRUE(WritePng(folder + QStringLiteral("/held.png"), 120, 120, QColor(20, 20, 220)));
    {
        std::lock_guard lock(HeldReading.Lock);
        HeldReading.Entered = HeldReading.OnMainThread = HeldReading.Released = HeldReading.Left = false;
    }
    cache->SetOnFillEnhancedFileInfos(&HoldThumbnailReading);
    const auto release = qScopeGuard([] {
        {
            std::lock_guard lock(HeldReading.Lock);
            HeldReading.Released = true;
        }
        HeldReading.Changed.notify_all();
    });
    ASSERT_TRUE(ShowInExplorer(Main, explorer, folder, {QStringLiteral("held.png")}));
    ASSERT_TRUE(TProgramHarness::RunUntil(
        [] {
            std::lock_guard lock(HeldReading.Lock);
            return HeldReading.Entered;
        },
        10000))
        << "the picture's thumbnail was never asked for";

    const QString logFile = LogFileName();
    QString error;
    EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    {
        std::lock_guard lock(HeldReading.Lock);
        EXPECT_FALSE(HeldReading.Left) << "the program's end waited for the reading to return";
        HeldReading.Released = true;
    }
    HeldReading.Changed.notify_all();
    EXPECT_EQ(ThumbnailsManager, nullptr);
    const QString log = test::ReadUtf16File(logFile);
    EXPECT_TRUE(log.contains(QStringLiteral("Explorer thumbnails: a thumbnail still being read after")))
        << log.right(3000).toStdString();
    // The reading goes on in the cache it began in, which is still there:
    // the reading returns and lets the cache's lock go.
    {
        std::unique_lock lock(HeldReading.Lock);
        EXPECT_TRUE(HeldReading.Changed.wait_for(lock, std::chrono::seconds(10), [] { return HeldReading.Left; }));
    }
    ASSERT_TRUE(cache->TryEnter_Access_CS(10000)) << "the reading never let the cache go";
    cache->SetOnFillEnhancedFileInfos(nullptr);
    cache->Leave_Access_CS();
}

// A file dragged from the explorer onto the timeline, with the data the
// explorer's view gives a drag: a picture on an object track becomes a
// picture command, a sound on a wave track a clip, each starting where it
// was dropped; the dragged file stays where it was.
TEST_F(TProgramMainWindowFeaturesTest, AFileDraggedFromTheExplorerLandsAsItsCommandWhereItIsDropped) {
    TFormExplorer* explorer = nullptr;
    ASSERT_NO_FATAL_FAILURE(ReadyExplorer(explorer));
    const QString folder = ShowFolder(QStringLiteral("explorer-drop"));
    const QString picture = folder + QStringLiteral("/stage.png");
    ASSERT_TRUE(WritePng(picture, 64, 48, QColor(20, 160, 20)));
    const QString sound = folder + QStringLiteral("/tone.wav");
    test::TAudioClipRecipe recipe;
    recipe.Seconds = 2;
    ASSERT_TRUE(test::MakeAudioClip(sound, recipe));
    TCommandListmanager* commands = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(folder + QStringLiteral("/Drop.KTR_Project_Quovanta_Veldt"),
                                     {{QStringLiteral("TQuovantaObjectSpurControl"), 80},
                                      {QStringLiteral("TWaveSpurControl"), 80}},
                                     {}, commands));
    ASSERT_NE(UnlockedTrack<TQuovantaObjectSpurControl>(), nullptr);
    ASSERT_TRUE(ShowInExplorer(Main, explorer, folder, {QStringLiteral("stage.png"), QStringLiteral("tone.wav")}));
    auto* model = qobject_cast<QFileSystemModel*>(explorer->FileView()->model());
    ASSERT_NE(model, nullptr);

    // The commands of the show that name File.
    auto commandsOf = [&](const QString& File) {
        std::vector<TCustomCommand*> found;
        TCommandsSearchStruct walk;
        for (TCustomCommand* c = commands->FindFirstCommand(walk); c; c = commands->FindNextCommand(walk)) {
            QStringList files;
            if (!c->CommandDeleted() && c->UsedFileNamesToStringList(files) && files.contains(File))
                found.push_back(c);
        }
        return found;
    };
    struct TCase {
        const char* Name;
        QString File;
        QWidget* Track;
        int64_t At;
        bool (*IsItsCommand)(TCustomCommand*);
    };
    const TCase cases[] = {
        {"Picture", picture, Main->findChild<TQuovantaObjectSpurControl*>(), 4 * Second,
         [](TCustomCommand* C) { return dynamic_cast<TQuovantaObjectLoadObjectCommand*>(C) != nullptr; }},
        {"Sound", sound, Main->findChild<TWaveSpurControl*>(), 9 * Second,
         [](TCustomCommand* C) { return dynamic_cast<TWaveReferenceCommand*>(C) != nullptr; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* track = dynamic_cast<TCustomSpurControl*>(c.Track);
        ASSERT_NE(track, nullptr);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return track->isVisible() && track->width() > 100; }, 10000));
        const int x = track->PositionToPixel(c.At, false);
        ASSERT_TRUE(x > 0 && x < track->width()) << x << " outside 0.." << track->width();
        const int64_t pixel = track->PixelToPosition(x + 1, false) - track->PixelToPosition(x, false);
        const QPoint at(x, track->height() / 2);
        // The drag as the explorer's view starts it: its model's data of the
        // file, with the actions the model allows.
        const QModelIndex index = model->index(c.File);
        ASSERT_TRUE(index.isValid());
        std::unique_ptr<QMimeData> data(model->mimeData({index}));
        ASSERT_TRUE(data);
        const Qt::DropActions actions = model->supportedDragActions();
        QDragEnterEvent enter(at, actions, data.get(), Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(track, &enter);
        ASSERT_TRUE(enter.isAccepted()) << "the track refused the file";
        QDragMoveEvent move(at, actions, data.get(), Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(track, &move);
        QDropEvent drop(QPointF(at), actions, data.get(), Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(track, &drop);
        EXPECT_TRUE(drop.isAccepted());
        std::vector<TCustomCommand*> landed;
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return !(landed = commandsOf(c.File)).empty(); }, 10000))
            << "the drop made no command of the file";
        ASSERT_EQ(landed.size(), 1u);
        EXPECT_TRUE(c.IsItsCommand(landed.front())) << "a command of another kind";
        EXPECT_LE(std::abs(landed.front()->StartZeit() - c.At), pixel)
            << "starts at " << landed.front()->StartZeit() << ", dropped at " << c.At;
        EXPECT_TRUE(QFileInfo::exists(c.File)) << "the dragged file went";
    }
}

// The curve editor's "Import Marlith1 curves" as the operator runs it: the
// generated "KTR.BLE" and "KTR.BLI" files in Source, the folders confirmed
// in the dialog, every missing curve file created from the file-not-found
// question. The number of questions answered comes back.
int TProgramMainWindowFeaturesTest::RunCurveImport(TFormCurveEditor& Editor, const QString& Source,
                                                   const QString& Dest) {
    for (const char* name : {"KTR.BLE", "KTR.BLI"}) {
        QByteArray data(ML1CurveFileSize, char(0));
        for (int k = 1; k <= ML1CurveCount; ++k)
            for (int i = 0; i < ML1CurveBlockSize; ++i)
                data[ML1CurveBlocksOffset + ML1CurveBlockSize * (k - 1) + i] = char((k * 37 + i * 3) & 255);
        QFile f(Source + QLatin1String(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(data), data.size());
    }
    TML1_CurveImport_DLG* folders = ML1_CurveImport_DLG();
    EXPECT_NE(folders, nullptr);
    if (!folders)
        return 0;
    folders->SourcePath = Source;
    folders->DestPath = Dest;
    folders->OnShown = [](TForm_ML1_CurveImport_DLG& Form) { Form.Button_OK->click(); };
    // The answering timer outlives this body's stack: its state is shared.
    struct TAnswering {
        int Created = 0;
        bool On = true;
    };
    const auto state = std::make_shared<TAnswering>();
    const auto answer = std::make_shared<std::function<void()>>();
    *answer = [state, weak = std::weak_ptr<std::function<void()>>(answer)] {
        if (!state->On)
            return;
        if (auto* question = OpenWindow<TForm_FileNotFoundDLG>(); question && question->isModal() &&
                                                                 question->Button_CreateIt->isEnabled()) {
            ++state->Created;
            question->Button_CreateIt->click();
        }
        if (const auto next = weak.lock())
            QTimer::singleShot(5, [next] { (*next)(); });
    };
    QTimer::singleShot(0, [answer] { (*answer)(); });

    QAction* import = nullptr;
    for (QAction* a : Editor.findChildren<QAction*>())
        if (a->text() == QLatin1String("Import Marlith1 curves"))
            import = a;
    EXPECT_NE(import, nullptr);
    if (import)
        import->trigger();
    state->On = false;
    folders->OnShown = nullptr;
    return state->Created;
}

// The import writes the 27 curves of the generated files.
TEST_F(TProgramMainWindowFeaturesTest, TheCurveEditorsImportWritesTheOlderProductsCurves) {
    TFormCurveEditor* editor = Harness.Program().Forms()->FormCurveEditor;
    ASSERT_NE(editor, nullptr);
    const QString source = ShowFolder(QStringLiteral("ml1")) + QLatin1Char('/');
    const QString dest = ShowFolder(QStringLiteral("ml1curves")) + QLatin1Char('/');
    test::TBoxRecorder boxes;
    EXPECT_EQ(RunCurveImport(*editor, source, dest), 27);
    EXPECT_TRUE(boxes.Texts.isEmpty()) << boxes.Texts.join(QLatin1Char('|')).toStdString();

    int written = 0;
    for (const char* prefix : {"Fade", "FlashUp", "FlashDown"})
        for (int k = 1; k <= ML1CurveCount; ++k) {
            const QString curve = dest + QStringLiteral("%1%2.CRV").arg(QLatin1String(prefix)).arg(k);
            if (QFile::exists(curve))
                ++written;
            else
                ADD_FAILURE() << curve.toStdString() << " not written";
        }
    EXPECT_EQ(written, 27);
    // An imported curve holds the levels of its block.
    TCurve* fade2 = GlobalCurveManager()->Get_Curve(dest + QStringLiteral("Fade2.CRV"));
    ASSERT_NE(fade2, nullptr);
    ASSERT_EQ(fade2->NumValues(), ML1CurveBlockSize);
    EXPECT_EQ(fade2->GetValueAtPosition(1), ML1RisingCurveValue(uint8_t((2 * 37 + 3) & 255)));
    // The opened curves got their tabs in the curve editor.
    EXPECT_TRUE(editor->IsSheet_Open(dest + QStringLiteral("Fade2.CRV")));
}

// A destination where no curve file can be made (its "folder" is a file):
// the operator is told which curves were not written, none of them passes
// for imported.
TEST_F(TProgramMainWindowFeaturesTest, TheCurveEditorsImportTellsTheCurvesItCouldNotWrite) {
    TFormCurveEditor* editor = Harness.Program().Forms()->FormCurveEditor;
    ASSERT_NE(editor, nullptr);
    const QString source = ShowFolder(QStringLiteral("ml1unwritable")) + QLatin1Char('/');
    const QString blocker = source + QStringLiteral("not-a-folder");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString dest = blocker + QLatin1Char('/');
    test::TBoxRecorder boxes;
    EXPECT_EQ(RunCurveImport(*editor, source, dest), 27);

    ASSERT_EQ(boxes.Captions, QStringList{QLatin1String(ML1CurveImportErrorCaption)})
        << boxes.Texts.join(QLatin1Char('|')).toStdString();
    const QString text = boxes.Texts.value(0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("27 curves not written"))) << text.toStdString();
    for (const char* prefix : {"Fade", "FlashUp", "FlashDown"})
        for (int k = 1; k <= ML1CurveCount; ++k) {
            const QString curve = dest + QStringLiteral("%1%2.CRV").arg(QLatin1String(prefix)).arg(k);
            EXPECT_TRUE(text.contains(curve)) << curve.toStdString();
            EXPECT_FALSE(QFile::exists(curve)) << curve.toStdString();
        }
}

} // namespace programmainwindowfeatures
} // namespace marlith
