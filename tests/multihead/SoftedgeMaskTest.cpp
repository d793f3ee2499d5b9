// Soft-edge masks: the curve and its blend texture, the mask file and the
// mask manager that hands out one mask per name and per head side.

#include "PresetTestSupport.h"
#include "core/Globale_Definitionen_FileTypes.h"
#include "multihead/ZRL_SoftedgeMask.h"
#include "multihead/ZRL_SoftedgeMask_Manager.h"
#include "core/ZRLIniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// A file that cannot be opened gives empty bytes, so a comparison with the expected text fails
// instead of the helper.
QByteArray ReadMaskBytes(const QString& FileName) {
    QFile f(FileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is opened without text translation, so the \r\n in the fixtures reach the disk
// unchanged. It is closed when the helper returns, before a mask reads it. A failed ASSERT here
// leaves only the helper, not the calling test.
void WriteMaskBytes(const QString& FileName, const QByteArray& Bytes) {
    QFile f(FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Bytes);
}

// Gives the path that a mask with this plain name uses: the mask folder, the name and the ending
// of the mask file type.
QString MaskFile(const QString& Name) {
    return Path_SoftedgeMask() + QLatin1Char('/') + Name + SoftedgeMaskFileType().Ending;
}

// A mask built by name loads an existing file of that name, so leftovers of an earlier test would
// replace the default curve that many tests start from.
void ClearMaskFolder() {
    QDir(Path_SoftedgeMask()).removeRecursively();
    QDir().mkpath(Path_SoftedgeMask());
}

// Index 0 is the lowest byte and 3 the highest: for 0xFF800040, index 0 gives 64 and index 3 gives
// 255.
uint8_t Byte(uint32_t Texel, int Index) {
    return uint8_t(Texel >> (8 * Index));
}

// The texel column 0 of row r.
uint32_t Row(const std::vector<uint32_t>& Texels, int R) {
    // The texture is two texels wide, so row r begins at index 2 * r and the last row, 1023, at
    // 2046.
    return Texels[size_t(R * TZRL_SoftedgeMaskConfiguration::TextureWidth)];
}

// The masks in these tests are built directly, without a renderer or a manager. Their constructor
// still reads or writes the mask folder, which is why each test begins with an empty one.
class SoftedgeMask : public ::testing::Test {
protected:
    void SetUp() override { ClearMaskFolder(); }
};

// ---- Curve and texture ----------------------------------------------------------------

TEST_F(SoftedgeMask, DefaultRampRisesFromTransparentToOpaqueInEveryByte) {
    TZRL_SoftedgeMaskConfiguration mask(nullptr, QStringLiteral("Ramp"));
    const auto texels = mask.SoftedgeMaskTexels();
    ASSERT_EQ(size_t(2 * 1024), texels.size());
    // The default curve runs from y = -0.5 to 0.5, which fills the whole range from 0 in the first
    // row to 255 in the last.
    EXPECT_EQ(0x00000000u, Row(texels, 0));
    EXPECT_EQ(0xFFFFFFFFu, Row(texels, 1023));
    for (int r = 1; r < 1024; ++r) {
        const uint32_t t = Row(texels, r);
        // Neighbouring rows may be equal, since 1024 rows share 256 values, but the ramp must
        // never fall.
        ASSERT_GE(Byte(t, 0), Byte(Row(texels, r - 1), 0)) << r;
        // In the default editor mode a single curve feeds all four channels, so the bytes of a
        // texel cannot differ.
        for (int b = 1; b < 4; ++b)
            ASSERT_EQ(Byte(t, 0), Byte(t, b)) << r;
        ASSERT_EQ(t, texels[size_t(r * 2 + 1)]) << r; // both columns
    }
}

// End heights and the texel value of the last row: rounded halves to even,
// values outside the zone clamped.
TEST_F(SoftedgeMask, LastRowFollowsTheEndHeightRoundedAndClamped) {
    // A height y becomes (y + 0.5) * 255: 0.25 gives 191.25 and so 191, 0 gives 127.5 and so 128,
    // and 0.9 would give 357 and is held at 255.
    const struct {
        float EndY;
        uint8_t Expected;
    } cases[] = {{0.0f, 128}, {0.5f, 255}, {0.9f, 255}, {-0.5f, 0}, {-0.9f, 0}, {0.25f, 191}};
    for (const auto& c : cases) {
        TZRL_SoftedgeMaskConfiguration mask(nullptr, QStringLiteral("End"));
        // The height is written straight into the point. The texels are built from the points as
        // they stand at the call, so no separate calculation is needed in between.
        mask.EndPoint()->DestPosition.y = c.EndY;
        EXPECT_EQ(c.Expected, Byte(Row(mask.SoftedgeMaskTexels(), 1023), 3)) << c.EndY;
    }
}

TEST_F(SoftedgeMask, SeparateChannelsFillTheirOwnBytesBlueFirst) {
    TZRL_SoftedgeMaskConfiguration mask(nullptr, QStringLiteral("Channels"));
    // Ends of the four curves at heights giving 255 (A), 128 (R), 0 (G), 64 (B).
    const struct {
        // The editor mode selects the curve that EndPoint() refers to, so each pass of the loop
        // below changes the end of another channel.
        TZRL_SoftedgeMaskEditorMode Mode;
        float EndY;
    } ends[] = {{smemA, 0.5f}, {smemR, 0.0f}, {smemG, -0.5f}, {smemB, -0.5f + 64.0f / 255.0f}};
    // The blue height is chosen backwards from its byte: (-0.5 + 64/255 + 0.5) * 255 = 64.
    for (const auto& e : ends) {
        mask.SetSoftedgeMaskEditorMode(e.Mode);
        mask.EndPoint()->DestPosition.y = e.EndY;
    }
    mask.SetSoftedgeMaskEditorMode(smemG);
    const uint32_t last = Row(mask.SoftedgeMaskTexels(), 1023);
    uint8_t bytes[4];
    // Copying the texel shows the bytes in memory order, which on a little-endian machine starts
    // with the lowest byte of the value.
    std::memcpy(bytes, &last, 4);
    EXPECT_EQ(64, bytes[0]);  // blue
    EXPECT_EQ(0, bytes[1]);   // green
    EXPECT_EQ(128, bytes[2]); // red
    EXPECT_EQ(255, bytes[3]); // alpha
    // Building the texels needs all four curves, yet the mode chosen before must be in force
    // afterwards, or an editor would go on with the wrong channel.
    EXPECT_EQ(smemG, mask.SoftedgeMaskEditorMode());
    EXPECT_EQ(-0.5f, mask.EndPoint()->DestPosition.y); // the green curve is current again
}

// An in-line point at (0, 0.2) halfway along the default curve: the constant
// weighting doubles its distance from the line between the ends.
TEST_F(SoftedgeMask, MeshTypesPlaceAnInLinePoint) {
    const struct {
        TZRL_MeshCalcType Type;
        float Y;
    } cases[] = {{mctConstantWeighted, 0.4f}, {mctHalfConstantWeighted, 0.2f}, {mctProgressiveWeighted, 0.2f}};
    for (const auto& c : cases) {
        TZRL_SoftedgeMaskConfiguration mask(nullptr, QStringLiteral("Weighted"));
        // InsertPointAfter only links a point into the ring here; the test sets factor, position
        // and control vectors itself.
        TZRL_SoftedgeMaskBezierPoint* p = mask.CurrentCurve().InsertPointAfter(mask.StartPoint());
        p->SourceFactor = 0.5f;
        p->DestPosition = {0, 0.2f, 0};
        p->ControlVectorPrev = p->ControlVectorNext = {1, 0, 0};
        // The straight line between the ends passes through (0, 0) at factor 0.5, so the point
        // lies 0.2 off it. Constant weighting gives 0.4, the other two types pass through the
        // point itself.
        mask.SetSoftedgeMaskType(c.Type);
        const TD3DVector at = mask.CalcSoftedgeMaskVertexFor(0.5f);
        EXPECT_FLOAT_EQ(0.0f, at.x) << int(c.Type);
        EXPECT_FLOAT_EQ(c.Y, at.y) << int(c.Type);
    }
}

// Two points with the same factor leave a segment of zero length, over which no position can be
// interpolated. The curve jumps there instead, from a's -0.3 to b's 0.3.
TEST_F(SoftedgeMask, EqualFactorsSkipTheEmptySegment) {
    TZRL_SoftedgeMaskConfiguration mask(nullptr, QStringLiteral("Equal"));
    TZRL_SoftedgeMaskBezierPoint* a = mask.CurrentCurve().InsertPointAfter(mask.StartPoint());
    TZRL_SoftedgeMaskBezierPoint* b = mask.CurrentCurve().InsertPointAfter(a);
    a->SourceFactor = b->SourceFactor = 0.5f;
    a->DestPosition = {0, -0.3f, 0};
    b->DestPosition = {0, 0.3f, 0};
    a->ControlVectorNext = b->ControlVectorPrev = b->ControlVectorNext = {1, 0, 0};
    // Just above the shared factor the curve leaves the second point.
    EXPECT_NEAR(0.3f, mask.CalcSoftedgeMaskVertexFor(0.5001f).y, 0.001f);
    // At exactly 0.5 the segment that ends in a still answers, so the jump comes only after the
    // shared factor.
    EXPECT_NEAR(-0.3f, mask.CalcSoftedgeMaskVertexFor(0.5f).y, 0.001f);
}

// The factors 0.8, 0.2 and 1.5 are linked in that order and must come out as q, p, r. The start
// and the end keep their places, even though r ends up with the same factor 1 as the end.
TEST_F(SoftedgeMask, SortingMovesALargerFactorBehindTheSmallerOnes) {
    TZRL_SoftedgeMaskConfiguration mask(nullptr, QStringLiteral("Sort"));
    TZRL_SoftedgeMaskBezierScreen& curve = mask.CurrentCurve();
    TZRL_SoftedgeMaskBezierPoint* p = curve.InsertPointAfter(mask.StartPoint());
    TZRL_SoftedgeMaskBezierPoint* q = curve.InsertPointAfter(p);
    TZRL_SoftedgeMaskBezierPoint* r = curve.InsertPointAfter(q);
    p->SourceFactor = 0.8f;
    q->SourceFactor = 0.2f;
    r->SourceFactor = 1.5f; // clamped to 1
    // An impossible factor on the start must not move it; sorting sets it back to 0.
    mask.StartPoint()->SourceFactor = -1;
    curve.SortPoints();
    EXPECT_EQ(0.0f, mask.StartPoint()->SourceFactor);
    EXPECT_EQ(q, mask.StartPoint()->NextPoint);
    EXPECT_EQ(p, q->NextPoint);
    EXPECT_EQ(r, p->NextPoint);
    EXPECT_EQ(mask.EndPoint(), r->NextPoint);
    EXPECT_EQ(1.0f, r->SourceFactor);
    // Checks that each forward link has its matching backward link. The loop ends at the end
    // point, whose NextPoint closes the ring to the start.
    for (auto* x = mask.StartPoint(); x->NextPoint != mask.StartPoint(); x = x->NextPoint)
        EXPECT_EQ(x, x->NextPoint->PrevPoint);
}

// Control vectors of the default ends: linear lengths follow the factor
// distance, the handles sit a quarter along them.
TEST_F(SoftedgeMask, PointCalculationScalesLinearControlVectorsAndPlacesHandles) {
    TZRL_SoftedgeMaskConfiguration mask(nullptr, QStringLiteral("Calc"));
    TZRL_SoftedgeMaskBezierPoint* p = mask.CurrentCurve().InsertPointAfter(mask.StartPoint());
    p->SourceFactor = 0.25f;
    p->DestPosition = {-0.25f, 0, 0};
    p->ControlVectorPrev = {0, 2, 0};
    p->ControlVectorNext = {0, 3, 0};
    // With the linear flags set, the vectors entered above give only the direction. Their lengths
    // 2 and 3 are replaced by the factor distance to the neighbour: 0.25 - 0 = 0.25 backwards and
    // 1 - 0.25 = 0.75 forwards.
    p->ControlVectorPrevLengthLinear = p->ControlVectorNextLengthLinear = true;
    mask.CalculateSoftedgeMaskPoints();
    EXPECT_FLOAT_EQ(0.25f, p->ControlVectorPrev.y);
    EXPECT_FLOAT_EQ(0.75f, p->ControlVectorNext.y);
    EXPECT_FLOAT_EQ(0.75f, p->ControlVectorNextLength);
    // The handle of the previous vector lies on the opposite side of the point, hence the sign:
    // -0.25 * 0.25 = -0.0625. The next one gives 0.75 * 0.25 = 0.1875.
    EXPECT_FLOAT_EQ(-0.0625f, p->MouseControlVectorPrev.y);
    EXPECT_FLOAT_EQ(0.1875f, p->MouseControlVectorNext.y);
    // The start's next vector spans 0.25, the end's previous one 0.75.
    EXPECT_FLOAT_EQ(0.25f, mask.StartPoint()->ControlVectorNextLength);
    EXPECT_FLOAT_EQ(0.75f, mask.EndPoint()->ControlVectorPrevLength);
}

// ---- File -----------------------------------------------------------------------------

TEST_F(SoftedgeMask, MissingFileIsWrittenWithTheDefaultRamp) {
    const QString file = MaskFile(QStringLiteral("Fresh"));
    // Constructing the mask is enough to create the file; nothing here calls Save.
    TZRL_SoftedgeMaskConfiguration mask(nullptr, QStringLiteral("Fresh"));
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QStringLiteral("Fresh"), mask.Name());
    const TZRLIniFile ini(file);
    const QString g = QStringLiteral("KTR_MaskDescription_Global");
    EXPECT_EQ(QStringLiteral("1.01"), ini.ReadString(g, QStringLiteral("Version"), {}));
    // The fallback of -1 is no expected value, so a missing key fails the check instead of passing
    // by its default.
    EXPECT_EQ(1, ini.ReadInteger(g, QStringLiteral("Meshtype"), -1));
    EXPECT_EQ(0, ini.ReadInteger(g, QStringLiteral("SoftedgeMask_EditorMode"), -1));
    const struct {
        const char* Section;
        int Type;
        const char* X;
        const char* Y;
    } points[] = {{"Point_0", 0, "-0.5", "-0.5"}, {"Point_1", 1, "0.5", "0.5"}};
    // Type 0 marks the start and type 1 the end of a curve. A default curve consists of these two
    // alone, so the numbering stops at Point_1.
    for (const auto& p : points) {
        const QString s = QLatin1String(p.Section);
        EXPECT_EQ(p.Type, ini.ReadInteger(s, QStringLiteral("Type"), -1));
        // The positions are read as text, so the number format in the file is checked along with
        // the value.
        EXPECT_EQ(QLatin1String(p.X), ini.ReadString(s, QStringLiteral("PositionX"), {}));
        EXPECT_EQ(QLatin1String(p.Y), ini.ReadString(s, QStringLiteral("PositionY"), {}));
        for (const char* k : {"CVPrevX", "CVNextX", "CVPrevLength", "CVNextLength", "CVsRelative",
                              "CVPrevLengthLinear", "CVNextLengthLinear"})
            EXPECT_EQ(QStringLiteral("1"), ini.ReadString(s, QLatin1String(k), {})) << p.Section << k;
        for (const char* k : {"CVPrevLengthFixed", "CVNextLengthFixed", "CVsSameLength"})
            EXPECT_EQ(QStringLiteral("0"), ini.ReadString(s, QLatin1String(k), {})) << p.Section << k;
    }
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Point_2")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("InnerPoint_0")));
}

// A file with separate channels, in-line points out of order and an
// additional point: read, written under another name, byte for byte the same.
TEST_F(SoftedgeMask, FileReadsAndWritesBackByteExact) {
    // Editor mode 2 makes red the current channel, and the file then carries a curve for each of
    // the four channels.
    QByteArray text = "[KTR_MaskDescription_Global]\r\nVersion=1.01\r\nMeshtype=0\r\nSoftedgeMask_EditorMode=2\r\n";
    // The keys stand in the order in which Save writes them, since the comparison is by bytes.
    // Several values differ from the defaults, such as CVNextLengthFixed=1 and CVNextLength=0.75,
    // so a key that was not read would show up in the copy.
    const auto point = [](const QByteArray& Section, int Type, const QByteArray& Factor, const QByteArray& X,
                          const QByteArray& Y) {
        return "\r\n[" + Section + "]\r\nType=" + QByteArray::number(Type) + "\r\nSourceFactor=" + Factor +
               "\r\nSourcePositionX=0\r\nSourcePositionY=0\r\nSourcePositionZ=0\r\nPositionX=" + X +
               "\r\nPositionY=" + Y +
               "\r\nPositionZ=0\r\nCVPrevX=1\r\nCVPrevY=0\r\nCVPrevZ=0\r\nCVNextX=1\r\nCVNextY=0.25\r\nCVNextZ=0\r\n"
               "CVsRelative=1\r\nCVsSameLength=0\r\nCVPrevLengthFixed=0\r\nCVNextLengthFixed=1\r\n"
               "CVPrevLengthLinear=1\r\nCVNextLengthLinear=0\r\nCVPrevLength=1\r\nCVNextLength=0.75\r\n";
    };
    // Additional points have type 3 and their own sections, with anchors and a CalcType instead of
    // a factor and control vectors.
    const auto inner = [](int N) {
        return "\r\n[InnerPoint_" + QByteArray::number(N) +
               "]\r\nType=3\r\nSourcePositionX=0.25\r\nSourcePositionY=0.5\r\nSourcePositionZ=0\r\nPositionX=0.3\r\n"
               "PositionY=0.6\r\nPositionZ=0\r\nCalcType=1\r\nTopAncor=0.25\r\nBottomAncor=0.75\r\n"
               "LeftAncor=0\r\nRightAncor=0.5\r\n";
    };
    // The curve without a letter comes first, followed by red, green and blue; each has its start,
    // one in-line point and its end.
    for (const QByteArray suffix : {"", "R", "G", "B"}) {
        text += point("Point_" + suffix + "0", 0, "0", "-0.5", "-0.5");
        text += point("Point_" + suffix + "1", 2, "0.25", "-0.25", "0.125");
        text += point("Point_" + suffix + "2", 1, "1", "0.5", "0.5");
        // Additional points carry no channel: the first channel writes them.
        if (suffix.isEmpty())
            text += inner(0);
    }
    text += "\r\n"; // the INI writer ends the file with an empty line
    const QString source = MaskFile(QStringLiteral("Fixture"));
    // The file has to exist before the mask is built, because the constructor would otherwise
    // write a default one under this name.
    WriteMaskBytes(source, text);

    TZRL_SoftedgeMaskConfiguration mask(nullptr, QStringLiteral("Fixture"));
    EXPECT_EQ(smemR, mask.SoftedgeMaskEditorMode());
    EXPECT_EQ(mctConstantWeighted, mask.SoftedgeMaskType());
    ASSERT_NE(nullptr, mask.FirstAdditionalPoint());
    EXPECT_EQ(mapctSmooth, mask.FirstAdditionalPoint()->CalcType);
    EXPECT_FLOAT_EQ(0.125f, mask.StartPoint()->NextPoint->DestPosition.y);
    const QString copy = MaskFile(QStringLiteral("Copy"));
    // Saved without calculating the points first: that would rescale the control vectors marked as
    // linear and change the text.
    ASSERT_TRUE(mask.Save(copy, true));
    EXPECT_EQ(text.toStdString(), ReadMaskBytes(copy).toStdString());

    // Reloading restores the red curve as the current one.
    TZRL_SoftedgeMaskConfiguration again(nullptr, QStringLiteral("Copy"));
    EXPECT_EQ(smemR, again.SoftedgeMaskEditorMode());
}

// Versions below 1.01 load the curve but ignore the stored editor mode, 1.01 takes the mode 4 as
// blue, and 1.02 is not loaded at all, which leaves the default curve and mode.
TEST_F(SoftedgeMask, FileVersionDecidesWhatIsRead) {
    const struct {
        const char* Version;
        bool Loaded;
        TZRL_SoftedgeMaskEditorMode Mode;
    } cases[] = {{"1.0", true, smemRGBA}, {"1.001", true, smemRGBA}, {"1.01", true, smemB}, {"1.02", false, smemRGBA}};
    for (const auto& c : cases) {
        const QString file = MaskFile(QStringLiteral("Versioned"));
        // The plain curve and the blue one both end at y = 0, so the check of the end height works
        // whichever of them is current after loading.
        WriteMaskBytes(file, QByteArray("[KTR_MaskDescription_Global]\r\nVersion=") + c.Version +
                             "\r\nSoftedgeMask_EditorMode=4\r\n[Point_0]\r\nType=0\r\n[Point_1]\r\nType=1\r\n"
                             "PositionY=0\r\n[Point_B0]\r\nType=0\r\n[Point_B1]\r\nType=1\r\nPositionY=0\r\n");
        TZRL_SoftedgeMaskConfiguration mask(nullptr, QStringLiteral("Versioned"));
        EXPECT_EQ(c.Mode, mask.SoftedgeMaskEditorMode()) << c.Version;
        // A loaded curve ends at y 0, the default one at 0.5.
        EXPECT_EQ(c.Loaded ? 0.0f : 0.5f, mask.EndPoint()->DestPosition.y) << c.Version;
    }
}

// Point_1 is an in-line point and no end follows, so the curve is incomplete. It is dropped as a
// whole: the start's stored 0.25 is not kept either, and the in-line point is gone.
TEST_F(SoftedgeMask, CurveWithoutItsEndFallsBackToTheDefaults) {
    WriteMaskBytes(MaskFile(QStringLiteral("Broken")),
               "[KTR_MaskDescription_Global]\r\nVersion=1.01\r\n[Point_0]\r\nType=0\r\nPositionY=0.25\r\n"
               "[Point_1]\r\nType=2\r\nSourceFactor=0.5\r\n");
    TZRL_SoftedgeMaskConfiguration mask(nullptr, QStringLiteral("Broken"));
    EXPECT_EQ(-0.5f, mask.StartPoint()->DestPosition.y);
    EXPECT_EQ(mask.EndPoint(), mask.StartPoint()->NextPoint);
}

// A mask file whose points lie far outside the head: values up to the bound
// are taken as stored; larger ones (1e300 would become an infinite single)
// are refused and the point keeps its default, so the curve stays finite.
TEST_F(SoftedgeMask, ValuesBeyondTheBoundAreRefusedAndTheCurveStaysFinite) {
    // The bound is one million, itself included: -1000000 is kept and 1000001 refused. -3e38 would
    // still fit a single and is refused all the same, so the check is more than one against
    // overflow.
    const struct {
        const char* Value;
        float StartY; // the start point's y as loaded (default -0.5)
    } cases[] = {{"0.25", 0.25f}, {"-1000000", -1e6f}, {"1e300", -0.5f}, {"-3e38", -0.5f}, {"1000001", -0.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        const QByteArray v(c.Value);
        // The same value goes into positions, control vectors and a length at the start, in-line
        // and end points, because the calculation below combines them.
        WriteMaskBytes(MaskFile(QStringLiteral("Far")),
                       "[KTR_MaskDescription_Global]\r\nVersion=1.01\r\n[Point_0]\r\nType=0\r\nPositionY=" + v +
                           "\r\nCVNextX=" + v + "\r\nCVNextLength=" + v +
                           "\r\n[Point_1]\r\nType=2\r\nSourceFactor=0.5\r\nPositionY=" + v + "\r\nCVPrevY=" + v +
                           "\r\n[Point_2]\r\nType=1\r\nPositionY=" + v + "\r\n");
        TZRL_SoftedgeMaskConfiguration mask(nullptr, QStringLiteral("Far"));
        EXPECT_EQ(c.StartY, mask.StartPoint()->DestPosition.y);
        // The calculation scales vectors and derives handles, so a value that was finite in the
        // file could still grow out of range here.
        mask.CalculateSoftedgeMaskPoints();
        for (const TZRL_SoftedgeMaskBezierPoint* p = mask.StartPoint(); p; p = p->NextPoint) {
            EXPECT_TRUE(std::isfinite(p->DestPosition.x) && std::isfinite(p->DestPosition.y) &&
                        std::isfinite(p->ControlVectorNext.x) && std::isfinite(p->ControlVectorPrev.y))
                << p->DestPosition.x << " " << p->DestPosition.y;
            // The points are linked in a ring, so the walk has to stop at the end point itself.
            if (p == mask.EndPoint())
                break;
        }
    }
}

// The second argument of Load decides about the name. With true only the curve is read and the
// mask keeps its file; with false it also takes the file's base name, but as a file inside the
// mask folder.
TEST_F(SoftedgeMask, LoadingMovesTheNameIntoTheMaskFolderUnlessContentOnly) {
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/Edge") + SoftedgeMaskFileType().Ending;
    {
        // Building the writer also creates an "Edge" file in the mask folder, with the default end
        // height of 0.5. The 0 set below goes only into the outside file, so finding 0 at the end
        // proves which of the two was read.
        TZRL_SoftedgeMaskConfiguration writer(nullptr, QStringLiteral("Edge"));
        writer.EndPoint()->DestPosition.y = 0;
        ASSERT_TRUE(writer.Save(outside, true));
    }
    TZRL_SoftedgeMaskConfiguration mask(nullptr, QStringLiteral("Other"));
    const QString before = mask.FileName();
    ASSERT_TRUE(mask.Load(outside, true));
    EXPECT_EQ(before, mask.FileName());
    ASSERT_TRUE(mask.Load(outside, false));
    EXPECT_EQ(MaskFile(QStringLiteral("Edge")), mask.FileName());
    EXPECT_EQ(QStringLiteral("Edge"), mask.Name());
    EXPECT_EQ(0.0f, mask.EndPoint()->DestPosition.y);
}

// ---- Manager --------------------------------------------------------------------------

// The fake renderer's mask lookups go to the mask manager under test.
class TMaskRenderer final : public TFakeMultiheadRenderer {
public:
    // Set by the fixture once the manager exists and cleared before it is destroyed; in between
    // lookups reach the manager, otherwise they return null.
    TZRL_SoftedgeMaskConfiguration_Manager* Masks = nullptr;
    TZRL_SoftedgeMaskConfiguration* GetSoftedgeMaskByName(const QString& Name) override {
        MaskLookups << Name;
        return Masks ? Masks->GetSoftedgeMaskByName(Name) : nullptr;
    }
};

// Connects both managers and the renderer in a circle: the mask manager takes the names from the
// rendered preset, and the renderer passes mask lookups back to the mask manager.
class SoftedgeMaskManager : public ::testing::Test {
protected:
    TMaskRenderer Renderer;
    TShowModelScope ShowModel;
    std::unique_ptr<TZRL_MultiAdapterPresentationConfiguration_Preset_Manager> Presets;
    std::unique_ptr<TZRL_SoftedgeMaskConfiguration_Manager> Masks;

    void SetUp() override {
        ClearPresetFolder();
        ClearMaskFolder();
        // The preset manager comes first, because the mask manager is given a pointer to it.
        Presets = std::make_unique<TZRL_MultiAdapterPresentationConfiguration_Preset_Manager>(&Renderer, true,
                                                                                              QString());
        Masks = std::make_unique<TZRL_SoftedgeMaskConfiguration_Manager>(&Renderer, Presets.get());
        Renderer.Masks = Masks.get();
    }
    void TearDown() override {
        // Taken apart in reverse order: first the renderer's way to the masks, then the masks, and
        // last the presets they point to.
        Renderer.Masks = nullptr;
        Masks.reset();
        Presets.reset();
    }
    // Two heads of the rendered preset naming masks for some sides.
    void NameMasks(std::initializer_list<std::tuple<int, TZRL_ViewportSoftedgeArea, const char*>> Names) {
        // The names are only entered here; no mask is looked up until a test asks for one by head
        // and side. The count is set first, so that both head configurations exist.
        TZRL_MultiAdapterPresentationConfiguration_Preset* rendered = Presets->CurrentPreset_Rendered();
        ASSERT_NE(nullptr, rendered);
        rendered->SetAdaptersCount(2);
        ASSERT_EQ(2, rendered->GetAdaptersCount());
        for (const auto& [head, area, name] : Names)
            rendered->GetAdapterConfig(head)->SoftedgeMaskName[area] = QLatin1String(name);
    }
};

// A name is reduced to its base name before the lookup: folder, ending and upper or lower case
// make no difference, and an empty name means "Default". All five spellings therefore share one
// loaded mask.
TEST_F(SoftedgeMaskManager, NamesOfOneFileGiveOneMask) {
    TZRL_SoftedgeMaskConfiguration* def = Masks->GetSoftedgeMaskByName(QString());
    ASSERT_NE(nullptr, def);
    for (const QString& name : {QStringLiteral("Default"), QStringLiteral("DEFAULT"), MaskFile(QStringLiteral("Default")),
                                QStringLiteral("/no/such/folder/Default.txt")})
        EXPECT_EQ(def, Masks->GetSoftedgeMaskByName(name)) << name.toStdString();
    EXPECT_EQ(1, Masks->LoadedSoftedgeMaskCount());
    EXPECT_TRUE(QFileInfo::exists(MaskFile(QStringLiteral("Default"))));
    // A path outside the mask folder names the file of that name inside it.
    QTemporaryDir elsewhere;
    // The lookup creates the file in the mask folder and writes nothing to the folder named in the
    // path.
    TZRL_SoftedgeMaskConfiguration* left = Masks->GetSoftedgeMaskByName(elsewhere.path() + QStringLiteral("/Left"));
    ASSERT_NE(nullptr, left);
    EXPECT_EQ(MaskFile(QStringLiteral("Left")), left->FileName());
    EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + QStringLiteral("/Left") + SoftedgeMaskFileType().Ending));
}

TEST_F(SoftedgeMaskManager, NamesOfFilesAndTheAvailableList) {
    EXPECT_EQ(QStringLiteral("Left"), TZRL_SoftedgeMaskConfiguration_Manager::FileNameToSoftedgeMaskName(
                                          MaskFile(QStringLiteral("Left"))));
    EXPECT_EQ(QString(), TZRL_SoftedgeMaskConfiguration_Manager::FileNameToSoftedgeMaskName(QString()));
    QStringList list{QStringLiteral("kept")};
    // The last argument decides whether the list is cleared first. With false the entry "kept"
    // stays in front; with true it is gone in the second call below.
    Masks->AddAvailableSoftedgeMasksToStrings(&list, true, false);
    // No mask file exists yet, so "Default" is offered alone. Once "b" and "A" have files it is no
    // longer listed.
    EXPECT_EQ((QStringList{QStringLiteral("kept"), QStringLiteral("Default")}), list);
    Masks->GetSoftedgeMaskByName(QStringLiteral("b"));
    Masks->GetSoftedgeMaskByName(QStringLiteral("A"));
    // Taken after both lookups, so the step of one counted below belongs to refreshing the list,
    // not to creating the masks.
    const int32_t tag = Masks->LastChangeTAG();
    Masks->AddAvailableSoftedgeMasksToStrings(&list, true, true);
    EXPECT_EQ((QStringList{QStringLiteral("A"), QStringLiteral("b")}), list);
    EXPECT_EQ(tag + 1, Masks->LastChangeTAG());
    // Indexes on either side of the valid range give an empty name: -1, and the count itself,
    // which is one past the last entry.
    EXPECT_EQ(QString(), Masks->GetAvailableSoftedgeMaskName(-1));
    EXPECT_EQ(QString(), Masks->GetAvailableSoftedgeMaskName(Masks->AvailableSoftedgeMaskCount()));
}

TEST_F(SoftedgeMaskManager, HeadsGetTheirSidesMasksAndLetGoWhenAFileArrives) {
    // "Blend" and "blend" name the same mask, so three sides on two heads share it. The bottom of
    // head 1 has another one, to show later which sides let go.
    NameMasks({{0, vsaRight, "Blend"}, {1, vsaLeft, "blend"}, {1, vsaTop, "Blend"}, {1, vsaBottom, "Other"}});
    TZRL_SoftedgeMaskConfiguration* blend = Masks->GetSoftedgeMaskByHead(0, vsaRight);
    ASSERT_NE(nullptr, blend);
    EXPECT_EQ(blend, Masks->GetSoftedgeMaskByHead(1, vsaLeft));
    EXPECT_EQ(blend, Masks->GetSoftedgeMaskByHead(1, vsaTop));
    EXPECT_NE(blend, Masks->GetSoftedgeMaskByHead(1, vsaBottom));
    // This side was given no name and so falls back to the default mask.
    EXPECT_EQ(QStringLiteral("Default"), Masks->GetSoftedgeMaskByHead(0, vsaLeft)->Name());
    EXPECT_EQ(0, Renderer.RenderingHolds.load());

    // A new file of the mask arrives: read once, the three sides look it up again.
    {
        // The writer has a name of its own, and only its Save replaces the file of "Blend". The
        // loaded mask knows nothing of that yet and still ends at 0.5.
        TZRL_SoftedgeMaskConfiguration writer(nullptr, QStringLiteral("Incoming"));
        writer.EndPoint()->DestPosition.y = 0;
        ASSERT_TRUE(writer.Save(MaskFile(QStringLiteral("Blend")), true));
    }
    EXPECT_EQ(0.5f, blend->EndPoint()->DestPosition.y);
    // The update reads the new file into the existing mask object, so the pointer held in blend
    // stays the right one and now shows the height 0.
    ASSERT_TRUE(Masks->UpdateSoftedgeMaskIfUsed(MaskFile(QStringLiteral("Blend"))));
    EXPECT_EQ(0.0f, blend->EndPoint()->DestPosition.y);
    auto* rendered = Presets->CurrentPreset_Rendered();
    // The sides that used this mask lose their stored assignment, which makes the next lookup by
    // head find it again. The side with "Other" keeps its own.
    EXPECT_EQ(nullptr, rendered->GetAdapterConfig(0)->SoftedgeMaskActuallyAssignedConfiguration[vsaRight]);
    EXPECT_EQ(nullptr, rendered->GetAdapterConfig(1)->SoftedgeMaskActuallyAssignedConfiguration[vsaLeft]);
    EXPECT_EQ(nullptr, rendered->GetAdapterConfig(1)->SoftedgeMaskActuallyAssignedConfiguration[vsaTop]);
    EXPECT_NE(nullptr, rendered->GetAdapterConfig(1)->SoftedgeMaskActuallyAssignedConfiguration[vsaBottom]);
    EXPECT_EQ(blend, Masks->GetSoftedgeMaskByHead(1, vsaLeft));

    const int loaded = Masks->LoadedSoftedgeMaskCount();
    // A file whose mask is not loaded is left alone: the call returns false, loads nothing and,
    // unlike a lookup by name, creates no file.
    EXPECT_FALSE(Masks->UpdateSoftedgeMaskIfUsed(MaskFile(QStringLiteral("Unused"))));
    EXPECT_EQ(loaded, Masks->LoadedSoftedgeMaskCount());
    EXPECT_FALSE(QFileInfo::exists(MaskFile(QStringLiteral("Unused"))));

    // No mask is loaded after this call, so the pointers fetched above are not used again.
    Masks->UnloadSoftedgeMasks();
    EXPECT_EQ(0, Masks->LoadedSoftedgeMaskCount());
    EXPECT_EQ(0, Renderer.RenderingHolds.load());
}

} // namespace
