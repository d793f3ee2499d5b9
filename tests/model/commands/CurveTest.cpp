#include "model/commands/Curve_Manager.h"

#include "core/Datei_Stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace marlith::test {

class CurveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        TCurveManagerHooks hooks;
        hooks.ShowMessage = [this](const QString& Text, const QString&, int) { Messages << Text; };
        hooks.FileNotFound = [](QString&) { return true; };
        SetCurveManagerHooks(hooks);
    }
    void TearDown() override { SetCurveManagerHooks({}); }
    QString File(const QString& Name) const { return Dir.path() + QLatin1Char('/') + Name; }
    QTemporaryDir Dir;
    QStringList Messages;
};

TEST_F(CurveTest, ANewCurveWritesTheHeaderAndTheDefaultShape) {
    TGlobalCurveManager manager;
    manager.InitializeNewCurves = false;
    {
        TCurve empty(&manager, File(QStringLiteral("empty.CRV")));
        EXPECT_EQ(empty.NumValues(), 0);
        EXPECT_EQ(empty.DataOffset(), 54);
    }
    QFile file(File(QStringLiteral("empty.CRV")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray expected("\x17\0\0\0", 4);
    for (char ch : QByteArray(CurveFileKennung))
        expected.append(ch).append('\0');
    expected.append(QByteArray("\0\0\0\0", 4));
    EXPECT_EQ(file.readAll(), expected);

    manager.InitializeNewCurves = true;
    TCurve shaped(&manager, File(QStringLiteral("shaped.CRV")));
    EXPECT_EQ(shaped.NumValues(), 101);
    EXPECT_EQ(shaped.GetValueAtPosition(0), 0);
    EXPECT_EQ(shaped.GetValueAtPosition(100), CurveValueOne);
    EXPECT_EQ(shaped.GetValueAtPosition(-5), 0);
    EXPECT_EQ(shaped.GetValueAtPosition(110), CurveValueOne);
    EXPECT_EQ(QFileInfo(File(QStringLiteral("shaped.CRV"))).size(), 54 + 101 * 4);
}

TEST_F(CurveTest, HeadersAreCheckedAndTrailingBytesAreNoValue) {
    auto write = [this](const QString& Name, const QString& Kennung, int Extra) {
        TZRLFileStream s(File(Name), fmCreate);
        s.WriteString(Kennung);
        s.WriteInteger(3);
        for (int i = 0; i < Extra; ++i)
            s.WriteByte(uint8_t(0x10 + i));
    };
    write(QStringLiteral("seven.CRV"), QStringLiteral("ktr-marlith2-curve-FILE"), 7);
    write(QStringLiteral("other.CRV"), QStringLiteral("Something else"), 8);
    TGlobalCurveManager manager;
    TCurve seven(&manager, File(QStringLiteral("seven.CRV")));
    EXPECT_EQ(seven.NumValues(), 1);
    EXPECT_EQ(seven.Version(), 3);
    EXPECT_TRUE(Messages.isEmpty());
    TCurve other(&manager, File(QStringLiteral("other.CRV")));
    EXPECT_EQ(Messages, QStringList{QStringLiteral("This file is not a curve-file")});
    EXPECT_TRUE(other.IsReadOnly());
    EXPECT_EQ(other.GetValueAtPosition(0), 0);
    other.SetValueAtPosititon(0, 5);
    EXPECT_EQ(other.NumValues(), 0);
}

TEST_F(CurveTest, InterpolatedLookupsRunTowardOneAtTheEnd) {
    TGlobalCurveManager manager;
    manager.InitializeNewCurves = false;
    auto* curvePtr = new TCurve(&manager, File(QStringLiteral("look.CRV")));
    TCurve& curve = *curvePtr;
    int changes = 0;
    curve.OnNumValuesChanged = [&changes](TCurve*) { ++changes; };
    curve.SetValueAtPosititon(0, -CurveValueOne / 2);
    curve.SetValueAtPosititon(1, CurveValueOne / 4);
    curve.SetValueAtPosititon(5, 1); // beyond the end: ignored
    EXPECT_EQ(curve.NumValues(), 2);
    EXPECT_EQ(changes, 2);
    struct Case {
        double X;
        double Expected;
    };
    // Two values: p = 2x; between the last value and 1.0 the curve runs to 1.
    for (const Case k : {Case{0.0, 0.0}, Case{0.5, 0.25}, Case{0.75, 0.625}, Case{1.0, 1.0}, Case{3.0, 1.0}})
        EXPECT_NEAR(curve.GetSplineFaktorAtFaktorPos(k.X), k.Expected, 1e-6) << k.X;
    // The values come back from the file as they were written.
    delete curvePtr;
    TCurve again(nullptr, File(QStringLiteral("look.CRV")));
    EXPECT_EQ(again.GetValueAtPosition(1), CurveValueOne / 4);
}

TEST_F(CurveTest, LookupsSeeTheValuesStoredAfterTheValuesOutgrewTheirBlock) {
    TGlobalCurveManager manager;
    manager.InitializeNewCurves = false;
    TCurve curve(&manager, File(QStringLiteral("grown.CRV")));
    // 256 values: more than the first block holds, and a count that turns
    // every k / 256 into the stored value k itself.
    auto valueOf = [](int32_t k) { return int32_t(int64_t(CurveValueOne) * ((k * 37) % 101) / 100); };
    for (int32_t k = 0; k < 256; ++k)
        curve.SetValueAtPosititon(k, valueOf(k));
    ASSERT_EQ(curve.NumValues(), 256);
    curve.SetValueAtPosititon(200, CurveValueOne / 3); // rewritten in the grown block
    struct Case {
        int32_t K;
        int32_t Value;
    };
    for (const Case c : {Case{0, valueOf(0)}, Case{100, valueOf(100)}, Case{127, valueOf(127)},
                         Case{128, valueOf(128)}, Case{200, CurveValueOne / 3}, Case{255, valueOf(255)}}) {
        // On a stored value the lookup gives its factor exactly.
        EXPECT_EQ(curve.GetSplineFaktorAtFaktorPos(c.K / 256.0), double(c.Value) / CurveValueOne) << c.K;
        EXPECT_EQ(curve.GetFaktorAtPosition(c.K), double(c.Value) / CurveValueOne) << c.K;
    }
    // Half-way between two values of the grown block, and across the end of
    // the first block.
    EXPECT_DOUBLE_EQ(curve.GetSplineFaktorAtFaktorPos(200.5 / 256.0),
                     (double(CurveValueOne / 3) + double(valueOf(201))) / 2 / CurveValueOne);
    EXPECT_DOUBLE_EQ(curve.GetSplineFaktorAtFaktorPos(127.5 / 256.0),
                     (double(valueOf(127)) + double(valueOf(128))) / 2 / CurveValueOne);
}

// A lookup between two stored values gives the one computed from the stored
// integers, also after a value and the one before it were rewritten and after
// a value was appended behind the last one (past the last value the curve
// runs to 1.0); a lookup with a guess of the index gives the same.
TEST_F(CurveTest, LookupsBetweenValuesFollowRewrittenAndAppendedValues) {
    TGlobalCurveManager manager;
    manager.InitializeNewCurves = false;
    TCurve curve(&manager, File(QStringLiteral("rewrite.CRV")));
    for (int32_t k = 0; k < 8; ++k)
        curve.SetValueAtPosititon(k, CurveValueOne / 10 * (k + 1));
    auto expectLookupsFromStoredValues = [&curve](const char* When) {
        const int32_t n = curve.NumValues();
        auto factor = [&](int32_t k) { return k >= n ? 1.0 : double(curve.GetValueAtPosition(k)) / CurveValueOne; };
        // Every quarter of every segment: on the values and on both sides
        // of each.
        for (int32_t q = 0; q <= 4 * n; ++q) {
            const double p = q / 4.0;
            const int32_t k = q / 4;
            const double expected = std::clamp(factor(k) + (factor(k + 1) - factor(k)) * (p - k), 0.0, 1.0);
            const double plain = curve.GetSplineFaktorAtFaktorPos(p / n);
            EXPECT_DOUBLE_EQ(plain, expected) << When << " at " << p;
            // A guess of the index gives the same value, right or wrong.
            for (const int64_t guess : {int64_t(k) - 1, int64_t(k), int64_t(k) + 1, int64_t(n) - 1, int64_t(-1)})
                EXPECT_EQ(curve.GetSplineFaktorAtFaktorPos(p / n, guess), plain)
                    << When << " at " << p << " guessed " << guess;
        }
    };
    expectLookupsFromStoredValues("as written");
    curve.SetValueAtPosititon(4, CurveValueOne / 20);
    curve.SetValueAtPosititon(3, CurveValueOne / 10 * 9);
    expectLookupsFromStoredValues("after the rewrite");
    curve.SetValueAtPosititon(8, CurveValueOne / 4);
    ASSERT_EQ(curve.NumValues(), 9);
    expectLookupsFromStoredValues("after the append");
}

TEST_F(CurveTest, BuildersShapeAndMirror) {
    TGlobalCurveManager manager;
    manager.InitializeNewCurves = false;
    TCurve curve(&manager, File(QStringLiteral("build.CRV")));
    curve.BuildLinear(0, 10, 0, CurveValueOne);
    ASSERT_EQ(curve.NumValues(), 11);
    EXPECT_EQ(curve.GetValueAtPosition(5), 1073741824); // halves to even
    // On the diagonal of the mirror (i / NumValues) a range stays as it is.
    for (int32_t i = 0; i < 11; ++i)
        curve.SetValueAtPosititon(i, int32_t(std::nearbyint(double(i) / 11 * CurveValueOne)));
    std::vector<int32_t> before;
    for (int32_t i = 0; i < 11; ++i)
        before.push_back(curve.GetValueAtPosition(i));
    curve.BuildMirror(2, 6);
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(curve.GetValueAtPosition(i), before[size_t(i)]) << i;
    // A single index stores 2a - v.
    curve.SetValueAtPosititon(3, 0);
    curve.BuildMirror(3, 3);
    EXPECT_EQ(curve.GetValueAtPosition(3), 2 * before[3]);
}

TEST_F(CurveTest, OneObjectPerNameWhateverTheExtensionAndCase) {
    TGlobalCurveManager manager;
    TCurve* first = manager.Get_Curve(File(QStringLiteral("x")));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.Get_Curve(File(QStringLiteral("X.crv"))), first);
    EXPECT_EQ(manager.Get_Curve(QString()), nullptr);
    EXPECT_EQ(first->NumValues(), 101);
    EXPECT_TRUE(manager.IsSupportedFile(QStringLiteral("/a/b.Crv")));
}

// A copy replaces its target only once whole; naming the curve's own file
// (also through another spelling of its path) leaves the curve as it is.
TEST_F(CurveTest, ACopyOverTheCurvesOwnFileKeepsItAndAFailedCopyKeepsTheTarget) {
    TGlobalCurveManager manager;
    TCurve* curve = manager.Get_Curve(File(QStringLiteral("own.CRV")));
    ASSERT_NE(curve, nullptr);
    const auto bytes = [](const QString& Name) {
        QFile f(Name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray own = bytes(curve->GetCurveName());
    ASSERT_FALSE(own.isEmpty());
    for (const QString& same : {curve->GetCurveName(), Dir.path() + QStringLiteral("/./own.CRV")}) {
        EXPECT_TRUE(curve->CopyToFile(same)) << same.toStdString();
        EXPECT_EQ(bytes(curve->GetCurveName()), own);
        EXPECT_EQ(curve->NumValues(), 101);
    }

    const QString copy = File(QStringLiteral("copy.CRV"));
    {
        QFile old(copy);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older content");
    }
    EXPECT_TRUE(curve->CopyToFile(copy));
    EXPECT_EQ(bytes(copy), own);
    EXPECT_EQ(bytes(curve->GetCurveName()), own) << "the curve made in this session keeps its file";
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral(".part")));

    // A target that cannot be replaced (a folder with content) stays.
    const QString folder = File(QStringLiteral("folder.CRV"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inside")));
    EXPECT_FALSE(curve->CopyToFile(folder));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/inside")).isDir());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral(".part")));
    EXPECT_EQ(bytes(curve->GetCurveName()), own);
    EXPECT_EQ(curve->GetValueAtPosition(100), CurveValueOne);
}

} // namespace marlith::test
