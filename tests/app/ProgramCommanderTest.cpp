// The control-track commander of the running program: reached from the main
// window's menu, it follows the play position around markers on two
// channels, and a marker deleted under its rows does no harm.

#include "app/ProgramForms.h"
#include "control/Control_Commands.h"
#include "control/forms/Form_Comments.h"
#include "editor/forms/mainwindow/Form_MehrspurEditor.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "core/HighPerformanceTimer.h"
#include "editors/forms/CustomCommandEditor_DLG.h"
#include "model/clock/GlobalMedia_Manager.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_Class.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "support/ProgramHarness.h"

#include <QAction>
#include <QDataStream>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace marlith {
namespace programcommander {

using test::TProgramHarness;

constexpr int64_t Second = 10000000; // 100-ns units

class TProgramCommanderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(Harness.Start(error)) << error.toStdString();
        Main = Harness.Program().MainWindow();
        Media = Harness.Program().MediaManager();
        ASSERT_NE(Main, nullptr);
        ASSERT_NE(Media, nullptr);
        ASSERT_NE(Harness.Program().Forms(), nullptr);
        Commander = Harness.Program().Forms()->FormComments;
        ASSERT_NE(Commander, nullptr);
        const QString project = Dir.path() + QStringLiteral("/Commander.KTR_Project_Quovanta_Veldt");
        ASSERT_TRUE(
            TProgramHarness::WriteProjectFile(project, 60 * Second, {{QStringLiteral("TControlSpurControl"), 50}}, {}));
        ASSERT_TRUE(Harness.OpenProjectFromMenu(project, error)) << error.toStdString();
    }
    void TearDown() override {
        QString error;
        EXPECT_TRUE(Harness.Stop(error)) << error.toStdString();
    }
    TControlCommand* AddMarker(int64_t Start, int32_t Channel, const QString& Comment) {
        TCommandListmanager* m = Media->CommandListManager();
        TControlCommand* c = nullptr;
        {
            TCommandListAccessGuard access(m, true);
            c = NewCommand<TControlCommand>(m);
            c->SetAddress(0);
            c->SetChannelNr(Channel);
            c->SetStartZeit(Start);
            c->SetComment(Comment);
        }
        m->UpdateLists(true, true);
        return c;
    }
    // The selected row's top-level row and whether it is a gap row.
    std::pair<int, bool> Selected() const {
        const QModelIndexList rows = Commander->VirtualStringTree_Comments->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return {-1, false};
        return {TCommanderModel::TopRowOf(rows.first()), TCommanderModel::IsGapRow(rows.first())};
    }
    QString SelectedText() const {
        const QModelIndexList rows = Commander->VirtualStringTree_Comments->selectionModel()->selectedRows();
        return rows.isEmpty() ? QString() : Commander->CellText(rows.first());
    }
    QString Short(int64_t D) const { return Media->PositionToTimeStr(D, true); }

    TProgramHarness Harness;
    QTemporaryDir Dir;
    TFormMehrspurEditor* Main = nullptr;
    TGlobalMediaManager* Media = nullptr;
    TFormComments* Commander = nullptr;
};

TEST_F(TProgramCommanderTest, FollowsThePlayPositionAroundMarkersOnTwoChannels) {
    // The window menu's entry for the commander, as the operator finds it.
    QAction* show = nullptr;
    TProgramHarness::RunUntil(
        [&] {
            show = Main->menuBar()->findChild<QAction*>(QStringLiteral("MI_WindowmanagerWindow_FormComments"));
            return show != nullptr;
        },
        5000);
    ASSERT_NE(show, nullptr) << "no window-menu entry for the commander";
    EXPECT_EQ(show->text(), QStringLiteral("Activate / Show [Control-track commander]"));
    show->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Commander->isVisible(); }, 5000));

    AddMarker(2 * Second, 0, QStringLiteral("first\r\non channel 0"));
    AddMarker(4 * Second, 2, QStringLiteral("on channel 2"));
    AddMarker(5 * Second, 2, QStringLiteral("second on channel 2"));
    AddMarker(8 * Second, 0, QStringLiteral("last"));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Commander->CommentsModel->rowCount() == 5; }, 5000));

    // Each row is where the play position goes next and what the selection
    // and its texts show there once the window's pass has run.
    const struct {
        int64_t Position;
        int Top;
        bool Gap;
        QString Text;
        QString Label;
        QString Memo;
    } rows[] = {
        {1 * Second, 0, false, QStringLiteral("↓") + Short(1 * Second), QString(), QString()},
        {4 * Second, 2, false, Media->PositionToTimeStr(4 * Second, false) + QStringLiteral(" #1 c[2 #0]"),
         Media->PositionToTimeStr(4 * Second, false) + QStringLiteral(" #1 c[2 #0]"), QStringLiteral("on channel 2")},
        {45 * Second / 10, 2, true,
         QStringLiteral("↓") + Short(Second / 2) + QStringLiteral(" ↑") + Short(Second / 2),
         Media->PositionToTimeStr(4 * Second, false) + QStringLiteral(" #1 c[2 #0]"), QStringLiteral("on channel 2")},
        {6 * Second, 3, true, QStringLiteral("↓") + Short(2 * Second) + QStringLiteral(" ↑") + Short(Second),
         Media->PositionToTimeStr(5 * Second, false) + QStringLiteral(" #2 c[2 #1]"),
         QStringLiteral("second on channel 2")},
        {9 * Second, 4, true, QStringLiteral(" ↑") + Short(Second), Media->PositionToTimeStr(8 * Second, false) + QStringLiteral(" #3"),
         QStringLiteral("last")},
    };
    for (const auto& row : rows) {
        Media->SetPlayPosition(row.Position);
        const bool followed = TProgramHarness::RunUntil(
            [&] { return Selected() == std::make_pair(row.Top, row.Gap) && SelectedText() == row.Text; }, 3000);
        EXPECT_TRUE(followed) << "at " << row.Position << ": row " << Selected().first << " gap " << Selected().second
                              << " text " << SelectedText().toStdString() << " wanted " << row.Text.toStdString();
        EXPECT_EQ(Commander->Label_ActualCommand->text(), row.Label) << row.Position;
        EXPECT_EQ(Commander->Memo_ActualComment->toPlainText(), row.Memo) << row.Position;
    }

    // A marker row shows its fields on one line; a gap row that is not
    // selected shows the time between its marker and the next one.
    const QModelIndex first = Commander->CommentsModel->index(1, 2);
    EXPECT_EQ(Commander->CellText(first), QStringLiteral("first  on channel 0"));
    EXPECT_EQ(Commander->CellText(Commander->CommentsModel->index(0, 0, Commander->CommentsModel->index(1, 0))),
              QStringLiteral("↑↓") + Short(2 * Second));
}

// The rows keep the markers' identities: a marker deleted and freed after
// the rows were built shows nothing, and a jump to it goes nowhere and asks
// for a rebuild.
TEST_F(TProgramCommanderTest, ADeletedMarkerUnderTheRowsIsHarmless) {
    Main->Actions().Action(QStringLiteral("Action_ShortCut_ActivateControlCenter"))->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Commander->isVisible(); }, 5000));
    AddMarker(2 * Second, 0, QStringLiteral("kept"));
    TControlCommand* doomed = AddMarker(3 * Second, 2, QStringLiteral("deleted"));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Commander->CommentsModel->rowCount() == 3; }, 5000));
    Media->SetPlayPosition(3 * Second);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Selected() == std::make_pair(2, false); }, 3000));

    // Deleted and freed without the window's pass in between.
    doomed->DeleteCommand();
    Media->CommandListManager()->UpdateLists(false, true);
    const QModelIndex row = Commander->CommentsModel->index(2, 0);
    for (int column = 0; column < TCommanderModel::ColumnCount; ++column)
        EXPECT_EQ(Commander->CellText(row.siblingAtColumn(column)), QString()) << column;
    int32_t guid = -1;
    EXPECT_FALSE(Commander->GetSelectedControlCommand(guid));
    Commander->ListView_GotoPosition();
    EXPECT_EQ(Media->GetPlayPosition(), 3 * Second);
    EXPECT_TRUE(Commander->NeedsUpdateCommentList);
    // The kept marker's row still reads and the list is rebuilt without it.
    EXPECT_EQ(Commander->CellText(Commander->CommentsModel->index(1, 2)), QStringLiteral("kept"));
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Commander->CommentsModel->rowCount() == 2; }, 5000));
}

// The commander shows the markers of the project the timeline shows: a
// second project opened in front takes the window over, closing it gives
// the first one back, and once no project is left open the window holds
// none of the closed projects' markers, current marker or comment. A
// marker's editor belongs to its project: it closes as another project
// comes to the front, and as its project closes.
TEST_F(TProgramCommanderTest, FollowsTheShownProjectAndKeepsNothingOfAClosedOne) {
    Main->Actions().Action(QStringLiteral("Action_ShortCut_ActivateControlCenter"))->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Commander->isVisible(); }, 5000));
    QAction* close = TProgramHarness::MenuEntry(
        Main->menuBar(), Main->Actions().Action(QStringLiteral("Action_CloseProject")));
    ASSERT_NE(close, nullptr);
    const auto closeShown = [&] {
        TMehrSpurProjekt* shown = Main->ActiveProjekt();
        ASSERT_NE(shown, nullptr);
        shown->SetFileDirty(false);
        close->trigger();
        ASSERT_NE(Main->ActiveProjekt(), shown) << "the project did not close";
    };
    // The commander's rows (its first row stands before the first marker)
    // and the comment of the marker at the play position, once they are.
    const auto shows = [&](int Rows, const QString& Comment) {
        return TProgramHarness::RunUntil(
            [&] {
                return Commander->CommentsModel->rowCount() == Rows &&
                       Commander->Memo_ActualComment->toPlainText() == Comment;
            },
            5000);
    };
    const auto described = [&] {
        return "rows " + std::to_string(Commander->CommentsModel->rowCount()) + ", label [" +
               Commander->Label_ActualCommand->text().toStdString() + "], comment [" +
               Commander->Memo_ActualComment->toPlainText().toStdString() + "]";
    };

    TCustomCommandEditor* markerEditor = CommandEditor_ByName(QStringLiteral("TControlCommandEditor"));
    ASSERT_NE(markerEditor, nullptr);
    const auto editorShown = [] { return CommandEditor_OpenForm() && CommandEditor_OpenForm()->isVisible(); };

    AddMarker(2 * Second, 0, QStringLiteral("first of one"));
    TControlCommand* edited = AddMarker(4 * Second, 0, QStringLiteral("second of one"));
    Media->SetPlayPosition(4 * Second);
    ASSERT_TRUE(shows(3, QStringLiteral("second of one"))) << described();
    markerEditor->Execute(edited);
    ASSERT_TRUE(TProgramHarness::RunUntil(editorShown, 5000)) << "the marker editor did not open";

    const QString other = Dir.path() + QStringLiteral("/Other.KTR_Project_Quovanta_Veldt");
    ASSERT_TRUE(TProgramHarness::WriteProjectFile(other, 60 * Second,
                                                  {{QStringLiteral("TControlSpurControl"), 50}}, {}));
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(other, error)) << error.toStdString();
    EXPECT_FALSE(editorShown()) << "the first project's marker editor stayed open";
    edited = AddMarker(Second, 0, QStringLiteral("only of two"));
    Media->SetPlayPosition(Second);
    EXPECT_TRUE(shows(2, QStringLiteral("only of two"))) << described();
    EXPECT_EQ(Commander->CellText(Commander->CommentsModel->index(1, 2)), QStringLiteral("only of two"));
    markerEditor->Execute(edited);
    ASSERT_TRUE(TProgramHarness::RunUntil(editorShown, 5000)) << "the marker editor did not open";

    ASSERT_NO_FATAL_FAILURE(closeShown());
    EXPECT_FALSE(editorShown()) << "the closed project's marker editor stayed open";
    ASSERT_NE(Main->ActiveProjekt(), nullptr);
    Media->SetPlayPosition(4 * Second);
    EXPECT_TRUE(shows(3, QStringLiteral("second of one"))) << described();
    EXPECT_EQ(Commander->CellText(Commander->CommentsModel->index(1, 2)), QStringLiteral("first of one"));

    ASSERT_NO_FATAL_FAILURE(closeShown());
    ASSERT_EQ(Main->ActiveProjekt(), nullptr);
    EXPECT_TRUE(shows(0, QString())) << described();
    EXPECT_EQ(Commander->Label_ActualCommand->text(), QString());
}

// A double-click on a marker jumps to it and runs its jump-here text; with
// Ctrl held down it only jumps.
TEST_F(TProgramCommanderTest, DoubleClickJumpsAndRunsTheJumpHereTextUnlessCtrlIsDown) {
    Main->Actions().Action(QStringLiteral("Action_ShortCut_ActivateControlCenter"))->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Commander->isVisible(); }, 5000));
    AddMarker(2 * Second, 0, QStringLiteral("volume"))->SetOnJumpHereExecuteCommand(QStringLiteral(".VOLUME_SET=37"));
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Commander->CommentsModel->rowCount() == 2; }, 5000));
    // Jump-here texts run only while the show is not stopped.
    Media->SetStatus(msPaused);
    QTreeView* tree = Commander->VirtualStringTree_Comments;
    const struct {
        Qt::KeyboardModifiers Keys;
        int32_t Volume;
    } rows[] = {{Qt::ControlModifier, 80}, {Qt::NoModifier, 37}};
    for (const auto& row : rows) {
        Media->SetPlayPosition(0);
        Media->SetVolume(80);
        ASSERT_TRUE(TProgramHarness::RunUntil([&] { return Selected() == std::make_pair(0, false); }, 3000));
        const QRect cell = tree->visualRect(Commander->CommentsModel->index(1, 0));
        ASSERT_TRUE(cell.isValid());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, row.Keys, cell.center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, row.Keys, cell.center());
        EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Media->GetPlayPosition() == 2 * Second; }, 3000))
            << int(row.Keys);
        // The text runs (the volume changes) or, with Ctrl, nothing does.
        if (row.Volume != 80)
            TProgramHarness::RunUntil([&] { return Media->GetVolume() == row.Volume; }, 3000);
        else
            TProgramHarness::RunFor(300);
        EXPECT_EQ(Media->GetVolume(), row.Volume) << int(row.Keys);
    }
    Media->SetStatus(msStopped);
}

// The list's header is kept in its file: a commander closed with a moved and
// widened column opens with them; a file of another column count or of no
// known layout is deleted and the design columns stay.
TEST_F(TProgramCommanderTest, HeaderFileKeepsColumnsAndAForeignOneIsReplaced) {
    const QString file = TFormComments::HeaderFileName();
    auto headerFile = [&file](qint32 Columns, bool Layout) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        if (!Layout)
            return f.write("not a header") > 0;
        QDataStream out(&f);
        out << quint32(0x4D435448) << Columns << true << QByteArray();
        return true;
    };
    const struct {
        const char* Case;
        qint32 Columns;
        bool Layout;
    } foreign[] = {{"ten columns", 10, true}, {"unreadable", 0, false}};
    for (const auto& row : foreign) {
        ASSERT_TRUE(headerFile(row.Columns, row.Layout)) << row.Case;
        TFormComments window;
        window.IdleAction(ProgramClockMS());
        EXPECT_FALSE(QFile::exists(file)) << row.Case;
        QHeaderView* header = window.VirtualStringTree_Comments->header();
        EXPECT_EQ(header->count(), TCommanderModel::ColumnCount) << row.Case;
        EXPECT_EQ(header->sectionSize(0), 150) << row.Case;
        EXPECT_EQ(header->visualIndex(2), 2) << row.Case;
        EXPECT_FALSE(window.CommentsModel->HeaderChecked()) << row.Case;
        window.FormWillBeClosed();
    }

    {
        TFormComments window;
        window.IdleAction(ProgramClockMS());
        QHeaderView* header = window.VirtualStringTree_Comments->header();
        header->moveSection(header->visualIndex(2), 0);
        header->resizeSection(1, 77);
        window.CommentsModel->SetHeaderChecked(true);
        window.FormWillBeClosed();
    }
    ASSERT_TRUE(QFile::exists(file));
    TFormComments window;
    window.IdleAction(ProgramClockMS());
    QHeaderView* header = window.VirtualStringTree_Comments->header();
    EXPECT_EQ(header->visualIndex(2), 0);
    EXPECT_EQ(header->sectionSize(1), 77);
    EXPECT_TRUE(window.CommentsModel->HeaderChecked());
    window.FormWillBeClosed();
    QFile::remove(file);
}

} // namespace programcommander
} // namespace marlith
