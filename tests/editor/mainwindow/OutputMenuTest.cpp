// The output menu's five handlers on a stand-in output, and exceptions that
// reach the event loop: logged with their class and message, no error box.

#include "core/Global_Log.h"
#include "editor/forms/mainwindow/MainActions.h"
#include "editor/forms/mainwindow/MainApplicationEvents.h"

#include <QAction>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace marlith;

namespace {

// Each setting is a plain public field, so a test sets a precondition and reads a handler's effect
// without going through the interface. Stretch starts true, unlike Multihead and Keep, so its
// first toggle shows up as a change to false.
class TFakeOutput final : public TOutputMenuTarget {
public:
    bool Enabled() const override { return On; }
    bool UseD3DMultihead() const override { return Multihead; }
    void SetUseD3DMultihead(bool V) override { Multihead = V; }
    bool KeepAspectRatioInWindowMode() const override { return Keep; }
    void SetKeepAspectRatioInWindowMode(bool V) override { Keep = V; }
    bool StretchOutputToScreen() const override { return Stretch; }
    void SetStretchOutputToScreen(bool V) override { Stretch = V; }
    bool RendererExists() const override { return Renderer; }
    bool InfoMode() const override { return Info; }
    void SetInfoMode(bool V) override { Info = V; }
    bool VRActive() const override { return VR; }
    void ResetEyeViewMatrixes() override { ++Resets; }
    bool On = false, Multihead = false, Keep = false, Stretch = true, Renderer = true, Info = false, VR = false;
    int Resets = 0;
};

// The hook is installed as a bare function pointer and cannot carry a target list, so the lines go
// to a variable at namespace scope. It outlives a test and has to be cleared before use.
QStringList OutputLog;
void OutputTestLog(const QString& Text, bool, const QString&, bool) {
    OutputLog << Text;
}

} // namespace

TEST(OutputMenu, FiveHandlers) {
    QObject owner;
    TNamedKeyboardLayout us(QStringLiteral("us"));
    TMainActionRegistry actions(&owner, &us);
    TFakeOutput out;
    bool ready = false;
    // Both lambdas capture by reference, so setting out.On or ready later in the test reaches the
    // handlers without binding again.
    BindOutputMenuActions(actions, [&] { return &out; }, [&] { return ready; });
    auto run = [&](const char* Name) { actions.Action(QLatin1String(Name))->trigger(); };

    run("Action_quovanta_D3DMultihead"); // the scene manager is off
    EXPECT_FALSE(out.Multihead);
    out.On = true;
    run("Action_quovanta_D3DMultihead");
    EXPECT_TRUE(out.Multihead);

    run("Action_quovanta_Informations"); // not while the program is not ready
    EXPECT_FALSE(out.Info);
    ready = true;
    run("Action_quovanta_Informations");
    EXPECT_TRUE(out.Info);

    run("Action_Screen_KeepAspectRatio");
    EXPECT_TRUE(out.Keep);
    EXPECT_TRUE(actions.Action(QStringLiteral("Action_Screen_KeepAspectRatio"))->isChecked());
    run("Action_Screen_StretchToScreen");
    EXPECT_FALSE(out.Stretch);
    EXPECT_FALSE(actions.Action(QStringLiteral("Action_Screen_StretchToScreen"))->isChecked());

    run("Action_Screen_VR_Reset_Eyes");
    EXPECT_EQ(out.Resets, 0);
    out.VR = true;
    run("Action_Screen_VR_Reset_Eyes");
    EXPECT_EQ(out.Resets, 1);

    // Without an output nothing happens.
    BindOutputMenuActions(actions, [] { return static_cast<TOutputMenuTarget*>(nullptr); }, [] { return true; });
    // Keep is still true from the earlier trigger. Had the first binding survived the second one,
    // this trigger would flip it to false.
    run("Action_Screen_KeepAspectRatio");
    EXPECT_TRUE(out.Keep);
}

TEST(ApplicationExceptions, AreLoggedWithClassAndMessage) {
    SetLogHook(&OutputTestLog);
    OutputLog.clear();
    EXPECT_FALSE(RunWithExceptionsLogged([]() -> bool { throw std::runtime_error("boom"); }));
    // A thrown int carries no message, which is why the expected line ends in empty parentheses.
    EXPECT_FALSE(RunWithExceptionsLogged([]() -> bool { throw 7; }));
    EXPECT_TRUE(RunWithExceptionsLogged([] { return true; }));
    // The hook is global, so it goes back to LogMessage before the ASSERT below, which would leave
    // the test at once on a mismatch.
    SetLogHook(&LogMessage);
    ASSERT_EQ(OutputLog.size(), 2);
    EXPECT_EQ(OutputLog[0], QStringLiteral("std::runtime_error exception (boom)"));
    EXPECT_EQ(OutputLog[1], QStringLiteral("int exception ()"));
}
