// The information modes: I cycles the headers through three modes, Shift+I
// the tracks through two, each change repaints.

#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainActions_Info.h"

#include <QAction>
#include <QObject>
#include <gtest/gtest.h>

using namespace marlith;

TEST(InformationModesTest, KeysCycleHeadersThroughThreeAndTracksThroughTwo) {
    QObject owner;
    // A fixed layout, so that the key lookup does not depend on the machine's keyboard.
    TNamedKeyboardLayout us(QStringLiteral("us"));
    TMainActionRegistry actions(&owner, &us);
    int repaints = 0;
    BindInformationModeActions(actions, [&] { ++repaints; });

    // Found by key and not by name, so the key binding is tested along with the action.
    QAction* i = actions.ShortCutOwner(QKeySequence(Qt::Key_I));
    QAction* shiftI = actions.ShortCutOwner(QKeySequence(Qt::SHIFT | Qt::Key_I));
    ASSERT_TRUE(i);
    ASSERT_TRUE(shiftI);
    const QString header = QStringLiteral("Action_InformationsMode_Headerpanel_Main");
    const QString track = QStringLiteral("Action_InformationsMode_Track_Main");
    // The tag starts at 0 and wraps after 2. The action is checked in modes 1 and 2 and unchecked
    // in 0.
    for (int expected : {1, 2, 0, 1}) {
        i->trigger();
        EXPECT_EQ(actions.Tag(header), expected);
        EXPECT_EQ(actions.Action(header)->isChecked(), expected != 0);
    }
    actions.SetTag(track, 1);
    for (int expected : {0, 1, 0}) {
        shiftI->trigger();
        EXPECT_EQ(actions.Tag(track), expected);
    }
    // A tag outside the two track modes goes back to 0 and does not count on to 3.
    actions.SetTag(track, 2);
    shiftI->trigger();
    EXPECT_EQ(actions.Tag(track), 0);
    actions.Action(QStringLiteral("Action_InformationsMode_Headerpanel_OFF"))->trigger();
    EXPECT_EQ(actions.Tag(header), 0);
    // 4 header steps, 3 track steps, 1 step from tag 2 and 1 OFF make 9. The two SetTag calls do
    // not repaint.
    EXPECT_EQ(repaints, 9);
}
