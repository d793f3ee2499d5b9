#include "model/SubTrack_FadeEvaluation.h"

#include "model/CommandList_Manager_List.h"
#include "model/Curve_Manager.h"
#include "model/SubTrack_Commands.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace marlith {

namespace {

// The defaults when a caller passes none.
const float FadeZeroValues[FadeValuesMAX] = {};

// The commands of one channel, or of the whole list, by index.
struct TFadeCommandRange {
    TCommandList* List;
    int32_t Channel;
    TCustomSubTrackFadeValuesCommand* At(int32_t Index) const {
        if (Index < 0)
            return nullptr;
        TCustomCommand* c = Channel >= 0 && List->CommandsByChannelInUse() ? List->GetCommandsByChannel(Channel, Index)
                                                                           : List->GetCommand(Index);
        return static_cast<TCustomSubTrackFadeValuesCommand*>(c);
    }
};

// One call per command: the values as the command's class gives them.
void ReadValues(const TCustomSubTrackFadeValuesCommand* C, int32_t N, double* Out) {
    C->GetValues(N, Out);
}

void CopyDefaults(const float* Defaults, int32_t N, float* Out) {
    for (int32_t i = 0; i < N; ++i)
        Out[i] = Defaults ? Defaults[i] : 0.0f;
}

} // namespace

TCustomCommand* CalcFadeValueFor_CustomSubTrackSetValueCommand(TCommandList* CommandList, int64_t Position,
                                                               float* Dest, const float* Defaults, int32_t N,
                                                               bool* Changed, float* Target,
                                                               TFadeValueInteractivity* Interactivity,
                                                               int32_t Channel) {
    if (N > FadeValuesMAX) {
        LogCustomTrackMessage(QStringLiteral("CalcFadeValueFor_CustomSubTrackSetValueCommand(): Number of values "
                                             "greater than allowed (") +
                              QString::number(N) + QStringLiteral(" MAX=") + QString::number(FadeValuesMAX) +
                              QStringLiteral(")"));
        CopyDefaults(Defaults, N, Dest);
        if (Target)
            CopyDefaults(Defaults, N, Target);
        return nullptr;
    }
    if (N <= 0)
        return nullptr;
    const float* defaults = Defaults ? Defaults : FadeZeroValues;
    // Everything is worked out here and written to Dest and Target only when
    // the evaluation completes.
    float result[FadeValuesMAX];
    float target[FadeValuesMAX];
    TCustomCommand* command = nullptr;
    try {
        bool done = false;
        if (!CommandList || !CommandList->CommandClass() ||
            !CommandList->CommandClass()->InheritsFrom(TCustomSubTrackFadeValuesCommand::Class()) ||
            CommandList->GetCommandCount() == 0) {
            std::copy_n(defaults, N, result);
            std::copy_n(defaults, N, target);
            done = true;
        }
        TFadeCommandRange range{CommandList, Channel};
        int32_t index = -1;
        if (!done) {
            index = CommandList->IndexOfLastCommandInPosition(Position, Channel);
            if (index < 0 || !range.At(index)) {
                std::copy_n(defaults, N, result);
                std::copy_n(defaults, N, target);
                done = true;
            }
        }
        if (!done) {
            TCustomSubTrackFadeValuesCommand* C = range.At(index);
            command = C;
            const bool fromPrev = C->CommandClass()->CommandType_AlwaysFadeFromPrev();
            const int64_t t0 = C->StartZeit();
            const double FC = C->Interpolationfactor();
            TCustomSubTrackFadeValuesCommand* Nx = range.At(index + 1);
            TCustomSubTrackFadeValuesCommand* Pv = range.At(index - 1);
            double T[FadeValuesMAX];
            double S[FadeValuesMAX];
            int64_t L;
            if (fromPrev && Nx) {
                L = Nx->StartZeit() - t0;
                ReadValues(Nx, N, T);
            } else {
                L = fromPrev ? Position - t0 : C->Dauer();
                ReadValues(C, N, T);
            }
            for (int32_t i = 0; i < N; ++i)
                target[i] = float(T[i]);
            if (L <= 0 || Position > t0 + L) {
                std::copy_n(target, N, result);
            } else {
                float sf = float(double(Position - t0) / double(L));
                sf = std::clamp(sf, 0.0f, 1.0f);
                double s = sf;
                if (TCurve* curve = C->Curve())
                    s = curve->GetSplineFaktorAtFaktorPos(s);
                int64_t dP = 0;
                if (Pv) {
                    ReadValues(fromPrev ? C : Pv, N, S);
                    dP = Pv->Dauer();
                } else if (fromPrev) {
                    ReadValues(C, N, S);
                } else {
                    for (int32_t i = 0; i < N; ++i)
                        S[i] = defaults[i];
                }
                const int32_t M = C->Mul100Modulo();
                if (M > 0)
                    for (int32_t i = 0; i < N; ++i) {
                        const int64_t v = static_cast<int64_t>(std::nearbyint(S[i] * 100.0));
                        if (v % M == 0)
                            S[i] = 0.0;
                    }
                if (C->Interpolation() == 0) {
                    for (int32_t i = 0; i < N; ++i)
                        result[i] = float(S[i] + (T[i] - S[i]) * s);
                } else {
                    double P0[FadeValuesMAX];
                    double P1[FadeValuesMAX];
                    // The command's own tangents, scaled by the step and its factor.
                    C->GetValue_Tangents(N, P0, P1);
                    for (int32_t i = 0; i < N; ++i) {
                        const double D = (T[i] - S[i]) * FC;
                        P0[i] *= D;
                        P1[i] *= D;
                    }
                    const double Ld = double(L);
                    double Scratch[FadeValuesMAX];
                    if (Pv && dP > 0 && Pv->StartZeit() + dP + 1 >= t0) {
                        TCustomSubTrackFadeValuesCommand* Pp = range.At(index - 2);
                        double R[FadeValuesMAX];
                        ReadValues(Pp ? (fromPrev ? Pv : Pp) : C, N, R);
                        const double FP = Pv->Interpolationfactor();
                        const double dPd = double(dP);
                        switch (Pv->Interpolation()) {
                        case 1: {
                            const double k = FP * Ld / (dPd + Ld);
                            for (int32_t i = 0; i < N; ++i)
                                P0[i] += (T[i] - R[i]) * k;
                            break;
                        }
                        case 2: {
                            const double k = FP * Ld / dPd;
                            for (int32_t i = 0; i < N; ++i)
                                P0[i] += (S[i] - R[i]) * k;
                            break;
                        }
                        case 3:
                            for (int32_t i = 0; i < N; ++i)
                                P0[i] += (T[i] - S[i]) * FP;
                            break;
                        case 4:
                            if (C->Interpolation() != 4) {
                                double PvNext[FadeValuesMAX];
                                Pv->GetValue_Tangents(N, Scratch, PvNext);
                                for (int32_t i = 0; i < N; ++i)
                                    P0[i] += (S[i] - R[i]) * PvNext[i] * FP * Ld / dPd;
                            }
                            break;
                        default:
                            for (int32_t i = 0; i < N; ++i)
                                P0[i] = (P0[i] + (S[i] - R[i])) * FP * Ld / dPd;
                            break;
                        }
                    }
                    if (Nx && Nx->Dauer() > 0 && t0 + L + 1 >= Nx->StartZeit()) {
                        const double dN = double(Nx->Dauer());
                        const int32_t mode = C->Interpolation();
                        double* V = Scratch;
                        if (mode == 1 || mode == 3)
                            ReadValues(Nx, N, V);
                        switch (mode) {
                        case 1: {
                            const double k = FC * Ld / (dN + Ld);
                            for (int32_t i = 0; i < N; ++i)
                                P1[i] += (V[i] - S[i]) * k;
                            break;
                        }
                        case 2:
                            for (int32_t i = 0; i < N; ++i)
                                P1[i] += (T[i] - S[i]) * FC;
                            break;
                        case 3: {
                            const double k = FC * Ld / dN;
                            for (int32_t i = 0; i < N; ++i)
                                P1[i] += (V[i] - T[i]) * k;
                            break;
                        }
                        case 4: break;
                        default:
                            for (int32_t i = 0; i < N; ++i)
                                P1[i] = (P1[i] + (T[i] - S[i])) * FC;
                            break;
                        }
                    }
                    const double s2 = s * s;
                    const double s3 = s2 * s;
                    const double h00 = 2 * s3 - 3 * s2 + 1;
                    const double h10 = s3 - 2 * s2 + s;
                    const double h01 = -2 * s3 + 3 * s2;
                    const double h11 = s3 - s2;
                    for (int32_t i = 0; i < N; ++i)
                        result[i] = float(h00 * S[i] + h10 * P0[i] + h01 * T[i] + h11 * P1[i]);
                }
            }
        }
    } catch (const std::exception&) {
        return nullptr;
    }
    bool changed = false;
    for (int32_t i = 0; i < N; ++i) {
        if (std::fabs(result[i] - Dest[i]) > FadeValueChangeEpsilon)
            changed = true;
        Dest[i] = result[i];
    }
    if (Target)
        std::copy_n(target, N, Target);
    if (Changed && changed)
        *Changed = true;
    if (Interactivity && Interactivity->Calculate(Dest, N, nullptr, true) && Changed)
        *Changed = true;
    return command;
}

} // namespace marlith
