/*
 * Pins down how a filter configuration stores, compares, copies, saves, loads and resets its
 * values, and what it reports to the description it belongs to. Two fill functions supply known
 * contents, and TFakeDescription counts the player triggers and resets that arrive. For storage,
 * the configurations are written as text keys and as binary records, compared with fixtures, and
 * then loaded from copies of those fixtures. The last two tests cover the cases where the
 * description matters most: network sources on Reset, and capture devices whose name and index
 * follow the configuration.
 */
#include "MediaTestSupport.h"

#include "core/Datei_SectionItem.h"
#include "core/Datei_Stream.h"
#include "media/ZRL_DShowFilterConfiguration.h"
#include "media/ZRL_FilterRegistry.h"

#include <functional>
#include <gtest/gtest.h>

using namespace marlith;
using namespace marlith::test;

namespace {

// The three configurations of the stored fixtures.
void FilterConfigFull(TZRL_DShowFilterConfiguration& C) {
    C.SetCategoryIndex(5);
    C.SetCategoryCLSID(CLSID_LegacyAmFilterCategory);
    C.SetCategoryName(QStringLiteral("DirectShow Filters"));
    C.SetFilterCLSID(CLSID_AviSplitter);
    C.SetFilterIndex(17);
    C.SetFilterName(QStringLiteral("AVI Splitter"));
    C.SetFilterNameDescr(QStringLiteral("Avi demuxer"));
    C.SetPinIndex_PreferredVideoOut(2);
    C.SetPinIndex_PreferredVideoIn(1);
    C.SetMediaFormatIndex_PreferredVideoOut(3);
    C.SetMediaFormatPreferredVideoOut_SourceX(720);
    C.SetMediaFormatPreferredVideoOut_SourceY(576);
    C.SetMediaFormatPreferredVideoOut_DestX(1280);
    C.SetMediaFormatPreferredVideoOut_DestY(720);
    C.SetMediaFormatPreferredVideoOut_Frametime(400000);
}

void FilterConfigNoFormat(TZRL_DShowFilterConfiguration& C) {
    // The filter class ID stays unset and the format index stays at -1, which is what keeps the
    // format values out of the stored form.
    C.SetCategoryIndex(6);
    C.SetCategoryCLSID(CLSID_VideoInputDeviceCategory);
    C.SetCategoryName(QStringLiteral("Video Capture Sources"));
    C.SetFilterIndex(0);
    C.SetFilterName(QStringLiteral("Cam \u00dc"));
    // Format values that are not stored without a format index.
    C.SetMediaFormatPreferredVideoOut_DestX(99);
}

} // namespace

// Each row starts from the full configuration, applies Change, runs Check and then compares the
// player triggers counted since the start of Change.
TEST(FilterConfiguration, SetterRules) {
    struct TCase {
        const char* Name;
        std::function<void(TZRL_DShowFilterConfiguration&)> Change;
        std::function<void(TZRL_DShowFilterConfiguration&)> Check;
        int Notifications;
    };
    // Pin indexes are limited to the range -1 to 100, so 250 becomes 100 and -3 becomes -1, while
    // the format index takes -40 as it is. Setting the filter index to the 17 it already has
    // triggers nothing.
    const TCase cases[] = {
        {"category -7 stores -1 and clears the names",
         [](auto& c) { c.SetCategoryIndex(-7); },
         [](auto& c) {
             // Losing the category also empties the names and resets the filter index, but the
             // class ID and the pins survive. This row expects no player trigger although values
             // change.
             EXPECT_EQ(c.CategoryIndex(), -1);
             EXPECT_EQ(c.CategoryName(), QString());
             EXPECT_EQ(c.FilterName(), QString());
             EXPECT_EQ(c.FilterNameDescr(), QString());
             EXPECT_EQ(c.FilterIndex(), -1);
             EXPECT_EQ(c.FilterCLSID(), CLSID_AviSplitter);
             EXPECT_EQ(c.PinIndex_PreferredVideoOut(), 2);
         },
         0},
        {"output pin 250 stores 100", [](auto& c) { c.SetPinIndex_PreferredVideoOut(250); },
         [](auto& c) { EXPECT_EQ(c.PinIndex_PreferredVideoOut(), 100); }, 1},
        {"output pin -3 stores -1", [](auto& c) { c.SetPinIndex_PreferredVideoOut(-3); },
         [](auto& c) { EXPECT_EQ(c.PinIndex_PreferredVideoOut(), -1); }, 1},
        {"format index stores any value", [](auto& c) { c.SetMediaFormatIndex_PreferredVideoOut(-40); },
         [](auto& c) { EXPECT_EQ(c.MediaFormatIndex_PreferredVideoOut(), -40); }, 1},
        {"same value changes nothing", [](auto& c) { c.SetFilterIndex(17); },
         [](auto& c) { EXPECT_EQ(c.FilterIndex(), 17); }, 0},
        {"nested brackets notify once",
         [](auto& c) {
             // Two brackets are open while five setters run. The first EndUpdate leaves one open
             // and must stay silent; the second sends a single trigger for all five changes.
             c.BeginUpdate();
             c.BeginUpdate();
             c.SetFilterIndex(3);
             c.SetPinIndex_PreferredVideoIn(4);
             c.SetMediaFormatPreferredVideoOut_DestX(5);
             c.SetMediaFormatPreferredVideoOut_DestY(6);
             c.SetFilterName(QStringLiteral("x"));
             c.EndUpdate();
             // The cast leads back to the fake, so its counter can be read in the middle of the
             // change.
             EXPECT_EQ(dynamic_cast<TFakeDescription*>(c.Assigned_StreamingMediaDataObject())->FPlayerTriggers, 0);
             c.EndUpdate();
         },
         [](auto& c) { EXPECT_EQ(c.FilterName(), QStringLiteral("x")); }, 1},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        TFakeDescription d;
        TZRL_DShowFilterConfiguration c(&d);
        c.BeginUpdate();
        FilterConfigFull(c);
        d.FPlayerTriggers = 0;
        c.EndUpdate();
        // EndUpdate may itself report the filling, so the counter is cleared once more and then
        // measures Change alone.
        d.FPlayerTriggers = 0;
        t.Change(c);
        t.Check(c);
        EXPECT_EQ(d.FPlayerTriggers, t.Notifications);
    }
}

TEST(FilterConfiguration, CaseChangeNotifiesYetComparesEqual) {
    TFakeDescription d;
    // b has no description, so its setters only store values and the counter in d reflects a
    // alone.
    TZRL_DShowFilterConfiguration a(&d), b(nullptr);
    FilterConfigFull(a);
    FilterConfigFull(b);
    d.FPlayerTriggers = 0;
    a.SetFilterName(QStringLiteral("avi splitter"));
    EXPECT_EQ(a.FilterName(), QStringLiteral("avi splitter"));
    EXPECT_EQ(d.FPlayerTriggers, 1);
    // The setter sees a change of case as a new value, while the comparison ignores case.
    EXPECT_TRUE(a.SameDataAs(&b));
    EXPECT_FALSE(a.SameDataAs(nullptr));
    // Indexes are not compared; pins are.
    b.SetFilterIndex(2);
    EXPECT_TRUE(a.SameDataAs(&b));
    b.SetPinIndex_PreferredVideoIn(9);
    EXPECT_FALSE(a.SameDataAs(&b));

    // A released description or one without player hears nothing.
    d.FReleased = true;
    // The stored index is 17, then 40, then 41, so both calls are real changes. The count stays at
    // 1 only because of the state of the description, and each condition is tried by itself.
    a.SetFilterIndex(40);
    d.FReleased = false;
    d.FHasPlayer = false;
    a.SetFilterIndex(41);
    EXPECT_EQ(d.FPlayerTriggers, 1);
}

TEST(FilterConfiguration, CopyResetsUsedFiltersOnlyWhenSomethingChanged) {
    TFakeDescription d;
    TZRL_DShowFilterConfiguration target(&d), source(nullptr);
    FilterConfigFull(target);
    FilterConfigFull(source);
    // The result tells whether anything changed. An equal source and a null source both give false
    // and leave the description untouched.
    EXPECT_FALSE(target.CopyDataFrom(&source));
    EXPECT_FALSE(target.CopyDataFrom(nullptr));
    EXPECT_EQ(d.FUsedFilterResets, 0);
    EXPECT_FALSE(d.FNeedsUpdateData);

    source.SetMediaFormatPreferredVideoOut_Frametime(333667);
    source.SetFilterName(QStringLiteral("Other"));
    EXPECT_TRUE(target.CopyDataFrom(&source));
    // Two values differ, the frame time and the name, yet the used filters are reset once for the
    // whole copy.
    EXPECT_EQ(d.FUsedFilterResets, 1);
    EXPECT_TRUE(d.FNeedsUpdateData);
    EXPECT_TRUE(target.SameDataAs(&source));
    EXPECT_EQ(target.FilterName(), QStringLiteral("Other"));
}

TEST(FilterConfiguration, KeysEqualTheStoredLayout) {
    const QString name = MediaTestFile(QStringLiteral("filter_keys.txt"));
    {
        TZRL_DShowFilterConfiguration full, none, noFormat;
        FilterConfigFull(full);
        FilterConfigNoFormat(noFormat);
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmWriting);
        // The first configuration is stored under a text prefix, the other two under the indexes 0
        // and 1 of the same section. Loading has to name the same prefix or index.
        full.WriteData(f, QStringLiteral("Filters"), QStringLiteral("Preferred_VideoCodec_"), true);
        none.WriteData(f, QStringLiteral("Filters"), 0);
        noFormat.WriteData(f, QStringLiteral("Filters"), 1);
        // Writing ends here, before the file is compared with the fixture.
        f.SetMode(pdmIdle);
    }
    EXPECT_EQ(MediaReadAll(name), MediaFixture("filter_configs_keys.txt"));

    TSectionItemDatei f;
    // Loading uses a copy of the fixture and not the file just written, so an error in writing
    // cannot hide one in loading.
    f.SetDateiName(MediaFixtureCopy("filter_configs_keys.txt"));
    f.SetMode(pdmReading);
    TZRL_DShowFilterConfiguration full, expected;
    FilterConfigFull(expected);
    full.LoadData(f, QStringLiteral("Filters"), QStringLiteral("Preferred_VideoCodec_"), true);
    EXPECT_TRUE(full.SameDataAs(&expected));
    // SameDataAs skips the filter index, so the indexes need checks of their own.
    EXPECT_EQ(full.FilterIndex(), 17);
    EXPECT_EQ(full.CategoryIndex(), 5);

    // A stored "no category" clears names and filter index of a chosen
    // configuration but keeps its class IDs, pins and format values.
    TZRL_DShowFilterConfiguration chosen;
    FilterConfigFull(chosen);
    chosen.SetCategoryIndex(2);
    // Index 0 holds the untouched configuration, whose category is -1.
    chosen.LoadData(f, QStringLiteral("Filters"), 0);
    EXPECT_EQ(chosen.CategoryIndex(), -1);
    EXPECT_EQ(chosen.FilterName(), QString());
    EXPECT_EQ(chosen.CategoryName(), QString());
    EXPECT_EQ(chosen.FilterIndex(), -1);
    EXPECT_EQ(chosen.FilterCLSID(), CLSID_AviSplitter);
    EXPECT_EQ(chosen.CategoryCLSID(), CLSID_LegacyAmFilterCategory);
    EXPECT_EQ(chosen.PinIndex_PreferredVideoOut(), 2);
    EXPECT_EQ(chosen.MediaFormatPreferredVideoOut_Frametime(), 400000);

    TZRL_DShowFilterConfiguration noFormat;
    // The entry at index 1 has no format index and so no format values. The 55 therefore survives
    // the load; a stored 99 would have replaced it.
    noFormat.SetMediaFormatPreferredVideoOut_DestX(55);
    noFormat.LoadData(f, QStringLiteral("Filters"), 1);
    EXPECT_EQ(noFormat.FilterName(), QStringLiteral("Cam \u00dc"));
    EXPECT_EQ(noFormat.FilterCLSID(), TGUID{});
    EXPECT_EQ(noFormat.MediaFormatPreferredVideoOut_DestX(), 55);
    f.SetMode(pdmIdle);
}

TEST(FilterConfiguration, BinaryFormEqualsTheStoredLayout) {
    const QString name = MediaTestFile(QStringLiteral("filters.bin"));
    {
        TZRL_DShowFilterConfiguration full, none, noFormat;
        FilterConfigFull(full);
        FilterConfigNoFormat(noFormat);
        TZRLFileStream s(name, fmCreate);
        // The three records follow one another in the stream, so they must be read back in the
        // order they were written.
        full.BinaryWriteData(s);
        none.BinaryWriteData(s);
        noFormat.BinaryWriteData(s);
        s.Close();
    }
    EXPECT_EQ(MediaReadAll(name), MediaFixture("filter_configs.bin"));

    TZRLFileStream s(MediaFixtureCopy("filter_configs.bin"), fmOpenRead);
    TZRL_DShowFilterConfiguration full, none, noFormat, expected;
    FilterConfigFull(expected);
    full.BinaryReadData(s);
    none.BinaryReadData(s);
    // A record read too short or too long would shift this one, so its name also checks the
    // lengths of the two before it.
    noFormat.BinaryReadData(s);
    EXPECT_TRUE(full.SameDataAs(&expected));
    EXPECT_EQ(full.PinIndex_PreferredVideoIn(), 1);
    EXPECT_EQ(full.PinIndex_PreferredVideoOut(), 2);
    EXPECT_EQ(none.CategoryIndex(), -1);
    EXPECT_EQ(noFormat.FilterName(), QStringLiteral("Cam \u00dc"));
    EXPECT_EQ(noFormat.MediaFormatIndex_PreferredVideoOut(), -1);
}

TEST(FilterConfiguration, ResetSetsUpNetworkVideoSources) {
    struct TCase {
        const char* SourceName;
        bool PreferredSource;
        const char* FilterName;
    };
    const TCase cases[] = {
        {"ndi://studio-pc/Camera 1", true, "NDI Source"},
        {"/media/show/clip.avi", true, ""},
        {"ndi://studio-pc/Camera 1", false, ""},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.SourceName);
        TFakeDescription d;
        TZRL_DShowFilterConfiguration c(&d);
        if (t.PreferredSource)
            d.FCaptureConfig = &c;
        d.FSourceName = QLatin1String(t.SourceName);
        // Gives Reset something to clear: the output pin goes from 2 to -1 and the frame time from
        // 400000 to 0.
        FilterConfigFull(c);
        // False comes back in each row, so the result does not tell whether a network source was
        // set up.
        EXPECT_FALSE(c.Reset());
        EXPECT_EQ(c.FilterName(), QLatin1String(t.FilterName));
        EXPECT_EQ(c.PinIndex_PreferredVideoOut(), -1);
        EXPECT_EQ(c.MediaFormatPreferredVideoOut_Frametime(), 0);
        // Holds in each row, even where the category index ends at -1.
        EXPECT_EQ(c.CategoryCLSID(), CLSID_LegacyAmFilterCategory);
        // An empty expected name marks the rows with a plain reset. For the other row the category
        // index is looked up by class ID instead of being written as a fixed number.
        if (*t.FilterName) {
            EXPECT_EQ(c.CategoryIndex(), FilterCategoryPosition(CLSID_LegacyAmFilterCategory));
            EXPECT_EQ(c.CategoryName(), QStringLiteral("DirectShow Filters"));
        } else {
            EXPECT_EQ(c.CategoryIndex(), -1);
        }
    }
}

TEST(FilterConfiguration, CaptureRuleRenamesTheDescriptionOutsideTheLock) {
    TFakeDescription d;
    d.FSourceType = smstCaptureDevice;
    d.FNameRule = [](const QString& Name) { return Name + QStringLiteral(" (USB)"); };
    // Both configurations share d, but only the one linked as FCaptureConfig may rename it.
    TZRL_DShowFilterConfiguration capture(&d), other(&d);
    d.FCaptureConfig = &capture;

    capture.SetFilterName(QStringLiteral("Cam 1"));
    EXPECT_EQ(d.FSourceName, QStringLiteral("Cam 1 (USB)"));
    // The name goes to the description, passes through its rule and comes back, so the
    // configuration holds the adapted name and not the one it was given.
    EXPECT_EQ(capture.FilterName(), QStringLiteral("Cam 1 (USB)"));
    capture.SetFilterIndex(4);
    EXPECT_EQ(d.FSourceIndex, 4);
    // One trigger belongs to the name and one to the index; writing the adapted name back adds
    // none.
    EXPECT_EQ(d.FPlayerTriggers, 2);

    // Inside an outer holder of the lock (loading) the call waits for its end.
    const QString name = MediaTestFile(QStringLiteral("capture.txt"));
    {
        TSectionItemDatei f;
        f.SetDateiName(name);
        f.SetMode(pdmWriting);
        // Has no description, so the file gets the plain name without the suffix, along with
        // filter index 0.
        TZRL_DShowFilterConfiguration stored;
        FilterConfigNoFormat(stored);
        stored.WriteData(f, QStringLiteral("C"), 0);
        f.SetMode(pdmIdle);
    }
    TSectionItemDatei f;
    f.SetDateiName(name);
    f.SetMode(pdmReading);
    // Changes both the name and the index, from 4 to 0, while the load holds the lock.
    capture.LoadData(f, QStringLiteral("C"), 0);
    f.SetMode(pdmIdle);
    EXPECT_EQ(d.FSourceName, QStringLiteral("Cam \u00dc (USB)"));
    EXPECT_EQ(d.FSourceIndex, 0);
    // The fake notes a call that arrives while the configuration lock is held. Calling out under
    // that lock could deadlock if the description takes locks of its own.
    EXPECT_FALSE(d.FCalledUnderConfigLock);

    // Any other configuration only notifies.
    other.SetFilterName(QStringLiteral("Elsewhere"));
    EXPECT_EQ(d.FSourceName, QStringLiteral("Cam \u00dc (USB)"));
    EXPECT_EQ(other.FilterName(), QStringLiteral("Elsewhere"));
}
