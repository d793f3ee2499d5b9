// The fullscreen-resolution list and the device-status text.

#include "network/shownet/KTR_LAN_ClientHost.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace marlith {
namespace {

// The number before the first ";" is looked up among the numbers before the entries' colons, and
// the result is the entry's position in the list, not that number. Entries are listed even when
// none matches; a first field that is no number leaves the list empty.
TEST(KTRNETStatusStrings, ResolutionListSelectsByLeadingIndex) {
    struct TCase {
        const char* Text;
        int Items;
        int Selected;
    };
    const TCase cases[] = {
        {"7;3: 1280x720;7: 1920x1080;9: 3840x2160;", 3, 1}, // index 7, second entry
        {"1;3: 1280x720;7: 1920x1080;", 2, -1},              // not in the used format
        {"2;", 0, -1},                                        // no mode in the used format
        {"9;3: 1280x720;9: 3840x2160", 2, 1},                 // last entry without ";"
        {"x;3: 1280x720;", 0, -1},                            // first field no number
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        QStringList items;
        // No row expects 5, so the -1 rows show that the call writes the index even when it
        // selects nothing.
        int index = 5;
        TKTR_LANConnectionManager::EvaluateFullscreenResolutionString(QString::fromLatin1(c.Text), items, index);
        EXPECT_EQ(items.size(), c.Items);
        EXPECT_EQ(index, c.Selected);
    }
}

// Keeps the fields in a map, so a field that was never set can be told from one set to false.
class TDeviceHost : public TKTRLANClientHost {
public:
    bool DeviceStatusField(int Field) const override { return Fields.count(Field) ? Fields.at(Field) : false; }
    void SetDeviceStatusField(int Field, bool Value) override { Fields[Field] = Value; }
    std::map<int, bool> Fields;
};

TEST(KTRNETStatusStrings, DeviceStatusSetsOnlyTheFieldsItCarries) {
    TDeviceHost host;
    QString full;
    // Fields 0, 3, 6 and so on are "-1": 301 is 3 * 100 + 1 and stays off, 309 is 3 * 103 and goes
    // on.
    for (int i = 0; i < KTRNETDeviceStatusFieldCount; ++i)
        full += (i % 3 == 0 ? QStringLiteral("-1") : QStringLiteral("0")) + QLatin1Char(';');
    TKTR_LANConnectionManager::EvaluateSendDevicesONOFFStatusString(full, host);
    ASSERT_EQ(host.Fields.size(), size_t(KTRNETDeviceStatusFieldCount));
    EXPECT_TRUE(host.Fields[0]);
    EXPECT_FALSE(host.Fields[301]);
    EXPECT_TRUE(host.Fields[309]); // mixer address 7 muted

    TDeviceHost partial;
    // The "x" still uses up position 2, so the "-1" behind it lands in field 3. The text ends
    // there, and the fields from 4 on are not touched.
    TKTR_LANConnectionManager::EvaluateSendDevicesONOFFStatusString(QStringLiteral("-1;0;x;-1;"), partial);
    // Must come before the [] lookups, which would add a missing field and change the size.
    EXPECT_EQ(partial.Fields.size(), 3u) << "a field that is no Boolean keeps its state";
    EXPECT_TRUE(partial.Fields[0]);
    EXPECT_FALSE(partial.Fields[1]);
    EXPECT_EQ(partial.Fields.count(2), 0u);
    EXPECT_TRUE(partial.Fields[3]);
}

// What one end builds the other reads back field by field.
TEST(KTRNETStatusStrings, DeviceStatusBuiltIsReadBackField) {
    struct TCase {
        const char* What;
        std::function<bool(int)> Field;
    };
    // Object 299 is field 2 + 299 = 301, and mixer 7 is field 302 + 7 = 309.
    const TCase cases[] = {
        {"all off", [](int) { return false; }},
        {"all on", [](int) { return true; }},
        {"global, control, object 299, mixer 0 and 7", [](int f) { return f == 0 || f == 1 || f == 301 || f == 302 || f == 309; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString text = TKTR_LANConnectionManager::BuildSendDevicesONOFFStatusString(c.Field);
        const QString keyword = QStringLiteral("^DeliverDeviceEnabledStatus=");
        ASSERT_TRUE(text.startsWith(keyword));
        ASSERT_TRUE(text.endsWith(KTRNETEndTag()));
        QString param = text.mid(keyword.size());
        param.chop(KTRNETEndTag().size());
        EXPECT_EQ(param.count(QLatin1Char(';')), KTRNETDeviceStatusFieldCount);
        EXPECT_EQ(param, TKTR_LANConnectionManager::BuildDevicesONOFFStatusFields(c.Field));

        TDeviceHost host;
        // With an empty map the [] lookup below would give false for a missing field, and "all
        // off" would pass with a reader that sets nothing.
        for (int f = 0; f < KTRNETDeviceStatusFieldCount; ++f)
            host.Fields[f] = !c.Field(f); // every field must change
        TKTR_LANConnectionManager::EvaluateSendDevicesONOFFStatusString(param, host);
        for (int f = 0; f < KTRNETDeviceStatusFieldCount; ++f)
            ASSERT_EQ(host.Fields[f], c.Field(f)) << "field " << f;
    }
}

} // namespace
} // namespace marlith
