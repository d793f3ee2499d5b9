// The import of the older ML1 product's curve files: generated "KTR.BLE" and
// "KTR.BLI" files become curve files on disk (read back after the curve
// manager closed them), and missing or short files are reported and write
// nothing.

#include "devices/Import_Manager.h"
#include "core/MessageBox.h"
#include "model/commands/Curve_Manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

using namespace marlith;

namespace ml1curvetest {

// Both tests write source files whose bytes come from the formula in Level, run the import into a
// temporary folder and recompute that formula to check the curves left there. Reports pass through
// a message box hook into one shared list that lives as long as the process, so it is emptied
// before each case. The curve manager is global too, and is finalized before each case so that no
// curve stays open from the last one. The parameterized test varies the file sizes, the other one
// the destination and the operator's answer.
std::vector<QString>& Messages() {
    static std::vector<QString> messages;
    return messages;
}

int RecordMessage(const QString& Text, const QString& Caption, uint32_t, int) {
    // Caption and text are joined so that one string comparison checks both.
    Messages().push_back(Caption + QStringLiteral(": ") + Text);
    return IDOK;
}

// The level of point i of curve k in the generated files: every value
// 0..255 appears, block 1 starts with 255 and its falling half with 0.
uint8_t Level(int k, int i) {
    // The formula would give 37 here and 165 at point 128; the forced values put both ends of the
    // level range at known places.
    if (k == 1 && i == 0)
        return 255;
    if (k == 1 && i == 128)
        return 0;
    // 3 is odd, so i * 3 modulo 256 takes each value once over 256 points, while k * 37 shifts the
    // blocks apart so that a swapped block shows. Level(2, 100) is 74 + 300 = 374, masked to 118.
    return uint8_t((k * 37 + i * 3) & 255);
}

void WriteML1File(const QString& FileName, int Size) {
    // The filler marks bytes outside the curve blocks, such as the tail of an overlong file.
    QByteArray data(Size, char(0x5A));
    for (int k = 1; k <= ML1CurveCount; ++k)
        for (int i = 0; i < ML1CurveBlockSize; ++i) {
            const int at = ML1CurveBlocksOffset + ML1CurveBlockSize * (k - 1) + i;
            // A Size that ends inside the blocks cuts the data off there, which is how the short
            // files are made.
            if (at < Size)
                data[at] = char(Level(k, i));
        }
    QFile f(FileName);
    // A failed ASSERT leaves only this helper, not the calling test, and needs a void function.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), Size);
}

// The values stored in a curve file, read with a fresh curve manager.
std::vector<int32_t> CurveValues(const QString& FileName) {
    std::vector<int32_t> values;
    // The lookup can create a missing file when the FileNotFound hook agrees, so test for
    // existence before calling this. A null curve gives an empty result.
    TCurve* curve = GlobalCurveManager()->Get_Curve(FileName);
    if (!curve)
        return values;
    for (int i = 0; i < curve->NumValues(); ++i)
        values.push_back(curve->GetValueAtPosition(i));
    return values;
}

struct TCase {
    const char* Name;
    int BleSize;  // 0 = no file
    int BliSize;
    // An empty text means that no report is expected.
    const char* Message;  // the expected report, "%1" = the source folder
    bool FadesWritten;
    bool FlashesWritten;
};

class ML1CurveImportTest : public ::testing::TestWithParam<TCase> {
public:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Source = Dir.path() + QStringLiteral("/ml1/");
        Dest = Dir.path() + QStringLiteral("/curves/");
        QDir().mkpath(Source);
        QDir().mkpath(Dest);
        Messages().clear();
        SetMessageBoxHook(&RecordMessage);
        // The operator creates every missing curve file.
        TCurveManagerHooks hooks;
        hooks.FileNotFound = [](QString&) { return true; };
        SetCurveManagerHooks(std::move(hooks));
        Finalize_Curve_Manager();
    }
    void TearDown() override {
        // The curves are closed while the hooks are still set and before Dir, destroyed after
        // TearDown, removes the folder.
        Finalize_Curve_Manager();
        SetCurveManagerHooks({});
        SetMessageBoxHook(nullptr);
        // The dialog hook captures the fixture, so it must not outlive it.
        SetML1CurveImportHooks({});
    }
    QString Curve(const char* Prefix, int k) const { return Dest + QStringLiteral("%1%2.CRV").arg(QLatin1String(Prefix)).arg(k); }

    QTemporaryDir Dir;
    QString Source;
    QString Dest;
};

TEST_P(ML1CurveImportTest, ConvertsTheFilesItCanReadWhole) {
    const TCase& c = GetParam();
    if (c.BleSize > 0)
        WriteML1File(Source + QStringLiteral("KTR.BLE"), c.BleSize);
    if (c.BliSize > 0)
        WriteML1File(Source + QStringLiteral("KTR.BLI"), c.BliSize);
    // Fade1 exists already with more points than the import writes.
    {
        TCurve* old = GlobalCurveManager()->Get_Curve(Curve("Fade", 1));
        ASSERT_NE(old, nullptr);
        // This makes 300 points, all zero; the marker at point 299 lies beyond the 256 the import
        // writes and shows that the longer curve is kept.
        old->BuildLinear(0, 299, 0, 0);
        old->SetValueAtPosititon(299, 12345);
    }

    // The import runs through the folder dialog.
    SetML1CurveImportHooks({[this](QString& S, QString& D) {
        S = Source;
        D = Dest;
        return true;
    }});
    EXPECT_TRUE(TImportML1Curves().Import());
    EXPECT_TRUE(GlobalCurveManager()->InitializeNewCurves);
    // Without this the checks below could see curves still open in memory instead of the files.
    Finalize_Curve_Manager();

    // Texts without "%1" pass through arg unchanged.
    if (*c.Message)
        EXPECT_EQ(Messages(), std::vector<QString>{QString::fromLatin1(c.Message).arg(Source)});
    else
        EXPECT_TRUE(Messages().empty());

    for (int k = 1; k <= ML1CurveCount; ++k) {
        if (!c.FadesWritten) {
            // Only the curve made by the test exists, unchanged.
            EXPECT_EQ(QFile::exists(Curve("Fade", k)), k == 1);
            if (k == 1) {
                EXPECT_EQ(CurveValues(Curve("Fade", k)).size(), 300u);
                EXPECT_EQ(CurveValues(Curve("Fade", k))[0], 0);
            }
            continue;
        }
        const std::vector<int32_t> fade = CurveValues(Curve("Fade", k));
        ASSERT_EQ(fade.size(), k == 1 ? 300u : 256u) << k;
        // Levels are scaled by 2^23, so 255 becomes 2139095040, which still fits in an int32_t.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(fade[size_t(i)], int32_t(Level(k, i)) * 8388608) << k << " " << i;
        if (k == 1) {
            EXPECT_EQ(fade[0], 2139095040);
            EXPECT_EQ(fade[299], 12345);
        }
    }
    for (int k = 1; k <= ML1CurveCount; ++k) {
        if (!c.FlashesWritten) {
            EXPECT_FALSE(QFile::exists(Curve("FlashUp", k)));
            EXPECT_FALSE(QFile::exists(Curve("FlashDown", k)));
            continue;
        }
        const std::vector<int32_t> up = CurveValues(Curve("FlashUp", k));
        const std::vector<int32_t> down = CurveValues(Curve("FlashDown", k));
        ASSERT_EQ(up.size(), 128u);
        ASSERT_EQ(down.size(), 128u);
        for (int i = 0; i < 128; ++i) {
            ASSERT_EQ(up[size_t(i)], int32_t(Level(k, i)) * 8388608) << k << " " << i;
            // The second half of the block is stored inverted: level 0 becomes 2147483647 and
            // level 255 becomes 8388607.
            ASSERT_EQ(down[size_t(i)], 2147483647 - int32_t(Level(k, 128 + i)) * 8388608) << k << " " << i;
        }
        if (k == 1) {
            EXPECT_EQ(up[0], 2139095040);
            EXPECT_EQ(down[0], 2147483647);
        }
    }
}

// Curves that do not take their levels are named in one report at the end:
// a destination where no file can be made, or a curve whose creation the
// operator cancelled.
TEST_F(ML1CurveImportTest, NamesTheCurvesNotWritten) {
    WriteML1File(Source + QStringLiteral("KTR.BLE"), ML1CurveFileSize);
    WriteML1File(Source + QStringLiteral("KTR.BLI"), ML1CurveFileSize);
    // A plain file stands where the folder should be, so no path below it can be created.
    const QString blocker = Dir.path() + QStringLiteral("/not-a-folder");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* Name;
        QString Dest;
        bool CancelFlashDown;
        // 27 is three kinds of curve times nine blocks; cancelling FlashDown alone leaves 9.
        int NotWritten;
    } cases[] = {{"unwritable", blocker + QLatin1Char('/'), false, 27}, {"cancelled", Dest, true, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages().clear();
        Finalize_Curve_Manager();
        TCurveManagerHooks hooks;
        // Returning false plays the operator's cancel. The hook refers to the local cases array,
        // so it must not be called after the test body ends.
        hooks.FileNotFound = [&c](QString& Name) { return !(c.CancelFlashDown && Name.contains(QLatin1String("FlashDown"))); };
        SetCurveManagerHooks(std::move(hooks));
        // This entry takes the folders directly, without the dialog hook.
        TImportML1Curves::ImportFromFolders(Source, c.Dest);
        ASSERT_EQ(Messages().size(), 1u);
        const QString& text = Messages()[0];
        EXPECT_TRUE(text.startsWith(QStringLiteral("Marlith1 Curve import error: %1 curves not written:\n").arg(c.NotWritten)))
            << text.toStdString();
        for (const char* prefix : {"Fade", "FlashUp", "FlashDown"})
            for (int k = 1; k <= ML1CurveCount; ++k) {
                const QString curve = c.Dest + QStringLiteral("%1%2.CRV").arg(QLatin1String(prefix)).arg(k);
                const bool written = !c.Dest.startsWith(blocker) && QLatin1String(prefix) != QLatin1String("FlashDown");
                EXPECT_EQ(text.contains(curve), !written) << curve.toStdString();
                EXPECT_EQ(QFile::exists(curve), written) << curve.toStdString();
            }
    }
}

// 2650 bytes count as whole: 2649 fails, while 2700 and 4000 pass with their tails ignored. A
// failure in one file must not stop the other. Names become test names, so they must be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Files, ML1CurveImportTest,
    ::testing::Values(
        TCase{"Both", 2650, 2650, "", true, true},
        TCase{"LongerFilesReadTheirStart", 4000, 2700, "", true, true},
        TCase{"OnlyFlashes", 0, 2650, "Marlith1 Curve import error: %1KTR.BLE not found", false, true},
        TCase{"OnlyFades", 2650, 0, "Marlith1 Curve import error: %1KTR.BLI not found", true, false},
        TCase{"ShortFades", 2000, 2650, "Marlith1 Curve import error: ReadBuffer failed", false, true},
        TCase{"FlashesOneByteShort", 2650, 2649, "Marlith1 Curve import error: ReadBuffer failed", true, false},
        TCase{"EmptyFades", 1, 2650, "Marlith1 Curve import error: ReadBuffer failed", false, true}),
    [](const ::testing::TestParamInfo<TCase>& I) { return std::string(I.param.Name); });

} // namespace ml1curvetest
