// Tag lists, the style stack and 3D text layout with made-up letter metrics:
// every letter advances 1 (W advances 2), the line height is 1.

#include "render/devices/ZRL_Renderer_Types_DeviceStatus.h"
#include "render/fonts/ZRL_SurfaceFont_Layout.h"

#include <gtest/gtest.h>
#include <map>
#include <vector>

using namespace marlith;

namespace {

bool SameColor(const D3DCOLORVALUE& A, const D3DCOLORVALUE& B) {
    return std::abs(A.r - B.r) < 1e-6f && std::abs(A.g - B.g) < 1e-6f && std::abs(A.b - B.b) < 1e-6f &&
           std::abs(A.a - B.a) < 1e-6f;
}

struct TTagListCase {
    const char* List;
    double DefaultScale;
    int Tags;
    // Tag 0 (when there is one): name, scale, offset up, offset down, green.
    const char* Name;
    double Scale, Up, Down;
    float Green;
};

TEST(SurfaceFontTagList, LinesBecomeDefaultStyleAndTags) {
    const TTagListCase cases[] = {
        // The three-line example: Note takes its offsets from the default.
        {"[Default]@1;0;0;1;1;1;1\nTitle@2;0.5;0.25;1;0.8;0;1\r\nNote@CDATA;0.7;;;0.6;0.6;0.6;1", 1.0, 2, "Title", 2.0,
         0.5, 0.25, 0.8f},
        // Only a default line: no tags at all.
        {"[Default]@2;0.1;0.2;0.5;0.5;0.5;1", 2.0, 0, nullptr, 0, 0, 0, 0},
        // Only the scale given: the rest from the "[Default]" line.
        {"[Default]@0.5;0.3;0.4;1;0.25;1;1\nBig@3", 0.5, 1, "Big", 3.0, 0.3, 0.4, 0.25f},
        // No "[Default]": the built-in default (scale 1, offsets 0, white).
        {"Big@3;x;;", 1.0, 1, "Big", 3.0, 0.0, 0.0, 1.0f},
        // Endless numbers and ones no float holds count as none.
        {"Big@nan;inf;-inf;1;1e39", 1.0, 1, "Big", 1.0, 0.0, 0.0, 1.0f},
        {"", 1.0, 0, nullptr, 0, 0, 0, 0},
        // A line without "@" is an entry that never matches.
        {"NoAt\n", 1.0, 1, "", 1.0, 0.0, 0.0, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.List);
        TZRL_SurfaceFont_TextStyle def;
        def.TextScale = 9; // overwritten
        TZRL_SurfaceFont_XMLFormatData tags;
        ZRL_SurfaceFont_ParseTagList(QString::fromUtf8(c.List), def, tags);
        EXPECT_DOUBLE_EQ(def.TextScale, c.DefaultScale);
        ASSERT_EQ(tags.Count(), c.Tags);
        if (c.Tags == 0)
            continue;
        EXPECT_EQ(tags.GetTag(0), QString::fromUtf8(c.Name));
        EXPECT_DOUBLE_EQ(tags.GetTagTextScale(0), c.Scale);
        EXPECT_DOUBLE_EQ(tags.GetTagTextLineOffsetUp(0), c.Up);
        EXPECT_DOUBLE_EQ(tags.GetTagTextLineOffsetDown(0), c.Down);
        EXPECT_FLOAT_EQ(tags.GetTagTextColor(0).g, c.Green);
    }
}

TEST(SurfaceFontTagList, StoreAnswersDefaultsOutsideItsRange) {
    TZRL_SurfaceFont_XMLFormatData tags;
    tags.SetCount(1);
    tags.SetTag(0, QStringLiteral("T"));
    tags.SetTag(5, QStringLiteral("X"));
    EXPECT_EQ(tags.StartTag(0), QStringLiteral("T>"));
    EXPECT_EQ(tags.EndTag(0), QStringLiteral("/T>"));
    EXPECT_DOUBLE_EQ(tags.GetTagTextScale(0), 0.0); // new entries start empty
    EXPECT_DOUBLE_EQ(tags.GetTagTextScale(-1), 1.0);
    EXPECT_TRUE(SameColor(tags.GetTagTextColor(3), D3DCOLORVALUE{1, 1, 1, 1}));
    tags.SetCount(-2);
    EXPECT_EQ(tags.Count(), 1);

    TZRL_SurfaceFont_TextStyle def;
    def.TextScale = 4;
    TZRL_SurfaceFont_TextStyle_Stack stack(&def);
    TZRL_SurfaceFont_TextStyle a;
    a.TextScale = 2;
    stack.AddToStack(a);
    auto copy = stack.CloneFrom();
    EXPECT_DOUBLE_EQ(stack.RemoveFromStack().TextScale, 4.0);
    EXPECT_DOUBLE_EQ(stack.RemoveFromStack().TextScale, 4.0); // empty: the default again
    EXPECT_DOUBLE_EQ(copy.GetTextStyle().TextScale, 2.0);
}

// ---------------------------------------------------------------------------

struct TDrawn {
    char16_t Letter;
    float X, Y, Scale;
    int Pass;
    D3DCOLORVALUE Color;
};

class TRecordingSink final : public TZRL_SurfaceFont_LayoutSink {
public:
    void SetStyleColor(const D3DCOLORVALUE& C) override { Color = C; }
    HRESULT DrawLetter(const TZRL_SurfaceFont_LetterPlacement& L) override {
        Drawn.push_back({L.Letter, L.X, L.Y, L.TextScale, L.Pass, Color});
        return FailAt == int(Drawn.size()) ? E_FAIL : S_OK;
    }
    D3DCOLORVALUE Color{1, 1, 1, 1};
    std::vector<TDrawn> Drawn;
    int FailAt = -1;
    QString Letters() const {
        QString s;
        for (const auto& d : Drawn)
            s += QChar(d.Letter);
        return s;
    }
};

class TFakeMetrics {
public:
    TFakeMetrics() {
        for (char16_t c : u"ABCDEFGHIJKLMNOPQRSTUVXYZ-<>/") 
            if (c)
                FLetters[c] = {1.0f, true};
        FLetters[u'W'] = {2.0f, true};
        FLetters[u' '] = {1.0f, false};
    }
    TZRL_SurfaceFont_LetterLookup Lookup() const {
        return [this](char16_t C) -> const TZRL_SurfaceFont_LayoutLetter* {
            auto it = FLetters.find(C);
            return it == FLetters.end() ? nullptr : &it->second;
        };
    }

private:
    std::map<char16_t, TZRL_SurfaceFont_LayoutLetter> FLetters;
};

struct TLayout {
    TZRL_SurfaceFont_LayoutInput In;
    TZRL_SurfaceFont_XMLFormatData Tags;
    TZRL_SurfaceFont_Extents Extents;
    TFakeMetrics Metrics;
    TRecordingSink Sink;
    TLayout() {
        In.Settings.LineHeight = 1.0f;
        In.Settings.BaseLineY = 0.8f;
        In.Settings.AlignX = sfaxLeftAligned;
        In.Settings.AlignY = sfayBottomAligned;
        In.Tags = &Tags;
    }
    void SetTags(const char* List) { ZRL_SurfaceFont_ParseTagList(QString::fromUtf8(List), In.DefaultStyle, Tags); }
    HRESULT Run(const QString& Text) {
        In.Text = Text;
        Sink.Drawn.clear();
        return ZRL_SurfaceFont_Layout(In, Metrics.Lookup(), Extents, Sink);
    }
};

const char* const TwoTags = "B@2;0;0;1;0;0;1\nI@3;0;0;0;1;0;1";

struct TMarkupCase {
    const char* Tags;
    const char* Text;
    const char* Drawn;
    // Scale and y of the first and the last drawn letter.
    float FirstScale, FirstY, LastScale, LastY;
};

TEST(SurfaceFontLayout, TagsChangeScaleAndNestAndVanish) {
    const TMarkupCase cases[] = {
        // The tag's style for X, the default for Y; any end tag closes.
        // A line keeps its top when its height changes.
        {TwoTags, "<B>X</B>Y", "XY", 2, -1, 1, 0},
        {TwoTags, "<B>X</I>Y", "XY", 2, -1, 1, 0},
        // Nested: the inner end tag returns to the outer style.
        {TwoTags, "<B><I>X</I>Y", "XY", 3, -2, 2, -1},
        // A tag left open by the text does not leak into the next call.
        {TwoTags, "<B>X", "X", 2, -1, 2, -1},
        // Undefined and nested constructs vanish with what they enclose.
        {TwoTags, "<U>X", "X", 1, 0, 1, 0},
        {TwoTags, "<a<b>c>X", "X", 1, 0, 1, 0},
        // Without tags "<" is an ordinary letter.
        {"[Default]@1", "<B>X", "<B>X", 1, 0, 1, 0},
        // A tag right before a line break moves down once and keeps it.
        {TwoTags, "<B>\nX", "X", 2, -2, 2, -2},
        // A line feed behind an unknown construct still breaks the line.
        {TwoTags, "A<U>\nX", "AX", 1, 0, 1, -1},
        {"", "X\nY", "XY", 1, 0, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TLayout l;
        l.SetTags(c.Tags);
        ASSERT_EQ(l.Run(QString::fromUtf8(c.Text)), S_OK);
        const std::vector<TDrawn> first = l.Sink.Drawn;
        ASSERT_EQ(l.Run(QString::fromUtf8(c.Text)), S_OK); // from the stored extents
        ASSERT_EQ(first.size(), l.Sink.Drawn.size());
        for (size_t k = 0; k < first.size(); ++k)
            EXPECT_FLOAT_EQ(first[k].Y, l.Sink.Drawn[k].Y);
        EXPECT_EQ(l.Sink.Letters(), QString::fromUtf8(c.Drawn));
        ASSERT_FALSE(l.Sink.Drawn.empty());
        EXPECT_FLOAT_EQ(l.Sink.Drawn.front().Scale, c.FirstScale);
        EXPECT_FLOAT_EQ(l.Sink.Drawn.front().Y, c.FirstY);
        EXPECT_FLOAT_EQ(l.Sink.Drawn.back().Scale, c.LastScale);
        EXPECT_FLOAT_EQ(l.Sink.Drawn.back().Y, c.LastY);
    }
}

TEST(SurfaceFontLayout, StyleColourReachesTheLetters) {
    TLayout l;
    l.SetTags(TwoTags);
    l.Run(QStringLiteral("<B>X</B>Y"));
    ASSERT_EQ(l.Sink.Drawn.size(), 2u);
    EXPECT_TRUE(SameColor(l.Sink.Drawn[0].Color, D3DCOLORVALUE{1, 0, 0, 1}));
    EXPECT_TRUE(SameColor(l.Sink.Drawn[1].Color, D3DCOLORVALUE{1, 1, 1, 1}));
}

struct TPlaceCase {
    const char* Text;
    TZRL_SurfaceFontAlignment_X AlignX;
    TZRL_SurfaceFontAlignment_Y AlignY;
    float MaxLineWidth, CharacterSpacing;
    // The letter looked at: its x and y.
    char16_t Letter;
    float X, Y;
};

TEST(SurfaceFontLayout, AlignmentWrappingAndSpacing) {
    const TPlaceCase cases[] = {
        {"AB", sfaxCentered, sfayBottomAligned, 0, 1, u'A', -1, 0},
        {"AB", sfaxRightAligned, sfayBottomAligned, 0, 1, u'B', -1, 0},
        // Centred on the first base line, or the whole text around 0.
        {"A\nB", sfaxLeftAligned, sfayCentered, 0, 1, u'A', 0, -0.4f},
        {"A\nB", sfaxLeftAligned, sfayCenteredComplete, 0, 1, u'A', 0, 0.1f},
        {"A\nB", sfaxLeftAligned, sfayTopAligned, 0, 1, u'B', 0, -1.8f},
        {"A\nB", sfaxLeftAligned, sfayBottomAlignedComplete, 0, 1, u'A', 0, 1},
        // Wrapping only after a blank or "-"; a long word runs past.
        {"AB CD", sfaxLeftAligned, sfayBottomAligned, 3, 1, u'C', 0, -1},
        {"AB-CD", sfaxLeftAligned, sfayBottomAligned, 3, 1, u'C', 0, -1},
        {"ABCDEFG", sfaxLeftAligned, sfayBottomAligned, 3, 1, u'G', 6, 0},
        {"AB CD", sfaxLeftAligned, sfayBottomAligned, 0, 1, u'C', 3, 0},
        // A line wrapped at a blank is aligned by its letters: both lines
        // end at 0 (or are centred on it); one wrapped at "-" keeps it.
        {"AB CD", sfaxRightAligned, sfayBottomAligned, 3, 1, u'B', -1, 0},
        {"AB CD", sfaxRightAligned, sfayBottomAligned, 3, 1, u'D', -1, -1},
        {"AB CD", sfaxCentered, sfayBottomAligned, 3, 1, u'A', -1, 0},
        {"AB CDE", sfaxCentered, sfayBottomAligned, 3, 1, u'C', -1.5f, -1},
        {"AB-CD", sfaxRightAligned, sfayBottomAligned, 3, 1, u'B', -2, 0},
        // Negative spacing runs leftwards by the next letter's width.
        {"AW", sfaxLeftAligned, sfayBottomAligned, 0, -1, u'W', -2, 0},
        {"AWB", sfaxLeftAligned, sfayBottomAligned, 0, -1, u'B', -3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TLayout l;
        l.In.Settings.AlignX = c.AlignX;
        l.In.Settings.AlignY = c.AlignY;
        l.In.Settings.MaxLineWidth = c.MaxLineWidth;
        l.In.Settings.CharacterSpacing = c.CharacterSpacing;
        ASSERT_EQ(l.Run(QString::fromUtf8(c.Text)), S_OK);
        const auto it = std::find_if(l.Sink.Drawn.begin(), l.Sink.Drawn.end(),
                                     [&](const TDrawn& d) { return d.Letter == c.Letter; });
        ASSERT_NE(it, l.Sink.Drawn.end());
        EXPECT_FLOAT_EQ(it->X, c.X);
        EXPECT_FLOAT_EQ(it->Y, c.Y);
    }
}

TEST(SurfaceFontLayout, MeasuresOnceThenDrawsFromTheStoredExtents) {
    TLayout l;
    l.In.Settings.AlignX = sfaxCentered;
    l.Run(QStringLiteral("AB\nWWW"));
    EXPECT_FALSE(l.Extents.NeedsUpdate);
    EXPECT_FLOAT_EQ(l.Extents.TotalX, 6.0f);
    EXPECT_FLOAT_EQ(l.Extents.TotalY, 1.0f);
    EXPECT_FLOAT_EQ(l.Extents.szy, 10.0f); // ten lines per object unit
    // The letters' matrices carry 1 / szy.
    l.Sink.Drawn.clear();
    l.In.Settings.ScalingType = 0;
    l.Extents.NeedsUpdate = true;
    l.Run(QStringLiteral("A\nB\nC"));
    EXPECT_FLOAT_EQ(l.Extents.szy, 2.0f); // the whole text takes one unit
    EXPECT_EQ(l.Sink.Drawn.size(), 3u);
}

TEST(SurfaceFontLayout, AFailingDrawEndsTheText) {
    TLayout l;
    l.Sink.FailAt = 2;
    EXPECT_EQ(l.Run(QStringLiteral("ABCD")), E_FAIL);
    EXPECT_EQ(l.Sink.Drawn.size(), 2u);
}

struct TScrollCase {
    const char* Name;
    bool Device;
    float Offset, Repeats, Lo, Hi;
    std::optional<double> Clock;
    const char* Text;
    size_t Copies;         // passes drawn
    const char* FirstPass; // letters of pass 0
    float FirstY;          // y of the first letter drawn
};

TEST(SurfaceFontLayout, AutoscrollerRepeatsWrapsAndLimits) {
    const TScrollCase cases[] = {
        {"three copies", true, 0.5f, 2, 0, 0, std::nullopt, "A\nB", 3, "AB", 0},
        {"no device", false, 0.5f, 2, 0, 0, std::nullopt, "A\nB", 1, "AB", 0},
        {"period 0", true, 0, 5, 0, 0, 100.0, "A", 1, "A", 0},
        // L = 1.5 / 2 * 3 = 2.25: 0.25 s wraps to 3.25.
        {"clock wraps", true, 0.5f, 2, 0, 0, 0.25, "A\nB", 3, "AB", 3.25f},
        {"band", true, 0, 0, -1.5f, -0.5f, std::nullopt, "A\nB\nC", 1, "B", -1},
        {"no band", true, 0, 0, 3, 3, std::nullopt, "A\nB\nC", 1, "ABC", 0},
        // Capped repeats and a far clock still finish.
        {"huge repeats", true, 0.5f, 1e9f, 0, 0, 1e12, "A\nB", 1001, "AB", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLayout l;
        l.In.AutoscrollerAddress = 7;
        int asked = -1;
        l.In.Autoscroller = [&](int32_t Address, TZRL_SurfaceFont_AutoscrollerValues& V) {
            asked = Address;
            V.Offset = c.Offset;
            V.Repeats = c.Repeats;
            V.LimitLo = c.Lo;
            V.LimitHi = c.Hi;
            V.ClockSeconds = c.Clock;
            return c.Device;
        };
        ASSERT_EQ(l.Run(QString::fromUtf8(c.Text)), S_OK);
        EXPECT_EQ(asked, 7);
        ASSERT_FALSE(l.Sink.Drawn.empty());
        EXPECT_EQ(size_t(l.Sink.Drawn.back().Pass) + 1, c.Copies);
        QString first;
        for (const auto& d : l.Sink.Drawn)
            if (d.Pass == 0)
                first += QChar(d.Letter);
        EXPECT_EQ(first, QString::fromUtf8(c.FirstPass));
        if (std::string(c.Name) != "huge repeats") {
            EXPECT_FLOAT_EQ(l.Sink.Drawn.front().Y, c.FirstY);
        }
    }
}

TEST(SurfaceFontLayout, CopiesFollowEachOtherByTheOffset) {
    TLayout l;
    l.In.AutoscrollerAddress = 1;
    l.In.Autoscroller = [](int32_t, TZRL_SurfaceFont_AutoscrollerValues& V) {
        V.Offset = 0.5f;
        V.Repeats = 2;
        return true;
    };
    l.Run(QStringLiteral("A\nB"));
    std::vector<float> ys;
    for (const auto& d : l.Sink.Drawn)
        ys.push_back(d.Y);
    EXPECT_EQ(ys, (std::vector<float>{0, -1, -1.5f, -2.5f, -3, -4}));
}

TEST(SurfaceFontLayout, ObjectDeviceHookGivesValuesAndTheSlaveClock) {
    TZRL_SurfaceFont_AutoscrollerValues v;
    SetSurfaceFontObjectDeviceHook({});
    EXPECT_FALSE(SurfaceFontAutoscrollerFromObjectDevices()(3, v)); // nothing installed
    QString asked;
    TZRL_SurfaceFont_ObjectDeviceHook hook;
    hook.FadeParameters = [](int32_t Address, TQuovanta_FadeParametersStatus& F) {
        F.Autoscroller_Repeats = 2;
        F.Autoscroller_Offset = 0.5f;
        return Address == 3;
    };
    hook.SlaveClockPosition = [&](const QString& Name) -> std::optional<int64_t> {
        asked = Name;
        return 25000000; // 2.5 s
    };
    SetSurfaceFontObjectDeviceHook(hook);
    EXPECT_FALSE(SurfaceFontAutoscrollerFromObjectDevices()(4, v));
    ASSERT_TRUE(SurfaceFontAutoscrollerFromObjectDevices()(3, v));
    EXPECT_EQ(asked, QStringLiteral("AS3"));
    EXPECT_FLOAT_EQ(v.Repeats, 2);
    EXPECT_DOUBLE_EQ(*v.ClockSeconds, 2.5);
    SetSurfaceFontObjectDeviceHook({});
}

TEST(SurfaceFontLayout, WrapIsOneStepForAnyDistance) {
    EXPECT_FLOAT_EQ(ZRL_SurfaceFont_WrapScroll(0.25f, 1.5f, 2, 1), 3.25f);
    EXPECT_FLOAT_EQ(ZRL_SurfaceFont_WrapScroll(10.0f, 2.0f, 0, -1), -0.0f);
    const float far = ZRL_SurfaceFont_WrapScroll(1e30f, 1e-6f, 1e9f, 1);
    EXPECT_TRUE(std::isfinite(far));
}

} // namespace
