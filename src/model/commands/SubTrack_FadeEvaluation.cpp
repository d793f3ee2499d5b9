#include "model/commands/SubTrack_FadeEvaluation.h"

#include "model/commands/CommandList_Manager_List.h"
#include "model/commands/Curve_Manager.h"
#include "model/commands/SubTrack_Commands.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>

#if defined(__x86_64__)
#include <immintrin.h>
#define MARLITH_FADE_AVX2 1
#endif

namespace marlith {

namespace {

// The defaults when a caller passes none.
const float FadeZeroValues[FadeValuesMAX] = {};

// The commands of one channel, or of the whole list, by index.
struct TFadeCommandRange {
    TCommandList* List;
    int32_t Channel;
    // Whether the list keeps its commands by channel is a fact of its class:
    // asked once per evaluation.
    bool ByChannel;
    // (The list keeps commands by channel when its class uses channels: read
    // from the class here, without a call.)
    TFadeCommandRange(TCommandList* AList, int32_t AChannel)
        : List(AList), Channel(AChannel),
          ByChannel(AList && AChannel >= 0 && AList->CommandClass() && AList->CommandClass()->UsesChannels()) {}
    TCustomSubTrackFadeValuesCommand* At(int32_t Index) const {
        if (Index < 0)
            return nullptr;
        TCustomCommand* c = ByChannel ? List->GetCommandsByChannel(Channel, Index) : List->GetCommand(Index);
        return static_cast<TCustomSubTrackFadeValuesCommand*>(c);
    }
};

// The last list class this thread found to hold set-value commands; class
// facts never change, so a device that evaluates the same kind of list every
// frame asks the class chain once.
thread_local TCommandClass FadeCheckedListClass = nullptr;

bool FadeListHoldsSetValueCommands(TCommandClass Class) {
    if (!Class)
        return false;
    if (Class == FadeCheckedListClass)
        return true;
    if (!Class->InheritsFrom(TCustomSubTrackFadeValuesCommand::Class()))
        return false;
    FadeCheckedListClass = Class;
    return true;
}

// The place of a position D into a fade of length L (> 0) as a float:
// float(double(D) / double(L)), the quotient in double rounded to float.
// The division waits on nothing else and everything after it waits on it,
// so the quotient is taken as the product with the reciprocal of L, which
// this thread keeps for the last L it met (a device evaluates the same
// fade frame after frame). The product lies within three units in the last
// place of the double quotient (one rounding for the reciprocal, one for the
// product), so both round to the same float unless the product lies that
// close to a point halfway between two floats: there the division decides.
float FadeFraction(int64_t D, int64_t L) {
    thread_local int64_t reciprocalOf = 0;
    thread_local double reciprocal = 0;
    if (L != reciprocalOf) {
        reciprocal = 1.0 / double(L);
        reciprocalOf = L;
    }
    const double q = double(D) * reciprocal;
    // The 29 bits a double holds below a float's precision: 2^28 is halfway.
    constexpr uint64_t lowBits = (uint64_t(1) << 29) - 1;
    constexpr uint64_t halfway = uint64_t(1) << 28;
    constexpr uint64_t margin = 8;
    if (((std::bit_cast<uint64_t>(q) & lowBits) - (halfway - margin)) <= 2 * margin)
        return float(double(D) / double(L));
    return float(q);
}

// The index of the curve's value before the place D / L (0 <= D <= L, L > 0)
// on a curve of N values, guessed in integers: floor(D · N / L) as D times
// a fixed-point N / L that this thread keeps for the last L and N it met
// (N · 2^32 < 2^63, and D · scale <= N · 2^32). It is ready long before the
// place itself (which waits on the conversions of the quotient), so the
// curve reads its factors meanwhile; the curve checks the guess against the
// place.
int64_t FadeCurveIndexGuess(int64_t D, int64_t L, int32_t N) {
    thread_local int64_t scaleOfL = 0;
    thread_local int32_t scaleOfN = 0;
    thread_local uint64_t scale = 0;
    if (L != scaleOfL || N != scaleOfN) {
        scale = (uint64_t(std::max(N, 0)) << 32) / uint64_t(L);
        scaleOfL = L;
        scaleOfN = N;
    }
    return int64_t((uint64_t(D) * scale) >> 32);
}

// The place in a segment (0..1) at D of its length L (> 0), through the
// command's curve when it has one. It reads nothing of the commands (a curve
// is read without a lock), so the linear fade takes it right before the mix:
// the place goes to the mix in a register. (Taken among the reads of the
// commands, it waited in memory across their calls, and the mix waited on
// the round trip.)
[[gnu::always_inline]] inline double FadeSegmentPlace(int64_t D, int64_t L, const TCurve* Curve) {
    if (!Curve)
        return std::clamp(FadeFraction(D, L), 0.0f, 1.0f);
    // (The guess is taken first, so that the place, once computed, never
    // waits in memory across the guess's look-up of this thread's scale.)
    const int64_t guess = FadeCurveIndexGuess(D, L, Curve->NumValues());
    return Curve->GetSplineFaktorAtFaktorPos(std::clamp(FadeFraction(D, L), 0.0f, 1.0f), guess);
}

void CopyDefaults(const float* Defaults, int32_t N, float* Out) {
    for (int32_t i = 0; i < N; ++i)
        Out[i] = Defaults ? Defaults[i] : 0.0f;
}

// The coefficients of the two Hermite tangents. Every joint rule adds
// multiples of value differences, so per value i
//   P0 = D (tp·K0 + A0) + (S − R)(B0 + pn·B4) + (T − R)·C0
//   P1 = D (tn·K1 + A1) + (V − S)·E1 + (V − T)·G1
// with D = T − S, tp and tn the command's tangents and pn the previous
// command's end tangents.
// (Zeroed where a Hermite segment starts, not on every evaluation.)
struct TFadeTangentCoefficients {
    double K0, A0, B0, B4, C0;
    double K1, A1, E1, G1;
};

// Which term the joint with the previous command adds to the start tangent
// (besides D·tp·K0), and the joint with the next command to the end tangent
// (besides D·tn·K1). Each joint rule adds at most one; the loops are chosen
// by the joints once per evaluation, so that no value computes terms whose
// coefficient is 0.
enum class TFadePrevJoint { None, A0, B0, B4, C0 };
enum class TFadeNextJoint { None, A1, E1, G1 };

// The inputs of one Hermite segment (unused joints point at S, T and tp
// with a coefficient of 0).
struct TFadeHermiteInput {
    const float* S;
    const float* T;
    const float* R;
    const float* V;
    const float* TP;
    const float* TN;
    const float* PN;
    TFadeTangentCoefficients K;
    TFadePrevJoint PrevJoint;
    TFadeNextJoint NextJoint;
    double H00, H10, H01, H11;
};

// The loops below write Dest and tell whether any value moved by more than
// the epsilon. They run on every frame of every device; the processor's
// wider vector units are used where it has them (the arithmetic and its
// rounding are the same in every form: the file is built without fused
// multiply-adds). Sanitizer builds keep one form: the
// clones' resolvers run while the program is being loaded, before the
// sanitizer's runtime is ready for instrumented code.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define MARLITH_FADE_CLONES(...)
#else
#define MARLITH_FADE_CLONES(...) __attribute__((target_clones(__VA_ARGS__)))
#endif
MARLITH_FADE_CLONES("avx2", "default") bool FadeStoreCopy(float* Dest, int32_t N, const float* Values) {
    int moved = 0;
    for (int32_t i = 0; i < N; ++i) {
        moved |= std::fabs(Values[i] - Dest[i]) > FadeValueChangeEpsilon;
        Dest[i] = Values[i];
    }
    return moved != 0;
}

MARLITH_FADE_CLONES("avx2", "default") bool FadeStoreLinear(float* Dest, int32_t N, const float* S,
                                                                      const float* T, double s) {
    int moved = 0;
    for (int32_t i = 0; i < N; ++i) {
        const double a = S[i];
        const float v = float(a + (double(T[i]) - a) * s);
        moved |= std::fabs(v - Dest[i]) > FadeValueChangeEpsilon;
        Dest[i] = v;
    }
    return moved != 0;
}

#ifdef MARLITH_FADE_AVX2
// The linear mix written out for AVX2: the compiler's form of the plain loop
// spends about a third of its steps moving halves between registers and
// ends value by value; here eight values take one pass. The arithmetic is
// the plain loop's, step by step (each value widened to double,
// a + (b − a)·s, rounded back to float; no fused multiply-add), so the
// results are the same.
__attribute__((target("avx2"))) inline __m256 FadeMixLinear8(__m256 A, __m256 B, __m256d S) {
    const __m256d a0 = _mm256_cvtps_pd(_mm256_castps256_ps128(A));
    const __m256d a1 = _mm256_cvtps_pd(_mm256_extractf128_ps(A, 1));
    const __m256d b0 = _mm256_cvtps_pd(_mm256_castps256_ps128(B));
    const __m256d b1 = _mm256_cvtps_pd(_mm256_extractf128_ps(B, 1));
    const __m128 v0 = _mm256_cvtpd_ps(_mm256_add_pd(a0, _mm256_mul_pd(_mm256_sub_pd(b0, a0), S)));
    const __m128 v1 = _mm256_cvtpd_ps(_mm256_add_pd(a1, _mm256_mul_pd(_mm256_sub_pd(b1, a1), S)));
    return _mm256_set_m128(v1, v0);
}

// The lanes of V that moved from D by more than the epsilon (never for NaN).
__attribute__((target("avx2"))) inline __m256 FadeMovedLanes(__m256 V, __m256 D) {
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    return _mm256_cmp_ps(_mm256_and_ps(_mm256_sub_ps(V, D), absMask), _mm256_set1_ps(FadeValueChangeEpsilon),
                         _CMP_GT_OQ);
}

// Fewer than eight values (from I on): four in one pass, the rest one by
// one, all in the same arithmetic. No masked loads or stores: a masked store
// to Dest cannot be forwarded to a masked read of it, so with only a masked
// pass the next call's read of Dest waited for the store to reach the cache
// (after passes of eight, the masked last pass reads a Dest stored long
// before and costs less than the pass of four and the single values).
__attribute__((target("avx2"))) inline bool FadeStoreLinearRest(float* Dest, int32_t N, int32_t I, const float* S,
                                                                const float* T, double s) {
    int moved = 0;
    if (I + 4 <= N) {
        const __m256d a = _mm256_cvtps_pd(_mm_loadu_ps(S + I));
        const __m256d b = _mm256_cvtps_pd(_mm_loadu_ps(T + I));
        const __m128 v = _mm256_cvtpd_ps(_mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), _mm256_set1_pd(s))));
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 d = _mm_sub_ps(v, _mm_loadu_ps(Dest + I));
        moved = _mm_movemask_ps(_mm_cmp_ps(_mm_and_ps(d, absMask), _mm_set1_ps(FadeValueChangeEpsilon), _CMP_GT_OQ));
        _mm_storeu_ps(Dest + I, v);
        I += 4;
    }
    // At most three left (written out: as a loop the compiler would give
    // them a vector form of their own, with its own checks and set-up).
    auto one = [&](int32_t i) {
        const double a = S[i];
        const float v = float(a + (double(T[i]) - a) * s);
        moved |= std::fabs(v - Dest[i]) > FadeValueChangeEpsilon;
        Dest[i] = v;
    };
    switch (N - I) {
    case 3: one(I + 2); [[fallthrough]];
    case 2: one(I + 1); [[fallthrough]];
    case 1: one(I); break;
    default: break;
    }
    return moved != 0;
}

__attribute__((target("avx2"))) bool FadeStoreLinearAvx2(float* Dest, int32_t N, const float* S, const float* T,
                                                         double s) {
    const __m256d sv = _mm256_set1_pd(s);
    __m256 moved = _mm256_setzero_ps();
    int32_t i = 0;
    for (; i + 8 <= N; i += 8) {
        const __m256 v = FadeMixLinear8(_mm256_loadu_ps(S + i), _mm256_loadu_ps(T + i), sv);
        moved = _mm256_or_ps(moved, FadeMovedLanes(v, _mm256_loadu_ps(Dest + i)));
        _mm256_storeu_ps(Dest + i, v);
    }
    if (i == 0)
        return FadeStoreLinearRest(Dest, N, 0, S, T, s);
    if (i < N) {
        // Lanes past N are neither read nor written.
        const __m256i mask =
            _mm256_cmpgt_epi32(_mm256_set1_epi32(N - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256 v = FadeMixLinear8(_mm256_maskload_ps(S + i, mask), _mm256_maskload_ps(T + i, mask), sv);
        moved = _mm256_or_ps(moved, _mm256_and_ps(FadeMovedLanes(v, _mm256_maskload_ps(Dest + i, mask)),
                                                  _mm256_castsi256_ps(mask)));
        _mm256_maskstore_ps(Dest + i, mask, v);
    }
    return _mm256_movemask_ps(moved) != 0;
}

// The same mix with AVX-512: the eight values of a pass are widened into one
// register of doubles straight from memory (no moving of halves between
// registers, which bounds the AVX2 form).
__attribute__((target("avx512f,avx512vl"))) bool FadeStoreLinearAvx512(float* Dest, int32_t N, const float* S,
                                                                       const float* T, double s) {
    // (The zero-masked conversions with every lane selected are the plain
    // ones; the unmasked intrinsics trip g++ 12's uninitialised-use warning.)
    const __mmask8 all = 0xff;
    const __m512d sv = _mm512_set1_pd(s);
    __m256 moved = _mm256_setzero_ps();
    int32_t i = 0;
    for (; i + 8 <= N; i += 8) {
        const __m512d a = _mm512_maskz_cvtps_pd(all, _mm256_loadu_ps(S + i));
        const __m512d b = _mm512_maskz_cvtps_pd(all, _mm256_loadu_ps(T + i));
        const __m256 v = _mm512_maskz_cvtpd_ps(all, _mm512_add_pd(a, _mm512_mul_pd(_mm512_sub_pd(b, a), sv)));
        moved = _mm256_or_ps(moved, FadeMovedLanes(v, _mm256_loadu_ps(Dest + i)));
        _mm256_storeu_ps(Dest + i, v);
    }
    if (i == 0)
        return FadeStoreLinearRest(Dest, N, 0, S, T, s);
    if (i < N) {
        // The lanes past N read as 0 on both sides, so they never count as
        // moved.
        const __mmask8 mask = __mmask8((1u << (N - i)) - 1u);
        const __m512d a = _mm512_maskz_cvtps_pd(all, _mm256_maskz_loadu_ps(mask, S + i));
        const __m512d b = _mm512_maskz_cvtps_pd(all, _mm256_maskz_loadu_ps(mask, T + i));
        const __m256 v = _mm512_maskz_cvtpd_ps(all, _mm512_add_pd(a, _mm512_mul_pd(_mm512_sub_pd(b, a), sv)));
        moved = _mm256_or_ps(moved, FadeMovedLanes(v, _mm256_maskz_loadu_ps(mask, Dest + i)));
        _mm256_mask_storeu_ps(Dest + i, mask, v);
    }
    return _mm256_movemask_ps(moved) != 0;
}

const bool FadeCpuHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

const bool FadeCpuHasAvx512 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0;
}();
#endif

// An input that is Dest itself, or lies apart from it (a block reads all its
// inputs before it writes Dest).
bool FadeInputFitsBlocks(const float* Dest, int32_t N, const float* Input) {
    const auto d = reinterpret_cast<uintptr_t>(Dest);
    const auto p = reinterpret_cast<uintptr_t>(Input);
    const uintptr_t bytes = uintptr_t(N) * sizeof(float);
    return p == d || p + bytes <= d || d + bytes <= p;
}

bool FadeStoreLinearBest(float* Dest, int32_t N, const float* S, const float* T, double s) {
#ifdef MARLITH_FADE_AVX2
    if (FadeCpuHasAvx2 && FadeInputFitsBlocks(Dest, N, S) && FadeInputFitsBlocks(Dest, N, T))
        // (Fewer than eight values take no pass of eight: the AVX2 form
        // starts up faster.)
        return FadeCpuHasAvx512 && N >= 8 ? FadeStoreLinearAvx512(Dest, N, S, T, s)
                                          : FadeStoreLinearAvx2(Dest, N, S, T, s);
#endif
    return FadeStoreLinear(Dest, N, S, T, s);
}

// The Hermite values of a segment in one pass: per value the start tangent
// P0, the end tangent P1 and the value, the terms of each tangent in the
// order of the full rule, those of the other joints left out. (One pass
// widens the values S and T once for both tangents; a pass for each tangent
// widened them twice and stored the start tangents between the passes.)
template <TFadePrevJoint J0, TFadeNextJoint J1>
[[gnu::always_inline]] inline bool FadeStoreHermiteFor(float* Dest, int32_t N, const TFadeHermiteInput& In) {
    const TFadeTangentCoefficients k = In.K;
    const double h00 = In.H00, h10 = In.H10, h01 = In.H01, h11 = In.H11;
    int moved = 0;
    for (int32_t i = 0; i < N; ++i) {
        const double a = In.S[i];
        const double b = In.T[i];
        const double d = b - a;
        double p0;
        if constexpr (J0 == TFadePrevJoint::A0) {
            p0 = d * (double(In.TP[i]) * k.K0 + k.A0);
        } else {
            p0 = d * (double(In.TP[i]) * k.K0);
            if constexpr (J0 == TFadePrevJoint::B0)
                p0 += (a - double(In.R[i])) * k.B0;
            else if constexpr (J0 == TFadePrevJoint::B4)
                p0 += (a - double(In.R[i])) * (double(In.PN[i]) * k.B4);
            else if constexpr (J0 == TFadePrevJoint::C0)
                p0 += (b - double(In.R[i])) * k.C0;
        }
        double p1;
        if constexpr (J1 == TFadeNextJoint::A1) {
            p1 = d * (double(In.TN[i]) * k.K1 + k.A1);
        } else {
            p1 = d * (double(In.TN[i]) * k.K1);
            if constexpr (J1 == TFadeNextJoint::E1)
                p1 += (double(In.V[i]) - a) * k.E1;
            else if constexpr (J1 == TFadeNextJoint::G1)
                p1 += (double(In.V[i]) - b) * k.G1;
        }
        const float v = float(h00 * a + h10 * p0 + h01 * b + h11 * p1);
        moved |= std::fabs(v - Dest[i]) > FadeValueChangeEpsilon;
        Dest[i] = v;
    }
    return moved != 0;
}

template <TFadePrevJoint J0>
[[gnu::always_inline]] inline bool FadeStoreHermiteWith(float* Dest, int32_t N, const TFadeHermiteInput& In) {
    switch (In.NextJoint) {
    case TFadeNextJoint::None: return FadeStoreHermiteFor<J0, TFadeNextJoint::None>(Dest, N, In);
    case TFadeNextJoint::A1: return FadeStoreHermiteFor<J0, TFadeNextJoint::A1>(Dest, N, In);
    case TFadeNextJoint::E1: return FadeStoreHermiteFor<J0, TFadeNextJoint::E1>(Dest, N, In);
    case TFadeNextJoint::G1: return FadeStoreHermiteFor<J0, TFadeNextJoint::G1>(Dest, N, In);
    }
    return false;
}

MARLITH_FADE_CLONES("avx512f", "avx2", "default") bool FadeStoreHermite(float* Dest, int32_t N,
                                                                       const TFadeHermiteInput& In) {
    switch (In.PrevJoint) {
    case TFadePrevJoint::None: return FadeStoreHermiteWith<TFadePrevJoint::None>(Dest, N, In);
    case TFadePrevJoint::A0: return FadeStoreHermiteWith<TFadePrevJoint::A0>(Dest, N, In);
    case TFadePrevJoint::B0: return FadeStoreHermiteWith<TFadePrevJoint::B0>(Dest, N, In);
    case TFadePrevJoint::B4: return FadeStoreHermiteWith<TFadePrevJoint::B4>(Dest, N, In);
    case TFadePrevJoint::C0: return FadeStoreHermiteWith<TFadePrevJoint::C0>(Dest, N, In);
    }
    return false;
}

#undef MARLITH_FADE_CLONES

// A segment in effect at a position: what the evaluation has read when it
// knows the fade (S the values it starts from, T the ones it runs to); the
// rest, with s the place in it, only for a Hermite fade (the linear fade
// hands its place to the mix directly).
// (Filled as far as the case needs: no clearing on every call.)
struct TFadeSegment {
    const float* S;
    const float* T;
    double s;
    int32_t Index;
    TCustomSubTrackFadeValuesCommand* C;
    TCustomSubTrackFadeValuesCommand* Pv;
    TCustomSubTrackFadeValuesCommand* Nx;
    bool FromPrev;
    int64_t t0;
    int64_t L;
};

// The Hermite fade of a segment: reads the tangents and the joints with the
// neighbours (an exception leaves Dest untouched), then writes Dest; true
// when a value moved. Apart from the evaluation, so that the linear fade
// (the common case) keeps a small frame without the Hermite buffers.
[[gnu::noinline]] bool FadeEvaluateHermite(float* Dest, int32_t N, const TFadeCommandRange Range,
                                          const TFadeSegment& Seg) {
    float bufR[FadeValuesMAX];
    float bufV[FadeValuesMAX];
    float bufTP[FadeValuesMAX];
    float bufTN[FadeValuesMAX];
    float bufPN[FadeValuesMAX];
    TCustomSubTrackFadeValuesCommand* const C = Seg.C;
    TCustomSubTrackFadeValuesCommand* const Pv = Seg.Pv;
    TCustomSubTrackFadeValuesCommand* const Nx = Seg.Nx;
    const bool fromPrev = Seg.FromPrev;
    const int64_t t0 = Seg.t0;
    const int64_t L = Seg.L;
    const double FC = C->Interpolationfactor();
    const int64_t dP = Pv ? Pv->Dauer() : 0;
    TFadeHermiteInput in;
    in.S = Seg.S;
    in.T = Seg.T;
    TFadeTangentCoefficients& k = in.K;
    k = TFadeTangentCoefficients{};
    in.PrevJoint = TFadePrevJoint::None;
    in.NextJoint = TFadeNextJoint::None;
    in.TP = C->GetValues_Tangent_Prev(N, bufTP);
    in.TN = C->GetValues_Tangent_Next(N, bufTN);
    in.R = in.S;
    in.V = in.T;
    in.PN = in.TP;
    k.K0 = FC;
    k.K1 = FC;
    const double Ld = double(L);
    if (Pv && dP > 0 && Pv->StartZeit() + dP + 1 >= t0) {
        TCustomSubTrackFadeValuesCommand* Pp = Range.At(Seg.Index - 2);
        in.R = (Pp ? (fromPrev ? Pv : Pp) : C)->GetValues(N, bufR);
        const double FP = Pv->Interpolationfactor();
        const double dPd = double(dP);
        switch (Pv->Interpolation()) {
        case 1:
            k.C0 = FP * Ld / (dPd + Ld);
            in.PrevJoint = TFadePrevJoint::C0;
            break;
        case 2:
            k.B0 = FP * Ld / dPd;
            in.PrevJoint = TFadePrevJoint::B0;
            break;
        case 3:
            k.A0 = FP;
            in.PrevJoint = TFadePrevJoint::A0;
            break;
        case 4:
            if (C->Interpolation() != 4) {
                in.PN = Pv->GetValues_Tangent_Next(N, bufPN);
                k.B4 = FP * Ld / dPd;
                in.PrevJoint = TFadePrevJoint::B4;
            }
            break;
        default:
            k.K0 *= FP * Ld / dPd;
            k.B0 = FP * Ld / dPd;
            in.PrevJoint = TFadePrevJoint::B0;
            break;
        }
    }
    if (Nx && Nx->Dauer() > 0 && t0 + L + 1 >= Nx->StartZeit()) {
        const double dN = double(Nx->Dauer());
        const int32_t mode = C->Interpolation();
        if (mode == 1 || mode == 3)
            in.V = Nx->GetValues(N, bufV);
        switch (mode) {
        case 1:
            k.E1 = FC * Ld / (dN + Ld);
            in.NextJoint = TFadeNextJoint::E1;
            break;
        case 2:
            k.A1 = FC;
            in.NextJoint = TFadeNextJoint::A1;
            break;
        case 3:
            k.G1 = FC * Ld / dN;
            in.NextJoint = TFadeNextJoint::G1;
            break;
        case 4: break;
        default:
            k.K1 *= FC;
            k.A1 = FC;
            in.NextJoint = TFadeNextJoint::A1;
            break;
        }
    }
    // Everything is read: the values.
    const double s = Seg.s;
    const double s2 = s * s;
    const double s3 = s2 * s;
    in.H00 = 2 * s3 - 3 * s2 + 1;
    in.H10 = s3 - 2 * s2 + s;
    in.H01 = -2 * s3 + 3 * s2;
    in.H11 = s3 - s2;
    return FadeStoreHermite(Dest, N, in);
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
    // Everything the commands give is read first; Dest and Target are
    // written only once that completed (the arithmetic throws nothing; the
    // Hermite fade reads the rest of its inputs before it writes).
    // The spans point into the commands (the caller holds the lock) or into
    // these buffers.
    enum TFadeCase { fcDefaults, fcTarget, fcLinear, fcHermite };
    TFadeCase fadeCase = fcDefaults;
    float bufT[FadeValuesMAX];
    float bufS[FadeValuesMAX];
    TFadeSegment seg;
    seg.T = defaults;
    bool changed = false;
    TCustomCommand* command = nullptr;
    // The place of a linear fade, taken once everything is read.
    int64_t placeD = 0;
    int64_t placeL = 1;
    const TCurve* placeCurve = nullptr;
    try {
        const TFadeCommandRange range{CommandList, Channel};
        int32_t index = -1;
        if (CommandList && FadeListHoldsSetValueCommands(CommandList->CommandClass()) &&
            CommandList->GetCommandCount() > 0)
            index = CommandList->IndexOfLastCommandInPosition(Position, Channel);
        if (TCustomSubTrackFadeValuesCommand* C = range.At(index)) {
            const bool fromPrev = C->CommandClass()->CommandType_AlwaysFadeFromPrev();
            const int64_t t0 = C->StartZeit();
            // The neighbours are looked up only where the segment needs them.
            TCustomSubTrackFadeValuesCommand* Nx = fromPrev ? range.At(index + 1) : nullptr;
            int64_t L;
            if (fromPrev && Nx) {
                L = Nx->StartZeit() - t0;
                seg.T = Nx->GetValues(N, bufT);
            } else {
                L = fromPrev ? Position - t0 : C->Dauer();
                seg.T = C->GetValues(N, bufT);
            }
            fadeCase = fcTarget;
            if (L > 0 && Position <= t0 + L) {
                placeD = Position - t0;
                placeL = L;
                placeCurve = C->Curve();
                TCustomSubTrackFadeValuesCommand* Pv = range.At(index - 1);
                if (Pv)
                    seg.S = (fromPrev ? C : Pv)->GetValues(N, bufS);
                else if (fromPrev)
                    seg.S = C->GetValues(N, bufS);
                else
                    seg.S = defaults;
                if (const int32_t M = C->Mul100Modulo(); M > 0) {
                    // Angles that are whole turns start from 0.
                    for (int32_t i = 0; i < N; ++i)
                        bufS[i] = static_cast<int64_t>(std::nearbyint(double(seg.S[i]) * 100.0)) % M == 0
                                      ? 0.0f
                                      : seg.S[i];
                    seg.S = bufS;
                }
                if (C->Interpolation() == 0) {
                    fadeCase = fcLinear;
                } else {
                    fadeCase = fcHermite;
                    seg.Index = index;
                    seg.C = C;
                    seg.Pv = Pv;
                    seg.Nx = fromPrev ? Nx : range.At(index + 1);
                    seg.FromPrev = fromPrev;
                    seg.t0 = t0;
                    seg.L = L;
                    seg.s = FadeSegmentPlace(placeD, placeL, placeCurve);
                    changed = FadeEvaluateHermite(Dest, N, range, seg);
                }
            }
            command = C;
        }
    } catch (const std::exception&) {
        return nullptr;
    }
    switch (fadeCase) {
    case fcDefaults: changed = FadeStoreCopy(Dest, N, defaults); break;
    case fcTarget: changed = FadeStoreCopy(Dest, N, seg.T); break;
    case fcLinear:
        changed = FadeStoreLinearBest(Dest, N, seg.S, seg.T, FadeSegmentPlace(placeD, placeL, placeCurve));
        break;
    case fcHermite: break;
    }
    if (Target)
        std::copy_n(fadeCase == fcDefaults ? defaults : seg.T, N, Target);
    if (Changed && changed)
        *Changed = true;
    if (Interactivity && Interactivity->Calculate(Dest, N, nullptr, true) && Changed)
        *Changed = true;
    return command;
}

} // namespace marlith
