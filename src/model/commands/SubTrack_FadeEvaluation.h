#pragma once

// The current values of a list of set-value commands at a timeline position:
// the values of the command in effect, faded from the values before it,
// linearly or along a cubic Hermite curve, optionally reshaped by a curve.
// Devices call it on their own threads for every frame, holding the
// command-list lock shared; it allocates nothing and takes no lock itself.

#include <cstdint>

namespace marlith {

class TCommandList;
class TCustomCommand;

// The largest number of values one evaluation handles.
inline constexpr int32_t FadeValuesMAX = 301;

// The single-precision epsilon the change test compares against.
inline constexpr float FadeValueChangeEpsilon = 1.1920929e-07f;

// Live input that the interactivity subsystem puts on top of the evaluated
// values of one device address (it fades toward its own targets under its
// own lock). True when it changed the values.
class TFadeValueInteractivity {
public:
    virtual ~TFadeValueInteractivity() = default;
    virtual bool Calculate(float* Dest, int32_t Count, float* Extra, bool Flag) = 0;
};

// Dest (N floats) receives the values at Position; on entry it holds the
// values of the previous call, which only the change test reads. Defaults
// (nullptr: zeros) are the values before the first command. Changed is set
// (never cleared) when a value moved by more than the epsilon or the
// interactivity input changed the values. Target receives the values the
// current segment fades to. Channel selects the commands of one channel
// (negative: the whole list). The result is the command in effect, or
// nullptr.
//
// N above FadeValuesMAX is refused: logged, Dest and Target get the
// defaults and the result is nullptr. An exception inside the evaluation
// leaves Dest and Target untouched and gives nullptr.
TCustomCommand* CalcFadeValueFor_CustomSubTrackSetValueCommand(TCommandList* CommandList, int64_t Position,
                                                               float* Dest, const float* Defaults, int32_t N,
                                                               bool* Changed, float* Target,
                                                               TFadeValueInteractivity* Interactivity,
                                                               int32_t Channel);

} // namespace marlith
