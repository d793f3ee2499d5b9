// The address and name pickers a track header opens, driven while they are
// shown modally, the way the operator uses them.

#include "timeline/forms/TrackDialogs.h"

#include "MehrSpurControlFixture.h"
#include "core/Monitors.h"
#include "ui/DialogTransparency.h"
#include "ui/forms/controls/ZRL_Components.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <functional>

namespace marlith::test {

using namespace mstest;

namespace trackdlgtest {

// One monitor of fixed size, so that dialog placement does not depend on the machine. The work
// area is 40 pixels shorter than the screen, which tells the two rectangles apart.
class TOneMonitor : public TMonitorProvider {
public:
    TMonitorList Monitors() const override {
        return {TMonitorInfo(QRect(0, 0, 1600, 1000), QRect(0, 0, 1600, 960))};
    }
};

// Addresses 0 to 15: a list short enough to be shown in full height.
TSpurControlClass SixteenClass() {
    static const TSpurControlClassFacts Info("TSixteenTestSpurControl", CustomSpurControlClass(), 0, 15, "16");
    return &Info;
}
// Addresses 0 to 199: a list too long for the dialog, whose height then stops at a third of the
// work area.
TSpurControlClass TwoHundredClass() {
    static const TSpurControlClassFacts Info("TTwoHundredTestSpurControl", CustomSpurControlClass(), 0, 199,
                                             "200");
    return &Info;
}

// Runs Action on the open dialog of that name once the modal loop runs.
void WhileShown(const QString& Name, std::function<void(QWidget*)> Action) {
    // A zero timer fires once an event loop runs, which here is the modal loop inside Execute.
    // WhileShown therefore has to be called before Execute. Name and Action are copied because
    // this function has returned by then; what a test's Action captures by reference is still
    // alive, as the test is waiting in Execute.
    QTimer::singleShot(0, [Name, Action] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == Name && w->isVisible()) {
                Action(w);
                // Stops at the first match, since Action may have closed the dialog or changed the
                // set of windows.
                return;
            }
        ADD_FAILURE() << "no open " << Name.toStdString();
    });
}

// Type replaces only the first event: a double-click is sent as MouseButtonDblClick plus release,
// without a press before it. sendEvent delivers at once, so the effects are there on return.
void Click(QWidget* W, QPoint Pos, QEvent::Type Type = QEvent::MouseButtonPress) {
    QMouseEvent press(Type, QPointF(Pos), QPointF(W->mapToGlobal(Pos)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(W, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(Pos), QPointF(W->mapToGlobal(Pos)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(W, &release);
}

void Key(QWidget* W, int K) {
    // The event carries no text, so this suits keys such as Return and Escape but types no
    // characters.
    QKeyEvent press(QEvent::KeyPress, K, Qt::NoModifier);
    QApplication::sendEvent(W, &press);
}

} // namespace trackdlgtest
using namespace trackdlgtest;

class TTrackDialogsTest : public TMehrSpurControlTest {
protected:
    void SetUp() override {
        TMehrSpurControlTest::SetUp();
        SetMonitorProvider(std::make_shared<TOneMonitor>());
        // The creator captures c by value, because it is called long after the loop variable is
        // gone. Handing the class to the track lets one track type serve both classes.
        for (TSpurControlClass c : {SixteenClass(), TwoHundredClass()})
            RegisterSpurControlCreator(
                c, [c](TMehrSpurControl* T, QWidget* P) { return new TMSTestTrack(T, P, c); });
        ShowSheet();
    }
    void TearDown() override {
        // Creators, monitor provider and transparency are global and would reach the next test.
        // The transparency test, for one, ends at 200.
        UnregisterSpurControlCreator(SixteenClass());
        UnregisterSpurControlCreator(TwoHundredClass());
        SetMonitorProvider(nullptr);
        SetTransparency_Dialogs(255);
        TMehrSpurControlTest::TearDown();
    }
};

TEST_F(TTrackDialogsTest, AddressListMarksTheTrackAndAClickChooses) {
    TCustomSpurControl* t = Control->AddTrack(-1, SixteenClass(), false, false);
    t->SetAddress(3);
    QStringList items;
    int selected = -1;
    WhileShown(QStringLiteral("Form_SelectTrackAddressDLG"), [&](QWidget* w) {
        auto* list = w->findChild<QListWidget*>(QStringLiteral("ListBox_AvailableAddresses"));
        for (int i = 0; i < list->count(); ++i)
            items << list->item(i)->text();
        // Read before the click, which moves the current row.
        selected = list->currentRow();
        // Row 7 is address 7 because the class starts at 0. The rectangle is in viewport
        // coordinates, and the viewport is also the widget that takes an item view's mouse events.
        const QRect r = list->visualItemRect(list->item(7));
        Click(list->viewport(), r.center());
    });
    EXPECT_EQ(SelectTrackAddressDLG().Execute(t, QPoint(400, 300)), 7);
    ASSERT_EQ(items.size(), 16);
    EXPECT_EQ(items.front(), QStringLiteral("0"));
    EXPECT_EQ(items[3], QStringLiteral("3 *"));
    EXPECT_EQ(items.back(), QStringLiteral("15"));
    EXPECT_EQ(selected, 3);

    // Closed by its frame: the address stays.
    WhileShown(QStringLiteral("Form_SelectTrackAddressDLG"), [](QWidget* w) { w->close(); });
    // A result of 3 also shows that the 7 chosen before was only returned and not written to the
    // track.
    EXPECT_EQ(SelectTrackAddressDLG().Execute(t, QPoint(400, 300)), 3);
}

TEST_F(TTrackDialogsTest, AddressDialogSizeAndPlace) {
    struct Case {
        TSpurControlClass Class;
        QPoint Cursor;
        bool ThirdHigh;
        bool AtBottom;
    };
    const QRect work(0, 0, 1600, 960);
    // A third of the work area is 320. With the cursor at y = 300 the long list starts at 300 -
    // 160 = 140. At y = 950 it would start at 790 and run past the bottom, so it is moved up to
    // cover 640 to 959; QRect's bottom() is the last row inside.
    for (const Case& c : {Case{SixteenClass(), QPoint(400, 300), false, false},
                          Case{TwoHundredClass(), QPoint(400, 300), true, false},
                          Case{TwoHundredClass(), QPoint(700, 950), true, true}}) {
        TForm_SelectTrackAddressDLG form;
        form.Prepare(c.Class->MinAddress(), c.Class->MaxAddress(), 0, c.Cursor, work);
        const QRect g = form.geometry();
        auto* list = form.ListBox_AvailableAddresses;
        EXPECT_EQ(g.height(), c.ThirdHigh ? work.height() / 3 : list->count() * list->sizeHintForRow(0))
            << c.Cursor.y();
        EXPECT_EQ(g.left(), c.Cursor.x());
        if (c.AtBottom) {
            EXPECT_EQ(g.bottom(), work.bottom()) << "moved up to end at the work area's bottom";
        } else {
            EXPECT_EQ(g.top(), c.Cursor.y() - g.height() / 2);
        }
    }
}

TEST_F(TTrackDialogsTest, NameDialogKeys) {
    TCustomSpurControl* t = Control->AddTrack(-1, TestTrackClass(), false, false);
    EXPECT_FALSE(SelectTrackNameDLG().Execute(t, QPoint(400, 300))) << "no name field: nothing shown";
    TZRLSpeedButtonNoSubClassing* field = t->CreateTrackNameField();
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("Lights"));
    struct Case {
        const char* Name;
        std::function<void(QLineEdit*)> Act;
        bool Accepted;
    };
    const Case cases[] = {
        {"Enter", [](QLineEdit* e) { Key(e, Qt::Key_Return); }, true},
        {"Escape", [](QLineEdit* e) { Key(e, Qt::Key_Escape); }, false},
        {"double-click", [](QLineEdit* e) { Click(e, QPoint(5, 5), QEvent::MouseButtonDblClick); }, true},
    };
    for (const Case& c : cases) {
        // An accepted round leaves "Stage left" in the field, so each round starts from the same
        // text.
        field->setText(QStringLiteral("Lights"));
        QString shown;
        WhileShown(QStringLiteral("Form_SelectTrackNameDLG"), [&](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>(QStringLiteral("Edit_TrackName"));
            // Taken before the edit is overwritten, to show that the dialog opened with the
            // track's current name.
            shown = edit->text();
            edit->setText(QStringLiteral("Stage left"));
            c.Act(edit);
        });
        EXPECT_EQ(SelectTrackNameDLG().Execute(t, QPoint(400, 300)), c.Accepted) << c.Name;
        EXPECT_EQ(shown, QStringLiteral("Lights")) << c.Name;
        EXPECT_EQ(field->text(), c.Accepted ? QStringLiteral("Stage left") : QStringLiteral("Lights")) << c.Name;
    }
}

// The picker's loop runs remote commands: one that removes the track (a
// project closed) leaves nothing to write the answer to.
TEST_F(TTrackDialogsTest, NameDialogAnsweredAfterItsTrackWentChangesNothing) {
    TCustomSpurControl* t = Control->AddTrack(-1, TestTrackClass(), false, false);
    ASSERT_NE(t->CreateTrackNameField(), nullptr);
    const int32_t tracks = Control->GetTrackCount();
    bool removed = false;
    WhileShown(QStringLiteral("Form_SelectTrackNameDLG"), [&](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>(QStringLiteral("Edit_TrackName"));
        // The track was added last, so the last index is its own. From here on t must not be used,
        // though Execute was called with it and is still running.
        removed = Control->RemoveTrack(Control->GetTrackCount() - 1);
        edit->setText(QStringLiteral("Stage left"));
        Key(edit, Qt::Key_Return);
    });
    // Return is accepted in the key test above, so false here comes from the missing track.
    EXPECT_FALSE(SelectTrackNameDLG().Execute(t, QPoint(400, 300))) << "the answer went to a removed track";
    EXPECT_TRUE(removed);
    EXPECT_EQ(Control->GetTrackCount(), tracks - 1);
}

TEST_F(TTrackDialogsTest, DialogsFollowTheDialogTransparency) {
    for (int t : {255, 200}) {
        SetTransparency_Dialogs(uint8_t(t));
        // Both dialogs are created after the value is set, once per round. 200 gives an opacity of
        // 200 / 255, about 0.784.
        TForm_SelectTrackAddressDLG address;
        TForm_SelectTrackNameDLG name;
        EXPECT_DOUBLE_EQ(address.windowOpacity(), t / 255.0);
        EXPECT_DOUBLE_EQ(name.windowOpacity(), t / 255.0);
    }
}

} // namespace marlith::test
