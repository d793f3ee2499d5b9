/*
 * Paints small synthetic BGRA pictures, runs them through a TCapturedObjectList and checks the
 * blobs it reports. A test lights pixels in a TCoPicture, hands it over with Into, then reads the
 * objects, the counters or the message texts. The list remembers the blobs of the frame before, so
 * tests on IDs and LiveTime feed two pictures to one list, while independent cases build a fresh
 * list each. Settings are written before the first frame. Objects come in row order from the top,
 * which many expectations rely on.
 */
#include "interactivity/ZRL_CapturedObjects.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace marlith {

namespace {

// A black BGRA picture of 200 × 200 pixels (pixel steps of 0.005, half the
// default object delta).
struct TCoPicture {
    // The buffer size and the scale in Column and Row are written as 200, not taken from W and H,
    // so a change of the picture size has to touch all of them.
    int32_t W = 200, H = 200;
    std::vector<uint8_t> Bits = std::vector<uint8_t>(size_t(200 * 200 * 4), 0);
    // X runs from -0.5 at column 0, so 0.25 gives (0.25 + 0.5) * 200 = column 150. An X of 0.5
    // would give 200, one past the last column.
    static int Column(double X) { return int(std::lround((X + 0.5) * 200)); }
    // Y points upwards while rows count downwards: 0.25 gives (0.5 - 0.25) * 200 = row 50, and 0.5
    // is the top row 0.
    static int Row(double Y) { return int(std::lround((0.5 - Y) * 200)); }
    // Lights the pixel nearest to the picture point (X, Y) in its first
    // byte (blue), or only in its other bytes.
    void Lit(double X, double Y, bool Blue = true) { LitPixel(Column(X), Row(Y), Blue); }
    // C and R must lie within 0 .. 199, as nothing here checks them.
    void LitPixel(int C, int R, bool Blue = true) {
        uint8_t* p = &Bits[size_t((R * W + C) * 4)];
        if (Blue)
            p[0] = 200;
        else
            p[1] = p[2] = p[3] = 255;
    }
    // Every pixel from (X0, Y1) to (X1, Y0), corners included.
    void Rect(double X0, double Y0, double X1, double Y1) {
        // The upper edge Y1 has the smaller row number, so the loop starts there. Rect(-0.1, -0.1,
        // 0.0, 0.0) lights rows 100 to 120 and columns 80 to 100, which is 21 * 21 = 441 pixels.
        for (int r = Row(Y1); r <= Row(Y0); ++r)
            for (int c = Column(X0); c <= Column(X1); ++c)
                LitPixel(c, r);
    }
    bool Into(TCapturedObjectList& L) const { return L.ProcessFrameBGRA(Bits.data(), W, H, W * 4); }
};

// Keeps the list's own order, so a comparison checks both which IDs exist and which blob holds
// which.
std::vector<int32_t> CoIDs(const TCapturedObjectList& L) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < L.Count(); ++i)
        ids.push_back(L.Object(i).ID);
    return ids;
}

} // namespace

TEST(CapturedObjects, OneLitPixelIsABlobOfItsOwn) {
    TCapturedObjectList list;
    TCoPicture picture;
    picture.Lit(0.0, 0.25);
    ASSERT_TRUE(picture.Into(list));
    ASSERT_EQ(list.Count(), 1);
    const TCapturedObject o = list.Object(0);
    // A fresh list numbers from 0, and LiveTime already counts the frame in which the blob
    // appears.
    EXPECT_EQ(o.ID, 0);
    EXPECT_EQ(o.LiveTime, 1);
    EXPECT_EQ(o.NumPixels, 1);
    // The size is the distance between the outermost pixel positions, without the width of a
    // pixel, so a single pixel measures 0.
    EXPECT_EQ(o.SizeX, 0.0f);
    EXPECT_EQ(o.SizeY, 0.0f);
    EXPECT_FLOAT_EQ(o.CenterX, 0.0f);
    EXPECT_FLOAT_EQ(o.CenterY, 0.25f);
    // Only the first byte counts.
    TCapturedObjectList other;
    TCoPicture unlit;
    unlit.Lit(0.0, 0.25, false);
    ASSERT_TRUE(unlit.Into(other));
    EXPECT_EQ(other.Count(), 0);
    // A line of 200 pixels needs 800 bytes. With 799 the frame is refused by the return value.
    EXPECT_FALSE(other.ProcessFrameBGRA(unlit.Bits.data(), 200, 200, 799)) << "a line shorter than the width";
}

TEST(CapturedObjects, PixelsWithinTheObjectDeltaMerge) {
    struct TCase {
        const char* Name;
        double SecondX;
        float Delta;
        int32_t Blobs;
    } cases[] = {
        {"neighbours", 0.005, 0.01f, 1},
        {"three pixels apart", 0.015, 0.01f, 2},
        {"three pixels apart, wider delta", 0.015, 0.05f, 1},
    };
    // The second speck lies one or three pixel steps to the right. A gap of 0.015 exceeds the
    // delta of 0.01 and leaves two blobs, while a delta of 0.05 bridges it although the pixels
    // between stay dark.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCapturedObjectList list;
        list.Settings.MaxDelta_Object = c.Delta;
        TCoPicture picture;
        picture.Lit(0.0, 0.0);
        picture.Lit(c.SecondX, 0.0);
        ASSERT_TRUE(picture.Into(list));
        EXPECT_EQ(list.Count(), c.Blobs);
        if (c.Blobs == 1) {
            EXPECT_EQ(list.Object(0).NumPixels, 2);
            // The merged blob spans exactly the distance of its two pixels, 0.005 or 0.015.
            EXPECT_NEAR(list.Object(0).SizeX, c.SecondX, 1e-6);
        }
    }
}

TEST(CapturedObjects, SizeFilterCountsWhatItDrops) {
    TCapturedObjectList list;
    // Against the range 0.03 to 0.2, the single pixel has size 0, the middle square measures 0.1
    // by 0.1 and the last rectangle 0.35 by 0.25. Dropped blobs leave the list and show up only in
    // the two counters.
    list.Settings.ObjectSize_Min = 0.03f;
    list.Settings.ObjectSize_Max = 0.2f;
    TCoPicture picture;
    picture.Lit(-0.4, 0.4);                // too small
    picture.Rect(-0.1, -0.1, 0.0, 0.0);    // kept
    picture.Rect(0.1, -0.45, 0.45, -0.2);  // too big
    ASSERT_TRUE(picture.Into(list));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.FilteredOut_ToSmall(), 1);
    EXPECT_EQ(list.FilteredOut_ToBig(), 1);
    EXPECT_NEAR(list.Object(0).CenterX, -0.05, 1e-6);
}

TEST(CapturedObjects, ABlobKeepsItsIDWhileItMovesLessThanTheDistance) {
    struct TCase {
        const char* Name;
        double Step;
        int32_t LiveTime;
    } cases[] = {{"near", 0.05, 2}, {"far", 0.2, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCapturedObjectList list;
        TCoPicture first;
        first.Lit(-0.3, 0.0);
        first.Lit(0.3, 0.3);
        ASSERT_TRUE(first.Into(list));
        // The speck at y 0.3 was lit second but lies in the higher row, so it gets ID 0 and the
        // one that will move gets ID 1.
        ASSERT_EQ(CoIDs(list), (std::vector<int32_t>{0, 1}));
        TCoPicture second;
        second.Lit(-0.3 + c.Step, 0.0);
        second.Lit(0.3, 0.3);
        ASSERT_TRUE(second.Into(list));
        ASSERT_EQ(list.Count(), 2);
        // Row order: the blob at y 0.3 comes first.
        EXPECT_EQ(list.Object(0).LiveTime, 2);
        EXPECT_EQ(list.Object(1).LiveTime, c.LiveTime);
        // The ID is 1 in both cases: after the far step the old blob is gone and its number is
        // free for the new one. LiveTime alone tells a followed blob from a new one.
        EXPECT_EQ(list.Object(1).ID, 1);
    }
}

TEST(CapturedObjects, FewBlobsTakeTheFirstCandidateManyTheNearest) {
    struct TCase {
        const char* Name;
        bool Fourth;
        std::vector<int32_t> IDs; // in row order: far candidate, near candidate, [other]
    } cases[] = {
        {"three in the list: first candidate", false, {0, 1}},
        {"four or more: nearest", true, {2, 0, 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCapturedObjectList list;
        TCoPicture first;
        first.Lit(0.0, 0.0);
        // This speck stands still in both frames and keeps its own ID 1. It is there to raise the
        // number of blobs, which changes how candidates are chosen.
        if (c.Fourth)
            first.Lit(-0.4, -0.4);
        ASSERT_TRUE(first.Into(list));
        TCoPicture second;
        // Both specks are close enough to follow the old blob at the origin: this one is about
        // 0.094 away, the next 0.02. Taking the first candidate gives it ID 0. Taking the nearest
        // gives ID 0 to the other speck, and this one becomes new with ID 2.
        second.Lit(0.08, 0.05); // earlier row, farther
        second.Lit(0.02, 0.0);  // nearer
        if (c.Fourth)
            second.Lit(-0.4, -0.4);
        ASSERT_TRUE(second.Into(list));
        EXPECT_EQ(CoIDs(list), c.IDs);
    }
}

TEST(CapturedObjects, ReassigningGivesTheGoneBlobsIDToTheLast) {
    for (const bool reassign : {false, true}) {
        SCOPED_TRACE(reassign ? "re-assign" : "keep");
        TCapturedObjectList list;
        list.Settings.ReAssignIDs = reassign;
        TCoPicture first;
        first.Lit(0.0, 0.3);
        first.Lit(0.0, 0.0);
        first.Lit(0.0, -0.3);
        ASSERT_TRUE(first.Into(list));
        ASSERT_EQ(CoIDs(list), (std::vector<int32_t>{0, 1, 2}));
        TCoPicture second;
        second.Lit(0.0, 0.0);
        second.Lit(0.0, -0.3);
        ASSERT_TRUE(second.Into(list));
        // The top blob with ID 0 is gone. Without re-assigning, the survivors keep 1 and 2 and
        // leave a gap. With it, the last blob changes from 2 to 0, so the IDs in use are 0 and 1
        // again, while the list order stays by row.
        EXPECT_EQ(CoIDs(list), reassign ? (std::vector<int32_t>{1, 0}) : (std::vector<int32_t>{1, 2}));
    }
}

TEST(CapturedObjects, ABlackFrameSendsNothingAndTheMessagesEqualTheFixture) {
    TCapturedObjectList list;
    TCoPicture picture;
    picture.Rect(-0.2, 0.1, -0.1, 0.15);
    picture.Lit(0.25, -0.25);
    ASSERT_TRUE(picture.Into(list));
    QStringList messages, info;
    list.BuildSendingStringList(messages, info, 200 * 200);
    QFile f(QStringLiteral(MARLITH_FIXTURES_DIR "/interactivity/capture_blob_messages.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    // Skipping empty parts drops the piece after a final line break, which would otherwise count
    // as an extra expected message.
    const QStringList expected = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(messages + info, expected) << (messages + info).join(QLatin1Char('\n')).toStdString();

    const TCoPicture black;
    ASSERT_TRUE(black.Into(list));
    // The two lists still hold the texts of the first picture, so finding them empty afterwards
    // shows that the builder clears what it is given.
    list.BuildSendingStringList(messages, info, 200 * 200);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(info.isEmpty());
    EXPECT_EQ(list.Count(), 0);
}

// A picture of specks, every fourth pixel lit in rows and columns (steps of
// 0.02, twice the object delta): 2500 specks make at most CaptureMaxBlobs
// blobs, the pixels beyond them are counted, and the IDs stay 0 .. max − 1.
// The next frame of the same picture keeps them, a black one ends them.
TEST(CapturedObjects, ManySpecksMakeAtMostTheBlobLimit) {
    TCapturedObjectList list;
    TCoPicture specks;
    int32_t lit = 0;
    for (int r = 0; r < specks.H; r += 4)
        for (int c = 0; c < specks.W; c += 4) {
            specks.LitPixel(c, r);
            ++lit;
        }
    // Guards the test itself: with a limit of 2500 or more nothing would be left out and the
    // checks below would prove nothing.
    ASSERT_GT(lit, CaptureMaxBlobs);
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(specks.Into(list));
        ASSERT_EQ(list.Count(), CaptureMaxBlobs);
        // Each speck is a single pixel, so the number of pixels left out equals the number of
        // specks left out. The second pass expects the same figure, so the counter starts anew
        // with each frame.
        EXPECT_EQ(list.LeftOut_TooMany(), lit - CaptureMaxBlobs);
        std::vector<int32_t> ids = CoIDs(list);
        // List order need not be ID order. Once sorted, the IDs must be exactly 0, 1, 2 and so on,
        // which rules out both gaps and duplicates.
        std::sort(ids.begin(), ids.end());
        for (int32_t i = 0; i < CaptureMaxBlobs; ++i)
            ASSERT_EQ(ids[size_t(i)], i);
        QStringList messages, info;
        list.BuildSendingStringList(messages, info, int64_t(specks.W) * specks.H);
        EXPECT_EQ(messages.size(), CaptureMaxBlobs);
    }
    ASSERT_TRUE(TCoPicture().Into(list));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.LeftOut_TooMany(), 0);
}

// Blobs on the picture's edges: the corner pixels and a full-width line at
// the bottom give their exact picture coordinates.
TEST(CapturedObjects, BlobsAtTheEdgesKeepTheirCoordinates) {
    TCapturedObjectList list;
    TCoPicture picture;
    picture.LitPixel(0, 0);
    picture.LitPixel(picture.W - 1, 0);
    for (int c = 0; c < picture.W; ++c)
        picture.LitPixel(c, picture.H - 1);
    ASSERT_TRUE(picture.Into(list));
    ASSERT_EQ(list.Count(), 3);
    // The last column lies one pixel step short of the right edge, at 199 / 200 - 0.5 = 0.495 on
    // the scale of Column. The bottom row mirrors this in Y.
    const float right = CapturePictureX(picture.W - 1, picture.W);
    const float bottom = CapturePictureY(picture.H - 1, picture.H);
    struct Row {
        float MinX, MaxX, MinY, MaxY;
        int32_t Pixels;
    };
    // In row order: top left corner, top right corner, then the bottom line with its 200 pixels.
    const Row rows[] = {{-0.5f, -0.5f, 0.5f, 0.5f, 1}, {right, right, 0.5f, 0.5f, 1}, {-0.5f, right, bottom, bottom, 200}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TCapturedObject o = list.Object(i);
        EXPECT_FLOAT_EQ(o.MinX, rows[i].MinX);
        EXPECT_FLOAT_EQ(o.MaxX, rows[i].MaxX);
        EXPECT_FLOAT_EQ(o.MinY, rows[i].MinY);
        EXPECT_FLOAT_EQ(o.MaxY, rows[i].MaxY);
        // The centre is the middle of the extent, so the bottom line is centred at (-0.5 + 0.495)
        // / 2 = -0.0025 and not at 0.
        EXPECT_FLOAT_EQ(o.CenterX, (rows[i].MinX + rows[i].MaxX) / 2);
        EXPECT_EQ(o.NumPixels, rows[i].Pixels);
    }
}

} // namespace marlith
