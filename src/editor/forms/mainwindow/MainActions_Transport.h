#pragma once

// The operator's transport on the open show: start, pause and stop, the two
// toggles with their shared debounce, fast forward and backward of the play
// position, the area play mode, the scroll mode and the playback sliders.
// The media manager does the transport; this decides when and how it is
// asked. Everything runs on the main thread.

#include "model/clock/GlobalMedia_Manager_Interfaces.h"
#include "model/project/ProjektSettings.h"
#include "timeline/MehrSpurRange.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace marlith {

class TMainActionRegistry;
class TMehrSpurControlView;

// What the transport asks of the rest of the program. Empty hooks answer
// "no" (no project, not visible) and do nothing.
struct TTransportHooks {
    // Program-clock milliseconds (empty: the program clock).
    std::function<int64_t()> Clock;
    // A key or mouse button is down (Windows virtual-key codes: 0x01 left
    // and 0x02 right button, 0x10 Shift, 0x11 Ctrl). Empty: the core's key
    // state while the program is active.
    std::function<bool(int Key)> KeyDown;
    // The timeline of the open project; nullptr without one.
    std::function<TMehrSpurControlView*()> Timeline;
    std::function<TMediaStatus()> Status;
    // Resets the delayed start, sets UseStartSyncOffsetTime to FromOperator
    // and requests Value.
    std::function<void(TMediaStatus Value, bool FromOperator)> RequestStatus;
    std::function<int64_t()> PlayPosition;
    std::function<void(int64_t)> SetPlayPosition;
    // Conversions of the media manager (empty: 10,000 positions a ms).
    std::function<int64_t(int64_t MS)> MSToPosition;
    std::function<int64_t(int64_t Position)> PositionToMS;
    // The active scene device steers its camera freely.
    std::function<bool()> FreeCameraMode;
    // The wave editor is the active window; Spulen moves its locator.
    std::function<bool()> WaveEditorActive;
    std::function<void(int64_t MS)> WaveEditorSpulen;
    std::function<bool()> MainWindowVisible;
    // The main window's scroll mode (empty: no scrolling).
    std::function<TScrollMode()> ScrollMode;
    // The fraction of the visible duration kept free at each side.
    std::function<float(TMehrSpurControlView*)> ScrollFaktor;
    // Refreshes the locator display.
    std::function<void()> LocatorAnzeige;
    std::function<void(double Rate)> SetPlaybackRate;
    std::function<void(int32_t Volume)> ChangePlaybackVolume;
    std::function<void(int32_t Volume)> SetMasterVolume;
    // The speed, volume or mixer displays are refreshed.
    std::function<void()> SpeedChanged;
    std::function<void()> MixerChanged;
    // The renderer shows the play status on screen.
    std::function<bool()> DisplayPlayStatus;
};

// The value of the speed slider as a playback rate (0..2000 -> 0.0..2.0).
inline double SpeedSliderRate(int32_t Value) {
    return double(Value) / 1000.0;
}

class TMainTransport {
public:
    TTransportHooks Hooks;

    // Sender: true when the operator asked (the media manager then uses the
    // start sync offset).
    void Global_StartPlaying(bool FromOperator);
    void Global_PausePlaying(bool FromOperator);
    void Global_StopPlaying(bool FromOperator);
    void StartPause();
    void StopPause();
    void GlobalPosition_Next();
    void GlobalPosition_Prev();

    // The step of fast forward and backward for the keys held now (ms).
    int64_t StepMS() const;

    // The sliders: each acts only when a mouse button is down (a change in
    // code does nothing).
    void SpeedSliderChanged(int32_t Value);
    void PlaybackVolumeSliderChanged(int32_t Value);
    void ApplicationVolumeSliderChanged(int32_t Value);

    // The window's deferred start request, cleared by every start.
    bool* StartPlaying = nullptr;
    // The time of the last accepted toggle (shared by both toggles).
    int64_t LastTransportToggleTime = 0;
    // The time the last fast forward or backward finished.
    int64_t NextGlobalPositionPrevNext = 0;
    bool GlobalPositionPrevNext_Rekursion = false;
    // Until when the speed text stays on screen; 0 when not shown (read by
    // the output's frame thread).
    std::atomic<int64_t> FTimeUntilShowSpeedInfoStrOnScreen{0};
    // The tool bar repaints on the next idle pass when 0.
    int64_t NextTime_NeedsRepaint_ControlBar_Oben = -1;

private:
    int64_t Now() const;
    bool Key(int VK) const;
    bool ProjectOpen() const;
    TMediaStatus Status() const;
    void Request(TMediaStatus Value, bool FromOperator);
    void Move(int Sign);
    bool AnyMouseButtonDown() const;
};

// Binds the transport actions and the play and scroll mode actions. The
// mode setters store into PlayMode and ScrollMode and copy the sub-action's
// image and hint onto the mode action.
void BindTransportActions(TMainActionRegistry& Actions, TMainTransport& Transport, TPlayMode& PlayMode,
                          int32_t& ScrollMode);
void SetPlayModeAction(TMainActionRegistry& Actions, TPlayMode& Field, TPlayMode Value);
void SetScrollModeAction(TMainActionRegistry& Actions, int32_t& Field, TScrollMode Value);

} // namespace marlith
