#include "model/ModelFakes.h"
#include "model/SubTrackFakes.h"

#include "model/commands/CommandList_Manager_Access.h"
#include "model/commands/Curve_Manager.h"
#include "model/commands/SubTrack_FadeEvaluation.h"

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

// Counts allocations of the counting thread while it is switched on.
namespace fadeevaltest {
thread_local bool CountAllocations = false;
thread_local long AllocationCount = 0;
} // namespace fadeevaltest

void* operator new(std::size_t Size) {
    if (fadeevaltest::CountAllocations)
        ++fadeevaltest::AllocationCount;
    if (void* p = std::malloc(Size ? Size : 1))
        return p;
    throw std::bad_alloc();
}
// The nothrow form is replaced as well: left to the runtime (a sanitizer's
// allocator), its memory would come back through the free-based delete above.
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
    if (fadeevaltest::CountAllocations)
        ++fadeevaltest::AllocationCount;
    return std::malloc(Size ? Size : 1);
}
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { std::free(P); }

namespace marlith::test {

namespace fadeevaltest_fakes {

// Throws from the values once armed: the evaluation must leave Dest alone.
class TThrowingValue : public TFakeSetValue1 {
public:
    using TFakeSetValue1::TFakeSetValue1;
    static TCommandClass Class() {
        static const TCommandClassInfo Info = TCommandClassInfo::Derive<TThrowingValue>(
            "TThrowingValue", TFakeSetValue1::Class(), [](TCommandClassFacts& F) { F.CommandClass_GUID = 706; });
        return &Info;
    }
    float GetValue(int32_t Index) const override {
        if (Armed)
            throw std::runtime_error("armed");
        return TFakeSetValue1::GetValue(Index);
    }
    const float* GetValues(int32_t Count, float* Buffer) const override {
        if (Armed)
            throw std::runtime_error("armed");
        return TFakeSetValue1::GetValues(Count, Buffer);
    }
    bool Armed = false;
};

} // namespace fadeevaltest_fakes

using fadeevaltest_fakes::TThrowingValue;

class FadeEvaluationTest : public TModelTest {
protected:
    template <class T> T* Cmd(int64_t Start, int64_t Dauer, float Value, int32_t Interpolation = 0) {
        T* c = Add<T>(Start, Dauer);
        c->SetValue(0, Value);
        c->SetInterpolation(Interpolation);
        return c;
    }
    // The value at Position of the one-value list of class C.
    float At(TCommandClass C, int64_t Position, float Default = 0.0f) {
        Manager->UpdateLists(true, true);
        float dest = -99.0f;
        CalcFadeValueFor_CustomSubTrackSetValueCommand(ListOf(C), Position, &dest, &Default, 1, nullptr, nullptr,
                                                       nullptr, -1);
        return dest;
    }
};

TEST_F(FadeEvaluationTest, PlainCasesFollowTheCommandInEffect) {
    float dest[2] = {9, 9};
    float target[2] = {9, 9};
    const float defaults[2] = {7, 8};
    EXPECT_EQ(CalcFadeValueFor_CustomSubTrackSetValueCommand(nullptr, 0, dest, defaults, 2, nullptr, target,
                                                             nullptr, -1),
              nullptr);
    EXPECT_FLOAT_EQ(dest[1], 8.0f);
    EXPECT_FLOAT_EQ(target[0], 7.0f);

    Cmd<TFakeSetValue1>(1000, 1000, 1.0f);
    Cmd<TFakeSetValue1>(5000, 0, 3.0f);
    struct Case {
        int64_t Position;
        float Expected;
    };
    for (const Case k : {Case{500, 7.0f}, Case{1000, 7.0f}, Case{1500, 4.0f}, Case{2000, 1.0f}, Case{4000, 1.0f},
                         Case{5000, 3.0f}, Case{9000, 3.0f}})
        EXPECT_FLOAT_EQ(At(TFakeSetValue1::Class(), k.Position, 7.0f), k.Expected) << k.Position;
}

TEST_F(FadeEvaluationTest, ACurveShapesTheFade) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TCurveManagerHooks hooks;
    hooks.FileNotFound = [](QString&) { return true; };
    SetCurveManagerHooks(hooks);
    TFakeSetValue1* c = Cmd<TFakeSetValue1>(1000, 1000, 1.0f);
    TGlobalCurveManager* manager = GlobalCurveManager();
    manager->InitializeNewCurves = true;
    c->SetCurveName(dir.path() + QStringLiteral("/fade"));
    ASSERT_NE(c->Curve(), nullptr);
    // Half-way: between the values at 50 (0.5) and 51 (half of 1 + sin(0.01 pi)).
    const double v51 = 0.5 * (1.0 + std::sin(0.01 * 3.14159265358979323846));
    EXPECT_NEAR(At(TFakeSetValue1::Class(), 1500), 0.5 + (v51 - 0.5) * 0.5, 1e-6);
    c->SetCurveName(QString());
    SetCurveManagerHooks({});
}

TEST_F(FadeEvaluationTest, FadeFromPreviousRunsToTheNextCommand) {
    Cmd<TFakeFromPrevValue>(0, 100, 0.0f);
    Cmd<TFakeFromPrevValue>(1000, 100, 1.0f);
    struct Case {
        int64_t Position;
        float Expected;
    };
    for (const Case k : {Case{0, 0.0f}, Case{500, 0.5f}, Case{1000, 1.0f}, Case{5000, 1.0f}})
        EXPECT_FLOAT_EQ(At(TFakeFromPrevValue::Class(), k.Position), k.Expected) << k.Position;
}

TEST_F(FadeEvaluationTest, AFullTurnStartsFromZero) {
    Cmd<TFakeAngleValue>(0, 100, 360.0f);
    Cmd<TFakeAngleValue>(1000, 1000, 90.0f);
    EXPECT_FLOAT_EQ(At(TFakeAngleValue::Class(), 1500), 45.0f);
    Cmd<TFakeSetValue1>(0, 100, 360.0f);
    Cmd<TFakeSetValue1>(1000, 1000, 90.0f);
    EXPECT_FLOAT_EQ(At(TFakeSetValue1::Class(), 1500), 225.0f);
}

TEST_F(FadeEvaluationTest, HermiteWithoutJointsIsTheSmoothStep) {
    Cmd<TFakeSetValue1>(1000, 1000, 1.0f, 4);
    for (const double s : {0.25, 0.5, 0.8})
        EXPECT_NEAR(At(TFakeSetValue1::Class(), 1000 + int64_t(s * 1000)), 3 * s * s - 2 * s * s * s, 1e-6) << s;
}

// Neighbours that touch: durations of 999 reach the next start (the joint
// tests allow one position of gap), so s = 500 / 999 half-way.
double FadeTestHermiteAt(double S0, double P0, double T, double P1) {
    const double s = 500.0 / 999.0;
    return (2 * s * s * s - 3 * s * s + 1) * S0 + (s * s * s - 2 * s * s + s) * P0 + (-2 * s * s * s + 3 * s * s) * T +
           (s * s * s - s * s) * P1;
}

TEST_F(FadeEvaluationTest, ThePreviousJointFollowsThePreviousCommandsMode) {
    struct Case {
        int32_t PrevMode;
        int32_t OwnMode;
        float PrevTangentNext;
        double P0;
    };
    // R = 0.2 (before the previous), S = 0.4, T = 1, L = dP.
    const Case cases[] = {
        {1, 4, 0, 0.8 * 0.5}, {2, 4, 0, 0.2}, {3, 4, 0, 0.6}, {4, 4, 0.5f, 0.0}, {4, 2, 0.5f, 0.1}, {0, 4, 0, 0.2},
    };
    for (const Case& k : cases) {
        Manager = std::make_unique<TCommandListmanager>(&Project);
        Cmd<TFakeSetValue1>(0, 999, 0.2f);
        TFakeSetValue1* pv = Cmd<TFakeSetValue1>(1000, 999, 0.4f, k.PrevMode);
        pv->SetValue_Tangent_Next(0, k.PrevTangentNext);
        Cmd<TFakeSetValue1>(2000, 999, 1.0f, k.OwnMode);
        EXPECT_NEAR(At(TFakeSetValue1::Class(), 2500), FadeTestHermiteAt(0.4, k.P0, 1.0, 0.0), 1e-6)
            << k.PrevMode << "/" << k.OwnMode;
    }
}

TEST_F(FadeEvaluationTest, TheNextJointFollowsTheOwnMode) {
    struct Case {
        int32_t OwnMode;
        double P1;
    };
    // S = 0 (defaults), T = 1, next value V = 0.6, L = dN.
    for (const Case k : {Case{1, 0.6 * 0.5}, Case{2, 1.0}, Case{3, -0.4}, Case{4, 0.0}}) {
        Manager = std::make_unique<TCommandListmanager>(&Project);
        Cmd<TFakeSetValue1>(1000, 999, 1.0f, k.OwnMode);
        Cmd<TFakeSetValue1>(2000, 999, 0.6f);
        EXPECT_NEAR(At(TFakeSetValue1::Class(), 1500), FadeTestHermiteAt(0.0, 0.0, 1.0, k.P1), 1e-6) << k.OwnMode;
    }
}

// The loops over many values give each value what a one-value evaluation
// gives it, inside the vector blocks and after them: the linear mix and the
// Hermite fade with every pair of joints.
TEST_F(FadeEvaluationTest, EveryValueOfAWideCommandFadesAsASingleValue) {
    auto valueOf = [](int32_t Command, int32_t Index) { return float((Command * 7 + Index * 3) % 11) / 10.0f; };
    auto tangentOf = [](int32_t Command, int32_t Index) { return float((Command + Index) % 5) / 4.0f - 0.5f; };
    // Four touching commands: before the previous, the previous, the own
    // one (evaluated at 0.4 of its fade) and the next.
    auto build = [&](auto* Tag, const int32_t (&Modes)[4], int32_t Count, int32_t FirstIndex) {
        using T = std::remove_pointer_t<decltype(Tag)>;
        Manager = std::make_unique<TCommandListmanager>(&Project);
        for (int32_t c = 0; c < 4; ++c) {
            T* cmd = Add<T>(c * 1000, 999);
            cmd->SetInterpolation(Modes[c]);
            for (int32_t v = 0; v < Count; ++v) {
                cmd->SetValue(v, valueOf(c, FirstIndex + v));
                cmd->SetValue_Tangent_Prev(v, tangentOf(c, FirstIndex + v));
                cmd->SetValue_Tangent_Next(v, tangentOf(c + 1, FirstIndex + v));
            }
        }
        Manager->UpdateLists(true, true);
    };
    // Own mode 0 is the linear mix (its joints play no part).
    for (int32_t prevMode = 0; prevMode <= 4; ++prevMode)
        for (int32_t ownMode = prevMode == 0 ? 0 : 1; ownMode <= 4; ++ownMode) {
            const int32_t modes[4] = {0, prevMode, ownMode, 0};
            build(static_cast<TFakeSetValue70*>(nullptr), modes, 70, 0);
            float wide[70];
            std::fill(std::begin(wide), std::end(wide), -99.0f);
            CalcFadeValueFor_CustomSubTrackSetValueCommand(ListOf(TFakeSetValue70::Class()), 2400, wide, nullptr, 70,
                                                           nullptr, nullptr, nullptr, -1);
            for (const int32_t v : {0, 7, 8, 31, 63, 64, 69}) {
                build(static_cast<TFakeSetValue1*>(nullptr), modes, 1, v);
                EXPECT_FLOAT_EQ(At(TFakeSetValue1::Class(), 2400), wide[v])
                    << "joints " << prevMode << "/" << ownMode << ", value " << v;
            }
        }
}

// Every value is exactly what the plain arithmetic gives it, on any
// processor: the vector forms widen each value to double, keep the plain
// order of the operations and round to float once at the end (a show played
// on several machines gives the same values everywhere).
TEST_F(FadeEvaluationTest, TheWideLoopsRoundAsThePlainArithmetic) {
    auto valueOf = [](int32_t Command, int32_t Index) { return float((Command * 7 + Index * 13) % 97) / 97.0f; };
    auto tangentOf = [](int32_t Index) { return float(Index % 9) / 7.0f - 0.6f; };
    const float factor = 0.7f;
    const double s = double(float(400.0 / 999.0));
    // Linear, and Hermite whose joints add nothing (both sides in mode 4).
    for (const int32_t mode : {0, 4}) {
        Manager = std::make_unique<TCommandListmanager>(&Project);
        for (int32_t c = 0; c < 2; ++c) {
            TFakeSetValue70* cmd = Add<TFakeSetValue70>(1000 + c * 1000, 999);
            cmd->SetInterpolation(c == 0 ? 4 : mode);
            cmd->SetInterpolationfactor(factor);
            for (int32_t v = 0; v < 70; ++v) {
                cmd->SetValue(v, valueOf(c, v));
                cmd->SetValue_Tangent_Prev(v, tangentOf(v));
                cmd->SetValue_Tangent_Next(v, tangentOf(v + 4));
            }
        }
        Manager->UpdateLists(true, true);
        const double s2 = s * s;
        const double s3 = s2 * s;
        const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
        // All 70 values (passes of eight and a shorter last one), and fewer
        // than eight (a pass of four, then single values).
        for (const int32_t n : {70, 7, 4}) {
            float wide[70] = {};
            CalcFadeValueFor_CustomSubTrackSetValueCommand(ListOf(TFakeSetValue70::Class()), 2400, wide, nullptr, n,
                                                           nullptr, nullptr, nullptr, -1);
            for (int32_t v = 0; v < n; ++v) {
                const double a = valueOf(0, v);
                const double b = valueOf(1, v);
                // Each product rounded on its own before the sum (volatile keeps
                // the compiler of this test from fusing them either).
                volatile double terms[4];
                float expected;
                if (mode == 0) {
                    terms[0] = (b - a) * s;
                    expected = float(a + terms[0]);
                } else {
                    terms[0] = (b - a) * (double(tangentOf(v)) * double(factor));
                    terms[1] = (b - a) * (double(tangentOf(v + 4)) * double(factor));
                    terms[2] = h00 * a;
                    terms[3] = h10 * terms[0];
                    const double p1 = terms[1];
                    terms[0] = h01 * b;
                    terms[1] = h11 * p1;
                    expected = float(double(terms[2]) + double(terms[3]) + double(terms[0]) + double(terms[1]));
                }
                EXPECT_EQ(expected, wide[v]) << "mode " << mode << ", " << n << " values, value " << v;
            }
        }
    }
}

// The place in a fade is the quotient of the time since the start and the
// length in double, rounded to float, for every length and position (the
// evaluation does not divide on every call): a fade from 0 to 1 gives it as
// its value.
TEST_F(FadeEvaluationTest, ThePlaceInAFadeIsTheRoundedQuotient) {
    const int64_t lengths[] = {1, 3, 7, 10, 999, 4097, (int64_t(1) << 25) + 1, 3 * (int64_t(1) << 24),
                               9999999, 1234567891, 69999275977, (int64_t(1) << 40) + 3};
    for (const int64_t L : lengths) {
        Manager = std::make_unique<TCommandListmanager>(&Project);
        Cmd<TFakeSetValue1>(0, L, 1.0f);
        Manager->UpdateLists(true, true);
        TCommandList* list = ListOf(TFakeSetValue1::Class());
        // Every position of a short fade; the start, the end and spread
        // positions of a long one.
        std::vector<int64_t> positions;
        for (int64_t d = 0; d <= std::min<int64_t>(L, 3000); ++d)
            positions.push_back(d);
        for (int64_t k = 0; L > 3000 && k < 20000; ++k) {
            positions.push_back(std::min(L, L / 20000 * k + k % 7));
            positions.push_back(L - k);
        }
        // A quotient whose product with the reciprocal of the length rounds
        // to the next float.
        if (L == 69999275977)
            positions.push_back(65841674172);
        long mismatches = 0;
        for (const int64_t d : positions) {
            float dest = -1.0f;
            const float zero = 0.0f;
            CalcFadeValueFor_CustomSubTrackSetValueCommand(list, d, &dest, &zero, 1, nullptr, nullptr, nullptr, -1);
            const float expected = std::clamp(float(double(d) / double(L)), 0.0f, 1.0f);
            if (dest != expected && ++mismatches <= 3)
                ADD_FAILURE() << "length " << L << ", position " << d << ": " << dest << " for " << expected;
        }
        EXPECT_EQ(mismatches, 0) << "length " << L;
    }
}

TEST_F(FadeEvaluationTest, ChangedIsRaisedOnlyByAChange) {
    Cmd<TFakeSetValue1>(1000, 1000, 1.0f);
    Manager->UpdateLists(true, true);
    float dest = 0.0f;
    bool changed = false;
    CalcFadeValueFor_CustomSubTrackSetValueCommand(ListOf(TFakeSetValue1::Class()), 1500, &dest, nullptr, 1,
                                                   &changed, nullptr, nullptr, -1);
    EXPECT_TRUE(changed);
    changed = false;
    CalcFadeValueFor_CustomSubTrackSetValueCommand(ListOf(TFakeSetValue1::Class()), 1500, &dest, nullptr, 1,
                                                   &changed, nullptr, nullptr, -1);
    EXPECT_FALSE(changed);
}

TEST_F(FadeEvaluationTest, TooManyValuesGiveTheDefaultsAndTheProcessLives) {
    Cmd<TFakeSetValue1>(0, 1000, 1.0f);
    Manager->UpdateLists(true, true);
    std::vector<float> dest(302, 5.0f);
    std::vector<float> defaults(302, 2.0f);
    TLogMark mark;
    EXPECT_EQ(CalcFadeValueFor_CustomSubTrackSetValueCommand(ListOf(TFakeSetValue1::Class()), 500, dest.data(),
                                                             defaults.data(), 302, nullptr, nullptr, nullptr, -1),
              nullptr);
    EXPECT_FLOAT_EQ(dest[0], 2.0f);
    EXPECT_FLOAT_EQ(dest[301], 2.0f);
    EXPECT_TRUE(mark.Since().contains(QStringLiteral("Number of values greater than allowed (302 MAX=301)")));
}

TEST_F(FadeEvaluationTest, AnExceptionLeavesDestUntouched) {
    RegisterCommandClass(TThrowingValue::Class());
    TThrowingValue* c = Cmd<TThrowingValue>(0, 1000, 1.0f);
    Manager->UpdateLists(true, true);
    c->Armed = true;
    float dest = 42.0f;
    float target = 43.0f;
    EXPECT_EQ(CalcFadeValueFor_CustomSubTrackSetValueCommand(ListOf(TThrowingValue::Class()), 500, &dest, nullptr, 1,
                                                             nullptr, &target, nullptr, -1),
              nullptr);
    EXPECT_FLOAT_EQ(dest, 42.0f);
    EXPECT_FLOAT_EQ(target, 43.0f);
    c->Armed = false;
}

TEST_F(FadeEvaluationTest, EvaluatingAllocatesNothing) {
    for (int32_t i = 0; i < 50; ++i) {
        TFakeSetValue70* c = Add<TFakeSetValue70>(i * 1000, 500);
        c->SetInterpolation(i % 5);
        for (int32_t v = 0; v < 70; ++v)
            c->SetValue(v, float((i + v) % 10) / 10.0f);
    }
    Manager->UpdateLists(true, true);
    TCommandList* list = ListOf(TFakeSetValue70::Class());
    float dest[70] = {};
    float target[70] = {};
    bool changed = false;
    fadeevaltest::AllocationCount = 0;
    fadeevaltest::CountAllocations = true;
    for (int32_t k = 0; k < 10000; ++k)
        CalcFadeValueFor_CustomSubTrackSetValueCommand(list, (k * 37) % 52000, dest, nullptr, 70, &changed, target,
                                                       nullptr, -1);
    fadeevaltest::CountAllocations = false;
    EXPECT_EQ(fadeevaltest::AllocationCount, 0);
}

TEST_F(FadeEvaluationTest, EvaluatingThreadsRunBesideAnEditor) {
    for (int32_t i = 0; i < 100; ++i)
        Cmd<TFakeSetValue1>(i * 1000, 800, float(i), i % 5);
    Manager->UpdateLists(true, true);
    TCommandList* list = ListOf(TFakeSetValue1::Class());
    std::atomic<bool> stop{false};
    std::atomic<long> evaluations{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            float dest = 0.0f;
            for (int64_t k = t; !stop.load(); k += 13) {
                TCommandListAccessGuard access(Manager.get(), false);
                if (access.Granted())
                    CalcFadeValueFor_CustomSubTrackSetValueCommand(list, (k * 997) % 100000, &dest, nullptr, 1,
                                                                   nullptr, nullptr, nullptr, -1);
                evaluations.fetch_add(1);
            }
        });
    auto* first = static_cast<TFakeSetValue1*>(list->GetCommand(0));
    for (int32_t k = 0; k < 2000; ++k) {
        TCommandListAccessGuard access(Manager.get(), true);
        first->SetValue(0, float(k % 100));
        first->SetInterpolation(k % 5);
    }
    while (evaluations.load() < 1000)
        std::this_thread::yield();
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_GE(evaluations.load(), 1000);
}

} // namespace marlith::test
