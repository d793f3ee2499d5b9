// The timed states of the scene pass on a clock of the test's own: the
// freeze factor, the blackout darkness and the logo opacity pass after pass.

#include "render/frame/ZRL_D3D_Renderer_SceneStates.h"

#include <gtest/gtest.h>

#include <vector>

namespace marlith {
namespace {

// A freeze as BeginFreezeScreen and the frame thread leave it at time 1000
// with a stand time of 100 ms.
TZRL_FreezeScreenState StartedFreeze(TZRL_RendererFreezeScreenMode Mode) {
    TZRL_FreezeScreenState s;
    s.InProgress = true;
    s.Mode = Mode;
    // 1 is the full freeze and 0 the live picture; the fade runs downwards between them.
    s.Factor = 1.0f;
    // Start time 1000 plus the stand time of 100.
    s.TimeOut = 1100;
    return s;
}

// One pass of the frame thread: the inputs come first, then Factor and InProgress as they must be
// after the pass. The rows fill the fields by position, so a new field has to go in at the same
// place in each row.
struct TFreezeStep {
    int64_t Now;
    bool EndCommand = false;   // EndFreezeScreen before this pass
    int32_t EndFade = 0;
    bool Loading = false;
    bool FrameByFrame = false;
    float Factor;
    bool InProgress;
};

struct TFreezeCase {
    const char* Name;
    TZRL_RendererFreezeScreenMode Mode;
    std::vector<TFreezeStep> Steps;
};

// Once ended, the factor is 1 - (Now - TimeOut) / fade time. In the manual case the end command at
// 90000 with a fade of 1000 gives 0.5 at 90500 and 0 at 91000. While objects load the time-out
// moves along: loading last seen at 4000 gives 1 - 250 / 1000 = 0.75 at 4250, although the end
// command came at 2000.
TEST(RendererSceneStates, FreezeFactorFollowsItsModes) {
    const TFreezeCase cases[] = {
        {"manual freeze holds until the end command, which may keep the manual mode",
         frmFreezeUntilManualOFF,
         {{1050, false, 0, false, false, 1.0f, true},
          {50000, false, 0, false, false, 1.0f, true},
          {90000, true, 1000, false, false, 1.0f, true},
          {90500, false, 0, false, false, 0.5f, true},
          {91000, false, 0, false, false, 0.0f, false}}},
        {"immediate freeze stands, waits for the end command, then fades",
         rfmImmediate,
         {{1050, false, 0, false, false, 1.0f, true},
          {1200, false, 0, false, false, 1.0f, true},
          {5000, false, 0, false, false, 1.0f, true},
          {6000, true, 2000, false, false, 1.0f, true},
          {6500, false, 0, false, false, 0.75f, true},
          {8000, false, 0, false, false, 0.0f, false}}},
        {"wait-until-loaded holds while objects load, even after the end command",
         rfmWaitUntilLoaded,
         {{2000, true, 1000, true, false, 1.0f, true},
          {4000, false, 0, true, false, 1.0f, true},
          {4250, false, 0, false, false, 0.75f, true},
          {5000, false, 0, false, false, 0.0f, false}}},
        {"fade time 0 ends at the first pass after the time-out",
         rfmImmediate,
         {{1050, true, 0, false, false, 1.0f, true}, {1100, false, 0, false, false, 0.0f, false}}},
        {"a frame-by-frame caller ends any freeze",
         frmFreezeUntilManualOFF,
         {{1050, false, 0, false, false, 1.0f, true}, {1060, false, 0, false, true, 0.0f, false}}},
    };
    for (const auto& c : cases) {
        // The state lives through all steps of a case, so each expected factor depends on the
        // passes before it.
        TZRL_FreezeScreenState s = StartedFreeze(c.Mode);
        for (const auto& step : c.Steps) {
            if (step.EndCommand) {
                // What EndFreezeScreen does under the rendering lock.
                s.EndedByEndCommand = true;
                s.ReadyForEndCommand = false;
                s.FadeDurationMS = step.EndFade;
                // The later of the two times wins. An end command at 1050 keeps the time-out at
                // 1100, so the stand time is still served; one at 6000 moves it to 6000 and the
                // fade starts there.
                s.TimeOut = std::max<uint32_t>(s.TimeOut, static_cast<uint32_t>(step.Now));
            }
            TZRL_FreezeScreenInputs in;
            in.Now = step.Now;
            in.FrameByFrameWaiting = step.FrameByFrame;
            const bool loading = step.Loading;
            in.ObjectsLoadingOrBusy = [loading] { return loading; };
            ZRL_AdvanceFreezeScreen(s, in);
            EXPECT_NEAR(s.Factor, step.Factor, 2e-4) << c.Name << " @" << step.Now;
            EXPECT_EQ(s.InProgress, step.InProgress) << c.Name << " @" << step.Now;
        }
    }
}

// An immediate freeze past its time-out does not fade by itself. It reports that it is ready and
// drags the time-out along, so a later end command fades from its own moment and not from 1100.
TEST(RendererSceneStates, FreezeWithoutEndCommandBecomesReadyForIt) {
    TZRL_FreezeScreenState s = StartedFreeze(rfmImmediate);
    TZRL_FreezeScreenInputs in;
    in.Now = 3000;
    ZRL_AdvanceFreezeScreen(s, in);
    EXPECT_TRUE(s.ReadyForEndCommand);
    EXPECT_EQ(s.TimeOut, 3000u) << "the time-out follows the clock while waiting";
    // A playing show does not hold a wait-until-loaded freeze.
    s = StartedFreeze(rfmWaitUntilLoaded);
    // Both conditions are true at once, and the playing media must win: loading alone would keep
    // this mode waiting, as the table above shows.
    in.MediaPlaying = [] { return true; };
    in.ObjectsLoadingOrBusy = [] { return true; };
    in.Now = 1200;
    ZRL_AdvanceFreezeScreen(s, in);
    EXPECT_TRUE(s.ReadyForEndCommand);
}

TEST(RendererSceneStates, BlackoutFadesAndReversesFromTheCurrentDarkness) {
    TZRL_BlackoutState s;
    s.DurationDefault = 1000;
    struct TStep {
        int64_t Now;
        int Toggle; // -1 none, 0 off, 1 on
        float Alpha;
    };
    const TStep steps[] = {
        {10000, 1, 0.0f},  {10250, -1, 0.25f}, {10600, -1, 0.6f},
        // Toggled back at 0.6: it comes back from 0.6, not from 1.
        {10600, 0, 0.6f},  {10700, -1, 0.5f},  {11201, -1, 0.0f},
        {11300, -1, 0.0f}, {20000, 1, 0.0f},   {21000, -1, 1.0f},
        {25000, -1, 1.0f},
    };
    for (const auto& st : steps) {
        // The test only raises Toggled; passes without a toggle must carry on the running fade and
        // not start a new one.
        if (st.Toggle >= 0) {
            s.Screen = st.Toggle == 1;
            s.Toggled = true;
        }
        ZRL_AdvanceBlackout(s, st.Now);
        EXPECT_NEAR(s.Alpha, st.Alpha, 1e-3) << "@" << st.Now;
    }
    // A start time of 0 means that no fade is running.
    EXPECT_EQ(s.StartTime, 0) << "a finished fade stops";
    EXPECT_EQ(s.DurationActual, 0);
    // A duration below 1 ms still ends (at 1 ms).
    TZRL_BlackoutState quick;
    quick.DurationDefault = 0;
    quick.Screen = quick.Toggled = true;
    ZRL_AdvanceBlackout(quick, 500);
    // Two passes are needed: the first starts the fade at 500, the second finds it complete one
    // millisecond later.
    ZRL_AdvanceBlackout(quick, 501);
    EXPECT_FLOAT_EQ(quick.Alpha, 1.0f);
}

// Times count from the request at 50000. The logo stays hidden until 51000, fades in over 2000 ms,
// holds, and fades out from 58000 to 60000: at 59000 the opacity is 1000 / 2000 = 0.5. Both time
// variables are passed by reference and carry the state from pass to pass.
TEST(RendererSceneStates, LogoIsHiddenForASecondAndGoneAtTen) {
    int64_t fadeIn = 0, fadeOut = 0;
    float alpha = -1;
    EXPECT_FALSE(ZRL_AdvanceLogoFade(fadeIn, fadeOut, 50000, alpha)) << "the request pass draws nothing";
    struct TStep {
        int64_t Now;
        bool Drawn;
        float Alpha;
    };
    const TStep steps[] = {{50500, true, 0.0f},  {51000, true, 0.0f}, {52000, true, 0.5f}, {53000, true, 1.0f},
                           {57000, true, 1.0f},  {59000, true, 0.5f}, {59999, true, 0.0005f},
                           {60000, false, 0.0f}, {61000, false, 0.0f}};
    for (const auto& st : steps) {
        // The return value separates 59999 from 60000, since an opacity of 0.0005 lies within the
        // tolerance of 0.
        EXPECT_EQ(ZRL_AdvanceLogoFade(fadeIn, fadeOut, st.Now, alpha), st.Drawn) << "@" << st.Now;
        EXPECT_NEAR(alpha, st.Alpha, 1e-3) << "@" << st.Now;
    }
    // The idle mark stays after the end, so the pass at 61000 does not start the logo again.
    EXPECT_EQ(fadeOut, ZRL_LogoFadeIdle);
}

} // namespace
} // namespace marlith
