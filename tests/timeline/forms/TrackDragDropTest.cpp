// Files dragged onto a track through Qt's drag events: a macro follows the
// mouse, lands as one undo step and leaves only its own commands behind when
// the drag goes elsewhere; project files are taken at once.

#include "MehrSpurControlFixture.h"
#include "model/project/CommandList_Manager_Projekt.h"
#include "model/commands/CommandList_Manager_Registry.h"
#include "model/project/Undo_Manager.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>

namespace marlith::test {

using namespace mstest;

namespace dragtest {

TSpurControlClass DragTrackClass() {
    // Under the control track's name: the registry of track kinds has a
    // place for it, so macros record and check its addresses.
    static const TSpurControlClassFacts Info("TControlSpurControl", CustomSpurControlClass(), 0, 7, "Drag");
    return &Info;
}

// Commands a macro file can hold: they take the control command's entry of
// the class table, so files name them by its type number.
class TDragCommand : public TCustomMoveDauerAndStartZeitWithOthersCommand {
public:
    using TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand;
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TDragCommand>(
            "TControlCommand", TCustomMoveDauerAndStartZeitWithOthersCommand::Class(), [](TCommandClassFacts& F) {
                F.CommandClass_GUID = 9;
                F.CommandName = "Control-command";
                F.SpurControlClass = DragTrackClass();
                // AllCommands walks addresses 0 to 7, so raising this limit means widening that
                // loop too.
                F.MAXAddress = 7;
            });
        return &Info;
    }
};

class TDragTrack : public TCustomSpurControl {
public:
    using TCustomSpurControl::TCustomSpurControl;
    TSpurControlClass SpurControlClass() const override { return DragTrackClass(); }
    int32_t UsedCommandListCount() const override { return 1; }
    TCommandList* UsedCommandList(int32_t, int32_t Address) const override {
        TCommandListmanager* m = CommandListManager();
        return m ? m->GetCommandList(TDragCommand::Class(), Address, false) : nullptr;
    }
};

} // namespace dragtest
using namespace dragtest;

class TTrackDragDropTest : public TMehrSpurControlTest {
protected:
    // One second in position units.
    static constexpr int64_t S = 10000000;
    void SetUp() override {
        TMehrSpurControlTest::SetUp();
        SetPlaybackAccessManagerForTesting(&AccessManager);
        TGlobalMediaManagerOptions options;
        // Without the worker thread nothing runs beside the test, so its steps keep a fixed order.
        options.StartWorkerThread = false;
        options.Factory = &NoDevices;
        Media = std::make_unique<TGlobalMediaManager>(false, options);
        // The global is a plain pointer to an object that Media owns, which is why TearDown clears
        // it before resetting Media.
        SetGlobalMediaManager(Media.get());
        Dir = TestHome() + QStringLiteral("/drag");
        QDir().mkpath(Dir);
        Projekt = std::make_unique<TMehrSpurProjekt>(nullptr);
        Projekt->SetProjektDateiName(Dir + QStringLiteral("/show.mp"));
        Control->SetMehrSpurProjekt(Projekt.get());
        Projekt->ConnectToMehrSpurControl(Control);
        RegisterCommandClasses();
        // Has to follow RegisterCommandClasses: TDragCommand takes over an entry of the table that
        // call fills.
        RegisterCommandClass(TDragCommand::Class());
        CreateRegisteredSpurControlClasses();
        RegisterSpurControlClass(DragTrackClass());
        RegisterSpurControlCreator(DragTrackClass(),
                                   [](TMehrSpurControl* T, QWidget* P) { return new TDragTrack(T, P); });
        // The creator is registered by now, so the AddTrack calls below can build TDragTrack
        // objects.
        ShowSheet();
        Track = Control->AddTrack(-1, DragTrackClass(), false, false);
        Control->AddTrack(-1, DragTrackClass(), false, false);
        // Lets pending layout and show events run, so that the positions tests convert to pixels
        // match the final geometry.
        QApplication::processEvents();
        M = Control->CommandListManager();
    }
    void TearDown() override {
        // The control lets go of the project before it is destroyed.
        Control->SetMehrSpurProjekt(nullptr);
        Projekt.reset();
        SetGlobalMediaManager(nullptr);
        Media.reset();
        SetPlaybackAccessManagerForTesting(nullptr);
        UnregisterSpurControlCreator(DragTrackClass());
        FreeRegisteredSpurControlClasses();
        // Fills the table with the regular classes again, so TDragCommand does not stay in it for
        // later tests.
        RegisterCommandClasses();
        TMehrSpurControlTest::TearDown();
    }
    TDragCommand* AddTo(int64_t Start, int64_t Dauer, int32_t Address = 0) {
        TDragCommand* c = NewCommand<TDragCommand>(M);
        c->SetAddress(Address);
        c->SetStartZeit(Start);
        c->SetDauer(Dauer);
        return c;
    }
    // A macro of two commands 0..1 s and 2..3 s, written from the project
    // and removed from it again.
    QString MakeMacro(const QString& Name) {
        TDragCommand* a = AddTo(0, S);
        TDragCommand* b = AddTo(2 * S, S);
        // SaveMacro writes the selection, so whatever was selected before must not get into the
        // file.
        M->UnSelectAll();
        // With MultiSelect on, selecting b keeps a selected. It is switched off again so that
        // later selections behave normally.
        M->MultiSelect = true;
        a->SetSelected(true);
        b->SetSelected(true);
        M->MultiSelect = false;
        const QString file = Dir + QLatin1Char('/') + Name;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a QString.
        EXPECT_TRUE(Projekt->SaveMacro(file));
        M->DeleteAllSelected(false, false);
        // Brings the lists up to date after the deletion, so that AllCommands finds only what a
        // drag adds later.
        M->UpdateLists(false, false);
        return file;
    }
    // Ordered by address, then by place in the list. The pointers are borrowed and hold only until
    // the command is deleted.
    std::vector<TCustomCommand*> AllCommands() {
        std::vector<TCustomCommand*> out;
        for (int32_t address = 0; address < 8; ++address)
            if (TCommandList* l = M->GetCommandList(TDragCommand::Class(), address, false))
                for (int32_t i = 0; i < l->GetCommandCount(); ++i)
                    out.push_back(l->GetCommand(i));
        return out;
    }
    // The caller owns the result. Drag events only point to it, so it has to outlive every event
    // sent with it; the tests keep it in a unique_ptr.
    static QMimeData* Files(const QStringList& Names) {
        auto* mime = new QMimeData();
        QList<QUrl> urls;
        for (const QString& n : Names)
            urls << QUrl::fromLocalFile(n);
        mime->setUrls(urls);
        return mime;
    }
    bool Enter(QWidget* W, QPoint P, QMimeData* Mime) {
        QDragEnterEvent e(P, Qt::LinkAction | Qt::CopyAction, Mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(W, &e);
        // sendEvent returns after the handler has run, so the flag is the track's answer.
        return e.isAccepted();
    }
    bool Move(QWidget* W, QPoint P, QMimeData* Mime) {
        QDragMoveEvent e(P, Qt::LinkAction | Qt::CopyAction, Mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(W, &e);
        return e.isAccepted();
    }
    // Only delivers the event. Tests that expect the macro to be removed run processEvents
    // afterwards.
    void Leave(QWidget* W) {
        QDragLeaveEvent e;
        QApplication::sendEvent(W, &e);
    }
    void Drop(QWidget* W, QPoint P, QMimeData* Mime) {
        QDropEvent e(QPointF(P), Qt::LinkAction | Qt::CopyAction, Mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(W, &e);
    }

    // Media is given this object's address, so it is declared first and destroyed last.
    TMediaManagerFactory NoDevices;
    std::unique_ptr<TGlobalMediaManager> Media;
    std::unique_ptr<TMehrSpurProjekt> Projekt;
    TCommandListmanager* M = nullptr;
    TCustomSpurControl* Track = nullptr;
    QString Dir;
};

TEST_F(TTrackDragDropTest, MacroFollowsTheMouseAndDropsAsOneUndoStep) {
    const QString file = MakeMacro(QStringLiteral("two.KTR_Macro"));
    // The macro's source commands are gone, so the commands found below come from the drag.
    ASSERT_TRUE(AllCommands().empty());
    std::unique_ptr<QMimeData> mime(Files({file}));
    ASSERT_TRUE(Enter(Track, QPoint(Px(Track, 4 * S), 10), mime.get()));
    std::vector<TCustomCommand*> loaded = AllCommands();
    ASSERT_EQ(loaded.size(), 2u);
    // The macro's first command was saved at 0 and now starts at about 4 s. The tolerance of 0.1 s
    // leaves room for rounding to pixels.
    EXPECT_NEAR(double(loaded[0]->StartZeit()), double(4 * S), double(S) / 10) << "at the mouse";

    // The commands follow the mouse.
    EXPECT_TRUE(Move(Track, QPoint(Px(Track, 6 * S), 10), mime.get()));
    EXPECT_NEAR(double(loaded[0]->StartZeit()), double(6 * S), double(S) / 10);
    // Both commands move by the same amount: saved at 0 and 2 s, they are now at about 6 and 8 s.
    // The pointers are those from Enter, so the commands are moved and not loaded anew.
    EXPECT_NEAR(double(loaded[1]->StartZeit() - loaded[0]->StartZeit()), double(2 * S), 1.0);

    // The same request again is answered from the last answer.
    const int32_t evaluations = Track->DragOverEvaluations();
    EXPECT_TRUE(Move(Track, QPoint(Px(Track, 6 * S), 10), mime.get()));
    EXPECT_EQ(Track->DragOverEvaluations(), evaluations);

    // Counted right before the drop, so one more item afterwards means the drop was recorded as a
    // single step.
    const size_t undoBefore = Projekt->UndoManager()->UndoMenuItems().size();
    Drop(Track, QPoint(Px(Track, 6 * S), 10), mime.get());
    EXPECT_EQ(AllCommands().size(), 2u);
    EXPECT_TRUE(Control->Actual_DragDropFileName().isEmpty());
    EXPECT_FALSE(M->DragDropProcessing());
    const auto items = Projekt->UndoManager()->UndoMenuItems();
    ASSERT_EQ(items.size(), undoBefore + 1);
    // The newest step is at the front. Only the end of the caption is compared, so text before it
    // does not matter.
    EXPECT_TRUE(items.front().Caption.trimmed().endsWith(QStringLiteral("Dropped macro: two.KTR_Macro")))
        << items.front().Caption.toStdString();

    // Undone, the dropped commands are gone again.
    ASSERT_TRUE(Projekt->UndoManager()->Undo(1, true));
    EXPECT_TRUE(AllCommands().empty());
}

TEST_F(TTrackDragDropTest, LeavingTheTracksRemovesOnlyTheMacrosCommands) {
    const QString file = MakeMacro(QStringLiteral("two.KTR_Macro"));
    // At 20 s it lies well clear of the macro, which covers about 4 to 7 s.
    TDragCommand* mine = AddTo(20 * S, S);
    std::unique_ptr<QMimeData> mime(Files({file}));
    ASSERT_TRUE(Enter(Track, QPoint(Px(Track, 4 * S), 10), mime.get()));
    ASSERT_EQ(AllCommands().size(), 3u);
    // The operator's own command joins the selection during the drag.
    M->MultiSelect = true;
    // Now the selection is no longer the same as the macro's commands, so a cleanup that deleted
    // the selection would take this one too.
    mine->SetSelected(true);
    M->MultiSelect = false;
    Leave(Track);
    QApplication::processEvents();
    const std::vector<TCustomCommand*> left = AllCommands();
    ASSERT_EQ(left.size(), 1u);
    // Compares the pointer, so a deleted and recreated copy would not pass.
    EXPECT_EQ(left[0], mine);
    EXPECT_TRUE(Control->Actual_DragDropFileName().isEmpty());
    EXPECT_FALSE(M->DragDropProcessing());
}

TEST_F(TTrackDragDropTest, MovingToAnotherTrackKeepsTheMacro) {
    const QString file = MakeMacro(QStringLiteral("two.KTR_Macro"));
    std::unique_ptr<QMimeData> mime(Files({file}));
    TCustomSpurControl* other = Control->Tracks(1);
    ASSERT_TRUE(Enter(Track, QPoint(Px(Track, 4 * S), 10), mime.get()));
    // The old track hears of leaving before the new one hears of entering, and no events are
    // processed in between. The removal therefore has to wait until it is clear whether another
    // track takes over.
    Leave(Track);
    EXPECT_TRUE(Enter(other, QPoint(Px(other, 4 * S), 10), mime.get()));
    // Gives a removal left pending by Leave its chance to run; the macro has to survive it.
    QApplication::processEvents();
    EXPECT_EQ(AllCommands().size(), 2u);
    EXPECT_FALSE(Control->Actual_DragDropFileName().isEmpty());
}

TEST_F(TTrackDragDropTest, OnlyTheFirstMacroLoadsAndLockedTakesOnlyProjects) {
    const QString first = MakeMacro(QStringLiteral("first.KTR_Macro"));
    const QString second = MakeMacro(QStringLiteral("second.ktr_macro"));
    std::unique_ptr<QMimeData> both(Files({first, second}));
    ASSERT_TRUE(Enter(Track, QPoint(Px(Track, 4 * S), 10), both.get()));
    // Each file holds two commands, so 4 would mean that both were loaded.
    EXPECT_EQ(AllCommands().size(), 2u);
    EXPECT_EQ(Control->Actual_DragDropFileName(), first);
    Leave(Track);
    // The removal has to finish here, or the commands of this drag would still be counted in the
    // locked part.
    QApplication::processEvents();
    ASSERT_TRUE(AllCommands().empty());

    const QString project = Dir + QStringLiteral("/other.KTR_Project_Gorran");
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(project).open(QIODevice::WriteOnly);
    // Queued before the mode changes, since the question is asked during that call.
    Host.Answers = {{true, QString()}}; // locked without a password
    Control->SetSpurBearbeitungsModus(SBM_Locked);
    ASSERT_EQ(Control->SpurBearbeitungsModus(), SBM_Locked);
    std::unique_ptr<QMimeData> macro(Files({first}));
    // The same macro was taken while unlocked, so the refusal comes from the mode. Nothing may be
    // loaded either, which the next check covers.
    EXPECT_FALSE(Enter(Track, QPoint(Px(Track, 4 * S), 10), macro.get()));
    EXPECT_TRUE(AllCommands().empty());
    Leave(Track);
    QApplication::processEvents();
    std::unique_ptr<QMimeData> projectFile(Files({project}));
    // Only the entering is tested: the file is accepted but not dropped, so no project is opened.
    EXPECT_TRUE(Enter(Track, QPoint(Px(Track, 4 * S), 10), projectFile.get()));
}

} // namespace marlith::test
