// Numbers read from section files and the settings file that no file may turn
// into undefined arithmetic or poisoned values: huge array counts, extreme
// font sizes and rectangle sides, infinities and not-a-number.

#include "CoreLogCapture.h"
#include "core/Datei_SectionItem.h"
#include "core/FloatText.h"
#include "core/Global_Settings.h"
#include "core/Globale_Definitionen.h"
#include "core/ZRLIniFile.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>

using namespace marlith;
using marlith::test::TLogCapture;

namespace {

QString StoredNumbersFile(const QString& Name) {
    const QString dir = marlith::test::TestHome() + QStringLiteral("/stored-numbers");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + Name;
}

// A section file of one section "S" holding Lines, read back in reading mode.
void StoredNumbersSectionFile(const QString& Name, const QStringList& Lines) {
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[S]\r\n");
    for (const QString& line : Lines)
        f.write(line.toLatin1() + "\r\n");
}

} // namespace

TEST(StoredNumbers, SectionFileValuesAtTheLimitsGiveDefaultsOrClampedResults) {
    const QString name = StoredNumbersFile(QStringLiteral("limits.txt"));
    StoredNumbersSectionFile(name, {
                                       "HugeCount=9223372036854775807;1;",
                                       "NegativeHuge=-9223372036854775808;1;",
                                       "Fits=1;7;-8;",
                                       "Inf=INF",
                                       "NegInf=-INF",
                                       "NaN=NAN",
                                       "Overflow=1E400",
                                       "Grid_Length=2500000",
                                       "FontSize=2147483647",
                                       "FontHeight=-2147483648",
                                   });
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    TLogCapture log;

    const struct {
        const char* Item;
        bool Ok;
        TDynIntegerArray Value;
    } arrays[] = {
        {"HugeCount", false, {}},
        {"NegativeHuge", false, {}},
        {"Fits", true, {7, -8}},
    };
    for (const auto& a : arrays) {
        TDynIntegerArray v{42};
        EXPECT_EQ(f.ReadIntegerArray(QStringLiteral("S"), QLatin1String(a.Item), v), a.Ok) << a.Item;
        EXPECT_EQ(v, a.Ok ? a.Value : TDynIntegerArray{42}) << a.Item;
    }
    EXPECT_TRUE(log.Contains(QStringLiteral("ReadIntegerArray(S, HugeCount) damaged value")));

    const struct {
        const char* Item;
        double Value;
    } floats[] = {
        {"Inf", 1.5}, {"NegInf", 1.5}, {"NaN", 1.5}, {"Overflow", 1.5}, {"Grid_Length", 2500000},
    };
    for (const auto& c : floats)
        EXPECT_EQ(f.ReadFloat(QStringLiteral("S"), QLatin1String(c.Item), 1.5), c.Value) << c.Item;
    EXPECT_TRUE(log.Contains(QStringLiteral("ReadFloat(S, Inf) damaged value: INF")));
    EXPECT_TRUE(log.Contains(QStringLiteral("ReadFloat(S, NaN) damaged value: NAN")));

    // The size is read last and decides the height; both stay within 32 bits.
    TFontRecord font;
    f.ReadFont(QStringLiteral("S"), font);
    EXPECT_EQ(font.Size, INT_MAX);
    EXPECT_EQ(font.Height, -INT_MAX);
}

// Every text a float is read from gives the nearest double, bit for bit
// what the C library reads: the usual plain decimals (read the short way)
// and every other form beside them.
TEST(StoredNumbers, FloatTextsReadAsTheLibraryReadsThem) {
    std::vector<std::string> texts = {"0", "-0", "1", "0.5", "0.09765625", "0.1", "-0.3", "123456789012345",
                                      "0.123456789012345", "99999999999999.9", "1234567890123456", "1e5",
                                      "1.5E-3", "  2.25 ", "+4.5", "007.50", "1.", ".5", "1,5", "1.7976931348623157e308"};
    // Random plain decimals of 1 to 15 digits, the point anywhere.
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i) {
        const int digits = 1 + int(random() % 15);
        std::string t = random() % 2 ? "-" : "";
        const int point = int(random() % uint64_t(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0)
                t += '.';
            t += char('0' + random() % 10);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        double got = -1;
        ASSERT_TRUE(GeneralTextToFloat(QString::fromStdString(t), got, true, true));
        std::string c = t;
        std::replace(c.begin(), c.end(), ',', '.');
        const double want = std::strtod(c.c_str(), nullptr);
        EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(want)) << got << " " << want;
    }
    double v = 0;
    for (const char* bad : {"", "-", "1.2.3", "1-2", "--1", "+-1", "1x"})
        EXPECT_FALSE(GeneralTextToFloat(QString::fromLatin1(bad), v, true, true)) << bad;
}

TEST(StoredNumbers, FontRecordsKeepTheirOtherSizeWithin32Bits) {
    const struct {
        int32_t Points;
        int32_t Height;
    } sizes[] = {{12, -16}, {INT_MAX, -INT_MAX}, {INT_MIN, INT_MAX}, {0, 0}};
    for (const auto& c : sizes) {
        TFontRecord font;
        font.SetSize(c.Points);
        EXPECT_EQ(font.Height, c.Height) << c.Points;
    }
    const struct {
        int32_t Pixels;
        int32_t Size;
    } heights[] = {{-16, 12}, {16, 12}, {INT_MIN, 1610612736}, {INT_MAX, 1610612735}};
    for (const auto& c : heights) {
        TFontRecord font;
        font.SetHeight(c.Pixels);
        EXPECT_EQ(font.Size, c.Size) << c.Pixels;
    }
}

class StoredNumbersSettings : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalSettings_Close();
        QDir().mkpath(Path_Configuration());
        QFile::remove(GlobalSettings_FileName());
    }
    void TearDown() override { GlobalSettings_Close(); }
    static void Write(const QString& Key, const QString& Value) {
        GlobalSettings_WriteString(QStringLiteral("N"), Key, Value);
    }
};

TEST_F(StoredNumbersSettings, ExtremeRectanglesFontsAndNonFiniteFloats) {
    const struct {
        int Left, Top, Right, Bottom;
        QRect Expected;
    } rects[] = {
        {10, 20, 310, 220, QRect(10, 20, 300, 200)},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, QRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX)},
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN, QRect(INT_MAX, INT_MAX, INT_MIN + 1, INT_MIN + 1)},
        {-5, -5, INT_MAX, INT_MAX, QRect(-5, -5, INT_MAX, INT_MAX)},
        {5, 5, INT_MAX, INT_MAX, QRect(5, 5, INT_MAX - 5, INT_MAX - 5)},
    };
    for (const auto& c : rects) {
        Write(QStringLiteral("R_Left"), QString::number(c.Left));
        Write(QStringLiteral("R_Top"), QString::number(c.Top));
        Write(QStringLiteral("R_Right"), QString::number(c.Right));
        Write(QStringLiteral("R_Bottom"), QString::number(c.Bottom));
        QRect r;
        GlobalSettings_ReadRect(QStringLiteral("N"), QStringLiteral("R"), r);
        EXPECT_EQ(r, c.Expected) << c.Left << " " << c.Right;
        // Written back, the sides stay what the record holds.
        GlobalSettings_WriteRect(QStringLiteral("N"), QStringLiteral("Back"), r);
        QRect again;
        GlobalSettings_ReadRect(QStringLiteral("N"), QStringLiteral("Back"), again);
        EXPECT_EQ(again, r) << c.Left << " " << c.Right;
    }

    const struct {
        int Size;
        int Height;
    } fonts[] = {{12, -16}, {INT_MAX, -INT_MAX}, {INT_MIN, INT_MAX}};
    for (const auto& c : fonts) {
        Write(QStringLiteral("LogFontSize"), QString::number(c.Size));
        TGlobalSettingsFont font;
        GlobalSettings_ReadFont(QStringLiteral("N"), QStringLiteral("Log"), font);
        EXPECT_EQ(font.Size, c.Size);
        EXPECT_EQ(font.Height, c.Height) << c.Size;
    }

    TLogCapture log;
    for (const char* text : {"INF", "-INF", "NAN", "inf", "nan", "1E400"}) {
        Write(QStringLiteral("F"), QLatin1String(text));
        EXPECT_EQ(GlobalSettings_ReadFloat(QStringLiteral("N"), QStringLiteral("F"), 2.5), 2.5) << text;
        TGlobalSettingsAccess ini = GlobalSettings_GetIniFile();
        EXPECT_EQ(ini->ReadFloat(QStringLiteral("N"), QStringLiteral("F"), 2.5), 2.5) << text;
    }
    EXPECT_TRUE(log.Contains(QStringLiteral("ReadFloat(N, F) refused the value INF")));
    EXPECT_TRUE(log.Contains(QStringLiteral("ReadFloat(N, F) refused the value nan")));
}

// An 8-bit settings file whose first line begins with the bytes of a
// byte-order mark keeps its values when a change is written back.
TEST(StoredNumbers, EightBitSettingsThatBeginLikeAByteOrderMarkReadBackAfterWriting) {
    const struct {
        const char* What;
        QByteArray Bytes;
    } cases[] = {
        {"UTF-16 big-endian mark", QByteArray("\r\xFE\xFFX=1\r", 7)},
        {"UTF-16 little-endian mark", QByteArray("\n\xFF\xFEX=1\n", 7)},
        {"UTF-8 mark", QByteArray("\r\n\xEF\xBB\xBF\xFF=1\r\n", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const QString name = StoredNumbersFile(QStringLiteral("mark.ini"));
        {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.Bytes);
        }
        {
            TZRLIniFile ini(name);
            ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("Value"));
            ASSERT_TRUE(ini.UpdateFile());
        }
        TZRLIniFile again(name);
        EXPECT_EQ(again.ReadString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QString()),
                  QStringLiteral("Value"));
    }
}
