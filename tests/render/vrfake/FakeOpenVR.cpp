// A stand-in for the VR helper library: answers the renderer's exports from
// scripted state, and lets a test push events and set the wanted size
// through the FakeVR_ functions. Built once with every export and once
// without the right eye's single submit.

#include "render/devices/KTR_OpenVR_Exports.h"

#include <deque>

namespace {
// KTR_OpenVR_Init hands out the address of this variable, so it has to be static and outlive the
// call.
uint32_t FakeError = 0;
uint32_t FakeWidth = 1000, FakeHeight = 1100;
uint8_t FakeInitResult = 1;
std::deque<uint32_t> FakeEvents;
int FakeViewCalls = 0, FakeUnloadCalls = 0, FakeResetCalls = 0;
uint32_t FakeLastLeft = 0, FakeLastRight = 0;
// Eye matrices a test scripted (left and right projection, left and right
// view); without them the answers below are made up from the planes.
bool FakeEyesScripted = false;
float FakeEyes[4][16] = {};
} // namespace

extern "C" {
// Sets the next init answer and puts the size, the event queue and the call counts back to their
// start values. The scripted matrices stay in memory but are no longer read once the flag is off.
__attribute__((visibility("default"))) void FakeVR_Reset(uint8_t InitResult, uint32_t InitError) {
    FakeInitResult = InitResult;
    FakeError = InitError;
    FakeWidth = 1000;
    FakeHeight = 1100;
    FakeEvents.clear();
    FakeViewCalls = FakeUnloadCalls = FakeResetCalls = 0;
    FakeEyesScripted = false;
}
// Copies 16 floats from each pointer, so the caller's arrays may go away afterwards. None of the
// four may be null.
__attribute__((visibility("default"))) void FakeVR_SetEyeMatrices(const float* LeftProjection,
                                                                  const float* RightProjection,
                                                                  const float* LeftView, const float* RightView) {
    const float* from[4] = {LeftProjection, RightProjection, LeftView, RightView};
    for (int m = 0; m < 4; ++m)
        for (int i = 0; i < 16; ++i)
            FakeEyes[m][i] = from[m][i];
    FakeEyesScripted = true;
}
__attribute__((visibility("default"))) void FakeVR_PushEvent(uint32_t EventType) { FakeEvents.push_back(EventType); }
__attribute__((visibility("default"))) void FakeVR_SetWantedSize(uint32_t W, uint32_t H) {
    FakeWidth = W;
    FakeHeight = H;
}
__attribute__((visibility("default"))) int FakeVR_ViewCalls() { return FakeViewCalls; }
__attribute__((visibility("default"))) int FakeVR_UnloadCalls() { return FakeUnloadCalls; }
__attribute__((visibility("default"))) int FakeVR_ResetCalls() { return FakeResetCalls; }
// Eye 0 is the left one and any other value the right. The values come from
// KTR_OpenVR_CompositorSubmitEyes; the single-eye submits record nothing.
__attribute__((visibility("default"))) uint32_t FakeVR_LastSubmitted(int Eye) {
    return Eye == 0 ? FakeLastLeft : FakeLastRight;
}

// Fills all three outputs even when the scripted result is 0, so a caller can read the error
// behind a failed start.
__attribute__((visibility("default"))) uint8_t KTR_OpenVR_Init(uint32_t** InitError, uint32_t* W, uint32_t* H) {
    *InitError = &FakeError;
    *W = FakeWidth;
    *H = FakeHeight;
    return FakeInitResult;
}
__attribute__((visibility("default"))) void KTR_OpenVR_Unload() { ++FakeUnloadCalls; }
__attribute__((visibility("default"))) uint32_t KTR_OpenVR_CompositorSubmitEyes(uint32_t L, uint32_t R) {
    FakeLastLeft = L;
    FakeLastRight = R;
    return 0;
}
__attribute__((visibility("default"))) uint32_t KTR_OpenVR_CompositorSubmitEye_Left(uint32_t) { return 0; }
#ifndef FAKE_VR_WITHOUT_RIGHT_EYE
// When the macro is defined the symbol does not exist at all, so looking it up by name finds
// nothing while the left eye's still resolves.
__attribute__((visibility("default"))) uint32_t KTR_OpenVR_CompositorSubmitEye_Right(uint32_t) { return 0; }
#endif
// Leaves the queue alone; events are taken out by KTR_OpenVR_ProcessMessage.
__attribute__((visibility("default"))) uint8_t KTR_OpenVR_ProcessMessages() { return 1; }
// Hands out one event per call, oldest first. After pushes of 5 and 7 the calls give 5, then 7,
// then return 0 and leave EventType untouched.
__attribute__((visibility("default"))) uint8_t KTR_OpenVR_ProcessMessage(uint32_t* EventType) {
    if (FakeEvents.empty())
        return 0;
    *EventType = FakeEvents.front();
    FakeEvents.pop_front();
    return 1;
}
// Returns 1 even when the size is the same as before, so a caller has to compare the values
// itself.
__attribute__((visibility("default"))) uint8_t KTR_OpenVR_UpdateWantedSize(uint32_t* W, uint32_t* H) {
    *W = FakeWidth;
    *H = FakeHeight;
    return 1;
}
__attribute__((visibility("default"))) uint8_t KTR_OpenVR_GetEyeProjectionMatrixes(float* L, float* R, float N,
                                                                                     float F) {
    // Scripted matrices are returned as they are, whatever planes were passed.
    if (FakeEyesScripted) {
        for (int i = 0; i < 16; ++i)
            L[i] = FakeEyes[0][i], R[i] = FakeEyes[1][i];
        return 1;
    }
    for (int i = 0; i < 16; ++i)
        L[i] = R[i] = 0;
    // The planes are put where a test can find them: N = 0.1 and F = 100 give 0.1 in element 0 and
    // 100 in element 15 for both eyes.
    L[0] = R[0] = N;
    L[15] = R[15] = F;
    return 1;
}
__attribute__((visibility("default"))) uint8_t KTR_OpenVR_GetEyeViewMatrixes(float* L, float* R, float) {
    // Counted before the branch, so scripted and made-up answers both add to the total.
    ++FakeViewCalls;
    if (FakeEyesScripted) {
        for (int i = 0; i < 16; ++i)
            L[i] = FakeEyes[2][i], R[i] = FakeEyes[3][i];
        return 1;
    }
    // Elements 0, 5, 10 and 15 are the diagonal, so both eyes get the identity matrix.
    for (int i = 0; i < 16; ++i)
        L[i] = R[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return 1;
}
// Just counts the call; scripted matrices remain in force.
__attribute__((visibility("default"))) uint8_t KTR_OpenVR_ResetEyeMatrixes() {
    ++FakeResetCalls;
    return 1;
}
}
