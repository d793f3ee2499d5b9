/*
 * Turns a key press or typed text into the next editing value. The step functions are plain
 * arithmetic: they take the current value and return the next one, and the caller stores it. The
 * insert cycle instead reads the timeline's edit mode, walks the mode numbers upward and writes
 * its choice back through the timeline, which may refuse it. What lasts between calls is LastMode,
 * kept by the caller, and the flag inside the Alt rule.
 */
#include "editor/forms/mainwindow/MainEditModes.h"

#include "core/FloatText.h"
#include "timeline/MehrSpur_Modes.h"

#include <cmath>

namespace marlith {

// Step must not be 0. With Step 100, 250 gives trunc(3.5) * 100 = 300, and 300, already a
// multiple, gives 400. The outer trunc keeps the result whole when Step has a fraction.
double XFineIncreased(double Length, double Step) {
    return std::trunc(std::trunc((Length + Step) / Step) * Step);
}

// With Step 100, 300 gives 200, while 100 would give 0 and is raised to 1. From 1, XFineIncreased
// leads back to 100.
double XFineDecreased(double Length, double Step) {
    const double l = std::trunc(std::trunc((Length - Step) / Step) * Step);
    return l < 1.0 ? 1.0 : l;
}

double YFineIncreased(double Factor) {
    return std::max(0.0, Factor * 10.0);
}

double YFineDecreased(double Factor) {
    return std::max(0.0, Factor * 0.1);
}

// Factor is written only on success, so after a refused text the caller still has its old value.
// Infinities and NaN are refused too.
bool ParseYFine(const QString& Text, double& Factor) {
    double v = 0;
    if (!GeneralTextToFloat(Text.trimmed(), v, false, false) || !std::isfinite(v))
        return false;
    Factor = v < 0 ? 0.0 : v;
    return true;
}

QString YFineText(double Factor) {
    return FloatToGeneralText(Factor);
}

TInsertValuesMode NextInsertValuesMode(TInsertValuesMode Mode) {
    switch (Mode) {
    case ivDefault:
        return ivActual;
    case ivActual:
        return ivPrevCommand;
    default:
        return ivDefault;
    }
}

// Wraps to 0 after the last mode, which relies on the modes being numbered from 0 without gaps
// below iviMAXVAL.
TInsertValuesInterpolationMode NextInterpolationMode(TInsertValuesInterpolationMode Mode) {
    return TInsertValuesInterpolationMode((int(Mode) + 1) % int(iviMAXVAL));
}

// The flag holds the Alt state of the previous query. The first query with Alt down only sets it
// and the second toggles the mode on; the first query after release still finds it set and toggles
// the mode off. With Alt up for two queries a check mark set by hand stays as it is.
bool TSingleModeAltRule::Query(bool AltDown, bool Checked, const std::function<bool()>& Toggle) {
    if (Shift_SingleMode_Active && AltDown != Checked && Toggle)
        Checked = Toggle();
    Shift_SingleMode_Active = AltDown;
    return Checked;
}

int32_t InsertKindOfTrack(const TSpurControlView* Track) {
    if (!Track)
        return 0;
    const QString name = Track->SpurControlClass() ? Track->SpurControlClass()->ClassName() : QString();
    if (name == QLatin1String("TWaveSpurControl"))
        return 1;
    if (name == QLatin1String("TDVEXSpurControl"))
        return 2;
    if (name == QLatin1String("TControlSpurControl"))
        return 3;
    if (name == QLatin1String("TQuovantaObjectSpurControl") || name == QLatin1String("TQuovantaGlobalSpurControl"))
        return 4;
    if (name == QLatin1String("TDMXSpurControl"))
        return 5;
    return 0;
}

int32_t InsertKindOfMode(TSBMModus Mode) {
    return SBMDescription(Mode).SpurTyp;
}

namespace {
// Modes without a track kind are skipped. Reaching SBM_Normal ends the walk and also forgets the
// remembered mode, so the cycle passes through normal editing once per round.
TSBMModus NextInsertCandidate(TSBMModus Start, int32_t TrackKind, TSBMModus& LastMode) {
    int cand = Start;
    for (;;) {
        cand = (cand + 1) % SBMModusCount;
        if (cand == SBM_Normal) {
            LastMode = SBM_Normal;
            return SBM_Normal;
        }
        const int32_t kind = InsertKindOfMode(TSBMModus(cand));
        if (kind == 0)
            continue;
        if (TrackKind == 0 || kind == TrackKind || cand == Start)
            return TSBMModus(cand);
    }
}
} // namespace

// From normal editing, a remembered mode that suits the track is taken up again at once; otherwise
// the cycle moves on. The chosen mode is not stored in LastMode here, so remembering it is up to
// the caller.
void CycleInsertMode(TMehrSpurControlView& Timeline, int32_t TrackKind, TSBMModus& LastMode) {
    const TSBMModus current = Timeline.SpurBearbeitungsModus();
    const int32_t lastKind = InsertKindOfMode(LastMode);
    if (current == SBM_Normal && lastKind != 0 && (TrackKind == 0 || lastKind == TrackKind)) {
        Timeline.SetSpurBearbeitungsModus(LastMode);
        return;
    }
    TSBMModus cand = NextInsertCandidate(current, TrackKind, LastMode);
    Timeline.SetSpurBearbeitungsModus(cand);
    // A refusal shows only in the mode reading back unchanged.
    if (Timeline.SpurBearbeitungsModus() == current && cand != current) {
        // Refused (a mode the track kind cannot take now): one more step.
        cand = NextInsertCandidate(cand, TrackKind, LastMode);
        Timeline.SetSpurBearbeitungsModus(cand);
    }
}

// The other end moves first, because the distance needs the old value: 1000 to 3000 with a typed
// start of 1500 becomes 1500 to 3500.
void ApplyAreaField(bool IsStart, int64_t Typed, bool KeepLength, int64_t& AreaStart, int64_t& AreaStop) {
    if (IsStart) {
        if (KeepLength)
            AreaStop += Typed - AreaStart;
        AreaStart = Typed;
    } else {
        if (KeepLength)
            AreaStart += Typed - AreaStop;
        AreaStop = Typed;
    }
}

} // namespace marlith
