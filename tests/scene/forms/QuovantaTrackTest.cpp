// The Quovanta tracks on a real timeline (offscreen): their rows are the
// command classes of their lists, and the commands of their address are
// found on them.

#include "scene/forms/Quovanta_SpurControl.h"

#include "TimelineFixture.h"
#include "model/CommandList_Manager_List.h"
#include "model/CommandList_Manager_Registry.h"
#include "scene/Quovanta_FadeCommands.h"
#include "scene/Quovanta_LoadObjectCommand.h"
#include "timeline/MehrSpurControlHost.h"
#include "timeline/forms/MehrSpurControl.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace marlith::test {

namespace qtracktest {

class TTrackProject : public TCommandListProject {
public:
    QString ProjectFileName() const override { return QStringLiteral("/shows/scene.mp"); }
    TMehrSpurControlView* MehrSpurControl() const override { return Timeline; }
    bool IsUndoRestoring() const override { return false; }
    TMehrSpurControlView* Timeline = nullptr;
};

} // namespace qtracktest
using namespace qtracktest;

class QuovantaTrackTest : public ::testing::Test {
protected:
    void SetUp() override {
        FixTimelineLook();
        SetCommandListAccessManagerForTesting(&AccessManager);
        RegisterCommandClasses();
        RegisterQuovantaSpurControlClasses();
        RegisterQuovantaCommandClasses();
        Manager = std::make_unique<TCommandListmanager>(&Project);
        SetMehrSpurControlHost(&Host);
        Sheet = std::make_unique<QWidget>();
        Sheet->resize(900, 900);
        Timeline = new TMehrSpurControl(Sheet.get());
        Timeline->SetCommandListManager(Manager.get());
        Project.Timeline = Timeline;
        Global = Timeline->AddTrack(-1, QuovantaGlobalSpurControlClass(), false, false);
        Object = Timeline->AddTrack(-1, QuovantaObjectSpurControlClass(), false, false);
        Sheet->show();
        QApplication::processEvents();
        Timeline->Range().SetMaxPosition(1000000000000);
        Timeline->SetPositionBereich(0, 100000000);
        Timeline->Range().CalcSamplesPerPixel();
        Timeline->IdleAction(10000);
    }
    void TearDown() override {
        Sheet.reset();
        Manager.reset();
        SetMehrSpurControlHost(nullptr);
        SetCommandListAccessManagerForTesting(nullptr);
        RegisterCommandClasses();
    }

    TSyncThreadAccessManager AccessManager;
    TTrackProject Project;
    TMehrSpurControlHost Host;
    std::unique_ptr<TCommandListmanager> Manager;
    std::unique_ptr<QWidget> Sheet;
    TMehrSpurControl* Timeline = nullptr;
    TSpurControlView* Global = nullptr;
    TSpurControlView* Object = nullptr;
};

TEST_F(QuovantaTrackTest, BothTracksShowTheirClassesInTheirRowsAndFindTheirCommands) {
    auto* global = dynamic_cast<TQuovantaGlobalSpurControl*>(Global);
    auto* object = dynamic_cast<TQuovantaObjectSpurControl*>(Object);
    ASSERT_NE(global, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(global->SubTrackOrderList(), QuovantaGlobalSubTrackOrderList());
    EXPECT_EQ(object->SubTrackOrderList().size(), 37u);
    EXPECT_EQ(object->SubTrackOrderList()[1], TQuovantaObjectLoadObjectCommand::Class());
    EXPECT_EQ(object->UsedCommandListCount(), int32_t(QuovantaObjectCommandClassList().size()));

    object->SetAddress(4);
    auto* load = NewCommand<TQuovantaObjectLoadObjectCommand>(Manager.get());
    load->SetAddress(4);
    load->SetStartZeit(10000000);
    load->SetDauer(40000000);
    auto* background = NewCommand<TQuovantaGlobalFadeBackgroundColorCommand>(Manager.get());
    background->SetAddress(0);
    background->SetStartZeit(0);
    background->SetDauer(20000000);
    Manager->UpdateLists(true, true);

    bool foundLoad = false;
    for (int32_t i = 0; i < object->UsedCommandListCount(); ++i)
        if (TCommandList* list = object->UsedCommandList(i, 4))
            foundLoad = foundLoad || (list->GetCommandCount() == 1 && list->GetCommand(0) == load);
    EXPECT_TRUE(foundLoad);
    EXPECT_TRUE(object->ContainsCommands(4));
    EXPECT_FALSE(object->ContainsCommands(5));
    EXPECT_TRUE(global->ContainsCommands(0));
}

} // namespace marlith::test
