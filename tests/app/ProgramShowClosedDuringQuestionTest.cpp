// The running program's menus and questions that run the event loop while
// the operator answers them: a remote command closing the project meanwhile
// (as one from the network does) leaves the program running, and the answer
// given afterwards changes nothing of the closed show: the drop menu of a
// load command, the question before the selected commands are deleted, the
// password asked when editing is locked, the question whether to stop
// inserting dropped pictures, and the file asked for a clip the operator
// inserts with a click on a wave track. A remote close that comes while the
// operator's own close asks whether to save is refused: that close goes on.

#include "audio/forms/WaveSpurControl.h"
#include "control/ZRL_RemoteCommands_Manager.h"
#include "core/Global_Log.h"
#include "core/Globale_Definitionen_Texts.h"
#include "model/commands/CommandList_Manager.h"
#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/CommandList_Manager_List.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "scene/forms/Quovanta_SpurControl.h"
#include "support/ProgramBoxAnswers.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include <functional>

#include <gtest/gtest.h>

namespace marlith {
namespace programshowclosedduringquestion {

using test::TProgramHarness;

constexpr int64_t Second = 10000000;

// Escape held down, as the drop of several pictures reads it.
int16_t EscapeHeldState(int Key) { return Key == 0x1B ? int16_t(0x8000) : int16_t(0); }

// The wave track's file question, answered after WhileAsked ran: a plain
// function, as the track that holds it goes while it runs.
std::function<void()> WhileAsked;
QString AskedFile() {
    if (WhileAsked)
        WhileAsked();
    return test::TestHome() + QStringLiteral("/shows/clipfile/clip.wav");
}

class TProgramShowClosedDuringQuestionTest : public test::TProgramTest {
protected:
    void TearDown() override {
        SetFileDroppingMenuScript(nullptr);
        SetAsyncKeyStateHook(nullptr);
        WhileAsked = nullptr;
        test::TProgramTest::TearDown();
    }
    // The show of Folder: one load command (GUID 61) of Picture on an object
    // track, opened from the menu, editing unlocked; the command, or nullptr
    // with a failure noted.
    TQuovantaObjectLoadObjectCommand* OpenShowWithOneCommand(const QString& Folder, QString& Picture) {
        Project = ShowFolder(Folder) + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
        Picture = TProgramHarness::PlainPicture(ShowFolder(Folder) + QStringLiteral("/backdrop.png"),
                                                qRgba(30, 160, 90, 255), QSize(320, 180));
        TCommandListmanager* lists = nullptr;
        OpenShow(Project, {{QStringLiteral("TQuovantaObjectSpurControl"), 120}},
                 {TProgramHarness::PictureLoadCommand(Picture, 0, 61, Second, 40 * Second)}, lists);
        if (!lists)
            return nullptr;
        Track = UnlockedTrack<TQuovantaObjectSpurControl>();
        TCommandList* list = lists->GetCommandList(TQuovantaObjectLoadObjectCommand::Class(), 0, false);
        auto* c = list ? dynamic_cast<TQuovantaObjectLoadObjectCommand*>(list->GetCommand(0)) : nullptr;
        EXPECT_NE(c, nullptr) << "the show's load command was not read";
        return Track ? c : nullptr;
    }
    // ".CLOSEPROJECT_ACTIVE" as it comes from the network; true when the
    // project is closed afterwards.
    bool CloseRemotely() {
        TZRL_RemoteCommands_Manager* remote = Harness.Program().RemoteCommands();
        EXPECT_NE(remote, nullptr);
        if (remote)
            remote->ExecuteCommand(QStringLiteral(".CLOSEPROJECT_ACTIVE"), TRemoteCommandOrigin::TCPIPServer);
        return Timeline() == nullptr;
    }
    // Runs Answer once, on the first top-level widget that Find picks
    // while the event loop runs (a menu's or a dialog's own loop); true
    // when it ran within 20 s.
    static bool AnswerWhenShown(const std::function<QWidget*()>& Find, const std::function<void(QWidget*)>& Answer,
                                const std::function<void()>& Start) {
        bool answered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (answered)
                return;
            if (QWidget* w = Find()) {
                answered = true;
                Answer(w);
            }
        });
        poll.start(10);
        Start();
        return TProgramHarness::RunUntil([&] { return answered; }, 20000);
    }
    // The show opened again from its file: the load command's picture as
    // stored, or empty with a failure noted.
    QString StoredPicture() {
        TCommandListmanager* lists = nullptr;
        QString error;
        EXPECT_TRUE(Harness.OpenProjectFromMenu(Project, error)) << error.toStdString();
        lists = Harness.Program().MediaManager() ? Harness.Program().MediaManager()->CommandListManager() : nullptr;
        auto* c = lists ? dynamic_cast<TQuovantaObjectLoadObjectCommand*>(lists->CommandByGUID(61)) : nullptr;
        EXPECT_NE(c, nullptr) << "the show's load command is not in its file";
        return c ? c->Settings().ImageData[0].ImageInfos.RGBFileName : QString();
    }

    QString Project;
    TQuovantaObjectSpurControl* Track = nullptr;
};

TEST_F(TProgramShowClosedDuringQuestionTest, TheDropMenuAnsweredAfterARemoteCloseChangesNothing) {
    QString backdrop;
    TQuovantaObjectLoadObjectCommand* command = OpenShowWithOneCommand(QStringLiteral("dropmenu"), backdrop);
    ASSERT_NE(command, nullptr);
    const QString sunset = TProgramHarness::PlainPicture(ShowFolder(QStringLiteral("dropmenu")) +
                                                             QStringLiteral("/sunset.png"),
                                                         qRgba(220, 120, 40, 255), QSize(320, 180));
    // A point of the track over the command's drop area, as the operator
    // aims at it.
    QPoint over(-1, -1);
    for (int y = 2; y < Track->height() && over.x() < 0; y += 3)
        for (int x = 2; x < Track->width() && over.x() < 0; x += 6)
            if (Track->FindAnyCommandAtPos(QPoint(x, y)) == command)
                over = QPoint(x, y);
    ASSERT_GE(over.x(), 0) << "the command is not shown on its track";
    if (const QRect target = command->Rect_DropTarget(Track); !target.isEmpty())
        over = target.center();

    // The program's own menu: the project closes while it is open, then the
    // operator picks "Replace image".
    SetFileDroppingMenuScript(nullptr);
    bool closed = false;
    QStringList entries;
    const bool answered = AnswerWhenShown(
        [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
        [&](QWidget* W) {
            auto* menu = static_cast<QMenu*>(W);
            closed = CloseRemotely();
            QAction* chosen = nullptr;
            for (QAction* entry : menu->actions()) {
                entries << entry->text();
                if (entry->text().startsWith(QStringLiteral("Replace image ")))
                    chosen = entry;
            }
            if (chosen)
                chosen->trigger();
            menu->close();
        },
        [&] { EXPECT_TRUE(TProgramHarness::DropFileOn(Track, over, sunset)) << "the track takes the picture"; });
    ASSERT_TRUE(answered) << "the drop menu did not show";
    EXPECT_TRUE(closed) << "the remote command did not close the project";
    EXPECT_EQ(entries.value(0), QStringLiteral("Replace image backdrop.png"));
    // The program runs on: the show opens again as it was stored.
    TProgramHarness::RunFor(200);
    EXPECT_EQ(StoredPicture(), backdrop);
}

TEST_F(TProgramShowClosedDuringQuestionTest, TheDeleteQuestionAnsweredAfterARemoteCloseDeletesNothing) {
    QString backdrop;
    TQuovantaObjectLoadObjectCommand* command = OpenShowWithOneCommand(QStringLiteral("deletequestion"), backdrop);
    ASSERT_NE(command, nullptr);
    TCommandListmanager* lists = command->ParentCommandListManager();
    {
        TCommandListAccessGuard access(lists, true, 10000);
        ASSERT_TRUE(access.Granted());
        lists->UnSelectAll();
        command->SetSelected(true);
    }
    QAction* remove = Main->Actions().Action(QStringLiteral("Action_Edit_Delete"));
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return remove->isEnabled(); }, 5000));

    bool closed = false;
    test::TBoxAnswers answers([&](TFormKTRDialogWithTimeOut& Box, const test::TShownBox& Seen) -> QPushButton* {
        if (Seen.Caption != QLatin1String("Are you sure?"))
            return nullptr;
        closed = CloseRemotely();
        return Box.Button_YesOK;
    });
    remove->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return answers.Find(QStringLiteral("Are you sure?")); }, 10000))
        << "the delete question did not show; boxes: " << answers.ShownText().toStdString();
    EXPECT_TRUE(closed) << "the remote command did not close the project";
    TProgramHarness::RunFor(200);
    EXPECT_EQ(StoredPicture(), backdrop);
}

TEST_F(TProgramShowClosedDuringQuestionTest, ThePasswordAnsweredAfterARemoteCloseLocksNothing) {
    QString backdrop;
    ASSERT_NE(OpenShowWithOneCommand(QStringLiteral("password"), backdrop), nullptr);
    QAction* lock = Main->Actions().Action(QStringLiteral("Action_EditMode_LockChangingPassword"));
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return lock->isEnabled(); }, 5000));

    bool closed = false;
    const bool answered = AnswerWhenShown(
        [] { return qobject_cast<QInputDialog*>(QApplication::activeModalWidget()); },
        [&](QWidget* W) {
            auto* dialog = static_cast<QInputDialog*>(W);
            closed = CloseRemotely();
            dialog->setTextValue(QStringLiteral("stage"));
            dialog->accept();
        },
        [&] { lock->trigger(); });
    ASSERT_TRUE(answered) << "the password was not asked";
    EXPECT_TRUE(closed) << "the remote command did not close the project";
    TProgramHarness::RunFor(200);
    // The show opens again without a password: leaving its lock asks none.
    ASSERT_EQ(StoredPicture(), backdrop);
    TMehrSpurControl* timeline = Timeline();
    ASSERT_NE(timeline, nullptr);
    ASSERT_NE(timeline->MehrSpurProjekt(), nullptr);
    EXPECT_TRUE(timeline->MehrSpurProjekt()->EnableEditPassword().isEmpty());
}

TEST_F(TProgramShowClosedDuringQuestionTest, TheStopQuestionOfADropAnsweredAfterARemoteCloseInsertsNothingMore) {
    QString backdrop;
    ASSERT_NE(OpenShowWithOneCommand(QStringLiteral("stopquestion"), backdrop), nullptr);
    // Three pictures dropped behind the command, Escape held: the question
    // whether to stop comes after the first.
    QStringList files;
    for (int i = 0; i < 3; ++i)
        files << TProgramHarness::PlainPicture(ShowFolder(QStringLiteral("stopquestion")) +
                                                   QStringLiteral("/picture%1.png").arg(i),
                                               qRgba(40 * i, 90, 200, 255), QSize(64, 36));
    const QPoint at(Track->PositionToPixel(int64_t(45 * Second), true), 30);
    ASSERT_LT(at.x(), Track->width()) << "the drop point is not on the track";
    ASSERT_EQ(Track->FindAnyCommandAtPos(at), nullptr);
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    SetAsyncKeyStateHook(&EscapeHeldState);

    bool closed = false;
    test::TBoxAnswers answers([&](TFormKTRDialogWithTimeOut& Box, const test::TShownBox& Seen) -> QPushButton* {
        if (Seen.Caption != QLatin1String("You pressed ESC..."))
            return nullptr;
        closed = CloseRemotely();
        return Box.Button_NoCancel; // go on inserting
    });
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Track, &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the track refused the pictures";
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Track, &drop);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return answers.Find(QStringLiteral("You pressed ESC...")); }, 20000))
        << "the stop question did not show; boxes: " << answers.ShownText().toStdString();
    SetAsyncKeyStateHook(nullptr);
    EXPECT_TRUE(closed) << "the remote command did not close the project";
    TProgramHarness::RunFor(200);
    EXPECT_EQ(StoredPicture(), backdrop);
}

TEST_F(TProgramShowClosedDuringQuestionTest, TheClipFileAnsweredAfterARemoteCloseInsertsNothing) {
    Project = ShowFolder(QStringLiteral("clipfile")) + QStringLiteral("/Show.KTR_Project_Quovanta_Veldt");
    TCommandListmanager* lists = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenShow(Project, {{QStringLiteral("TWaveSpurControl"), 80}}, {}, lists));
    auto* track = UnlockedTrack<TWaveSpurControl>();
    ASSERT_NE(track, nullptr);
    Timeline()->SetSpurBearbeitungsModus(SBM_InsertWaveSample);
    ASSERT_EQ(Timeline()->SpurBearbeitungsModus(), SBM_InsertWaveSample);
    bool asked = false;
    bool closed = false;
    WhileAsked = [&] {
        asked = true;
        closed = CloseRemotely();
    };
    track->OpenStreamingMediaFile = &AskedFile;
    // The operator clicks into the track where the clip is to start.
    const QPoint at(track->PositionToPixel(int64_t(5 * Second), true), track->height() / 2);
    const bool wasActive = ApplicationActive.exchange(true);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(track->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(track, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(track->mapToGlobal(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(track, &release);
    const bool answered = TProgramHarness::RunUntil([&] { return asked; }, 10000);
    ApplicationActive.store(wasActive);
    ASSERT_TRUE(answered) << "the clip's file was not asked";
    EXPECT_TRUE(closed) << "the remote command did not close the project";
    TProgramHarness::RunFor(200);
    // The program runs on: the show opens again as it was stored, no clip.
    QString error;
    ASSERT_TRUE(Harness.OpenProjectFromMenu(Project, error)) << error.toStdString();
    lists = Harness.Program().MediaManager()->CommandListManager();
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(lists->CommandsCount(), 0);
}

TEST_F(TProgramShowClosedDuringQuestionTest, ARemoteCloseWhileTheSaveQuestionOfACloseIsAskedIsRefused) {
    QString backdrop;
    ASSERT_NE(OpenShowWithOneCommand(QStringLiteral("savequestion"), backdrop), nullptr);
    Timeline()->MehrSpurProjekt()->SetFileDirty(true);
    QAction* close = Entry("Action_CloseProject");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return close->isEnabled(); }, 5000));

    const QString question = QStringLiteral("Do you want to save changes before closing?");
    bool closedWhileAsked = true;
    test::TBoxAnswers answers([&](TFormKTRDialogWithTimeOut& Box, const test::TShownBox& Seen) -> QPushButton* {
        if (!Seen.Text.startsWith(question))
            return nullptr;
        closedWhileAsked = CloseRemotely();
        return Box.Button_NoCancel; // the operator does not save
    });
    close->trigger();
    ASSERT_TRUE(TProgramHarness::RunUntil([&] { return answers.Saw(question); }, 10000))
        << "the save question did not show; boxes: " << answers.ShownText().toStdString();
    EXPECT_FALSE(closedWhileAsked) << "the project closed under its own close's question";
    EXPECT_TRUE(Get_Log().contains(QStringLiteral("Closing project refused")));
    // The operator's close went on: closed, not saved.
    EXPECT_TRUE(TProgramHarness::RunUntil([&] { return Timeline() == nullptr; }, 5000));
    EXPECT_EQ(StoredPicture(), backdrop);
}

} // namespace programshowclosedduringquestion
} // namespace marlith
