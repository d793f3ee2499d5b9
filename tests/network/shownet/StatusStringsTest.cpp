// The fullscreen-resolution list and the device-status text.

#include "network/shownet/KTR_LAN_ClientHost.h"
#include "network/shownet/KTR_LAN_ConnectionManager.h"

#include <gtest/gtest.h>

#include <map>

namespace marlith {
namespace {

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
        int index = 5;
        TKTR_LANConnectionManager::EvaluateFullscreenResolutionString(QString::fromLatin1(c.Text), items, index);
        EXPECT_EQ(items.size(), c.Items);
        EXPECT_EQ(index, c.Selected);
    }
}

class TDeviceHost : public TKTRLANClientHost {
public:
    bool DeviceStatusField(int Field) const override { return Fields.count(Field) ? Fields.at(Field) : false; }
    void SetDeviceStatusField(int Field, bool Value) override { Fields[Field] = Value; }
    std::map<int, bool> Fields;
};

TEST(KTRNETStatusStrings, DeviceStatusSetsOnlyTheFieldsItCarries) {
    TDeviceHost host;
    QString full;
    for (int i = 0; i < KTRNETDeviceStatusFieldCount; ++i)
        full += (i % 3 == 0 ? QStringLiteral("-1") : QStringLiteral("0")) + QLatin1Char(';');
    TKTR_LANConnectionManager::EvaluateSendDevicesONOFFStatusString(full, host);
    ASSERT_EQ(host.Fields.size(), size_t(KTRNETDeviceStatusFieldCount));
    EXPECT_TRUE(host.Fields[0]);
    EXPECT_FALSE(host.Fields[301]);
    EXPECT_TRUE(host.Fields[309]); // mixer address 7 muted

    TDeviceHost partial;
    TKTR_LANConnectionManager::EvaluateSendDevicesONOFFStatusString(QStringLiteral("-1;0;x;-1;"), partial);
    EXPECT_EQ(partial.Fields.size(), 3u) << "a field that is no Boolean keeps its state";
    EXPECT_TRUE(partial.Fields[0]);
    EXPECT_FALSE(partial.Fields[1]);
    EXPECT_EQ(partial.Fields.count(2), 0u);
    EXPECT_TRUE(partial.Fields[3]);
}

} // namespace
} // namespace marlith
